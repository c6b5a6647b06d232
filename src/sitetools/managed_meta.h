#pragma once
// The SEO panel's managed metadata block, filled in from the page it goes into: the page's
// own title, description and social tags move into the block (its placeholders stand only
// where the page has none), so that the page keeps one of each and its own title shows.
#include <string>

namespace orvex::sitetools {

struct PageWithBlock {
  std::string page;   // the page without the tags the block now carries
  std::string block;  // the managed block (beginning and ending with a line feed)
};

// `block_template` is the block with its placeholders (panels.h managed_meta_block()).
PageWithBlock take_page_meta(const std::string& html, const std::string& block_template);

}  // namespace orvex::sitetools
