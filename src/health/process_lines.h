#pragma once
// Reading the lines of `ps aux`: which of them are ORVEX processes, their memory share,
// and the process entries the performance monitor lists.
#include <string>
#include <string_view>
#include <vector>

#include "core/json_io.h"

namespace orvex::health {

using Json = core::Json;

// The fields of a line, separated by runs of white space.
std::vector<std::string> split_fields(std::string_view line);

// A line of an ORVEX process: it contains "ORVEX", or its command (field 11 onward) runs
// the workbench's own executable. The server is a native program, so the executable is
// both its runtime and its main file; the pair "runtime name and main file name" is
// therefore the one test "the command's program is named orvex", which also keeps lines
// of compilers, editors or test runners that merely mention a path with "orvex" out.
bool is_orvex_process_line(std::string_view line);

// The ORVEX lines of a `ps aux` output, in output order.
std::vector<std::string> orvex_process_lines(std::string_view ps_output);

// Sum of the fourth field (%MEM) of the lines; lines with fewer than four fields or a
// non-number there are skipped.
double mem_percent_sum(const std::vector<std::string>& lines);

// The first `count` characters (code points) of UTF-8 text.
std::string first_chars(std::string_view text, std::size_t count);

// The entry of one line: user, pid, cpu_percent, mem_percent, vsz, rss (fields 1 to 6)
// and command (fields 11 onward joined by single blanks, cut to 100 characters).
// Null when the line has 10 fields or fewer.
Json process_entry(std::string_view line);

// Entries of the ORVEX lines that have more than 10 fields, in output order.
Json orvex_process_entries(std::string_view ps_output);

}  // namespace orvex::health
