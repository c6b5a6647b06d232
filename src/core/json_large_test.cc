#include "core/json_large.h"

#include <gtest/gtest.h>

#include "support/server_fixture.h"

namespace orvex::core {
namespace {

// The fast reader gives exactly what the general one gives: the same value, the same
// number kinds, the same member order and the last of a repeated key; anything it cannot
// read goes to the general reader with its reason.
TEST(JsonLargeTest, GivesWhatTheGeneralReaderGives) {
  orvex::testing::TempDir temp;
  const fs::path file = temp.path() / "u.json";
  const std::vector<std::string> texts = {
      R"({"z": 1, "a": [1, -2, 3.5, 18446744073709551615, -9223372036854775808, 1e3, true, null],)"
      R"( "s": "\u00e9t\u00e9 \ud83d\ude00 \"q\"", "o": {"k": {}, "l": []}, "z": 2, "m": "x"})",
      R"([{"a": 1, "a": 2, "b": 3, "a": 4}])",
      R"("just text")",
      "{\"a\": ",                                            // not JSON
      std::string(600, '[') + std::string(600, ']'),         // deeper than the general reader takes
      "[\"\\ud800\"]",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 80));
    write_text_file(file, text);
    std::string general_error, fast_error;
    const std::optional<Json> general = read_json_file(file, &general_error);
    const std::optional<Json> fast = read_large_json_file(file, &fast_error);
    ASSERT_EQ(fast.has_value(), general.has_value());
    EXPECT_EQ(fast_error, general_error);
    if (!general) continue;
    EXPECT_EQ(fast->dump(), general->dump());
    EXPECT_EQ(*fast, *general);
  }
  write_text_file(file, R"({"n": 5, "m": -5})");
  const Json fast = *read_large_json_file(file);
  EXPECT_TRUE(fast["n"].is_number_unsigned()) << "as the general parser makes a positive integer";
  EXPECT_TRUE(fast["m"].is_number_integer() && !fast["m"].is_number_unsigned());
  std::string error;
  EXPECT_FALSE(read_large_json_file(temp.path() / "missing.json", &error));
  EXPECT_NE(error.find("File not found"), std::string::npos) << error;
}

}  // namespace
}  // namespace orvex::core
