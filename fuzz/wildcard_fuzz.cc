// The wildcard matcher: input is "<pattern>\n<name>". Besides not crashing, two rules that
// hold for every name are checked: "*" matches it, and a name with no wildcard characters
// matches itself.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/wildcard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t newline = input.find('\n');
  const std::string pattern = newline == std::string::npos ? input : input.substr(0, newline);
  const std::string name = newline == std::string::npos ? input : input.substr(newline + 1);
  orvex::core::wildcard_match(pattern, name);
  if (!orvex::core::wildcard_match("*", name)) __builtin_trap();
  if (name.find_first_of("*?[") == std::string::npos && !orvex::core::wildcard_match(name, name)) __builtin_trap();
  return 0;
}
