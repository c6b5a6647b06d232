/*
 * Tests set_module_enabled on projects built by the ModelTest fixture. A toggle must rewrite only
 * the module's flag and the timestamp and reach an existing trip file. Unregistered ids must be
 * refused with the blotter unchanged byte for byte, and a project without a trip must get no trip
 * directory. A missing, unparsable or malformed blotter must throw.
 */
#include "manage/modules.h"

#include <gtest/gtest.h>

#include "http/refusal.h"
#include "projects/model_test_context.h"

namespace orvex::manage {
namespace {

using Json = core::Json;
namespace fs = std::filesystem;

class ModulesTest : public projects::test::ModelTest {
 protected:
  Json blotter() { return read_json(context.data / "site" / "orvex_blotter.json"); }
  fs::path dropper() { return context.data / "site_trip" / "orvex_dropper.json"; }
  // The full module record lets a comparison catch any field other than enabled being touched.
  static Json seo_module(bool enabled) {
    return Json{{"enabled", enabled}, {"version", "1.0.0"}, {"name", "Seo Analyzer"}, {"description", "seo-analyzer module"}};
  }
};

TEST_F(ModulesTest, ToggleChangesOnlyEnabledAndCopiesIntoTheTrip) {
  make_project("site", {{"admin_modules", {{"seo-analyzer", seo_module(true)}}}, {"last_modified", "old"}});
  // The trip file is seeded with a field the blotter lacks, to show that the sync merges rather
  // than replaces.
  core::write_json_file(dropper(), Json{{"images", Json::array({"kept.jpg"})}});

  set_module_enabled(context, "site", "seo-analyzer", false);
  Json after = blotter();
  EXPECT_EQ(after["admin_modules"]["seo-analyzer"], seo_module(false));
  EXPECT_NE(after["last_modified"], "old");
  const Json copy = read_json(dropper());
  EXPECT_EQ(copy["admin_modules"]["seo-analyzer"]["enabled"], false);
  EXPECT_EQ(copy["project_name"], "site");
  EXPECT_EQ(copy["images"], Json::array({"kept.jpg"})) << "other tracking fields stay";

  // The second call sets the value it already holds; the stamp is compared as a string and must
  // not go backwards.
  const std::string first_stamp = after["last_modified"];
  set_module_enabled(context, "site", "seo-analyzer", false);
  EXPECT_EQ(blotter()["admin_modules"]["seo-analyzer"]["enabled"], false);
  EXPECT_GE(std::string(blotter()["last_modified"]), first_stamp);

  set_module_enabled(context, "site", "seo-analyzer", true);
  EXPECT_EQ(read_json(dropper())["admin_modules"]["seo-analyzer"]["enabled"], true);
}

TEST_F(ModulesTest, UnregisteredIdIsRefusedAndNothingIsWritten) {
  struct Case {
    const char* name;
    Json extra;
  };
  // Three ways to lack the id: no admin_modules at all, a map without it, and an array instead of
  // a map, each refused by the same check.
  for (const Case& c : {Case{"no-map", Json{{"last_modified", "old"}}},
                        Case{"other-module", Json{{"last_modified", "old"}, {"admin_modules", {{"seo-analyzer", seo_module(true)}}}}},
                        Case{"list-map", Json{{"last_modified", "old"}, {"admin_modules", Json::array({"nothing-here"})}}}}) {
    make_project(c.name, c.extra);
    const fs::path path = context.data / c.name / "orvex_blotter.json";
    // Keeping the raw text from before the call lets the later comparison prove there was no
    // rewrite at all, not just equal JSON.
    const std::string before = core::read_text_file(path).value_or("");
    try {
      set_module_enabled(context, c.name, "nothing-here", false);
      ADD_FAILURE() << c.name << ": no refusal";
    } catch (const http::Refusal& refusal) {
      EXPECT_EQ(refusal.status(), 404) << c.name;
      EXPECT_STREQ(refusal.what(), "Module 'nothing-here' is not registered for this project");
    }
    EXPECT_EQ(core::read_text_file(path).value_or(""), before) << c.name << ": the blotter is not rewritten";
  }
}

TEST_F(ModulesTest, ProjectWithoutTripUpdatesTheBlotterOnly) {
  make_project("site", {{"admin_modules", {{"seo-analyzer", seo_module(false)}}}}, /*with_trip=*/false);
  set_module_enabled(context, "site", "seo-analyzer", true);
  EXPECT_EQ(blotter()["admin_modules"]["seo-analyzer"]["enabled"], true);
  EXPECT_FALSE(fs::exists(context.data / "site_trip"));
}

TEST_F(ModulesTest, MissingOrBrokenBlotter) {
  try {
    set_module_enabled(context, "nowhere", "x", true);
    ADD_FAILURE() << "no refusal";
  } catch (const http::Refusal& refusal) {
    EXPECT_EQ(refusal.status(), 404);
    EXPECT_STREQ(refusal.what(), "Blotter not found");
  }
  // A lone brace fails to parse, which takes the runtime_error path rather than the 404.
  write_file(context.data / "broken" / "orvex_blotter.json", "{");
  EXPECT_THROW(set_module_enabled(context, "broken", "x", true), std::runtime_error);
  // A registered id whose value is a string passes the registration check but fails the object
  // check.
  make_project("odd", {{"admin_modules", {{"x", "not an object"}}}});
  EXPECT_THROW(set_module_enabled(context, "odd", "x", true), std::runtime_error);
}

}  // namespace
}  // namespace orvex::manage
