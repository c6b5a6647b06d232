/*
 * Gives handlers typed access to one request: path parameters set by the router, query and
 * urlencoded form pairs, multipart text parts and uploads, and JSON body members. Missing required
 * values and values of the wrong kind throw validation_error, which the tests show answering 422.
 * Query pairs are parsed again from the raw target on every call, while urlencoded body pairs are
 * parsed once and cached in urlencoded_. Each lookup by name returns the first pair with that
 * name.
 */
#include "http/request.h"

#include <charconv>

#include "core/fs_util.h"
#include "core/text.h"
#include "http/http_error.h"

namespace orvex::http {

namespace {

// Returns -1 for a character that is not a hex digit, which lets form_decode keep a malformed
// escape as it is.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// application/x-www-form-urlencoded decoding: '+' is a blank, %XX a byte.
std::string form_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      // Each escape yields one byte, e.g. "%C3" gives 12*16+3 = 195, so the UTF-8 pair "%C3%A9"
      // rebuilds "é" byte by byte.
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      // Skips the two digits just consumed; the loop's own increment passes the '%'.
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

// Splits on '&' before decoding, so an encoded "%26" or "%3D" never splits a pair. Empty items
// such as the middle of "a=1&&b=2" are skipped, an item without '=' gets an empty value, and only
// the first '=' splits, so "a=b=c" gives "a" with value "b=c".
std::vector<std::pair<std::string, std::string>> parse_pairs(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const std::string& item : core::split(text, '&')) {
    if (item.empty()) continue;
    auto equals = item.find('=');
    if (equals == std::string::npos) {
      pairs.emplace_back(form_decode(item), "");
    } else {
      pairs.emplace_back(form_decode(item.substr(0, equals)), form_decode(item.substr(equals + 1)));
    }
  }
  return pairs;
}

// The first match wins: for "a=1&a=2" the value of "a" is "1".
std::optional<std::string> find_pair(const std::vector<std::pair<std::string, std::string>>& pairs,
                                     const std::string& name) {
  for (const auto& [key, value] : pairs) {
    if (key == name) return value;
  }
  return std::nullopt;
}

// Takes everything after the first '?'; a target without one has no query pairs.
std::vector<std::pair<std::string, std::string>> query_pairs(const RawRequest& raw) {
  auto mark = raw.target.find('?');
  if (mark == std::string::npos) return {};
  return parse_pairs(std::string_view(raw.target).substr(mark + 1));
}

// Trims and lowercases first, so " Yes " is true; any word outside both lists gives nullopt.
std::optional<bool> parse_bool(const std::string& value) {
  const std::string lower = core::ascii_lower(core::trim(value));
  if (lower == "true" || lower == "1" || lower == "yes" || lower == "on" || lower == "t" || lower == "y")
    return true;
  if (lower == "false" || lower == "0" || lower == "no" || lower == "off" || lower == "f" || lower == "n")
    return false;
  return std::nullopt;
}

}  // namespace

std::string Request::header(const std::string& name) const {
  return raw_.header(name);
}

// A name the router did not fill in throws 500 rather than a 422 validation error.
const std::string& Request::param(const std::string& name) const {
  auto found = params_.find(name);
  if (found == params_.end()) throw HttpError(500, "Unknown path parameter: " + name);
  return found->second;
}

// Refuses with 400 anything core::is_plain_name rejects; the tests show "..", ".", a backslash and
// an embedded NUL refused.
const std::string& Request::name_param(const std::string& name) const {
  const std::string& value = param(name);
  if (!core::is_plain_name(value)) throw HttpError(400, "Invalid " + name);
  return value;
}

bool Request::has_query(const std::string& name) const { return query_opt(name).has_value(); }

std::optional<std::string> Request::query_opt(const std::string& name) const {
  return find_pair(query_pairs(raw_), name);
}

// A present but empty value, as in "?a=", returns "" rather than throwing.
std::string Request::query(const std::string& name) const {
  auto value = query_opt(name);
  if (!value) throw validation_error("query", name, "missing", "Field required");
  return *value;
}

std::string Request::query_or(const std::string& name, const std::string& fallback) const {
  return query_opt(name).value_or(fallback);
}

// Only absence gives nullopt; a present value that parse_bool rejects throws, so query_bool's
// fallback never covers a bad value.
std::optional<bool> Request::query_bool_opt(const std::string& name) const {
  auto value = query_opt(name);
  if (!value) return std::nullopt;
  auto parsed = parse_bool(*value);
  if (!parsed) {
    throw validation_error("query", name, "bool_parsing",
                           "Input should be a valid boolean, unable to interpret input");
  }
  return parsed;
}

bool Request::query_bool(const std::string& name, bool fallback) const {
  return query_bool_opt(name).value_or(fallback);
}

// The fallback covers only absence: "?n=12" gives 12, while "?n=", "?n=12abc" or a number beyond
// long long throws.
long long Request::query_int(const std::string& name, long long fallback) const {
  auto value = query_opt(name);
  if (!value) return fallback;
  long long parsed = 0;
  const std::string text = core::trim(*value);
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  // The end check refuses trailing text that from_chars stopped before; trimming has already
  // removed surrounding blanks.
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
    throw validation_error("query", name, "int_parsing",
                           "Input should be a valid integer, unable to parse string as an integer");
  }
  return parsed;
}

// Parses once and caches the result in the mutable member; emplacing first means a request of
// another content type caches an empty list instead of checking the header again.
const std::vector<std::pair<std::string, std::string>>& Request::urlencoded_fields() const {
  if (!urlencoded_) {
    const std::string type = core::ascii_lower(header("Content-Type"));
    urlencoded_.emplace();
    // A lowercased prefix match, so "application/x-www-form-urlencoded; charset=UTF-8" is still
    // read as a form.
    if (core::starts_with(type, "application/x-www-form-urlencoded")) *urlencoded_ = parse_pairs(raw_.body);
  }
  return *urlencoded_;
}

std::optional<std::string> Request::form_opt(const std::string& name) const {
  // In a multipart body only text parts count: a part carrying a filename is an upload and yields
  // nothing here.
  if (raw_.is_multipart_form_data()) {
    auto found = raw_.files.find(name);
    if (found == raw_.files.end() || !found->second.filename.empty()) return std::nullopt;
    return found->second.content;
  }
  return find_pair(urlencoded_fields(), name);
}

bool Request::has_form(const std::string& name) const { return form_opt(name).has_value(); }

std::string Request::form(const std::string& name) const {
  auto value = form_opt(name);
  if (!value) throw validation_error("body", name, "missing", "Field required");
  return *value;
}

std::string Request::form_or(const std::string& name, const std::string& fallback) const {
  return form_opt(name).value_or(fallback);
}

// Keeps the first value of each repeated name, as find_pair does; multipart file parts are left
// out.
Json Request::form_fields() const {
  Json fields = Json::object();
  if (raw_.is_multipart_form_data()) {
    for (const auto& [name, part] : raw_.files) {
      if (part.filename.empty() && !fields.contains(name)) fields[name] = part.content;
    }
    return fields;
  }
  for (const auto& [name, value] : urlencoded_fields()) {
    if (!fields.contains(name)) fields[name] = value;
  }
  return fields;
}

// Returns every part under the name, text parts included, as copies; a body that is not multipart
// has no parts and gives an empty list.
std::vector<UploadedFile> Request::files(const std::string& name) const {
  std::vector<UploadedFile> found;
  auto range = raw_.files.equal_range(name);
  for (auto it = range.first; it != range.second; ++it) {
    found.push_back(UploadedFile{it->second.filename, it->second.content_type, it->second.content});
  }
  return found;
}

// The first part of that name, or nothing.
std::optional<UploadedFile> Request::file(const std::string& name) const {
  auto all = files(name);
  if (all.empty()) return std::nullopt;
  return all.front();
}

// The parser's error text is not passed on; an empty body fails like any other invalid JSON.
Json Request::json_body() const {
  std::string error;
  auto parsed = core::parse_json(raw_.body, &error);
  if (!parsed) throw validation_error("body", "", "json_invalid", "JSON decode error");
  return *parsed;
}

// Valid JSON that is not an object, such as "[1,2]", is refused with 422.
Json Request::json_object() const {
  Json body = json_body();
  if (!body.is_object()) {
    throw validation_error("body", "", "model_attributes_type", "Input should be a valid dictionary");
  }
  return body;
}

// A null member counts as missing; numbers and other kinds are not converted to text but refused.
std::string json_string(const Json& object, const std::string& name) {
  if (!object.is_object() || !object.contains(name) || object[name].is_null()) {
    throw validation_error("body", name, "missing", "Field required");
  }
  if (!object[name].is_string()) {
    throw validation_error("body", name, "string_type", "Input should be a valid string");
  }
  return object[name].get<std::string>();
}

// Only absence or null gives the fallback; a member of another kind still throws through
// json_string.
std::string json_string_or(const Json& object, const std::string& name, const std::string& fallback) {
  if (!object.is_object() || !object.contains(name) || object[name].is_null()) return fallback;
  return json_string(object, name);
}

// Accepts a JSON boolean, the integers 0 and 1, or a string parse_bool understands; 2, 1.0 or
// "maybe" throw 422.
bool json_bool_or(const Json& object, const std::string& name, bool fallback) {
  if (!object.is_object() || !object.contains(name) || object[name].is_null()) return fallback;
  const Json& value = object[name];
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number_integer() && (value == 0 || value == 1)) return value == 1;
  if (value.is_string()) {
    if (auto parsed = parse_bool(value.get<std::string>())) return *parsed;
  }
  throw validation_error("body", name, "bool_type", "Input should be a valid boolean");
}

// Only JSON integers are accepted: 5.0 and the string "5" both throw 422.
long long json_int_or(const Json& object, const std::string& name, long long fallback) {
  if (!object.is_object() || !object.contains(name) || object[name].is_null()) return fallback;
  const Json& value = object[name];
  if (value.is_number_integer()) return value.get<long long>();
  throw validation_error("body", name, "int_type", "Input should be a valid integer");
}

}  // namespace orvex::http
