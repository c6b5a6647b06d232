#include "timemachine/ondemand_json.h"

#include <cstring>

namespace orvex::timemachine {

namespace {

using simdjson::error_code;
using simdjson::SUCCESS;

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The four hex digits after "\u" at `pos`, or -1.
long code_unit(std::string_view text, std::size_t pos) {
  if (pos + 4 > text.size()) return -1;
  long value = 0;
  for (std::size_t i = pos; i < pos + 4; ++i) {
    const int digit = hex_value(text[i]);
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

// The escapes of a string's inside (without its quotes), as strictly as a full parser: a
// known letter after each backslash, four hex digits after "\u", and surrogates only as a
// high one followed by an escaped low one. UTF-8 and control characters were checked by
// the parser's first pass over the whole document.
bool escapes_are_valid(std::string_view inside) {
  std::size_t pos = 0;
  while (true) {
    const void* found = std::memchr(inside.data() + pos, '\\', inside.size() - pos);
    if (!found) return true;
    pos = static_cast<std::size_t>(static_cast<const char*>(found) - inside.data()) + 1;
    if (pos >= inside.size()) return false;
    const char kind = inside[pos];
    if (kind != 'u') {
      if (!std::strchr("\"\\/bfnrt", kind) || kind == '\0') return false;
      ++pos;
      continue;
    }
    const long unit = code_unit(inside, pos + 1);
    if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF)) return false;
    pos += 5;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (inside.substr(pos, 2) != "\\u") return false;
      const long low = code_unit(inside, pos + 2);
      if (low < 0xDC00 || low > 0xDFFF) return false;
      pos += 6;
    }
  }
}

}  // namespace

error_code string_token(ondemand::value value, std::string_view& token) {
  std::string_view raw = value.raw_json_token();
  while (!raw.empty() && raw.back() != '"') raw.remove_suffix(1);  // whitespace after it
  if (raw.size() < 2 || raw.front() != '"') return simdjson::STRING_ERROR;
  if (!escapes_are_valid(raw.substr(1, raw.size() - 2))) return simdjson::STRING_ERROR;
  token = raw;
  return SUCCESS;
}

namespace {

// Visits the whole value, checking it; with `out`, builds it as Json as well.
error_code read_value(ondemand::value value, core::Json* out, int depth) {
  if (depth > core::kMaxJsonDepth) return simdjson::DEPTH_ERROR;
  ondemand::json_type type;
  if (const error_code e = value.type().get(type)) return e;
  switch (type) {
    case ondemand::json_type::object: {
      ondemand::object object;
      if (const error_code e = value.get_object().get(object)) return e;
      if (out) *out = core::Json::object();
      for (auto field : object) {
        std::string_view key;
        ondemand::value member;
        if (const error_code e = field.unescaped_key().get(key)) return e;
        if (const error_code e = field.value().get(member)) return e;
        core::Json item;
        if (const error_code e = read_value(member, out ? &item : nullptr, depth + 1)) return e;
        if (out) (*out)[std::string(key)] = std::move(item);  // a repeated key: the last one counts
      }
      return SUCCESS;
    }
    case ondemand::json_type::array: {
      ondemand::array array;
      if (const error_code e = value.get_array().get(array)) return e;
      if (out) *out = core::Json::array();
      for (auto element : array) {
        ondemand::value member;
        if (const error_code e = element.get(member)) return e;
        core::Json item;
        if (const error_code e = read_value(member, out ? &item : nullptr, depth + 1)) return e;
        if (out) out->push_back(std::move(item));
      }
      return SUCCESS;
    }
    case ondemand::json_type::string: {
      std::string_view token;
      if (const error_code e = string_token(value, token)) return e;
      if (!out) return SUCCESS;
      std::string_view text;
      if (const error_code e = value.get_string().get(text)) return e;
      *out = std::string(text);
      return SUCCESS;
    }
    case ondemand::json_type::number: {
      ondemand::number number;
      if (const error_code e = value.get_number().get(number)) return e;
      if (!out) return SUCCESS;
      if (number.is_int64()) *out = number.get_int64();
      else if (number.is_uint64()) *out = number.get_uint64();
      else *out = number.get_double();
      return SUCCESS;
    }
    case ondemand::json_type::boolean: {
      bool flag = false;
      if (const error_code e = value.get_bool().get(flag)) return e;
      if (out) *out = flag;
      return SUCCESS;
    }
    case ondemand::json_type::null: {
      bool is_null = false;
      if (const error_code e = value.is_null().get(is_null)) return e;
      if (out) *out = nullptr;
      return is_null ? SUCCESS : simdjson::N_ATOM_ERROR;
    }
  }
  return simdjson::INCORRECT_TYPE;
}

}  // namespace

error_code check_value(ondemand::value value, int depth) { return read_value(value, nullptr, depth); }

error_code to_json(ondemand::value value, core::Json& out, int depth) { return read_value(value, &out, depth); }

std::string decode_string_token(std::string_view token, const char* readable_end) {
  // One parser per thread: its buffers grow to the largest text and are reused, where a
  // comparison decodes one text per changed file.
  static thread_local ondemand::parser parser;
  const simdjson::padded_string_view view(token.data(), token.size(),
                                          static_cast<std::size_t>(readable_end - token.data()));
  ondemand::document doc;
  std::string_view text;
  if (parser.iterate(view).get(doc) != SUCCESS || doc.get_string().get(text) != SUCCESS) return "";
  return std::string(text);
}

bool decode_unchecked_token(std::string_view token, const char* readable_end, std::string& out) {
  if (token.size() < 2 || token.front() != '"' || token.back() != '"') return false;
  // The parser checks UTF-8, control characters and escapes (surrogates included); what
  // is left is that the string ends at the token's end, not at a quote inside it.
  static thread_local ondemand::parser parser;
  const simdjson::padded_string_view view(token.data(), token.size(),
                                          static_cast<std::size_t>(readable_end - token.data()));
  ondemand::document doc;
  std::string_view text;
  if (parser.iterate(view).get(doc) != SUCCESS || doc.get_string().get(text) != SUCCESS) return false;
  const char* rest = nullptr;
  if (doc.current_location().get(rest) == SUCCESS) return false;
  out.assign(text);
  return true;
}

}  // namespace orvex::timemachine
