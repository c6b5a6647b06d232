#include "core/wildcard.h"

#include <gtest/gtest.h>

#include <string>

namespace orvex::core {
namespace {

struct Case {
  const char* pattern;
  std::string name;
  bool expected;
};

// Expected values are those of fnmatch.fnmatchcase, the behaviour ignore files are written for.
const Case kCases[] = {
    {"*.js", "app.js", true},
    {"*.js", "src/app.js", true},  // '*' crosses folders
    {"*.js", "app.json", false},
    {"*.JS", "app.js", false},     // case matters
    {"node_modules/*", "node_modules/a/b.js", true},
    {"node_modules/*", "node_modules", false},
    {"node_modules/*", "src/node_modules/x", false},
    {"*", "", true},
    {"", "", true},
    {"", "a", false},
    {"?", "a", true},
    {"?", "", false},
    {"?", "\xC3\xA9", true},       // one character, not one byte
    {"??", "\xC3\xA9", false},
    {"a?c", "a/c", true},
    {"[!a]", "b", true},
    {"[!a]", "a", false},
    {"[!a]", "", false},
    {"[abc]x", "bx", true},
    {"[a-c]", "d", false},
    {"[a-c]", "b", true},
    {"[a-]", "-", true},           // '-' last is itself
    {"[-a]", "-", true},
    {"[a-c-e]", "-", true},        // a range end never starts another range
    {"[a-c-e]", "d", false},
    {"[z-a]", "z", false},         // an empty range matches nothing
    {"[!z-a]", "q", true},
    {"[]]", "]", true},            // ']' first is a member
    {"[!]]", "a", true},
    {"[!]]", "]", false},
    {"[]", "[]", true},            // unclosed '[' is itself
    {"[!", "[!", true},
    {"a[", "a[", true},
    {"[[]", "[", true},            // brackets escape the special characters
    {"[*]", "*", true},
    {"[*]", "x", false},
    {"[?]", "?", true},
    {"a\\*", "a\\b", true},        // a backslash is an ordinary character
    {"a\\*", "a*", false},
    {"[\\]", "\\", true},
    {"[\xC3\xA0-\xC3\xBF]", "\xC3\xA9", true},
    {"*a*b*c*", "xxaxxbxxcxx", true},
    {"*a*b*c*", "xxaxxcxxbxx", false},
    {"*.min.*", "lib.min.js", true},
    {".*", ".git", true},
    {".*", "git", false},
    {"*.js", "\xC3\xA9t\xC3\xA9.js", true},  // plain patterns against UTF-8 and stray bytes
    {"a*z", "a\xFF\xC3z", true},
    {"a*z", "a\xC3\xA9", false},
};

TEST(WildcardTest, MatchesLikeFnmatchcase) {
  for (const Case& c : kCases) {
    EXPECT_EQ(wildcard_match(c.pattern, c.name), c.expected) << c.pattern << " vs " << c.name;
  }
}

TEST(WildcardTest, ManyStarsStayFast) {
  const std::string pattern = std::string(50, '*') + std::string("a*") + std::string(40, '*') + "b";
  const std::string name(20000, 'a');
  EXPECT_FALSE(wildcard_match(pattern, name));
  EXPECT_TRUE(wildcard_match(pattern, name + "b"));
}

}  // namespace
}  // namespace orvex::core
