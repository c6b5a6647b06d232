/*
 * Gives each project-model test a fresh temporary directory, whose "code" and "root"
 * subdirectories become the context's roots, along with helpers to lay out projects and read or
 * write files there. temp is declared before context, so it is built first and destroyed last.
 */
#pragma once
// A context over temporary roots for the project-model tests (header only: test code).
#include <gtest/gtest.h>

#include <string>

#include "context/app_context.h"
#include "core/json_io.h"
#include "support/server_fixture.h"

namespace orvex::projects::test {

using Json = core::Json;
namespace fs = std::filesystem;

class ModelTest : public ::testing::Test {
 protected:
  ModelTest() { context::init_roots(context, temp.path() / "code", temp.path() / "root"); }

  // A project directory with a blotter (and a trip directory when asked).
  fs::path make_project(const std::string& name, Json blotter = Json::object(), bool with_trip = true) {
    const fs::path dir = context.data / name;
    fs::create_directories(dir);
    // Fills in dev_project and project_type only when they are missing, so values the caller gives
    // are kept. with_trip adds the sibling "<name>_trip" directory.
    if (!blotter.contains("dev_project")) blotter["dev_project"] = name;
    if (!blotter.contains("project_type")) blotter["project_type"] = "html";
    core::write_json_file(dir / "orvex_blotter.json", blotter);
    if (with_trip) fs::create_directories(context.data / (name + "_trip"));
    return dir;
  }

  static void write_file(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    core::write_text_file(path, text);
  }

  static Json read_json(const fs::path& path) {
    std::string error;
    auto value = core::read_json_file(path, &error);
    // An unreadable file records a failure and returns a null Json, so the test keeps running.
    EXPECT_TRUE(value) << error;
    return value ? *value : Json();
  }

  // Returns the keys in the object's iteration order, which the key-order checks compare against.
  static std::vector<std::string> keys_of(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& item : object.items()) keys.push_back(item.key());
    return keys;
  }

  orvex::testing::TempDir temp;
  context::AppContext context;
};

}  // namespace orvex::projects::test
