#include "core/regex.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <stdexcept>

#include "core/text.h"

namespace orvex::core {

namespace {

std::string pcre2_message(int code) {
  PCRE2_UCHAR buffer[256];
  if (pcre2_get_error_message(code, buffer, sizeof buffer) < 0) return "error " + std::to_string(code);
  return reinterpret_cast<const char*>(buffer);
}

struct MatchData {
  explicit MatchData(const pcre2_code* code) : data(pcre2_match_data_create_from_pattern(code, nullptr)) {
    if (!data) throw std::bad_alloc();
  }
  ~MatchData() { pcre2_match_data_free(data); }
  MatchData(const MatchData&) = delete;
  MatchData& operator=(const MatchData&) = delete;
  pcre2_match_data* data;
};

// Where the search goes on after a match: an empty match is tried again at the same place
// as a non-empty one, then the search moves one character on (as Python and Perl do).
std::size_t next_code_point(std::string_view subject, std::size_t pos) {
  const std::size_t length = utf8_decode(subject, pos, nullptr);
  return pos + (length == 0 ? 1 : length);
}

}  // namespace

std::optional<std::string> RegexMatch::named(const std::string& name) const {
  for (const auto& [group_name, index] : names) {
    if (group_name == name) return index < groups.size() ? groups[index] : std::nullopt;
  }
  return std::nullopt;
}

struct Regex::Impl {
  pcre2_code* code = nullptr;
  std::vector<std::pair<std::string, std::size_t>> names;

  ~Impl() { pcre2_code_free(code); }

  void read_names() {
    uint32_t count = 0, entry_size = 0;
    PCRE2_SPTR table = nullptr;
    pcre2_pattern_info(code, PCRE2_INFO_NAMECOUNT, &count);
    pcre2_pattern_info(code, PCRE2_INFO_NAMEENTRYSIZE, &entry_size);
    pcre2_pattern_info(code, PCRE2_INFO_NAMETABLE, &table);
    for (uint32_t i = 0; i < count; ++i) {
      const PCRE2_SPTR entry = table + i * entry_size;
      const std::size_t index = (static_cast<std::size_t>(entry[0]) << 8) | entry[1];
      names.emplace_back(reinterpret_cast<const char*>(entry + 2), index);
    }
  }

  // One attempt at `from`; nullopt when nothing matches. Throws when PCRE2 gives up
  // (match limit reached), so a failure is never taken for "no match".
  std::optional<RegexMatch> match(std::string_view subject, std::size_t from, uint32_t options) const {
    if (from > subject.size()) return std::nullopt;
    MatchData md(code);
    const int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), from,
                               options, md.data, nullptr);
    if (rc == PCRE2_ERROR_NOMATCH) return std::nullopt;
    if (rc < 0) throw std::runtime_error("regular expression match failed: " + pcre2_message(rc));
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(md.data);
    RegexMatch m;
    m.start = ovector[0];
    m.end = ovector[1];
    const uint32_t pairs = pcre2_get_ovector_count(md.data);
    m.groups.reserve(pairs);
    for (uint32_t i = 0; i < pairs; ++i) {
      if (ovector[2 * i] == PCRE2_UNSET) {
        m.groups.emplace_back(std::nullopt);
      } else {
        m.groups.emplace_back(std::string(subject.substr(ovector[2 * i], ovector[2 * i + 1] - ovector[2 * i])));
      }
    }
    m.names = names;
    return m;
  }

  // The next match for an iteration over all matches; `after_empty` is set when the
  // previous match was empty and ended at `pos`.
  std::optional<RegexMatch> next(std::string_view subject, std::size_t pos, bool after_empty) const {
    if (after_empty) {
      if (auto m = match(subject, pos, PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED)) return m;
      if (pos >= subject.size()) return std::nullopt;
      pos = next_code_point(subject, pos);
    }
    return match(subject, pos, 0);
  }
};

Regex::Regex(std::string_view pattern, unsigned flags) : impl_(std::make_unique<Impl>()) {
  // UCP gives \w, \d, \s and case folding their Unicode meaning; invalid UTF-8 in a
  // subject simply never matches instead of failing the whole search.
  uint32_t options = PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF;
  if (flags & kIgnoreCase) options |= PCRE2_CASELESS;
  if (flags & kDotAll) options |= PCRE2_DOTALL;
  if (flags & kMultiline) options |= PCRE2_MULTILINE;
  int error = 0;
  PCRE2_SIZE offset = 0;
  impl_->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options, &error,
                              &offset, nullptr);
  if (!impl_->code) {
    throw std::invalid_argument("invalid regular expression at offset " + std::to_string(offset) + ": " +
                                pcre2_message(error));
  }
  impl_->read_names();
}

Regex::~Regex() = default;
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

bool Regex::full_match(std::string_view subject) const {
  return impl_->match(subject, 0, PCRE2_ANCHORED | PCRE2_ENDANCHORED).has_value();
}

std::optional<RegexMatch> Regex::search(std::string_view subject, std::size_t from) const {
  return impl_->match(subject, from, 0);
}

std::vector<RegexMatch> Regex::find_all(std::string_view subject) const {
  std::vector<RegexMatch> out;
  std::size_t pos = 0;
  bool after_empty = false;
  while (auto m = impl_->next(subject, pos, after_empty)) {
    pos = m->end;
    after_empty = m->start == m->end;
    out.push_back(std::move(*m));
  }
  return out;
}

std::string Regex::replace(std::string_view subject,
                           const std::function<std::string(const RegexMatch&)>& replacer) const {
  std::string out;
  std::size_t copied = 0, pos = 0;
  bool after_empty = false;
  while (auto m = impl_->next(subject, pos, after_empty)) {
    out.append(subject.substr(copied, m->start - copied));
    out += replacer(*m);
    copied = pos = m->end;
    after_empty = m->start == m->end;
  }
  out.append(subject.substr(copied));
  return out;
}

std::string Regex::replace_all(std::string_view subject, std::string_view replacement) const {
  const std::string fixed(replacement);
  return replace(subject, [&fixed](const RegexMatch&) { return fixed; });
}

}  // namespace orvex::core
