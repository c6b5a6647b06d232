#pragma once
// A workbench context over temporary roots for the builders' tests (test code only).
#include <gtest/gtest.h>

#include <string>

#include "context/app_context.h"
#include "core/json_io.h"
#include "support/server_fixture.h"

namespace orvex::builders::test {

using Json = core::Json;
namespace fs = std::filesystem;

class BuildersTest : public ::testing::Test {
 protected:
  BuildersTest() { context::init_roots(context, temp.path() / "code", temp.path() / "root"); }

  fs::path trip(const std::string& name) const { return context.data / (name + "_trip"); }
  fs::path blotter(const std::string& name) const { return context.data / name / "orvex_blotter.json"; }

  // A project folder with a blotter and a trip folder holding `tracking` (when not null).
  void make_project(const std::string& name, const Json& tracking = Json::object()) {
    core::write_json_file(blotter(name), Json{{"dev_project", name}, {"project_type", "html"}});
    fs::create_directories(trip(name));
    if (!tracking.is_null()) core::write_json_file(trip(name) / "orvex_dropper.json", tracking);
  }

  static Json read(const fs::path& path) {
    std::string error;
    auto value = core::read_json_file(path, &error);
    EXPECT_TRUE(value) << error;
    return value ? *value : Json();
  }

  static std::string text(const fs::path& path) { return core::read_text_file(path).value_or(""); }

  orvex::testing::TempDir temp;
  context::AppContext context;
};

// Asserts that `operation` is refused with `status` and a text containing `words`.
#define EXPECT_REFUSED(operation, status_code, words)                                   \
  do {                                                                                \
    try {                                                                             \
      operation;                                                                      \
      ADD_FAILURE() << "not refused: " #operation;                                    \
    } catch (const BuilderRefusal& refusal) {                                         \
      EXPECT_EQ(refusal.status(), status_code);                                       \
      EXPECT_NE(std::string(refusal.what()).find(words), std::string::npos) << refusal.what(); \
    }                                                                                 \
  } while (0)

}  // namespace orvex::builders::test
