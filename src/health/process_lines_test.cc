/*
 * Tests the ps-line helpers on hand-built lines. Splitting is checked on mixed blanks. Recognition
 * is checked against look-alike commands that merely mention orvex. Collection is checked with a
 * carriage return, short lines and a non-numeric %MEM. The tests also cover the ten-field minimum
 * for an entry and the cut of the command to 100 code points.
 */
#include "health/process_lines.h"

#include <gtest/gtest.h>

namespace orvex::health {
namespace {

// A `ps aux` line with the given user, %MEM and command.
std::string ps_line(const std::string& mem, const std::string& command) {
  // The fixed part has ten fields, so the command starts at field index 10, the COMMAND column.
  return "alice     4242  1.5 " + mem + " 123456 65432 pts/1    Sl+  10:02   0:03 " + command;
}

TEST(ProcessLines, SplitsOnRunsOfWhiteSpace) {
  EXPECT_EQ(split_fields("  a \t b   c  "), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE(split_fields("   ").empty());
}

TEST(ProcessLines, RecognisesOrvexProcesses) {
  struct Case {
    std::string line;
    bool orvex;
  };
  // Only a first command word whose file name matches counts; names with a suffix and programs
  // given orvex as an argument do not.
  const Case cases[] = {
      {ps_line("0.4", "/opt/ORVEX/bin/server"), true},
      {ps_line("0.4", "/work/main/build/orvex"), true},
      {ps_line("0.4", "./orvex"), true},
      {ps_line("0.4", "orvex --flag value"), true},
      {"USER PID %CPU ORVEX", true},  // "ORVEX" anywhere, whatever the field count
      {ps_line("0.4", "ninja -C build orvex_health"), false},
      {ps_line("0.4", "/work/main/build/orvex-validate"), false},
      {ps_line("0.4", "vim /work/src/orvex"), false},
      {ps_line("0.4", "grep orvex"), false},
      {"USER       PID %CPU %MEM    VSZ   RSS TTY      STAT START   TIME COMMAND", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_orvex_process_line(c.line), c.orvex) << c.line;
}

TEST(ProcessLines, CollectsLinesAndSumsTheirMemoryShare) {
  // Four lines match: the CRLF orvex line, the "ORVEX helper" line, and the two short ORVEX lines.
  // The three-field line has no %MEM and "n/a" does not parse, so the sum is 1.5 + 2.25 = 3.75.
  const std::string output = "USER PID %CPU %MEM VSZ RSS TTY STAT START TIME COMMAND\n" +
                             ps_line("1.5", "/usr/bin/orvex") + "\r\n" + ps_line("0.1", "bash") + "\n" +
                             ps_line("2.25", "ORVEX helper") + "\n" + "x y ORVEX\n" + "a b c n/a ORVEX\n";
  const std::vector<std::string> lines = orvex_process_lines(output);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], ps_line("1.5", "/usr/bin/orvex"));  // carriage return dropped
  EXPECT_DOUBLE_EQ(mem_percent_sum(lines), 3.75);          // short line and "n/a" skipped
  EXPECT_TRUE(orvex_process_lines("").empty());
}

TEST(ProcessLines, EntryNeedsMoreThanTenFields) {
  EXPECT_TRUE(process_entry("alice 1 0.0 0.1 10 20 ? S 10:00 0:00").is_null());
  // This line matches as ORVEX but has only ten fields, so it has no command column and gets no
  // entry.
  EXPECT_TRUE(process_entry("alice 1 0.0 0.1 10 20 ? S 10:00 ORVEX").is_null());  // 10 fields
  // The tab and the triple blank collapse to single spaces in the joined command.
  const Json entry = process_entry(ps_line("0.7", "/usr/bin/orvex   --port\t9847"));
  ASSERT_TRUE(entry.is_object());
  EXPECT_EQ(entry.dump(),
            R"({"user":"alice","pid":"4242","cpu_percent":"1.5","mem_percent":"0.7","vsz":"123456",)"
            R"("rss":"65432","command":"/usr/bin/orvex --port 9847"})");
}

TEST(ProcessLines, CommandIsCutToOneHundredCharacters) {
  const std::string long_ascii(150, 'a');
  // "ORVEX " is six characters, so 94 letters fill the rest of the 100.
  const Json ascii = process_entry(ps_line("0.1", "ORVEX " + long_ascii));
  EXPECT_EQ(ascii["command"], "ORVEX " + std::string(94, 'a'));
  // Characters, not bytes: 100 two-byte letters stay whole.
  std::string accents;
  for (int i = 0; i < 120; ++i) accents += "é";
  // 120 two-byte letters are cut to 100 code points, which is 200 bytes, and no letter is split.
  const Json wide = process_entry(ps_line("0.1", accents));
  std::string expected;
  for (int i = 0; i < 100; ++i) expected += "é";
  EXPECT_EQ(wide["command"], expected);
  EXPECT_EQ(first_chars("short", 100), "short");
}

TEST(ProcessLines, EntriesKeepOrderAndSkipShortLines) {
  const std::string output = std::string("USER PID %CPU %MEM VSZ RSS TTY STAT START TIME COMMAND\n") +
                             "bob 7 0.0 0.2 1 2 ? S 09:00 0:00 ORVEX-short\n" +  // 11 fields: listed
                             "bob 8 0.0 0.2 1 2 ? S 09:00 ORVEX\n" +            // 10 fields: not listed
                             ps_line("0.3", "/srv/orvex") + "\n" + ps_line("0.3", "sleep 5");
  // Of the three lines that match, the ten-field one is dropped, so two entries remain in output
  // order; the sleep line never matches.
  const Json entries = orvex_process_entries(output);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0]["pid"], "7");
  EXPECT_EQ(entries[0]["command"], "ORVEX-short");
  EXPECT_EQ(entries[1]["command"], "/srv/orvex");
}

}  // namespace
}  // namespace orvex::health
