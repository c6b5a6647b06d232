#pragma once
// One GET over libcurl that never follows redirects, for image downloads. The loop lock
// is released while it waits.
#include <string>

namespace orvex::publish {

struct FetchResult {
  long status = 0;    // 0 when no answer came
  std::string body;
  std::string error;  // transport failure, empty otherwise
};

FetchResult http_get(const std::string& url, long timeout_seconds = 30);

}  // namespace orvex::publish
