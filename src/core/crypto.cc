/*
 * Wraps OpenSSL for digests and random bytes, and implements standard and URL-safe Base64 by hand.
 * digest and to_hex feed the hex digest functions. encode and decode are shared by both alphabets,
 * which differ only in their last two letters. random_bytes feeds the hex, token and UUID
 * generators.
 */
#include "core/crypto.h"

#include <array>
#include <stdexcept>

#include <openssl/evp.h>
#include <openssl/rand.h>

namespace orvex::core {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";
constexpr char kStandardAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kUrlAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string digest(const EVP_MD* md, const std::string& data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // One-shot digest; length receives the size for the chosen algorithm, 16 bytes for MD5 and 32
  // for SHA-256.
  if (EVP_Digest(data.data(), data.size(), out, &length, md, nullptr) != 1) {
    throw std::runtime_error("digest computation failed");
  }
  return std::string(reinterpret_cast<const char*>(out), length);
}

std::string to_hex(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    // High nibble first, in lower case.
    out += kHexDigits[b >> 4];
    out += kHexDigits[b & 0x0F];
  }
  return out;
}

std::string encode(const std::string& data, const char* alphabet, bool padded) {
  std::string out;
  // Every started group of three bytes becomes four characters, so the reserve covers the padded
  // length.
  out.reserve((data.size() + 2) / 3 * 4);
  std::size_t i = 0;
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(data[k]); };
  for (; i + 3 <= data.size(); i += 3) {
    const unsigned v = (byte(i) << 16) | (byte(i + 1) << 8) | byte(i + 2);
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += alphabet[(v >> 6) & 63];
    out += alphabet[v & 63];
  }
  const std::size_t rest = data.size() - i;
  if (rest == 0) return out;
  // The tail is zero-filled. For "fo" (rest 2) three characters are emitted plus one "="; for "f"
  // (rest 1) two are emitted plus "==".
  const unsigned v = (byte(i) << 16) | (rest == 2 ? byte(i + 1) << 8 : 0);
  out += alphabet[(v >> 18) & 63];
  out += alphabet[(v >> 12) & 63];
  if (rest == 2) out += alphabet[(v >> 6) & 63];
  if (padded) out.append(3 - rest, '=');
  return out;
}

std::array<int, 256> decode_table(const char* alphabet) {
  std::array<int, 256> table;
  // -1 marks bytes outside the alphabet; "=" and white space are handled by decode before the
  // lookup.
  table.fill(-1);
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(alphabet[i])] = i;
  return table;
}

// ASCII white space (line breaks of wrapped Base64) is skipped; any other character outside
// the alphabet, misplaced padding or a dangling single character makes the text invalid.
std::optional<std::string> decode(const std::string& text, const char* alphabet, bool padding_required) {
  const std::array<int, 256> table = decode_table(alphabet);
  std::string out;
  unsigned buffer = 0;
  int bits = 0, symbols = 0, padding = 0;
  for (const char c : text) {
    if (c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
    if (c == '=') {
      ++padding;
      continue;
    }
    const int value = table[static_cast<unsigned char>(c)];
    // Padding counts are checked only at the end, so this test is what stops "=" from appearing
    // mid-text: "Zg=a" fails here.
    if (value < 0 || padding > 0) return std::nullopt;
    buffer = (buffer << 6) | static_cast<unsigned>(value);
    bits += 6;
    ++symbols;
    // Each symbol adds six bits, and once eight are held the top eight unread bits become one
    // byte. Bits shifted off the unsigned buffer were already emitted, so losing them changes
    // nothing.
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buffer >> bits) & 0xFF);
    }
  }
  const int rest = symbols % 4;
  // Rest 1 leaves six bits, too few for a byte. Rest 2 or 3 holds one or two bytes and expects two
  // or one "=". For example "Zg" has rest 2, so it needs "==" when padding is required and none
  // otherwise.
  if (rest == 1) return std::nullopt;
  const int expected_padding = rest == 0 ? 0 : 4 - rest;
  if (padding != 0 && padding != expected_padding) return std::nullopt;
  if (padding_required && padding != expected_padding) return std::nullopt;
  return out;
}

}  // namespace

std::string md5_hex(const std::string& data) { return to_hex(digest(EVP_md5(), data)); }
std::string sha256_hex(const std::string& data) { return to_hex(digest(EVP_sha256(), data)); }
std::string sha256_raw(const std::string& data) { return digest(EVP_sha256(), data); }

std::string base64_encode(const std::string& data) { return encode(data, kStandardAlphabet, true); }

std::optional<std::string> base64_decode(const std::string& text) {
  return decode(text, kStandardAlphabet, true);
}

std::string base64url_encode(const std::string& data, bool padded) {
  return encode(data, kUrlAlphabet, padded);
}

std::optional<std::string> base64url_decode(const std::string& text) {
  return decode(text, kUrlAlphabet, false);
}

std::string random_bytes(std::size_t count) {
  std::string out(count, '\0');
  // A zero count skips OpenSSL and returns the empty string.
  if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(count)) != 1) {
    throw std::runtime_error("the random number generator failed");
  }
  return out;
}

std::string random_hex(std::size_t byte_count) { return to_hex(random_bytes(byte_count)); }

std::string token_urlsafe(std::size_t byte_count) {
  return base64url_encode(random_bytes(byte_count), false);
}

std::string uuid4() {
  std::string bytes = random_bytes(16);
  bytes[6] = static_cast<char>((static_cast<unsigned char>(bytes[6]) & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<char>((static_cast<unsigned char>(bytes[8]) & 0x3F) | 0x80);  // RFC 4122 variant
  const std::string hex = to_hex(bytes);
  // 16 bytes give 32 hex digits, grouped 8-4-4-4-12 with four hyphens.
  return hex.substr(0, 8) + '-' + hex.substr(8, 4) + '-' + hex.substr(12, 4) + '-' + hex.substr(16, 4) +
         '-' + hex.substr(20);
}

}  // namespace orvex::core
