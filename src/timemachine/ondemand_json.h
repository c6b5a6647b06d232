#pragma once
// Checking and reading JSON with simdjson's on-demand parser without decoding every
// string: a snapshot file is tens of megabytes of file texts, and a comparison needs the
// texts of only the files that changed. Every value is still checked as strictly as a
// full parse would (numbers, literals, structure, UTF-8, control characters, escapes);
// strings are only scanned, and decoded when asked for.
#include <simdjson.h>

#include <string>
#include <string_view>

#include "core/json_io.h"

namespace orvex::timemachine {

namespace ondemand = simdjson::ondemand;

// Visits the whole value, checking it (nesting deeper than core::kMaxJsonDepth refused, as
// the general reader refuses it); a string's escapes are checked but not decoded.
simdjson::error_code check_value(ondemand::value value, int depth = 0);

// A string value as written: its raw token from the opening to the closing quote, its
// escapes checked.
simdjson::error_code string_token(ondemand::value value, std::string_view& token);

// The value as a Json tree (for the few small members read whole).
simdjson::error_code to_json(ondemand::value value, core::Json& out, int depth = 0);

// Decodes a checked string token. The bytes after the token up to `readable_end` must be
// readable (simdjson reads ahead); they are not part of the string.
std::string decode_string_token(std::string_view token, const char* readable_end);

// Decodes bytes that ought to be one string token, checking them as a full parse would
// (one string from the first byte to the last, no control character, valid escapes and
// UTF-8). False when they are not such a token.
bool decode_unchecked_token(std::string_view token, const char* readable_end, std::string& out);

}  // namespace orvex::timemachine
