// The diff engine on two texts: unified diff and its counts, ndiff, the side-by-side table
// and the similarity ratio, with the relations between them that always hold.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/diff/html_diff.h"
#include "core/diff/ndiff.h"
#include "core/diff/sequence_matcher.h"
#include "core/diff/split_lines.h"
#include "core/diff/unified_diff.h"

namespace diff = orvex::core::diff;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  // Integers and the bool come from the end of the data, the texts from its front, so the first
  // text ends at 4096 bytes and the second text gets whatever remains.
  const int tabsize = input.ConsumeIntegralInRange(1, 8);
  const int wrapcolumn = input.ConsumeIntegralInRange(0, 40);
  const bool context = input.ConsumeBool();
  const int numlines = input.ConsumeIntegralInRange(0, 5);
  const std::string before = input.ConsumeRandomLengthString(4096);
  const std::string after = input.ConsumeRemainingBytesAsString();
  const std::vector<std::string> a = diff::split_lines(before), b = diff::split_lines(after);

  const std::vector<std::string> unified = diff::unified_diff(a, b, "before", "after", 3, "");
  // Line lists that are equal must give an empty unified diff.
  if (a == b && !unified.empty()) __builtin_trap();
  const diff::LineChangeCounts counts = diff::count_line_changes(before, after);
  // Every changed line is an addition or a removal, so changes must equal their sum, and equal
  // line lists have no changes.
  if (counts.changes != counts.added + counts.removed || (a == b && counts.changes != 0)) __builtin_trap();

  const double ratio = diff::similarity_ratio(before, after);
  // The negated range test also catches NaN, which fails both comparisons.
  if (!(ratio >= 0.0 && ratio <= 1.0) || (before == after && ratio != 1.0)) __builtin_trap();

  // Results are discarded here, so only a crash counts as a failure.
  diff::ndiff(a, b);
  diff::HtmlDiff(tabsize, wrapcolumn).make_table(a, b, "before", "after", context, numlines);
  return 0;
}
