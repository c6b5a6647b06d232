#pragma once
// Digests, encodings and randomness (OpenSSL).
#include <cstddef>
#include <optional>
#include <string>

namespace orvex::core {

std::string md5_hex(const std::string& data);
std::string sha256_hex(const std::string& data);
std::string sha256_raw(const std::string& data);          // 32 raw bytes

std::string base64_encode(const std::string& data);        // standard alphabet, padded
std::optional<std::string> base64_decode(const std::string& text);
std::string base64url_encode(const std::string& data, bool padded = true);
std::optional<std::string> base64url_decode(const std::string& text);  // padding optional

std::string random_bytes(std::size_t count);               // CSPRNG; throws on failure
std::string random_hex(std::size_t byte_count);
std::string token_urlsafe(std::size_t byte_count);         // URL-safe Base64 without padding
std::string uuid4();                                       // canonical 36-character form

}  // namespace orvex::core
