/*
 * Makes project identifiers. unicode_lower lower-cases text using one shared UTF-8 ctype locale;
 * clean_project_name reduces the result to letters, digits, underscores and single hyphens,
 * printing each stage; make_unique_project_name adds "-2", "-3", and so on until
 * project_name_taken finds the name free in both the data directory and the registry.
 */
#include "projects/naming.h"

#include <locale.h>

#include <cwctype>
#include <iostream>

#include "core/regex.h"
#include "core/text.h"

namespace orvex::projects {

namespace {

// The C.UTF-8 locale's tables cover all of Unicode; the process's own locale is left alone
// (it is "C" in a server started from a service manager).
locale_t utf8_ctype() {
  // Created once, on first use, and kept for the life of the process. Each locale name is tried in
  // turn; when none exists it is null and only ASCII is lower-cased.
  static const locale_t locale = [] {
    for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
      if (locale_t l = newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(nullptr))) return l;
    }
    return static_cast<locale_t>(nullptr);
  }();
  return locale;
}

char32_t lower_code_point(char32_t c, locale_t locale) {
  // ASCII needs no locale: 'A' (65) plus 32 gives 'a' (97).
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  if (!locale) return c;
  return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), locale));
}

void trace(const std::string& stage, const std::string& value) {
  std::cout << " CLEAN DEBUG: " << stage << ": '" << value << "'" << std::endl;
}

}  // namespace

std::string unicode_lower(std::string_view text) {
  const locale_t locale = utf8_ctype();
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    char32_t c = 0;
    const std::size_t length = core::utf8_decode(text, pos, &c);
    // A length of 0 marks an invalid byte, which is skipped one at a time, so "a", 0xFF, "b" gives
    // "ab".
    if (length == 0) {
      ++pos;
      continue;
    }
    core::append_utf8(out, lower_code_point(c, locale));
    pos += length;
  }
  return out;
}

std::string clean_project_name(std::string_view raw) {
  // \p{L} and \p{N} match letters and digits of any script; the hyphen is escaped so it is taken
  // literally.
  static const core::Regex invalid(R"([^\p{L}\p{N}_\-])");
  static const core::Regex hyphens("-{2,}");
  trace("Input", std::string(raw));
  std::string name = core::trim(unicode_lower(raw));
  trace("Lower-cased and trimmed", name);
  name = invalid.replace_all(name, "-");
  trace("Invalid characters replaced", name);
  name = hyphens.replace_all(name, "-");
  trace("Hyphen runs collapsed", name);
  const std::size_t first = name.find_first_not_of('-');
  // After collapsing, "-a-b-" has first = 1 and last = 3, so substr(1, 3) gives "a-b". A name made
  // only of hyphens finds no other character and becomes "".
  name = first == std::string::npos ? "" : name.substr(first, name.find_last_not_of('-') - first + 1);
  trace("Hyphens trimmed", name);
  if (name.empty()) name = "project-no-name";
  trace("Result", name);
  return name;
}

bool project_name_taken(const std::string& name, const fs::path& data_dir, const Json& registry_projects) {
  std::error_code ec;
  // A dangling link still occupies the name.
  if (fs::exists(fs::symlink_status(data_dir / name, ec))) return true;
  // The registry is consulted only when it is an object, so a null registry takes no names.
  return registry_projects.is_object() && registry_projects.contains(name);
}

std::string make_unique_project_name(const std::string& name, const fs::path& data_dir,
                                     const Json& registry_projects) {
  if (!project_name_taken(name, data_dir, registry_projects)) return name;
  // The loop has no upper limit; it ends at the first candidate that is free.
  for (int counter = 2;; ++counter) {
    std::string candidate = name + "-" + std::to_string(counter);
    if (!project_name_taken(candidate, data_dir, registry_projects)) return candidate;
  }
}

}  // namespace orvex::projects
