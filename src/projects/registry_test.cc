/*
 * Tests the registry functions against the data folder of the ModelTest fixture's context,
 * creating projects with make_project and reading files back with read_json and keys_of. Most
 * tests capture standard output and match whole log lines, so console messages, key order in
 * records and files, and counts are all fixed by them. The cases cover readiness rules, rebuild
 * from blotters, computed fields, statistics, load fallbacks, merge and direct saves, start-up
 * loading, filesystem sync and the dropper copy.
 */
#include "projects/registry.h"

#include <gtest/gtest.h>

#include "projects/model_test_context.h"

namespace orvex::projects {
namespace {

class RegistryTest : public test::ModelTest {
 protected:
  // The file name the registry functions are expected to use under the data folder.
  fs::path registry_file() const { return context.data / "project_registry.json"; }

  // Loads with the console captured and keeps the text in output for later checks.
  Json load() {
    ::testing::internal::CaptureStdout();
    Json registry = load_project_registry(context);
    output = ::testing::internal::GetCapturedStdout();
    return registry;
  }

  // The console output of f(); an exception from f() passes on after the capture ends.
  template <typename F>
  std::string captured(F&& f) {
    ::testing::internal::CaptureStdout();
    try {
      f();
    } catch (...) {
      ::testing::internal::GetCapturedStdout();
      // Ending the capture before rethrowing leaves no capture open for EXPECT_THROW or a later
      // call.
      throw;
    }
    return ::testing::internal::GetCapturedStdout();
  }

  std::string output;
};

// One readiness scenario: the project type, the paths to create, and the two expected flags.
struct ReadinessCase {
  const char* type;
  std::vector<const char*> paths;  // created under the project directory; a trailing '/' makes a folder
  bool is_ready;
  bool needs_install;
};

class ReadinessTest : public RegistryTest, public ::testing::WithParamInterface<ReadinessCase> {};

TEST_P(ReadinessTest, FollowsTheRule) {
  const fs::path dir = context.data / "p";
  fs::create_directories(dir);
  // A trailing '/' creates a directory; any other path creates a file holding "x".
  for (const std::string path : GetParam().paths) {
    if (path.back() == '/') {
      fs::create_directories(dir / path);
    } else {
      write_file(dir / path, "x");
    }
  }
  const Readiness readiness = project_readiness(dir, GetParam().type);
  EXPECT_EQ(readiness.is_ready, GetParam().is_ready);
  EXPECT_EQ(readiness.needs_install, GetParam().needs_install);
}

// Worked cases: a gallery's package.json in source without node_modules needs an install, and a
// source folder hides a top-level index.html. A gallery without source is checked at its top
// level. For react, package.json outranks index.html, and a source folder is ignored for
// non-gallery types. An empty folder is neither ready nor in need of install.
INSTANTIATE_TEST_SUITE_P(
    Rule, ReadinessTest,
    ::testing::Values(ReadinessCase{"gallery", {"source/package.json"}, false, true},
                      ReadinessCase{"gallery", {"source/index.html"}, true, false},
                      ReadinessCase{"gallery", {"source/package.json", "source/node_modules/"}, true, false},
                      ReadinessCase{"gallery", {"source/", "index.html"}, false, false},
                      ReadinessCase{"gallery", {"index.html"}, true, false},
                      ReadinessCase{"react", {"package.json", "node_modules/"}, true, false},
                      ReadinessCase{"react", {"package.json", "index.html"}, false, true},
                      ReadinessCase{"react", {"source/package.json", "source/index.html"}, false, false},
                      ReadinessCase{"html", {"index.html"}, true, false},
                      ReadinessCase{"html", {}, false, false}));

TEST_F(RegistryTest, MissingFileIsRebuiltFromBlottersAndWrittenAsItIs) {
  make_project("alpha", {{"project_type", "react"}});
  make_project("ghost", {}, /*with_trip=*/false);
  make_project("binned", {{"trash-status", "trashed"}});
  make_project("named-dir", {{"dev_project", "other-key"}});
  fs::create_directories(context.data / "other-key_trip");
  make_project("secret", {{"ftp", {{"production", {{"host", "h"}, {"user", "u"}, {"password", "pw"}}}}}});
  write_file(context.data / "broken" / "orvex_blotter.json", "{oops");
  fs::create_directories(context.data / ".hidden");
  write_file(context.data / "loose-file", "x");

  const Json loaded = load();
  const Json file = read_json(registry_file());
  EXPECT_EQ(keys_of(file), (std::vector<std::string>{"projects", "total_projects", "stats", "created_at",
                                                     "updated_at", "orvex_version"}));
  EXPECT_EQ(keys_of(file["projects"]), (std::vector<std::string>{"alpha", "binned", "other-key", "secret"}));
  EXPECT_EQ(file["stats"], (Json{{"active", 3}, {"trashed", 1}}));
  EXPECT_EQ(file["total_projects"], 4);
  EXPECT_EQ(file["projects"]["secret"]["ftp"], (Json{{"production", {{"host", "h"}, {"user", "u"}}}}));
  for (const char* line : {" Registry file missing - rebuilding from project blotters...\n",
                           " Rebuilding registry from project blotter files...\n", "    Loaded: alpha\n",
                           "    GHOST detected: ghost (no _trip folder) - skipping\n",
                           "     No blotter found for waypoint-universe - skipping\n",
                           "    Failed to load blotter from broken: ",
                           " Rebuilt registry: 4 projects (3 active, 1 trashed)\n"}) {
    EXPECT_NE(output.find(line), std::string::npos) << line << "\n" << output;
  }
  EXPECT_NE(output.find(" Registry rebuilt and saved to " + registry_file().string() + "\n"), std::string::npos);
  // Hidden folders are skipped before any blotter lookup, so no log line names them.
  EXPECT_EQ(output.find(".hidden"), std::string::npos);
  // "named-dir" is listed by its blotter's name, whose directory does not exist.
  EXPECT_EQ(keys_of(loaded["projects"]), (std::vector<std::string>{"alpha", "binned", "secret"}));
}

// Without the data folder, the rebuild returns its initial shape at once.
TEST_F(RegistryTest, RebuildWithoutDataFolder) {
  fs::remove_all(context.data);
  Json registry;
  const std::string out = captured([&] { registry = rebuild_registry_from_blotters(context); });
  EXPECT_NE(out.find("  /data/ directory not found - creating empty registry\n"), std::string::npos);
  EXPECT_EQ(registry["projects"], Json::object());
  EXPECT_EQ(registry["orvex_version"], "2.0");
}

// The 1572864-byte file gives folder_size 1572864 and 1.5 MB. The stored is_ready of true is
// overwritten because the folder has no index.html, and custom keeps its place ahead of the
// appended computed fields. With no blotter or trip folder, the blotter-based fields take their
// defaults. The file's current_project stays between projects and the appended counts.
TEST_F(RegistryTest, LoadedRecordHasComputedFieldsInOrder) {
  const fs::path dir = context.data / "site";
  fs::create_directories(dir);
  write_file(dir / "big.bin", std::string(1572864, 'x'));
  core::write_json_file(registry_file(),
                        Json{{"projects", {{"site", {{"dev_project", "site"}, {"project_type", "html"},
                                                     {"is_ready", true}, {"custom", "kept"}}}}},
                             {"current_project", "site"}});
  context.settings.port = 8123;
  const Json registry = load();
  const Json& record = registry["projects"]["site"];
  EXPECT_EQ(keys_of(record),
            (std::vector<std::string>{"dev_project", "project_type", "is_ready", "custom", "needs_install",
                                      "is_trashed", "is_exportable", "is_deployable", "has_trip", "trip_path",
                                      "folder_size", "folder_size_mb", "trash_status", "trashed_at", "created_at",
                                      "last_modified", "preview_urls"}));
  EXPECT_EQ(record["is_ready"], false);
  EXPECT_EQ(record["folder_size"], 1572864);
  EXPECT_EQ(record["folder_size_mb"], 1.5);
  EXPECT_EQ(record["trip_path"], nullptr);
  EXPECT_EQ(record["trash_status"], "active");
  EXPECT_EQ(record["created_at"], nullptr);
  EXPECT_TRUE(record["last_modified"].is_number_float());
  EXPECT_EQ(record["preview_urls"], (Json{{"subdomain", "http://site.localhost:8123/"},
                                          {"path_based", "http://localhost:8123/p/site/"}}));
  EXPECT_EQ(keys_of(registry), (std::vector<std::string>{"projects", "current_project", "stats",
                                                         "total_projects", "trash_count"}));
}

// For a, a trash-status of trashed outweighs is_trashed false. For b, is_trashed true marks it
// trashed while trash_status stays active. For c, an is_trashed of 1 is not counted as true.
TEST_F(RegistryTest, TrashFlagsComeFromTheBlotter) {
  make_project("a", {{"trash-status", "trashed"}, {"is_trashed", false}, {"trashed-at", "T1"}});
  make_project("b", {{"is_trashed", true}});
  make_project("c", {{"is_trashed", 1}, {"created_at", "C"}});
  const Json projects = load()["projects"];
  EXPECT_EQ(projects["a"]["is_trashed"], true);
  EXPECT_EQ(projects["a"]["trashed_at"], "T1");
  EXPECT_EQ(projects["b"]["is_trashed"], true);
  EXPECT_EQ(projects["b"]["trash_status"], "active");
  EXPECT_EQ(projects["c"]["is_trashed"], false);
  EXPECT_EQ(projects["c"]["created_at"], "C");
}

TEST_F(RegistryTest, StatisticsCountTheLoadedRecords) {
  write_file(make_project("r1", {{"project_type", "react"}}) / "index.html", std::string(524288, 'x'));
  write_file(make_project("r2", {{"project_type", "react"}}) / "package.json", "{}");
  write_file(make_project("g1", {{"project_type", "gallery"}, {"trash-status", "trashed"}}) / "source/index.html", "x");
  write_file(make_project("t1", {{"project_type", "tutorial"}}) / "index.html", "x");
  make_project("h1", {{"project_type", "html"}});
  // The first load rebuilds the file while h1 still has its trip. A rebuild afterwards would skip
  // h1 as a ghost, but a later load keeps it because its folder exists.
  load();
  fs::remove_all(context.data / "h1_trip");  // still in the file, now without a trip
  const Json registry = load();
  Json stats = registry["stats"];
  ASSERT_TRUE(stats["total_size_mb"].is_number());
  EXPECT_NEAR(stats["total_size_mb"].get<double>(), 0.5, 0.011);
  stats.erase("total_size_mb");
  EXPECT_EQ(stats, (Json{{"total", 5}, {"active", 4}, {"trashed", 1}, {"react", 2}, {"html", 1}, {"gallery", 1},
                         {"tutorial", 1}, {"exportable", 2}, {"deployable", 2}, {"trips", 4}, {"needs_install", 1},
                         {"ready", 3}}));
  EXPECT_EQ(registry["total_projects"], 5);
  EXPECT_EQ(registry["trash_count"], 1);
}

// Loading filters gone folders out of what it returns but does not rewrite the file.
TEST_F(RegistryTest, DeletedProjectLeavesEveryLoadButStaysInTheFile) {
  make_project("keep");
  make_project("gone");
  load();
  fs::remove_all(context.data / "gone");
  EXPECT_EQ(keys_of(load()["projects"]), std::vector<std::string>{"keep"});
  EXPECT_TRUE(read_json(registry_file())["projects"].contains("gone"));
}

// Unparseable JSON loads as the empty registry, and a merge save then throws instead of writing. A
// file that parses but lacks projects loads with no projects, yet a merge save still refuses it.
TEST_F(RegistryTest, MalformedFileLoadsAsEmpty) {
  write_file(registry_file(), "[1, 2");
  EXPECT_EQ(load(), (Json{{"projects", Json::object()}, {"total_projects", 0}, {"stats", Json::object()}}));
  EXPECT_NE(output.find(" Error loading project registry: "), std::string::npos);
  EXPECT_THROW(captured([&] { save_project_registry(context); }), std::runtime_error);
  write_file(registry_file(), R"({"total_projects": 0})");
  EXPECT_EQ(load()["projects"], Json::object());
  EXPECT_THROW(captured([&] { save_project_registry(context); }), std::runtime_error);
}

// old stays as the file had it. b is replaced whole by memory, so stale is gone, dashboard_url
// copies preview_url and last_accessed copies created_at. c has no dev_project, so it uses its key
// with port 9900, keeps its own last_accessed and loses the ftp password. d has no created_at, so
// last_accessed is null. The file has no stats, so only total_projects is recounted, in its
// existing place.
TEST_F(RegistryTest, MergeSaveAddsMemoryRecordsAndRemovesNothing) {
  core::write_json_file(registry_file(),
                        Json{{"projects", {{"old", {{"dev_project", "old"}}}, {"b", {{"stale", true}}}}},
                             {"current_project", "old"},
                             {"total_projects", 2}});
  context.settings.port = 9900;
  context.projects["b"] = {{"dev_project", "b"}, {"preview_url", "http://b.localhost:1/"}, {"created_at", "C"}};
  context.projects["c"] = {{"last_accessed", "L"},
                           {"created_at", "C"},
                           {"ftp", {{"staging", {{"password", "pw"}, {"host", "h"}}}}}};
  context.projects["d"] = {{"dev_project", "d"}};
  const std::string out = captured([&] { save_project_registry(context); });
  const Json file = read_json(registry_file());
  EXPECT_EQ(out, " Updated project registry: " + registry_file().string() + "\n");
  EXPECT_EQ(keys_of(file), (std::vector<std::string>{"projects", "current_project", "total_projects", "updated_at",
                                                     "orvex_version"}));
  EXPECT_EQ(keys_of(file["projects"]), (std::vector<std::string>{"old", "b", "c", "d"}));
  EXPECT_EQ(file["total_projects"], 4);
  EXPECT_EQ(file["orvex_version"], "2.0");
  EXPECT_EQ(file["projects"]["old"], (Json{{"dev_project", "old"}}));
  EXPECT_EQ(file["projects"]["b"], (Json{{"dev_project", "b"}, {"preview_url", "http://b.localhost:1/"},
                                         {"created_at", "C"}, {"dashboard_url", "http://b.localhost:1/"},
                                         {"folder_path", (context.data / "b").string()}, {"last_accessed", "C"}}));
  EXPECT_EQ(file["projects"]["c"]["dashboard_url"], "http://c.localhost:9900/");
  EXPECT_EQ(file["projects"]["c"]["last_accessed"], "L");
  EXPECT_EQ(file["projects"]["c"]["ftp"], (Json{{"staging", {{"host", "h"}}}}));
  EXPECT_EQ(file["projects"]["d"]["last_accessed"], nullptr);
}

// With no file, the merge starts from an empty projects map.
TEST_F(RegistryTest, MergeSaveWithoutAFileStartsEmpty) {
  context.projects["a"] = {{"dev_project", "a"}};
  captured([&] { save_project_registry(context); });
  EXPECT_EQ(keys_of(read_json(registry_file())["projects"]), std::vector<std::string>{"a"});
}

// The handed registry is written as given, so the memory-only project is absent. total_projects is
// new and so comes last, and no stats are added.
TEST_F(RegistryTest, SaveWithARegistryWritesThatRegistry) {
  context.projects["memory-only"] = {{"dev_project", "memory-only"}};
  captured([&] { save_project_registry(context, Json{{"projects", {{"x", {{"v", 1}}}}}, {"extra", "kept"}}); });
  const Json file = read_json(registry_file());
  EXPECT_EQ(keys_of(file), (std::vector<std::string>{"projects", "extra", "updated_at", "orvex_version",
                                                     "total_projects"}));
  EXPECT_EQ(file["projects"], (Json{{"x", {{"v", 1}}}}));
  EXPECT_EQ(file["total_projects"], 1);
}

// Memory entries missing from the registry stay first; loaded records follow in registry order and
// carry computed fields.
TEST_F(RegistryTest, StartUpLoadFillsMemoryAndListsProjects) {
  make_project("a", {{"project_type", "react"}});
  make_project("b", {{"project_type", "html"}, {"is_running", true}});
  context.projects["earlier"] = {{"dev_project", "earlier"}};
  const std::string out = captured([&] { load_existing_projects(context); });
  EXPECT_NE(out.find(" Loaded 2 existing projects from registry\n    a (react) -  Stopped\n    b (html) -  Running\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(keys_of(context.projects), (std::vector<std::string>{"earlier", "a", "b"}));
  EXPECT_TRUE(context.projects["a"].contains("folder_size"));
}

// A creation cut off after its first blotter leaves a folder the registry file never heard
// of; the blotters are the ground truth, so start-up lists it again.
TEST_F(RegistryTest, StartUpLoadPicksUpProjectFoldersTheFileLacks) {
  make_project("listed");
  core::write_json_file(registry_file(), Json{{"projects", {{"listed", {{"dev_project", "listed"},
                                                                      {"project_type", "html"}}}}},
                                              {"current_project", "listed"}});
  make_project("orphan", {{"project_type", "gallery"}, {"ftp", {{"prod", {{"password", "pw"}}}}}}, false);
  make_project("zeta_trip");                                  // a project, whatever its name
  make_project("refused", {{"project_type", "vue"}});         // a refused form's leftover
  make_project("elsewhere", {{"dev_project", "other-name"}}); // its blotter names another folder
  write_file(context.data / "listed_trip" / "orvex_blotter.json", R"({"project_name": "listed", "edit_token": "t"})");
  write_file(context.data / "broken" / "orvex_blotter.json", "{oops");
  const std::string out = captured([&] { load_existing_projects(context); });
  // refused and elsewhere are not registered, and broken has unreadable JSON, so only listed and
  // the two new folders appear.
  EXPECT_EQ(keys_of(context.projects), (std::vector<std::string>{"listed", "orphan", "zeta_trip"})) << out;
  const Json file = read_json(registry_file());
  EXPECT_EQ(keys_of(file["projects"]), (std::vector<std::string>{"listed", "orphan", "zeta_trip"}));
  EXPECT_EQ(file["current_project"], "listed") << "other top-level fields stay";
  EXPECT_EQ(file["projects"]["orphan"]["ftp"], (Json{{"prod", Json::object()}})) << "no password enters the registry";
  EXPECT_NE(out.find(" Registered project found on disk: orphan\n"), std::string::npos) << out;
  // A second start finds nothing new and writes nothing.
  const std::string again = captured([&] { register_unlisted_projects(context); });
  EXPECT_EQ(again.find("Registered project"), std::string::npos);
}

// The counts of the file describe the projects it holds after every write, whichever way
// the write came: the start-up pick-up, a merge from memory, or a registry handed over.
TEST_F(RegistryTest, EverySaveRecountsTheProjectsItWrites) {
  make_project("a");
  make_project("b", {{"trash-status", "trashed"}});
  load();  // rebuilt: two projects, the short form of the counts
  ASSERT_EQ(read_json(registry_file())["stats"], (Json{{"active", 1}, {"trashed", 1}}));

  // Neither new project has a trip folder. The one flagged is_trashed counts as trashed, giving 2
  // active and 2 trashed of 4.
  make_project("picked-up", {{"is_trashed", true}}, false);
  make_project("picked-up-too", {}, false);
  captured([&] { load_existing_projects(context); });
  Json file = read_json(registry_file());
  EXPECT_EQ(file["total_projects"], 4);
  EXPECT_EQ(file["stats"], (Json{{"active", 2}, {"trashed", 2}}));

  // A memory-only project merged into the file raises active to 3, and the short form stays.
  context.projects["made-now"] = {{"dev_project", "made-now"}, {"project_type", "html"}};
  captured([&] { save_project_registry(context); });
  file = read_json(registry_file());
  EXPECT_EQ(file["total_projects"], 5);
  EXPECT_EQ(file["stats"], (Json{{"active", 3}, {"trashed", 2}}));

  Json loaded = load();  // the full form, with trash_count
  loaded["projects"].erase("a");
  // Handing over the full-form registry without a recomputes total, the state and type counts, and
  // trash_count from the three records left.
  captured([&] { save_project_registry(context, loaded); });
  file = read_json(registry_file());
  EXPECT_EQ(file["total_projects"], 3);  // made-now has no folder, so no load lists it
  EXPECT_EQ(file["stats"]["total"], 3);
  EXPECT_EQ(file["stats"]["active"], 1);
  EXPECT_EQ(file["stats"]["trashed"], 2);
  EXPECT_EQ(file["stats"]["html"], 3);
  EXPECT_EQ(file["trash_count"], 2);
}

TEST_F(RegistryTest, StartUpLoadWithoutProjects) {
  EXPECT_NE(captured([&] { load_existing_projects(context); }).find(" No existing projects found\n"),
            std::string::npos);
}

// The record without project_type makes the start-up load throw, but by then it is already in
// memory.
TEST_F(RegistryTest, StartUpLoadFailsOnARecordWithoutType) {
  fs::create_directories(context.data / "a");
  core::write_json_file(registry_file(), Json{{"projects", {{"a", {{"dev_project", "a"}}}}}});
  EXPECT_THROW(captured([&] { load_existing_projects(context); }), std::runtime_error);
  EXPECT_TRUE(context.projects.contains("a"));
}

// b still exists as a path, so the load keeps it and only the directory check drops it. The
// session file's current project then moves to a, and its other field is untouched. The saved file
// carries computed fields and trash_count from the loaded registry, and a second run finds nothing
// to drop.
TEST_F(RegistryTest, SyncDropsEntriesWhosePathIsNotADirectory) {
  make_project("a");
  make_project("b");
  load();
  fs::remove_all(context.data / "b");
  write_file(context.data / "b", "now a file");
  core::write_json_file(context.data_root / ".micro-dot", Json{{"current_project", "b"}, {"other", 1}});
  const std::string out = captured([&] { sync_registry_with_filesystem(context); });
  EXPECT_NE(out.find(" Removing dead registry entry: b\n"), std::string::npos) << out;
  EXPECT_NE(out.find(" Registry cleaned: removed 1 dead entries\n"), std::string::npos) << out;
  EXPECT_NE(out.find(" Updated current project: b  a\n"), std::string::npos) << out;
  const Json file = read_json(registry_file());
  EXPECT_EQ(keys_of(file["projects"]), std::vector<std::string>{"a"});
  EXPECT_TRUE(file["projects"]["a"].contains("is_ready"));
  EXPECT_TRUE(file.contains("trash_count"));
  EXPECT_EQ(read_json(context.data_root / ".micro-dot"), (Json{{"current_project", "a"}, {"other", 1}}));
  EXPECT_NE(captured([&] { sync_registry_with_filesystem(context); }).find(
                " Registry is already in sync with filesystem\n"),
            std::string::npos);
}

// a-file is a listed plain file, so the sync drops it and then tries the session file. That file's
// text fails to parse as JSON, so it is left exactly as it was.
TEST_F(RegistryTest, SyncLeavesAPlainTextSessionFileAlone) {
  make_project("a");
  load();
  write_file(context.data / "a-file", "x");
  core::write_json_file(registry_file(), Json{{"projects", {{"a", Json::object()}, {"a-file", Json::object()}}}});
  write_file(context.data_root / ".micro-dot", "a-file\n");
  const std::string out = captured([&] { sync_registry_with_filesystem(context); });
  EXPECT_NE(out.find(" Could not update .micro-dot: "), std::string::npos) << out;
  EXPECT_EQ(*core::read_text_file(context.data_root / ".micro-dot"), "a-file\n");
}

// The first call fails because no dropper exists yet. Once one exists, images and project_type
// keep their places and the other copied fields follow, with an empty dropbox_config as the
// default. A dropper that no longer parses makes the call log an error and return false.
TEST_F(RegistryTest, DropperGetsTheBlotterFacts) {
  make_project("g", {{"project_type", "gallery"}, {"created_at", "C"}, {"admin_modules", {{"seo", true}}}});
  EXPECT_FALSE(sync_dropper_from_blotter(context, "g"));
  const fs::path dropper = context.data / "g_trip" / "orvex_dropper.json";
  core::write_json_file(dropper, Json{{"images", {1, 2}}, {"project_type", "old"}});
  EXPECT_TRUE(sync_dropper_from_blotter(context, "g"));
  const Json synced = read_json(dropper);
  EXPECT_EQ(keys_of(synced), (std::vector<std::string>{"images", "project_type", "project_name", "created_at",
                                                       "last_modified", "admin_modules", "dropbox_config"}));
  EXPECT_EQ(synced["project_name"], "g");
  EXPECT_EQ(synced["project_type"], "gallery");
  EXPECT_EQ(synced["admin_modules"], (Json{{"seo", true}}));
  EXPECT_EQ(synced["dropbox_config"], Json::object());
  write_file(dropper, "{bad");
  EXPECT_NE(captured([&] { EXPECT_FALSE(sync_dropper_from_blotter(context, "g")); }).find(" Error syncing dropper: "),
            std::string::npos);
}

}  // namespace
}  // namespace orvex::projects
