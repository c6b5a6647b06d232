/*
 * Answers --help and --version by writing to the given stream and returning exit code 0. Any other
 * argument list yields nullopt, and the caller then starts the server.
 */
#include "app/command_line.h"

#include <string_view>

namespace orvex::app {

namespace {

// The help test looks for several of these setting names, so renaming one here breaks it.
void print_usage(std::ostream& out) {
  out << "Usage: orvex [--help | --version]\n"
         "\n"
         "Starts the ORVEX workbench: serves its pages on http://localhost:<PORT>/ (127.0.0.1 only)\n"
         "and opens the browser there. Press Ctrl+C to stop it.\n"
         "\n"
         "Settings (environment variables, read once at start):\n"
         "  PORT                  the server's port, also used in every preview address (9847)\n"
         "  DEV_MODE              true/1/yes: scripts, styles, pages and JSON are sent with no-cache headers\n"
         "  ORVEX_SELF_CONTAINED  keep the data inside the program's own folder (portable installation)\n"
         "  BROWSER               the command that opens the start page; BROWSER=true opens nothing\n"
         "  ORVEX_CODE_ROOT       run on another resource folder (templates, static files, starters)\n"
         "  ORVEX_PUBLISH_STALL_SECONDS  a publish stops once nothing moved for this long (60)\n"
         "  ORVEX_RESTORE_MAX_BYTES  the most a restored backup may unpack to (20 GiB)\n"
         "\n"
         "  --help     print this text and exit\n"
         "  --version  print the version and exit\n";
}

}  // namespace

std::optional<int> answer_command_line(int argc, const char* const* argv, std::ostream& out) {
  // Scanning starts at index 1 to skip the program name and returns on the first question, so
  // unknown words are ignored and "orvex serve --version" still prints the version. With both
  // flags given, whichever comes first wins.
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--help" || argument == "-h") {
      print_usage(out);
      return 0;
    }
    if (argument == "--version") {
      out << "orvex " << kOrvexVersion << "\n";
      return 0;
    }
  }
  // Reached when no argument was a question, including a bare "orvex" with argc of 1.
  return std::nullopt;
}

}  // namespace orvex::app
