/*
 * Checks a JSON text in one recursive pass and records every value as a RawNode in a flat vector,
 * in document order, each parent before its descendants. Each node's `after` holds the index just
 * past its subtree, so members, find and size skip whole values by jumping along `after` instead
 * of walking children. Strings keep only their byte range and whether they hold an escape;
 * string_value decodes them when asked, reusing read_escape. append_json_string works the other
 * way: it copies runs between the bytes next_special stops at and escapes only those bytes. The
 * nodes are valid only while the text that owner_ keeps alive exists.
 */
#include "timemachine/fast_json.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/diff/utf8.h"
#include "core/text.h"

namespace orvex::timemachine {

namespace {

// Root values are at depth 0 and each member or element is one deeper; anything deeper than this
// is refused before the recursion can use up the stack.
constexpr int kMaxDepth = 512;

// First byte at or after `pos` that needs a closer look inside a JSON string: a quote, a
// backslash, a control character, or (with `stop_on_high`) any byte beyond ASCII. Strings
// in snapshots are long, so sixteen bytes are tested at a time.
std::size_t next_special(std::string_view s, std::size_t pos, bool stop_on_high) {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i space = _mm_set1_epi8(0x20);
  const __m128i minus_one = _mm_set1_epi8(-1);
  while (pos + 16 <= s.size()) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + pos));
    // Signed comparison: "below 0x20" also takes in every byte from 0x80 up.
    __m128i low = _mm_cmplt_epi8(chunk, space);
    // When high bytes are not wanted, keep only lanes that are also above -1 as signed bytes,
    // which leaves the real controls 0x00 to 0x1F.
    if (!stop_on_high) low = _mm_and_si128(low, _mm_cmpgt_epi8(chunk, minus_one));
    const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, quote), _mm_cmpeq_epi8(chunk, backslash)), low);
    const int mask = _mm_movemask_epi8(hit);
    // Bit i of the mask is lane i, so the lowest set bit is the first hit; a mask of 0b100 gives
    // pos + 2.
    if (mask != 0) return pos + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    pos += 16;
  }
#endif
  // Handles the last fewer-than-16 bytes, or every byte when SSE2 is not available, by the same
  // rule.
  for (; pos < s.size(); ++pos) {
    const auto c = static_cast<unsigned char>(s[pos]);
    if (c == '"' || c == '\\' || c < 0x20 || (stop_on_high && c >= 0x80)) return pos;
  }
  // No special byte: the whole rest of the text is one run.
  return s.size();
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of the four hex digits at `pos`, or -1.
long hex4(std::string_view s, std::size_t pos) {
  // Four digits are needed; a value cut short is -1, not a shorter number.
  if (pos + 4 > s.size()) return -1;
  long value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const int digit = hex_value(s[pos + i]);
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}


// Reads the escape at `pos` (a backslash) into *cp; the bytes it took, or 0 when invalid.
// A high surrogate must be followed by an escaped low one; a lone surrogate is refused.
std::size_t read_escape(std::string_view s, std::size_t pos, char32_t* cp) {
  if (pos + 1 >= s.size()) return 0;
  switch (s[pos + 1]) {
    case '"': *cp = '"'; return 2;
    case '\\': *cp = '\\'; return 2;
    case '/': *cp = '/'; return 2;
    case 'b': *cp = '\b'; return 2;
    case 'f': *cp = '\f'; return 2;
    case 'n': *cp = '\n'; return 2;
    case 'r': *cp = '\r'; return 2;
    case 't': *cp = '\t'; return 2;
    case 'u': break;
    default: return 0;
  }
  const long unit = hex4(s, pos + 2);
  // A low surrogate with no high one before it is refused.
  if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF)) return 0;
  if (unit < 0xD800 || unit > 0xDBFF) {
    *cp = static_cast<char32_t>(unit);
    return 6;
  }
  if (pos + 7 >= s.size() || s[pos + 6] != '\\' || s[pos + 7] != 'u') return 0;
  const long low = hex4(s, pos + 8);
  if (low < 0xDC00 || low > 0xDFFF) return 0;
  *cp = static_cast<char32_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
  return 12;
}

}  // namespace

class RawJsonParser {
 public:
  RawJsonParser(std::string_view text, std::vector<RawNode>& nodes) : s_(text), nodes_(nodes) {}

  // Parses the text as one whole value with optional whitespace around it; on failure, *error gets
  // the reason and the byte where the parse stopped.
  bool run(std::string* error) {
    skip_space();
    bool ok = value(0);
    if (ok) {
      skip_space();
      if (pos_ != s_.size()) ok = fail("extra data after the document");
    }
    if (!ok && error) *error = message_ + " at byte " + std::to_string(pos_);
    return ok;
  }

 private:
  bool fail(const char* message) {
    message_ = message;
    return false;
  }
  char peek() const { return pos_ < s_.size() ? s_[pos_] : '\0'; }
  void skip_space() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\n' || s_[pos_] == '\r' || s_[pos_] == '\t')) ++pos_;
  }
  // The node starts empty; close fills in end and after once its contents have been read.
  std::size_t push(RawKind kind, std::size_t begin) {
    nodes_.push_back(RawNode{kind, false, begin, begin, 0});
    return nodes_.size() - 1;
  }
  void close(std::size_t index, std::size_t end) {
    nodes_[index].end = end;
    // Every descendant was pushed in between, so the current size is the first index past this
    // subtree.
    nodes_[index].after = nodes_.size();
  }

  bool value(int depth) {
    if (depth > kMaxDepth) return fail("nesting too deep");
    switch (peek()) {
      case '{': return object(depth);
      case '[': return array(depth);
      case '"': return string();
      case 't': return literal("true", RawKind::kTrue);
      case 'f': return literal("false", RawKind::kFalse);
      case 'n': return literal("null", RawKind::kNull);
      // Any other byte, including '\0' from peek at the end of the text, goes to number, which
      // refuses it as "invalid value"; so "" is refused.
      default: return number();
    }
  }

  bool object(int depth) {
    // The node begins at the '{' itself and pos_ moves past it.
    const std::size_t index = push(RawKind::kObject, pos_++);
    skip_space();
    if (peek() == '}') return close(index, ++pos_), true;
    for (;;) {
      // Keys become string nodes too, so an object's nodes alternate key, value subtree, key,
      // value subtree. After a comma this check also refuses a trailing comma, as in {"a":1,}.
      if (peek() != '"') return fail("expected a member name");
      if (!string()) return false;
      skip_space();
      if (peek() != ':') return fail("expected ':'");
      ++pos_;
      skip_space();
      if (!value(depth + 1)) return false;
      skip_space();
      if (peek() == '}') return close(index, ++pos_), true;
      if (peek() != ',') return fail("expected ',' or '}'");
      ++pos_;
      skip_space();
    }
  }

  bool array(int depth) {
    const std::size_t index = push(RawKind::kArray, pos_++);
    skip_space();
    if (peek() == ']') return close(index, ++pos_), true;
    for (;;) {
      // After a comma a ']' reaches value and then number, so [1,] fails as an invalid value.
      if (!value(depth + 1)) return false;
      skip_space();
      if (peek() == ']') return close(index, ++pos_), true;
      if (peek() != ',') return fail("expected ',' or ']'");
      ++pos_;
      skip_space();
    }
  }

  bool string() {
    // A string node's begin is the first byte after the opening quote.
    const std::size_t index = push(RawKind::kString, ++pos_);
    bool escaped = false;
    for (;;) {
      // Stopping on every high byte makes each non-ASCII character go through the UTF-8 check
      // below.
      pos_ = next_special(s_, pos_, true);
      if (pos_ >= s_.size()) return fail("unterminated string");
      const auto c = static_cast<unsigned char>(s_[pos_]);
      if (c == '"') break;
      std::size_t length;
      if (c == '\\') {
        char32_t ignored;
        length = read_escape(s_, pos_, &ignored);
        escaped = true;
        if (length == 0) return fail("invalid escape");
      } else if (c < 0x20) {
        return fail("control character in a string");
      } else {
        // A length of 0 counts as invalid UTF-8; otherwise the whole encoded character is skipped.
        length = core::utf8_decode(s_, pos_, nullptr);
        if (length == 0) return fail("invalid UTF-8");
      }
      pos_ += length;
    }
    // end is the closing quote; pos_ then moves past it.
    nodes_[index].escaped = escaped;
    close(index, pos_++);
    return true;
  }

  bool literal(std::string_view word, RawKind kind) {
    // substr is clamped at the end of the text, so a cut-off "tru" differs and fails.
    if (s_.substr(pos_, word.size()) != word) return fail("invalid literal");
    const std::size_t index = push(kind, pos_);
    pos_ += word.size();
    close(index, pos_);
    return true;
  }

  bool digits() {
    const std::size_t start = pos_;
    while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
    return pos_ > start;
  }

  bool number() {
    const std::size_t index = push(RawKind::kNumber, pos_);
    if (peek() == '-') ++pos_;
    // A leading zero takes no further digits, so in "01" the number ends after the 0 and run
    // reports the 1 as extra data.
    if (peek() == '0') {
      ++pos_;
    } else if (!digits()) {
      return fail("invalid value");
    }
    if (peek() == '.') {
      ++pos_;
      if (!digits()) return fail("invalid number");
    }
    if (peek() == 'e' || peek() == 'E') {
      ++pos_;
      if (peek() == '+' || peek() == '-') ++pos_;
      if (!digits()) return fail("invalid number");
    }
    close(index, pos_);
    return true;
  }

  std::string_view s_;
  std::size_t pos_ = 0;
  std::vector<RawNode>& nodes_;
  std::string message_;
};

bool RawJson::parse(std::string text, std::string* error) {
  // The text moves into a shared string so the view given to the parser stays valid for as long as
  // owner_ holds it.
  auto owned = std::make_shared<const std::string>(std::move(text));
  const std::string_view view(*owned);
  return parse(view, std::move(owned), error);
}

bool RawJson::parse(std::string_view text, std::shared_ptr<const void> owner, std::string* error) {
  owner_ = std::move(owner);
  text_ = text;
  nodes_.clear();
  RawJsonParser parser(text_, nodes_);
  if (parser.run(error)) return true;
  // A failed parse leaves no partial nodes behind.
  nodes_.clear();
  return false;
}

std::string_view RawJson::raw(std::size_t index) const {
  const RawNode& n = nodes_[index];
  // String ranges leave out the quotes, so one byte is added on each side: begin 5 and end 8 give
  // substr(4, 5).
  if (n.kind == RawKind::kString) return text_.substr(n.begin - 1, n.end - n.begin + 2);
  return text_.substr(n.begin, n.end - n.begin);
}

std::vector<std::pair<std::size_t, std::size_t>> RawJson::members(std::size_t object) const {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  if (nodes_[object].kind != RawKind::kObject) return out;
  // The first key is at object + 1, its value at key + 1, and the next key at that value's after.
  // For {"a":[1],"b":2} the nodes are 0 object, 1 "a", 2 array, 3 the 1, 4 "b", 5 the 2; node 2's
  // after is 4, node 5's after is 6, which equals the object's after, so the loop stops.
  for (std::size_t key = object + 1; key < nodes_[object].after; key = nodes_[key + 1].after) {
    out.emplace_back(key, key + 1);
  }
  return out;
}

std::optional<std::size_t> RawJson::find(std::size_t object, std::string_view key) const {
  std::optional<std::size_t> found;
  if (nodes_[object].kind != RawKind::kObject) return found;
  for (std::size_t k = object + 1; k < nodes_[object].after; k = nodes_[k + 1].after) {
    const RawNode& n = nodes_[k];
    // Keys without escapes are compared as raw bytes; those with escapes are decoded first.
    const bool same = n.escaped ? string_value(k) == key
                                : text_.substr(n.begin, n.end - n.begin) == key;
    // The scan keeps going after a match, so the last member with that name wins.
    if (same) found = k + 1;
  }
  return found;
}

std::size_t RawJson::size(std::size_t container) const {
  const RawNode& c = nodes_[container];
  if (c.kind != RawKind::kObject && c.kind != RawKind::kArray) return 0;
  std::size_t count = 0;
  // For objects the jump goes from the key to its value's after, skipping the key; for arrays it
  // goes from the element itself.
  const std::size_t step = c.kind == RawKind::kObject ? 1 : 0;
  for (std::size_t i = container + 1; i < c.after; i = nodes_[i + step].after) ++count;
  return count;
}

std::string RawJson::string_value(std::size_t string_node) const {
  const RawNode& n = nodes_[string_node];
  const std::string_view body = text_.substr(n.begin, n.end - n.begin);
  // With no escape, the bytes between the quotes are already the value.
  if (!n.escaped) return std::string(body);
  std::string out;
  out.reserve(body.size());
  std::size_t pos = 0;
  while (pos < body.size()) {
    const std::size_t slash = body.find('\\', pos);
    // Copies the run up to the next backslash, or the rest of the body.
    out.append(body.substr(pos, slash == std::string_view::npos ? std::string_view::npos : slash - pos));
    if (slash == std::string_view::npos) break;
    char32_t cp = 0;
    pos = slash + read_escape(body, slash, &cp);  // valid: parse() checked every escape
    core::diff::append_utf8(out, cp);
  }
  return out;
}

Json RawJson::to_json(std::size_t index) const {
  if (nodes_[index].kind == RawKind::kString) return Json(string_value(index));
  // Anything other than a string is reparsed from its raw bytes by the general parser.
  return Json::parse(raw(index));
}

void append_json_string(std::string& out, std::string_view text, bool ensure_ascii) {
  static const char kHex[] = "0123456789abcdef";
  const auto unit = [&](unsigned value) {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(value >> shift) & 0xF]);
  };
  out.push_back('"');
  std::size_t pos = 0;
  while (pos < text.size()) {
    // Without ensure_ascii, high bytes stay inside the copied runs; only quotes, backslashes and
    // controls stop the copy.
    const std::size_t next = next_special(text, pos, ensure_ascii);
    out.append(text.data() + pos, next - pos);
    if (next >= text.size()) break;
    const auto c = static_cast<unsigned char>(text[next]);
    pos = next + 1;
    if (c >= 0x80) {
      // cp starts as U+FFFD, and a length of 0 still moves past one byte, so the loop always moves
      // on.
      char32_t cp = 0xFFFD;
      const std::size_t length = core::utf8_decode(text, next, &cp);
      pos = next + (length ? length : 1);
      if (cp >= 0x10000) {
        unit(0xD800 + ((cp - 0x10000) >> 10));
        unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
      } else {
        unit(static_cast<unsigned>(cp));
      }
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: unit(c);
    }
  }
  out.push_back('"');
}

}  // namespace orvex::timemachine
