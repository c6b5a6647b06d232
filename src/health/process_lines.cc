/*
 * Parses `ps aux` text without a shell or regular expressions. The text is split into non-empty
 * lines, each line into whitespace-separated fields, and a line is kept when it mentions "ORVEX"
 * or its command's program matches the main executable. The kept lines feed two consumers: a
 * summed %MEM share for the health check, and JSON entries with the first six fields and a
 * character-limited command for the performance monitor.
 */
#include "health/process_lines.h"

#include <cstdlib>
#include <filesystem>

#include "core/text.h"
#include "health/system_probe.h"

namespace orvex::health {

namespace {

constexpr std::size_t kCommandField = 10;  // zero-based index of COMMAND in `ps aux`
constexpr std::size_t kCommandChars = 100;

// These are the six characters isspace treats as blank in the C locale.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Splits on newline and drops one trailing carriage return and any empty line, so blank lines and
// a final newline produce nothing. The views point into text, which must outlive them.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = text.find('\n', start);
    const std::size_t stop = end == std::string_view::npos ? text.size() : end;
    std::string_view line = text.substr(start, stop - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) lines.push_back(line);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

// A number as Python's float() reads it: optional blanks, no trailing text.
bool parse_number(const std::string& text, double* value) {
  // For example, "2.25" parses as 2.25, while "n/a" leaves end at begin and "1.5%" stops before
  // '%', so both fail.
  const char* begin = text.c_str();
  char* end = nullptr;
  *value = std::strtod(begin, &end);
  return end != begin && *end == '\0';
}

}  // namespace

std::vector<std::string> split_fields(std::string_view line) {
  std::vector<std::string> fields;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && is_blank(line[i])) ++i;
    const std::size_t start = i;
    while (i < line.size() && !is_blank(line[i])) ++i;
    if (i > start) fields.emplace_back(line.substr(start, i - start));
  }
  return fields;
}

bool is_orvex_process_line(std::string_view line) {
  // The match is case-sensitive and applies whatever the field count, so even a header-like line
  // containing the word qualifies.
  if (line.find("ORVEX") != std::string_view::npos) return true;
  const std::vector<std::string> fields = split_fields(line);
  // Only the first command word is compared, by its final path component, with kMainProgram. A
  // program that merely takes such a file as an argument does not match.
  if (fields.size() <= kCommandField) return false;
  return std::filesystem::path(fields[kCommandField]).filename() == kMainProgram;
}

std::vector<std::string> orvex_process_lines(std::string_view ps_output) {
  std::vector<std::string> found;
  for (std::string_view line : lines_of(ps_output)) {
    if (is_orvex_process_line(line)) found.emplace_back(line);
  }
  return found;
}

double mem_percent_sum(const std::vector<std::string>& lines) {
  double sum = 0;
  for (const std::string& line : lines) {
    const std::vector<std::string> fields = split_fields(line);
    double value = 0;
    if (fields.size() >= 4 && parse_number(fields[3], &value)) sum += value;
  }
  return sum;
}

std::string first_chars(std::string_view text, std::size_t count) {
  std::size_t pos = 0;
  // Counts code points, not bytes. A zero length from the decoder still advances one byte, so the
  // loop always moves forward.
  for (std::size_t n = 0; n < count && pos < text.size(); ++n) {
    char32_t code_point = 0;
    const std::size_t length = core::utf8_decode(text, pos, &code_point);
    pos += length == 0 ? 1 : length;
  }
  return std::string(text.substr(0, pos));
}

Json process_entry(std::string_view line) {
  const std::vector<std::string> fields = split_fields(line);
  if (fields.size() <= kCommandField) return nullptr;
  // The command is rebuilt from fields 10 onward joined by single spaces, so tabs and runs of
  // spaces collapse.
  const std::vector<std::string> command(fields.begin() + kCommandField, fields.end());
  Json entry = Json::object();
  entry["user"] = fields[0];
  entry["pid"] = fields[1];
  entry["cpu_percent"] = fields[2];
  entry["mem_percent"] = fields[3];
  entry["vsz"] = fields[4];
  entry["rss"] = fields[5];
  entry["command"] = first_chars(core::join(command, " "), kCommandChars);
  return entry;
}

Json orvex_process_entries(std::string_view ps_output) {
  Json entries = Json::array();
  for (const std::string& line : orvex_process_lines(ps_output)) {
    Json entry = process_entry(line);
    // Lines too short for an entry are skipped, so there can be fewer entries than matched lines.
    if (!entry.is_null()) entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace orvex::health
