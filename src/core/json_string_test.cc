/*
 * Checks that append_json_string gives exactly what the general writer's dump gives, in both the
 * plain and the ASCII form, and that parsing its output returns the text.
 */
#include "core/json_string.h"

#include <gtest/gtest.h>

#include "core/json_io.h"

namespace orvex::core {
namespace {

TEST(AppendJsonString, WritesWhatTheGeneralWriterWrites) {
  std::string controls;
  for (int c = 0; c < 0x20; ++c) controls.push_back(static_cast<char>(c));
  const std::vector<std::string> texts = {
      "", "plain", "quote \" backslash \\ slash /", controls,
      "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
      std::string(40, 'a') + "\"" + std::string(17, 'b') + "\n" + std::string(33, 'c') + "\xc3\xa9",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    for (bool ascii : {false, true}) {
      std::string out;
      append_json_string(out, text, ascii);
      EXPECT_EQ(out, Json(text).dump(-1, ' ', ascii));
      EXPECT_EQ(Json::parse(out).get<std::string>(), text);
    }
  }
  std::string del;
  append_json_string(del, "\x7f", true);
  EXPECT_EQ(del, "\"\x7f\"") << "DEL is ASCII and stays as it is, as in the snapshot files of the tester";
}

}  // namespace
}  // namespace orvex::core
