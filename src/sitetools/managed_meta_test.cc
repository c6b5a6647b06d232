/*
 * Tests take_page_meta against the real template from managed_meta_block(), writing each expected
 * block as that template with a few substitutions, so the tests follow the template's wording.
 */
#include "sitetools/managed_meta.h"

#include <gtest/gtest.h>

#include "core/text.h"
#include "sitetools/panels.h"

namespace orvex::sitetools {
namespace {

// Each `from` must occur in the block, so a template wording change fails here by name instead of
// quietly leaving the expectation equal to the unchanged block. Substitutions run in order and
// replace every occurrence.
std::string block_with(const std::vector<std::pair<std::string, std::string>>& changes) {
  std::string block = managed_meta_block();
  for (const auto& [from, to] : changes) {
    EXPECT_NE(block.find(from), std::string::npos) << from;
    block = core::replace_all(block, from, to);
  }
  return block;
}

TEST(ManagedMeta, PageWithoutTagsGetsThePlaceholders) {
  // With nothing to take, both the page and the block come back byte for byte.
  const PageWithBlock none = take_page_meta("<html><head></head><body></body></html>", managed_meta_block());
  EXPECT_EQ(none.block, managed_meta_block());
  EXPECT_EQ(none.page, "<html><head></head><body></body></html>");
}

// The page's own tags move into the block, one line each, and leave no empty lines behind.
TEST(ManagedMeta, PageTagsMoveIntoTheBlock) {
  const std::string page =
      "<html>\n<head>\n  <meta charset=\"utf-8\">\n  <META NAME=\"Viewport\" CONTENT=\"width=device-width\">\n"
      "  <title>Tom's &amp; Co</title>\n  <meta content='Boots \"and\" maps' name=description>\n"
      "  <link rel=\"stylesheet\" href=\"s.css\"><meta property=\"og:image\" content=\"https://x.example/a.png\">\n"
      "  <title>Second</title> <meta name=\"keywords\" content=\"boots, maps\">\n"
      "  <meta name=\"author\" content=\"Tom\">\n</head>\n<body><svg><title>icon</title></svg></body>\n</html>";
  const PageWithBlock moved = take_page_meta(page, managed_meta_block());
  // The <link> line stays because the og:image tag shares it. The second title and the keywords
  // tag merge across their space and go with their whole line, and the SVG title stays.
  EXPECT_EQ(moved.page,
            "<html>\n<head>\n  <link rel=\"stylesheet\" href=\"s.css\">\n</head>\n"
            "<body><svg><title>icon</title></svg></body>\n</html>");
  // One description substitution fills description, og:description and twitter:description, and
  // one title substitution fills og:title and twitter:title, since each group shares a
  // placeholder. The title keeps its &amp;, while the decoded description gets its quotes escaped.
  EXPECT_EQ(moved.block,
            block_with({{"<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">",
                         "<meta name=\"viewport\" content=\"width=device-width\">"},
                        {"<title>Your Project Title</title>", "<title>Tom's &amp; Co</title>"},
                        {"content=\"Your Project Title\"", "content=\"Tom's &amp; Co\""},
                        {"content=\"Your project description here\"", "content=\"Boots &quot;and&quot; maps\""},
                        {"content=\"web, development, project\"", "content=\"boots, maps\""},
                        {"<meta name=\"author\" content=\"\">", "<meta name=\"author\" content=\"Tom\">"},
                        {"<meta property=\"og:image\" content=\"\">",
                         "<meta property=\"og:image\" content=\"https://x.example/a.png\">"}}));
}

TEST(ManagedMeta, OwnSocialTagsWinOverTheTitle) {
  const PageWithBlock moved = take_page_meta(
      "<head><title>Shop</title><meta property=\"og:title\" content=\"Shop for walkers\"></head>", managed_meta_block());
  // With no blanks or line feeds around the tags, only their own bytes are removed.
  EXPECT_EQ(moved.page, "<head></head>");
  // The page's og:title wins over the title, and only twitter:title falls back to "Shop".
  EXPECT_EQ(moved.block, block_with({{"<title>Your Project Title</title>", "<title>Shop</title>"},
                                     {"og:title\" content=\"Your Project Title\"", "og:title\" content=\"Shop for walkers\""},
                                     {"twitter:title\" content=\"Your Project Title\"", "twitter:title\" content=\"Shop\""}}));
  EXPECT_EQ(take_page_meta("<head><title> </title></head>", managed_meta_block()).block, managed_meta_block())
      << "a blank title is no title";
}

}  // namespace
}  // namespace orvex::sitetools
