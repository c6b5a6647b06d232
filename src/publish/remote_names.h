#pragma once
// Names that may travel in a command to a web host. An FTP server reads CR and LF as the
// end of a command, so a file called "x\r\nDELE index.html" would send a DELE of its own;
// NUL cuts a name short in every C library under us. Such a name is never sent.
#include <string>
#include <string_view>

namespace orvex::publish {

inline bool breaks_command_line(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// The name as one console line: CR, LF and NUL written as \r, \n and \0.
inline std::string printable_name(std::string_view name) {
  std::string out;
  for (const char c : name) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\0') {
      out += "\\0";
    } else {
      out += c;
    }
  }
  return out;
}

inline constexpr const char* kUnsendableName =
    "the name holds a line break or NUL, which no server command may carry";

}  // namespace orvex::publish
