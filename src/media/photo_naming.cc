/*
 * Turns file names and paths into gallery labels. Text is decoded as UTF-8 and its case is changed
 * through one shared locale, so accented letters change case too. The extension and stem split
 * feeds the title, the image-type check and the keyword fallback of the location guess, which
 * tries folder names first. The aspect class reads dimensions from a JSON entry and falls back to
 * "16:9" when they are missing or unusable.
 */
#include "media/photo_naming.h"

#include <locale.h>
#include <wctype.h>

#include <array>
#include <clocale>
#include <cmath>
#include <cwctype>
#include <utility>

#include "core/text.h"

namespace orvex::media {

namespace {

// Built once on first use and kept for the whole program. When the "C.UTF-8" locale can't be made,
// it falls back to the plain "C" locale for character classes.
locale_t utf8_locale() {
  static locale_t locale = [] {
    locale_t made = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return made ? made : newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
  }();
  return locale;
}

// UTF-8 continuation bytes never equal '_' or '-', so replacing single bytes leaves multibyte
// characters whole.
std::string spaced(std::string text) {
  for (char& c : text) {
    if (c == '_' || c == '-') c = ' ';
  }
  return text;
}

bool all_digits(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

std::string title_case(const std::string& text) {
  // Invalid bytes are dropped first so that decoding can walk the whole text; a zero length still
  // ends the loop.
  const std::string valid = core::utf8_drop_invalid(text);
  std::string out;
  bool after_letter = false;
  for (std::size_t pos = 0; pos < valid.size();) {
    char32_t c = 0;
    std::size_t length = core::utf8_decode(valid, pos, &c);
    if (length == 0) break;
    pos += length;
    const wint_t wide = static_cast<wint_t>(c);
    const bool letter = iswalpha_l(wide, utf8_locale());
    if (letter)
      c = static_cast<char32_t>(after_letter ? towlower_l(wide, utf8_locale())
                                             : towupper_l(wide, utf8_locale()));
    // Any non-letter resets the state, digits and apostrophes included, so "2nd" becomes "2Nd" and
    // "it's" becomes "It'S".
    after_letter = letter;
    core::append_utf8(out, c);
  }
  return out;
}

std::string file_extension(const std::string& name) {
  const auto dot = name.rfind('.');
  if (dot == std::string::npos) return "";
  // The dot counts only if some non-dot character stands before it. In "..jpg" the first non-dot
  // is at 2, after the dot at 1, so there is no extension; "a.b.JPG" gives ".JPG".
  if (name.find_first_not_of('.') >= dot) return "";
  return name.substr(dot);
}

std::string file_stem(const std::string& name) {
  return name.substr(0, name.size() - file_extension(name).size());
}

bool is_image_extension(const std::string& extension) {
  static const std::array<const char*, 7> kImages = {".jpg",  ".jpeg", ".png", ".gif",
                                                     ".webp", ".bmp",  ".tiff"};
  // The leading dot is required and ASCII case is ignored: ".TIFF" passes, while "jpg" and ".tif"
  // do not.
  const std::string lower = core::ascii_lower(extension);
  for (const char* image : kImages) {
    if (lower == image) return true;
  }
  return false;
}

// "IMG_0001.JPG" has the stem "IMG_0001", which becomes "IMG 0001" and then "Img 0001".
std::string photo_title(const std::string& filename) { return title_case(spaced(file_stem(filename))); }

std::string _extract_location_from_path(const std::string& path) {
  if (path.empty()) return "Unknown";
  std::string stripped = path;
  while (!stripped.empty() && stripped.front() == '/') stripped.erase(0, 1);
  while (!stripped.empty() && stripped.back() == '/') stripped.pop_back();
  const std::vector<std::string> parts = core::split(stripped, '/');
  // Every part except the last one (the file name) is tried from the top. The first folder wins
  // whose trimmed, spaced name has more than two code points ("café" counts four) and is not all
  // digits.
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const std::string name = core::trim(spaced(parts[i]));
    if (core::utf8_length(name) > 2 && !all_digits(name)) return title_case(name);
  }
  static const std::array<std::pair<const char*, const char*>, 9> kWords = {{{"rome", "Rome"},
                                                                             {"florence", "Florence"},
                                                                             {"venice", "Venice"},
                                                                             {"paris", "Paris"},
                                                                             {"london", "London"},
                                                                             {"tokyo", "Tokyo"},
                                                                             {"airport", "Airport"},
                                                                             {"beach", "Beach"},
                                                                             {"mountain", "Mountains"}}};
  // Keywords are matched against the ASCII-lowered stem of the file name in array order, not by
  // where they appear in the name. So "beach_and_paris" gives "Paris".
  const std::string stem = core::ascii_lower(file_stem(parts.empty() ? "" : parts.back()));
  for (const auto& [word, location] : kWords) {
    if (stem.find(word) != std::string::npos) return location;
  }
  return "Unknown";
}

std::string aspect_ratio_class(const Json& entry) {
  const Json media = entry.is_object() && entry.contains("media_info") ? entry["media_info"] : Json();
  Json dimensions;
  if (media.is_object() && media.contains("dimensions")) {
    dimensions = media["dimensions"];
  } else if (media.is_object() && media.contains("metadata") && media["metadata"].is_object() &&
             media["metadata"].contains("dimensions")) {
    dimensions = media["metadata"]["dimensions"];
  }
  if (!dimensions.is_object()) return "16:9";
  // A missing or non-numeric width or height falls back to 16 or 9 on its own.
  const double width = dimensions.contains("width") && dimensions["width"].is_number()
                           ? dimensions["width"].get<double>()
                           : 16;
  const double height = dimensions.contains("height") && dimensions["height"].is_number()
                            ? dimensions["height"].get<double>()
                            : 9;
  if (height <= 0) return "16:9";
  const double ratio = width / height;
  // 1000 by 1050 gives 0.952, within 0.1 of 1, so "1:1"; 1600 by 1000 gives 1.6, so "16:9".
  // Everything else is "4:3", including exactly 1.5 and portraits such as 0.667.
  if (std::fabs(ratio - 1.0) < 0.1) return "1:1";
  return ratio > 1.5 ? "16:9" : "4:3";
}

}  // namespace orvex::media
