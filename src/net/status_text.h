#pragma once
// Words for numbers in the client's answers and messages.
#include <cstddef>
#include <string>

namespace orvex::net {

// The standard reason phrase of an HTTP status ("Not Found"); empty for an unlisted one.
std::string standard_reason(long status);

// "50 MB" for whole mebibytes, else "<n> bytes".
std::string size_text(std::size_t bytes);

}  // namespace orvex::net
