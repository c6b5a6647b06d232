#pragma once
// The two questions the program answers without starting: --help and --version. Every
// other start ignores its arguments and serves the workbench.
#include <optional>
#include <ostream>

namespace orvex::app {

inline constexpr const char* kOrvexVersion = "1.0.0";

// The exit code when the arguments asked a question (answered on `out`), else nullopt.
std::optional<int> answer_command_line(int argc, const char* const* argv, std::ostream& out);

}  // namespace orvex::app
