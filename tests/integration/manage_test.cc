// Project management over HTTP against the real binary: the lists and their filters, switch,
// remove and access time, the trash lifecycle with the files it changes (blotter marks and
// history, .micro-dot, the registry file), emptying the trash, and the module toggles with
// their copy into the trip's orvex_dropper.json.
#include <gtest/gtest.h>

#include <vector>

#include "core/json_io.h"
#include "support/server_fixture.h"

namespace orvex {
namespace {

using core::Json;
using testing::ServerProcess;
namespace fs = std::filesystem;

// Result of one request: status 0 means no answer came back, and body stays a null Json when there
// was no answer or the body was not JSON.
struct Answer {
  int status = 0;
  Json body;
};

// Each test lays out projects under server.data() before start(), since the server reads them at
// start-up; a project made after start() is unknown to some routes, as
// AccessUpdateNeedsAProjectLoadedAtStart shows.
class ManageTest : public ::testing::Test {
 protected:
  // A project folder with its blotter, a trip folder and an index page (so it is ready).
  void make_project(const std::string& name, Json blotter = Json::object(), bool with_trip = true) {
    // dev_project is always overwritten with the folder name, and project_type defaults to html
    // only when the caller gave none (noinstall passes react).
    blotter["dev_project"] = name;
    if (!blotter.contains("project_type")) blotter["project_type"] = "html";
    core::write_json_file(data() / name / "orvex_blotter.json", blotter);
    core::write_text_file(data() / name / "index.html", "<h1>" + name + "</h1>");
    // The trip is a sibling folder named name + "_trip"; with_trip=false leaves it out so a test
    // can check that routes do not create it.
    if (with_trip) core::write_text_file(data() / (name + "_trip") / "index.html", "<h1>trip</h1>");
  }
  // A failed ASSERT inside this void helper returns only from start(), not from the test, so the
  // test carries on; the server output is printed to show why it did not come up.
  void start() { ASSERT_TRUE(server.start()) << server.output(); }

  // Only GET and POST are matched by name; any other method string is sent as DELETE, and each
  // request goes with an empty body.
  Answer call(const std::string& method, const std::string& path) {
    auto client = server.client();
    httplib::Result result = method == "GET"      ? client->Get(path)
                             : method == "POST"   ? client->Post(path)
                                                  : client->Delete(path);
    EXPECT_TRUE(result) << method << " " << path;
    // With no response the test has already failed above; an empty Answer (status 0, null body)
    // lets the caller keep going.
    if (!result) return {};
    Answer answer{result->status, Json()};
    auto parsed = core::parse_json(result->body);
    // Every route here is expected to answer JSON, even on refusal; an unparsable body fails the
    // test but the status is still returned for checking.
    EXPECT_TRUE(parsed) << path << ": " << result->body;
    if (parsed) answer.body = *parsed;
    return answer;
  }
  Json ok(const std::string& method, const std::string& path) {
    Answer answer = call(method, path);
    EXPECT_EQ(answer.status, 200) << method << " " << path << ": " << answer.body.dump();
    return answer.body;
  }
  // Keeps list order, so comparing the result with a vector checks both which projects are listed
  // and their order.
  std::vector<std::string> names(const Json& list) {
    std::vector<std::string> out;
    for (const Json& record : list) out.push_back(record["dev_project"]);
    return out;
  }

  fs::path data() const { return server.data(); }
  // On a missing or unparsable file the error text is reported and a null Json returned, so later
  // comparisons fail instead of crashing.
  Json read(const fs::path& path) {
    std::string error;
    auto value = core::read_json_file(path, &error);
    EXPECT_TRUE(value) << error;
    return value ? *value : Json();
  }
  Json blotter(const std::string& name) { return read(data() / name / "orvex_blotter.json"); }
  // The session file .micro-dot lives in data_root, while the blotters and project_registry.json
  // live in data(); the helpers keep the two apart.
  Json session() { return read(server.data_root() / ".micro-dot"); }
  Json registry_file() { return read(data() / "project_registry.json"); }
  void write_session(const Json& state) { core::write_json_file(server.data_root() / ".micro-dot", state); }

  ServerProcess server;
};

// Three projects: alpha is ready, binned is trashed, noinstall has package.json and no index page;
// total_projects counts the two untrashed ones, stats.total all three.
TEST_F(ManageTest, ListsKeepRegistryOrderAndCountActiveOnes) {
  make_project("alpha");
  make_project("binned", {{"is_trashed", true}, {"trash-status", "trashed"}});
  make_project("noinstall", {{"project_type", "react"}});
  // Dropping index.html and adding package.json is what the test expects to put noinstall under
  // needs_install and keep it out of the exportable and deployable lists.
  fs::remove(data() / "noinstall" / "index.html");
  core::write_text_file(data() / "noinstall" / "package.json", "{}");
  start();

  const Json dashboard = ok("GET", "/api/dashboard/projects");
  EXPECT_EQ(dashboard["total_projects"], 2);
  EXPECT_EQ(dashboard["stats"]["total"], 3);
  EXPECT_EQ(dashboard["stats"]["trashed"], 1);
  EXPECT_EQ(dashboard["stats"]["needs_install"], 1);
  EXPECT_TRUE(dashboard["projects"]["alpha"]["last_checked"].is_string());
  EXPECT_FALSE(dashboard["projects"].contains("binned"));
  // last_checked shows up in the dashboard answer only; the registry file on disk must not gain
  // it.
  EXPECT_FALSE(registry_file()["projects"]["alpha"].contains("last_checked")) << "last_checked is never saved";

  const Json plain = ok("GET", "/api/projects");
  EXPECT_EQ(plain["total_projects"], 2);
  EXPECT_FALSE(plain["projects"]["alpha"].contains("last_checked"));
  EXPECT_EQ(ok("GET", "/api/projects/stats"), dashboard["stats"]);

  const Json current = ok("GET", "/api/projects/current");
  EXPECT_EQ(current["projects"].size(), 3u);
  EXPECT_EQ(current["trash_count"], 1);
  EXPECT_EQ(current["orvex_version"], "2.0");

  EXPECT_EQ(names(ok("GET", "/api/projects/active")["projects"]), (std::vector<std::string>{"alpha", "noinstall"}));
  EXPECT_EQ(names(ok("GET", "/api/projects/exportable")["projects"]), (std::vector<std::string>{"alpha"}));
  EXPECT_EQ(names(ok("GET", "/api/projects/deployable")["projects"]), (std::vector<std::string>{"alpha"}));
}

// Boolean query values are matched case-insensitively (false/Off/0/NO, true/Yes/1/on/TRUE), and
// trashed_only wins over active_only when both are set.
TEST_F(ManageTest, FilteredListTakesEveryBooleanFormAndTrashWins) {
  make_project("alpha");
  make_project("binned", {{"is_trashed", true}});
  start();
  using Names = std::vector<std::string>;
  const std::vector<std::pair<std::string, Names>> cases = {
      {"", {"alpha"}},
      {"?active_only=false", {"alpha", "binned"}},
      {"?active_only=Off", {"alpha", "binned"}},
      {"?active_only=0", {"alpha", "binned"}},
      {"?active_only=NO", {"alpha", "binned"}},
      {"?trashed_only=true&active_only=true", {"binned"}},
      {"?trashed_only=Yes", {"binned"}},
      {"?trashed_only=1&exportable_only=on", {}},
      {"?active_only=false&deployable_only=TRUE", {"alpha"}},
  };
  for (const auto& [query, expected] : cases) {
    const Json answer = ok("GET", "/api/projects/filtered" + query);
    EXPECT_EQ(names(answer["projects"]), expected) << query;
    EXPECT_EQ(answer["count"], expected.size()) << query;
  }
  // A value that is no boolean form is refused with 422 and a detail field, not read as false.
  const Answer bad = call("GET", "/api/projects/filtered?active_only=perhaps");
  EXPECT_EQ(bad.status, 422);
  EXPECT_TRUE(bad.body.contains("detail"));
}

// Switching is allowed to a trashed project; it rewrites the registry file's current_project and
// last_switched but leaves the session's current_project as it was.
TEST_F(ManageTest, SwitchWritesTheRegistryFileAndLeavesTheSession) {
  make_project("alpha");
  make_project("binned", {{"is_trashed", true}});
  write_session({{"current_project", "alpha"}, {"recent_projects", Json{"alpha"}}});
  start();
  EXPECT_EQ(ok("POST", "/api/project/binned/switch"), (Json{{"success", true}, {"current_project", "binned"}}));
  const Json file = registry_file();
  EXPECT_EQ(file["current_project"], "binned");
  EXPECT_TRUE(file["last_switched"].is_string());
  // The file holds the stats of the loaded registry too (one trashed project), so the whole
  // in-memory registry is written, not just the switched field.
  EXPECT_EQ(file["stats"]["trashed"], 1) << "the loaded registry is saved whole";
  EXPECT_EQ(file["projects"]["alpha"]["is_ready"], true);
  EXPECT_EQ(session()["current_project"], "alpha");
  EXPECT_EQ(ok("GET", "/api/projects/current")["current_project"], "binned");

  const Answer unknown = call("POST", "/api/project/nobody/switch");
  EXPECT_EQ(unknown.status, 404);
  EXPECT_EQ(unknown.body, (Json{{"error", "Project not found"}}));
}

TEST_F(ManageTest, RemoveDeletesProjectAndTripWhateverTheTrashState) {
  make_project("alpha");
  make_project("binned", {{"is_trashed", true}});
  start();
  // Making binned current first lets the test check that removing the current project sets
  // current_project to null.
  ok("POST", "/api/project/binned/switch");
  EXPECT_EQ(ok("DELETE", "/api/project/binned/remove"),
            (Json{{"success", true}, {"message", "Project binned removed"}}));
  EXPECT_FALSE(fs::exists(data() / "binned"));
  EXPECT_FALSE(fs::exists(data() / "binned_trip"));
  EXPECT_TRUE(fs::exists(data() / "alpha_trip"));
  const Json file = registry_file();
  EXPECT_FALSE(file["projects"].contains("binned"));
  EXPECT_TRUE(file["current_project"].is_null());
  // A second remove finds nothing to delete and answers the not-found error; only the body is
  // checked here.
  EXPECT_EQ(call("DELETE", "/api/project/binned/remove").body, (Json{{"error", "Project not found"}}));
}

TEST_F(ManageTest, AccessUpdateNeedsAProjectLoadedAtStart) {
  make_project("alpha");
  start();
  // later gets its blotter after start, so the access update must answer 404 for it while alpha
  // succeeds.
  make_project("later");
  EXPECT_EQ(ok("POST", "/api/dashboard/project/alpha/access"), (Json{{"success", true}}));
  EXPECT_TRUE(registry_file()["projects"]["alpha"]["last_accessed"].is_string());
  const Answer later = call("POST", "/api/dashboard/project/later/access");
  EXPECT_EQ(later.status, 404);
  EXPECT_EQ(later.body, (Json{{"error", "Project not found"}}));
}

TEST_F(ManageTest, TrashRestoreAndDeleteForGood) {
  make_project("alpha");
  make_project("other");
  // The session names alpha as current and other as recent, so the trash answer's was_current is
  // true and restore has a recent list to add to.
  write_session({{"current_project", "alpha"}, {"recent_projects", Json{"other"}}});
  start();

  EXPECT_EQ(ok("POST", "/api/project/alpha/trash"), (Json{{"success", true},
                                                          {"message", "Project 'alpha' moved to trash"},
                                                          {"dev_project", "alpha"},
                                                          {"was_current", true}}));
  Json marked = blotter("alpha");
  EXPECT_EQ(marked["trash-status"], "trashed");
  EXPECT_EQ(marked["is_trashed"], true);
  // Trashing writes both hyphen and underscore spellings of the timestamp and adds one
  // trash-history entry.
  EXPECT_TRUE(marked["trashed-at"].is_string() && marked["trashed_at"].is_string());
  EXPECT_EQ(marked["trash-history"].size(), 1u);
  Json state = session();
  EXPECT_TRUE(state["current_project"].is_null());
  ASSERT_EQ(state["trashed_projects"].size(), 1u);
  // The session records each trashed project with trash_path set to its full folder path under
  // data().
  EXPECT_EQ(state["trashed_projects"][0]["trash_path"], (data() / "alpha").string());
  EXPECT_TRUE(server.wait_for_output(" [system]  Project alpha marked as trashed", 2000)) << server.output();
  EXPECT_FALSE(ok("GET", "/api/projects")["projects"].contains("alpha"));
  EXPECT_EQ(ok("GET", "/api/trash")["trash_items"][0]["dev_project"], "alpha");
  EXPECT_EQ(ok("GET", "/api/projects/trashed")["count"], 1);

  EXPECT_EQ(ok("POST", "/api/project/alpha/restore"),
            (Json{{"success", true}, {"message", "Project 'alpha' restored successfully"}, {"dev_project", "alpha"}}));
  marked = blotter("alpha");
  EXPECT_EQ(marked["is_trashed"], false);
  // Restore removes trashed-at but keeps trashed_at, adds both restored timestamps and a second
  // history entry, so history grows by one per trash or restore.
  EXPECT_FALSE(marked.contains("trashed-at"));
  EXPECT_TRUE(marked.contains("trashed_at"));
  EXPECT_TRUE(marked["restored-at"].is_string() && marked["restored_at"].is_string());
  EXPECT_EQ(marked["trash-history"].size(), 2u);
  EXPECT_EQ(session()["trashed_projects"], Json::array());
  // The restored project goes to the front of recent_projects: ["other"] becomes ["alpha",
  // "other"].
  EXPECT_EQ(session()["recent_projects"], (Json{"alpha", "other"}));
  EXPECT_TRUE(server.wait_for_output(" [alpha]  Project restored from trash", 2000));

  // Permanent deletion needs a trashed project; on an active one it answers 400 and the folder
  // stays.
  const Answer active = call("DELETE", "/api/project/alpha/permanent");
  EXPECT_EQ(active.status, 400);
  EXPECT_EQ(active.body, (Json{{"detail", "Project is not trashed"}}));
  EXPECT_TRUE(fs::exists(data() / "alpha"));

  ok("POST", "/api/project/alpha/trash");
  EXPECT_EQ(ok("DELETE", "/api/project/alpha/permanent"),
            (Json{{"success", true}, {"message", "Project 'alpha' permanently deleted"}, {"dev_project", "alpha"}}));
  EXPECT_FALSE(fs::exists(data() / "alpha"));
  EXPECT_FALSE(fs::exists(data() / "alpha_trip"));
  EXPECT_EQ(session()["trashed_projects"], Json::array());
  EXPECT_TRUE(server.wait_for_output(" [system]  Project alpha permanently deleted", 2000));
  EXPECT_FALSE(ok("GET", "/api/projects/current")["projects"].contains("alpha"));
}

TEST_F(ManageTest, TrashRefusalsChangeNothing) {
  make_project("alpha");
  make_project("status_only", {{"trash-status", "trashed"}});
  fs::create_directories(data() / "bare");
  start();
  const Json before = blotter("status_only");
  // Each case is method, path, expected status and the exact detail text of the refusal body.
  const std::vector<std::tuple<std::string, std::string, int, std::string>> cases = {
      {"POST", "/api/project/nobody/trash", 404, "Project not found"},
      {"POST", "/api/project/nobody/restore", 404, "Project not found"},
      {"POST", "/api/project/bare/restore", 404, "Project blotter not found"},
      {"DELETE", "/api/project/bare/permanent", 404, "Project blotter not found"},
      {"POST", "/api/project/alpha/restore", 400, "Project is not trashed"},
      {"POST", "/api/project/status_only/restore", 400, "Project is not trashed"},
      {"DELETE", "/api/project/status_only/permanent", 400, "Project is not trashed"},
  };
  for (const auto& [method, path, status, detail] : cases) {
    const Answer answer = call(method, path);
    EXPECT_EQ(answer.status, status) << path;
    EXPECT_EQ(answer.body, (Json{{"detail", detail}})) << path;
  }
  // A refusal must not rewrite the blotter or touch the trip folder.
  EXPECT_EQ(blotter("status_only"), before);
  EXPECT_TRUE(fs::exists(data() / "status_only_trip"));
  EXPECT_EQ(ok("GET", "/api/trash")["trash_items"], Json::array()) << "trash-status alone is not listed";

  // A directory without a blotter is recorded in the session and stays active.
  EXPECT_EQ(ok("POST", "/api/project/bare/trash")["was_current"], false);
  // The bare folder is recorded in the session's trashed_projects, yet no blotter is written for
  // it.
  EXPECT_EQ(session()["trashed_projects"][0]["dev_project"], "bare");
  EXPECT_FALSE(fs::exists(data() / "bare" / "orvex_blotter.json"));
}

TEST_F(ManageTest, TrashListAndEmptyTrash) {
  // Only the hyphenated project-type key is read for the list, so old shows html while new, whose
  // blotter has project_type html from make_project, shows unknown.
  make_project("old", {{"is_trashed", true}, {"trashed_at", "2024-01-01T09:00:00.000001"}, {"project-type", "html"}});
  make_project("new", {{"is_trashed", true}, {"trashed_at", "2024-03-01T09:00:00.000001"}});
  // A project-name label replaces the folder name in the listed dev_project, giving Shown rather
  // than named.
  make_project("named", {{"is_trashed", true}, {"project-name", "Shown"}});
  fs::create_directories(data() / ".orvex_trash" / "one");
  fs::create_directories(data() / ".orvex_trash" / "two");
  core::write_text_file(data() / ".orvex_trash" / "note.txt", "x");
  // The session lists old as trashed so the test can check that emptying the trash clears
  // trashed_projects.
  write_session({{"trashed_projects", Json::array({Json{{"dev_project", "old"}}})}});
  start();

  const Json items = ok("GET", "/api/trash")["trash_items"];
  EXPECT_EQ(items, Json::parse(R"([
    {"dev_project": "Shown", "project_type": "unknown", "trashed_at": "unknown"},
    {"dev_project": "new", "project_type": "unknown", "trashed_at": "2024-03-01T09:00:00.000001"},
    {"dev_project": "old", "project_type": "html", "trashed_at": "2024-01-01T09:00:00.000001"}])"));

  // deleted_count counts the two directories one and two under .orvex_trash; note.txt is not
  // counted, and the whole .orvex_trash folder goes.
  EXPECT_EQ(ok("DELETE", "/api/trash/empty"),
            (Json{{"success", true}, {"message", "Trash emptied - 2 projects permanently deleted"}, {"deleted_count", 2}}));
  EXPECT_FALSE(fs::exists(data() / ".orvex_trash"));
  EXPECT_EQ(session()["trashed_projects"], Json::array());
  // Emptying removes .orvex_trash only: the three blotter-marked projects are still listed
  // afterwards.
  EXPECT_EQ(ok("GET", "/api/trash")["trash_items"].size(), 3u);
  EXPECT_EQ(ok("DELETE", "/api/trash/empty"),
            (Json{{"success", true}, {"message", "Trash is already empty"}, {"deleted_count", 0}}));
  EXPECT_EQ(ok("GET", "/api/trash/test"), (Json{{"message", "Trash API is working!"}}));
}

// project-name is free text: a label with separators must not pick what is deleted.
TEST_F(ManageTest, DeleteForGoodNeverFollowsALabelOutOfData) {
  // The trash and permanent answers echo the label as dev_project, while deletion removes only
  // data()/alpha and alpha_trip.
  make_project("alpha", {{"project-name", "../outside"}});
  start();
  // Written after start so the server never saw it; it must still exist once alpha is deleted for
  // good.
  core::write_text_file(server.data_root() / "outside_trip" / "keep.txt", "keep");
  EXPECT_EQ(ok("POST", "/api/project/alpha/trash")["dev_project"], "../outside");
  EXPECT_EQ(ok("DELETE", "/api/project/alpha/permanent")["message"], "Project '../outside' permanently deleted");
  EXPECT_TRUE(fs::exists(server.data_root() / "outside_trip" / "keep.txt"));
  EXPECT_FALSE(fs::exists(data() / "alpha"));
  EXPECT_FALSE(fs::exists(data() / "alpha_trip"));
}

TEST_F(ManageTest, ModuleTogglesWriteTheBlotterAndTheTripCopy) {
  const Json module = {{"enabled", true}, {"version", "1.0.0"}, {"name", "Folder Size"}, {"description", "folder-size module"}};
  // created_at in the blotter is expected to be copied into the trip's orvex_dropper.json.
  make_project("alpha", {{"admin_modules", {{"folder-size", module}}}, {"created_at", "2024-01-01T00:00:00"}});
  make_project("notrip", {{"admin_modules", {{"folder-size", module}}}}, /*with_trip=*/false);
  start();
  // An existing orvex_dropper.json with image_usage is planted so the test can check the copy
  // merges into it instead of replacing it.
  core::write_json_file(data() / "alpha_trip" / "orvex_dropper.json", Json{{"image_usage", Json::object()}});

  EXPECT_EQ(ok("POST", "/api/project/alpha/module/folder-size/disable"),
            (Json{{"success", true}, {"module", "folder-size"}, {"enabled", false}}));
  const Json after = blotter("alpha");
  EXPECT_EQ(after["admin_modules"]["folder-size"]["enabled"], false);
  EXPECT_EQ(after["admin_modules"]["folder-size"]["name"], "Folder Size");
  EXPECT_TRUE(after["last_modified"].is_string());
  const Json copy = read(data() / "alpha_trip" / "orvex_dropper.json");
  // The copy carries the whole admin_modules object of the blotter plus project_name and
  // created_at, and keeps image_usage.
  EXPECT_EQ(copy["admin_modules"], after["admin_modules"]);
  EXPECT_EQ(copy["project_name"], "alpha");
  EXPECT_EQ(copy["created_at"], "2024-01-01T00:00:00");
  EXPECT_EQ(copy["image_usage"], Json::object());

  EXPECT_EQ(ok("POST", "/api/project/alpha/module/folder-size/enable")["enabled"], true);
  EXPECT_EQ(read(data() / "alpha_trip" / "orvex_dropper.json")["admin_modules"]["folder-size"]["enabled"], true);
  const Json before_unknown = blotter("alpha");
  // A module id not in admin_modules is refused with 404 and a success:false body, and the blotter
  // must stay byte-for-byte equal.
  const Answer unknown = call("POST", "/api/project/alpha/module/unknown/disable");
  EXPECT_EQ(unknown.status, 404);
  EXPECT_EQ(unknown.body,
            (Json{{"success", false}, {"error", "Module 'unknown' is not registered for this project"}}));
  EXPECT_EQ(blotter("alpha"), before_unknown) << "a refused toggle rewrites nothing";

  // Without a trip folder the toggle still succeeds on the blotter and must not create
  // notrip_trip.
  EXPECT_EQ(ok("POST", "/api/project/notrip/module/folder-size/disable")["enabled"], false);
  EXPECT_EQ(blotter("notrip")["admin_modules"]["folder-size"]["enabled"], false);
  EXPECT_FALSE(fs::exists(data() / "notrip_trip"));

  // An unknown project gives 404 with the module routes' own success:false form, not the detail
  // form of the trash routes.
  const Answer missing = call("POST", "/api/project/nobody/module/folder-size/enable");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.body, (Json{{"success", false}, {"error", "Blotter not found"}}));
}

TEST_F(ManageTest, GhostCheckEchoesTheName) {
  start();
  // The name in the path is echoed back unchanged; the route reads no data on the server.
  EXPECT_EQ(ok("GET", "/api/storage/check-ghost/old-site"), (Json{{"project_name", "old-site"},
                                                                  {"check_client_storage", true},
                                                                  {"message", "Check localStorage on client for ghost data"}}));
}

TEST_F(ManageTest, StartUpCountsTheTrash) {
  // alpha is marked by is_trashed and beta only by trash-status, and start-up counts both as
  // trashed, unlike restore and permanent, which accept only is_trashed.
  make_project("alpha", {{"is_trashed", true}});
  make_project("beta", {{"trash-status", "trashed"}});
  make_project("gamma");
  start();
  EXPECT_TRUE(server.wait_for_output(" DEBUG: Found 2 trashed projects in registry", 2000)) << server.output();
  EXPECT_TRUE(server.wait_for_output("2 items in trash", 2000)) << server.output();
}

}  // namespace
}  // namespace orvex
