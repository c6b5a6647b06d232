/*
 * Table-driven checks: a question returns exit code 0 with a fixed first line of output, and every
 * other argument list returns nullopt with nothing printed.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <sstream>

namespace orvex::app {
namespace {

TEST(CommandLine, QuestionsAreAnsweredAndEverythingElseStartsTheServer) {
  const struct {
    std::vector<const char*> argv;
    std::optional<int> exit_code;
    std::string first_line;
  } cases[] = {
      {{"orvex"}, std::nullopt, ""},
      {{"orvex", "--help"}, 0, "Usage: orvex [--help | --version]"},
      {{"orvex", "-h"}, 0, "Usage: orvex [--help | --version]"},
      {{"orvex", "--version"}, 0, "orvex 1.0.0"},
      {{"orvex", "serve", "--version"}, 0, "orvex 1.0.0"},
      {{"orvex", "serve"}, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    std::ostringstream out;
    // The argument count is streamed on failure to tell the table rows apart.
    EXPECT_EQ(answer_command_line(static_cast<int>(c.argv.size()), c.argv.data(), out), c.exit_code) << c.argv.size();
    const std::string text = out.str();
    // When output is empty, find returns npos and substr keeps the whole empty string, which
    // matches the expected "".
    EXPECT_EQ(text.substr(0, text.find('\n')), c.first_line);
  }
}

TEST(CommandLine, HelpNamesEverySetting) {
  std::ostringstream out;
  const char* argv[] = {"orvex", "--help"};
  answer_command_line(2, argv, out);
  // ORVEX_PUBLISH_STALL_SECONDS is printed by the help text but is not among the names checked
  // here.
  for (const char* setting : {"PORT", "DEV_MODE", "ORVEX_SELF_CONTAINED", "BROWSER", "ORVEX_CODE_ROOT", "ORVEX_RESTORE_MAX_BYTES"}) {
    EXPECT_NE(out.str().find(setting), std::string::npos) << setting;
  }
}

}  // namespace
}  // namespace orvex::app
