// Diff engine benchmark, C++ side: times the engine on the workloads written
// by bench.py and prints "name ms-per-run result" lines in bench.py's format,
// so that the two can be compared (results must agree).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/diff/html_diff.h"
#include "core/diff/sequence_matcher.h"
#include "core/diff/split_lines.h"
#include "core/diff/unified_diff.h"

using namespace orvex::core::diff;
using Pairs = std::vector<std::pair<std::string, std::string>>;

namespace {

std::string counts(const Pairs& pairs) {
  long total = 0;
  for (const auto& [a, b] : pairs) {
    LineChangeCounts c = count_line_changes(a, b);
    total += c.changes + c.hunks;
  }
  return std::to_string(total);
}

std::string ratios(const Pairs& pairs) {
  double total = 0;
  for (const auto& [a, b] : pairs) total += similarity_ratio(a, b);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.9f", total);  // Python prints round(x, 9) with repr
  std::string s = buf;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s += '0';
  return s;
}

std::string tables(const Pairs& pairs, int wrap) {
  long total = 0;
  HtmlDiff differ(8, wrap);
  for (const auto& [a, b] : pairs)
    total += static_cast<long>(differ.make_table(split_lines(a), split_lines(b), "before", "after").size());
  return std::to_string(total);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s INPUT_DIR [WORKLOAD]\n", argv[0]);
    return 2;
  }
  std::ifstream in(std::string(argv[1]) + "/inputs.json");
  const nlohmann::json inputs = nlohmann::json::parse(in);
  const std::vector<std::pair<std::string, std::function<std::string(const Pairs&)>>> workloads = {
      {"counts_large", counts},
      {"counts_snapshot", counts},
      {"ratio_titles", ratios},
      {"ratio_long", ratios},
      {"table_page", [](const Pairs& p) { return tables(p, 80); }},
      {"table_report", [](const Pairs& p) { return tables(p, 120); }},
  };
  for (const auto& [name, work] : workloads) {
    if (argc > 2 && name != argv[2]) continue;
    Pairs pairs;
    for (const auto& p : inputs[name]) pairs.emplace_back(p[0], p[1]);
    // The fastest of several runs: the least disturbed by other load on the machine.
    int reps = 0;
    std::string result;
    double best = 1e300, total = 0;
    while ((total < 3.0 && reps < 300) || reps < 3) {
      const auto start = std::chrono::steady_clock::now();
      result = work(pairs);
      const double elapsed =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      best = std::min(best, elapsed);
      total += elapsed;
      ++reps;
    }
    std::printf("%s %.3f %s\n", name.c_str(), best * 1000, result.c_str());
  }
}
