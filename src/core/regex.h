#pragma once
// Regular expressions on PCRE2 (UTF-8). std::regex recurses per character and crashes on
// long pages, so it is never used here.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include <functional>

namespace orvex::core {

struct RegexMatch {
  std::size_t start = 0, end = 0;            // byte offsets of the whole match
  std::vector<std::optional<std::string>> groups;  // groups[0] is the whole match
  std::string group(std::size_t i) const { return i < groups.size() && groups[i] ? *groups[i] : ""; }
  std::optional<std::string> named(const std::string& name) const;
  std::vector<std::pair<std::string, std::size_t>> names;  // name -> group index
};

class Regex {
 public:
  enum Flags : unsigned { kNone = 0, kIgnoreCase = 1, kDotAll = 2, kMultiline = 4 };
  explicit Regex(std::string_view pattern, unsigned flags = kNone);  // throws on a bad pattern
  ~Regex();
  Regex(Regex&&) noexcept;
  Regex& operator=(Regex&&) noexcept;

  bool full_match(std::string_view subject) const;
  std::optional<RegexMatch> search(std::string_view subject, std::size_t from = 0) const;
  std::vector<RegexMatch> find_all(std::string_view subject) const;
  // Replaces every match with the replacer's text.
  std::string replace(std::string_view subject, const std::function<std::string(const RegexMatch&)>& replacer) const;
  // Replaces every match with a fixed text (no group references).
  std::string replace_all(std::string_view subject, std::string_view replacement) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace orvex::core
