/*
 * Gives a fallback reason phrase for common HTTP error statuses and renders a byte count for
 * messages.
 */
#include "net/status_text.h"

namespace orvex::net {

std::string standard_reason(long status) {
  switch (status) {
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 409: return "Conflict";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    // Other statuses give "", so a response may keep an empty reason.
    default: return "";
  }
}

std::string size_text(std::size_t bytes) {
  constexpr std::size_t kMebibyte = 1024 * 1024;
  // Only exact multiples print as MB: 52428800 gives "50 MB", 1000 gives "1000 bytes", and 0 gives
  // "0 bytes".
  if (bytes >= kMebibyte && bytes % kMebibyte == 0) return std::to_string(bytes / kMebibyte) + " MB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace orvex::net
