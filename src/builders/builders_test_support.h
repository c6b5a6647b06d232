#pragma once
// The project-model context over temporary roots, with the builders' own helpers (test code only).
#include <gtest/gtest.h>

#include <string>

#include "core/json_io.h"
#include "projects/model_test_context.h"

namespace orvex::builders::test {

using Json = core::Json;
namespace fs = std::filesystem;

class BuildersTest : public projects::test::ModelTest {
 protected:
  fs::path trip(const std::string& name) const { return context.data / (name + "_trip"); }
  fs::path blotter(const std::string& name) const { return context.data / name / "orvex_blotter.json"; }

  // A project folder with a blotter and a trip folder holding `tracking` (when not null).
  void make_project(const std::string& name, const Json& tracking = Json::object()) {
    ModelTest::make_project(name);
    if (!tracking.is_null()) core::write_json_file(trip(name) / "orvex_dropper.json", tracking);
  }

  static std::string text(const fs::path& path) { return core::read_text_file(path).value_or(""); }
};

// Asserts that `operation` is refused with `status` and a text containing `words`.
#define EXPECT_REFUSED(operation, status_code, words)                                   \
  do {                                                                                \
    try {                                                                             \
      operation;                                                                      \
      ADD_FAILURE() << "not refused: " #operation;                                    \
    } catch (const http::Refusal& refusal) {                                         \
      EXPECT_EQ(refusal.status(), status_code);                                       \
      EXPECT_NE(std::string(refusal.what()).find(words), std::string::npos) << refusal.what(); \
    }                                                                                 \
  } while (0)

}  // namespace orvex::builders::test
