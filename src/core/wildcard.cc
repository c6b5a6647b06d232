#include "core/wildcard.h"

#include <utility>
#include <vector>

#include "core/text.h"

namespace orvex::core {

namespace {

// Code points of a text; a byte that is not UTF-8 stands for itself, mapped out of the
// Unicode range so it only ever equals the same byte.
std::vector<char32_t> code_points(std::string_view text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    char32_t c;
    const std::size_t length = utf8_decode(text, pos, &c);
    if (length == 0) {
      out.push_back(0x110000 + static_cast<unsigned char>(text[pos]));
      ++pos;
    } else {
      out.push_back(c);
      pos += length;
    }
  }
  return out;
}

struct CharSet {
  bool negated = false;
  std::vector<std::pair<char32_t, char32_t>> ranges;  // inclusive; empty ranges never match

  bool contains(char32_t c) const {
    bool found = false;
    for (const auto& [low, high] : ranges) found = found || (low <= c && c <= high);
    return found != negated;
  }
};

struct Token {
  enum Kind { kStar, kAny, kLiteral, kSet } kind;
  char32_t literal = 0;
  std::size_t set = 0;
};

struct Compiled {
  std::vector<Token> tokens;
  std::vector<CharSet> sets;
};

// `body` is what stands between '[' (after '!') and the closing ']'. No escapes: a '-'
// between two characters makes a range, a '-' first or last is itself, and a range's end
// never starts another range.
CharSet parse_set(const std::vector<char32_t>& body, bool negated) {
  CharSet set;
  set.negated = negated;
  std::size_t i = 0;
  while (i < body.size()) {
    if (i + 2 < body.size() && body[i + 1] == '-') {
      set.ranges.emplace_back(body[i], body[i + 2]);
      i += 3;
    } else {
      set.ranges.emplace_back(body[i], body[i]);
      ++i;
    }
  }
  return set;
}

// Index just past the ']' closing the set that opens at `open`, or 0 when it is unclosed
// (and the '[' is then an ordinary character). A ']' right after "[" or "[!" is a member.
std::size_t set_end(const std::vector<char32_t>& p, std::size_t open) {
  std::size_t j = open + 1;
  if (j < p.size() && p[j] == '!') ++j;
  if (j < p.size() && p[j] == ']') ++j;
  while (j < p.size() && p[j] != ']') ++j;
  return j < p.size() ? j + 1 : 0;
}

Compiled compile(std::string_view pattern) {
  const std::vector<char32_t> p = code_points(pattern);
  Compiled out;
  std::size_t i = 0;
  while (i < p.size()) {
    const char32_t c = p[i];
    if (c == '*') {
      if (out.tokens.empty() || out.tokens.back().kind != Token::kStar) out.tokens.push_back({Token::kStar});
      ++i;
    } else if (c == '?') {
      out.tokens.push_back({Token::kAny});
      ++i;
    } else if (const std::size_t end = c == '[' ? set_end(p, i) : 0; end != 0) {
      const bool negated = p[i + 1] == '!';
      const std::vector<char32_t> body(p.begin() + i + 1 + (negated ? 1 : 0), p.begin() + end - 1);
      out.sets.push_back(parse_set(body, negated));
      out.tokens.push_back({Token::kSet, 0, out.sets.size() - 1});
      i = end;
    } else {
      out.tokens.push_back({Token::kLiteral, c});
      ++i;
    }
  }
  return out;
}

bool matches_one(const Compiled& compiled, const Token& token, char32_t c) {
  switch (token.kind) {
    case Token::kAny: return true;
    case Token::kLiteral: return token.literal == c;
    case Token::kSet: return compiled.sets[token.set].contains(c);
    case Token::kStar: return false;
  }
  return false;
}

// An ASCII pattern of literals and '*' only (most ignore patterns) matches byte by byte:
// its literals are whole characters in any UTF-8 text, so the outcome is the same as
// character by character, without decoding anything.
bool is_plain_ascii(std::string_view pattern) {
  for (const char c : pattern) {
    if (static_cast<unsigned char>(c) >= 0x80 || c == '?' || c == '[') return false;
  }
  return true;
}

bool plain_match(std::string_view p, std::string_view s) {
  std::size_t t = 0, n = 0, star = std::string_view::npos, star_n = 0;
  while (n < s.size()) {
    if (t < p.size() && p[t] == '*') {
      star = t++;
      star_n = n;
    } else if (t < p.size() && p[t] == s[n]) {
      ++t;
      ++n;
    } else if (star != std::string_view::npos) {
      t = star + 1;
      n = ++star_n;
    } else {
      return false;
    }
  }
  while (t < p.size() && p[t] == '*') ++t;
  return t == p.size();
}

}  // namespace

// Greedy matching that remembers only the last '*': when a later step fails, that star
// takes one more character. Linear in memory, at worst pattern length times name length.
bool wildcard_match(std::string_view pattern, std::string_view name) {
  if (is_plain_ascii(pattern)) return plain_match(pattern, name);
  const Compiled compiled = compile(pattern);
  const std::vector<Token>& tokens = compiled.tokens;
  const std::vector<char32_t> s = code_points(name);
  std::size_t t = 0, n = 0;
  std::size_t star = tokens.size(), star_n = 0;
  while (n < s.size()) {
    if (t < tokens.size() && tokens[t].kind == Token::kStar) {
      star = t++;
      star_n = n;
    } else if (t < tokens.size() && matches_one(compiled, tokens[t], s[n])) {
      ++t;
      ++n;
    } else if (star != tokens.size()) {
      t = star + 1;
      n = ++star_n;
    } else {
      return false;
    }
  }
  while (t < tokens.size() && tokens[t].kind == Token::kStar) ++t;
  return t == tokens.size();
}

}  // namespace orvex::core
