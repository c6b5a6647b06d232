// The time machine over HTTP: project snapshots and everything done with them, and the
// same for the system's own files, checked through the answers and the files on disk.
#include <gtest/gtest.h>

#include <fstream>

#include "core/crypto.h"
#include "core/json_io.h"
#include "support/server_fixture.h"

namespace orvex {
namespace {

using core::Json;
using testing::ServerProcess;
namespace fs = std::filesystem;

// A server answer reduced to what the tests check. A failed request is left as the default, with
// status 0 and an empty body, so assertions on the status fail.
struct Answer {
  int status = 0;
  std::string body;
  std::string content_type;
  Json json() const { return Json::parse(body); }
};

// Every helper is static and works on the fixture's shared `server`, so the tests talk to one
// running process.
class TimeMachineTest : public testing::ServerTest {
 protected:

  // Sends the fields as a form post. No answer from the server yields the empty `Answer`.
  static Answer post(const std::string& path, const httplib::Params& form = {}) {
    auto response = server->client()->Post(path, form);
    return response ? Answer{response->status, response->body, response->get_header_value("Content-Type")} : Answer{};
  }
  static Answer get(const std::string& path) {
    auto response = server->client()->Get(path);
    return response ? Answer{response->status, response->body, response->get_header_value("Content-Type")} : Answer{};
  }
  // Creates any missing parent folders, then writes the bytes in binary mode so that line endings
  // stay as given. Returns the full path it wrote.
  static fs::path put(const fs::path& base, const std::string& relative, const std::string& text) {
    fs::create_directories((base / relative).parent_path());
    std::ofstream(base / relative, std::ios::binary) << text;
    return base / relative;
  }
  // Returns the file's exact bytes. A missing file opens as a failed stream and so reads as an
  // empty string.
  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // A project directory with one page; the endpoints need nothing else.
  static std::string project(const std::string& name) {
    // This starting text is what the restore test later expects back from the first snapshot.
    put(server->data() / name, "source/index.html", "<h1>One</h1>\n");
    // The trailing slash lets tests append endpoint names such as "snapshot" or "prune" directly.
    return "/api/project/" + name + "/time-machine/";
  }
  static std::string snapshot(const std::string& api, const std::string& label) {
    // Uses EXPECT rather than ASSERT, so a failed snapshot is reported and the calling test goes
    // on.
    const Answer answer = post(api + "snapshot", {{"label", label}});
    EXPECT_EQ(answer.status, 200) << answer.body;
    return answer.json()["id"];
  }

};

// The project holds five files and one of them is 1048577 bytes, one byte over 1048576. The answer
// counts two tracked and one ignored, and the log names that large file as skipped.
TEST_F(TimeMachineTest, SnapshotWritesTheFileAndLogs) {
  const std::string api = project("snap");
  const fs::path source = server->data() / "snap" / "source";
  put(source, "app/main.js", "let a = 1;\n");
  put(source, "keys/deploy.json", "{}");
  put(source, "run.sh", "echo");
  put(source, "big.txt", std::string(1048577, 'x'));

  // No label is sent, so the snapshot gets its default naming: an id starting "ui_" and session
  // "ui".
  const Answer created = post(api + "snapshot");
  ASSERT_EQ(created.status, 200) << created.body;
  const Json answer = created.json();
  const std::string id = answer["id"];
  EXPECT_EQ(id.rfind("ui_", 0), 0u);
  // Exact equality also proves that the answer carries no other members.
  EXPECT_EQ(answer, (Json{{"success", true}, {"id", id}, {"files_tracked", 2}, {"files_ignored", 1}}));

  const fs::path file = server->data() / "snap" / "change_tracking" / (id + ".json");
  std::string error;
  const auto stored = core::read_json_file(file, &error);
  ASSERT_TRUE(stored) << error;
  EXPECT_EQ((*stored)["id"], id);
  EXPECT_EQ((*stored)["session"], "ui");
  // Files are keyed by their path relative to the project folder. "let a = 1;\n" is 11 bytes with
  // one newline, yet it is recorded as 2 lines, and its content is stored in full beside the md5
  // hex digest.
  EXPECT_EQ((*stored)["files"]["source/app/main.js"], (Json{{"hash", core::md5_hex("let a = 1;\n")}, {"size", 11},
                                                             {"lines", 2}, {"content", "let a = 1;\n"}}));
  EXPECT_EQ(read(file), core::dump_json(*stored)) << "two-space indentation, members in order";
  // wait_for_output searches the server's log for up to the given milliseconds. Lines about a
  // project carry its name in brackets.
  EXPECT_TRUE(server->wait_for_output(" [snap]  Snapshot created: " + id + " (2 files, 1 ignored)", 3000));
  EXPECT_TRUE(server->wait_for_output("Skipping large file: " + (source / "big.txt").string() + " (1048577 bytes)", 1000));

  // A label containing a path step is refused with 400 before any snapshot is made.
  const Answer refused = post(api + "snapshot", {{"label", "../x"}});
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(refused.json()["success"], false);
}

// Every endpoint checks that the project exists first. None of these calls may create the project
// folder as a side effect.
TEST_F(TimeMachineTest, UnknownProjectsAreNotFoundAndGetNoFolder) {
  for (const Answer& answer : {post("/api/project/ghost/time-machine/snapshot"),
                               get("/api/project/ghost/time-machine/snapshots")}) {
    EXPECT_EQ(answer.status, 404);
    EXPECT_EQ(answer.json(), (Json{{"detail", "Project not found"}}));
  }
  EXPECT_EQ(post("/api/project/ghost/time-machine/prune").status, 404);
  EXPECT_EQ(post("/api/project/ghost/time-machine/milestone/unmark", {{"snapshotId", "x"}}).status, 404);
  EXPECT_FALSE(fs::exists(server->data() / "ghost"));
}

TEST_F(TimeMachineTest, ListingMilestonesDeleteAndPrune) {
  const std::string api = project("milestones");
  const fs::path tracking = server->data() / "milestones" / "change_tracking";
  std::vector<std::string> ids;
  // ids[0] is the oldest snapshot and ids[3] the newest.
  for (const std::string label : {"a", "b", "c", "d"}) ids.push_back(snapshot(api, label));

  EXPECT_EQ(post(api + "milestone/mark", {{"snapshotId", ids[0]}, {"label", "first"}, {"note", "keep"}}).json(),
            (Json{{"success", true}, {"id", ids[0]}}));
  // Marking an id that is already a milestone adds no second record and keeps the first label and
  // note.
  post(api + "milestone/mark", {{"snapshotId", ids[0]}, {"note", "ignored"}});
  const Json records = *core::read_json_file(tracking / "MILESTONES.json");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]["label"], "first");
  EXPECT_EQ(records[0]["note"], "keep");
  EXPECT_EQ(records[0]["protected"], true);
  const Answer missing = post(api + "milestone/mark", {{"snapshotId", "nope"}});
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.json(), (Json{{"success", false}, {"error", "Snapshot not found"}}));

  // The listing is newest first, so the milestone ids[0] is last. It counts one file because the
  // project holds only index.html.
  const Json listing = get(api + "snapshots").json();
  ASSERT_EQ(listing["snapshots"].size(), 4u);
  EXPECT_EQ(listing["snapshots"][0]["id"], ids[3]) << "newest first";
  EXPECT_EQ(listing["snapshots"][3]["milestone"], true);
  EXPECT_EQ(listing["snapshots"][3]["files_count"], 1);

  // A milestone cannot be deleted (400), an unknown id gives 404, and a normal delete removes the
  // snapshot's JSON file.
  const Answer protected_delete = post(api + "delete-snapshot", {{"snapshotId", ids[0]}});
  EXPECT_EQ(protected_delete.status, 400);
  EXPECT_EQ(protected_delete.json()["error"], "Cannot delete a milestone");
  EXPECT_EQ(post(api + "delete-snapshot", {{"snapshotId", "nope"}}).status, 404);
  EXPECT_EQ(post(api + "delete-snapshot", {{"snapshotId", ids[1]}}).json(),
            (Json{{"success", true}, {"deleted", ids[1]}}));
  EXPECT_FALSE(fs::exists(tracking / (ids[1] + ".json")));

  // A keepLast that is not a number fails validation with 422.
  EXPECT_EQ(post(api + "prune", {{"keepLast", "x"}}).status, 422);
  // ids[0], ids[2] and ids[3] remain. Keeping the newest one keeps ids[3], ids[0] survives as a
  // milestone, so only ids[2] goes, and "kept" is 1.
  EXPECT_EQ(post(api + "prune", {{"keepLast", "1"}}).json(),
            (Json{{"success", true}, {"deleted", Json::array({ids[2]})}, {"kept", 1}}));
  EXPECT_TRUE(server->wait_for_output(" [milestones]  Pruned 1 snapshots (kept last 1, milestones preserved)", 3000));
  EXPECT_EQ(post(api + "milestone/unmark", {{"snapshotId", ids[0]}}).json(), (Json{{"success", true}, {"id", ids[0]}}));
  // With no milestones left, the records file is written as the compact empty array.
  EXPECT_EQ(read(tracking / "MILESTONES.json"), "[]");
  // With nothing protected, keepLast 0 deletes all that remain, listed newest first: ids[3], then
  // ids[0].
  EXPECT_EQ(post(api + "prune", {{"keepLast", "0"}}).json()["deleted"], Json::array({ids[3], ids[0]}));
  // These log lines were written earlier in the test. The search covers the whole output, so they
  // are still found.
  EXPECT_TRUE(server->wait_for_output(" [milestones]  Marked milestone " + ids[0], 1000));
  EXPECT_TRUE(server->wait_for_output(" [milestones]  Unmarked milestone " + ids[0], 1000));
  EXPECT_TRUE(server->wait_for_output(" [milestones]  Deleted snapshot " + ids[1], 1000));
}

TEST_F(TimeMachineTest, CompareDiffAndReportOfTheLastTwo) {
  const std::string api = project("compare");
  const fs::path dir = server->data() / "compare";
  // Fewer than two snapshots gives a failure answer, and saving a report in that state gives 400.
  EXPECT_EQ(post(api + "compare-last-two").json(), (Json{{"success", false}, {"error", "Need at least two snapshots"}}));
  put(dir, "source/gone.md", "bye\n");
  const std::string before = snapshot(api, "before");
  EXPECT_EQ(post(api + "save-report-last-two").status, 400);
  // index.html goes from one line to two different lines, which gives 1 removed and 2 added in one
  // hunk. "changes" is their sum, 3.
  put(dir, "source/index.html", "<h1>Two</h1>\n<p>a < b</p>\n");
  put(dir, "source/new.css", "p {}\n");
  fs::remove(dir / "source/gone.md");
  const std::string after = snapshot(api, "after");

  const Answer compared = post(api + "compare-last-two");
  ASSERT_EQ(compared.status, 200) << compared.body;
  EXPECT_EQ(compared.json(), Json::parse(R"({"success": true, "before": ")" + before + R"(", "after": ")" + after +
                                         R"(", "added": ["source/new.css"], "removed": ["source/gone.md"],
      "modified": ["source/index.html"], "modified_details": [
        {"path": "source/index.html", "added": 2, "removed": 1, "hunks": 1, "changes": 3}]})"));

  // The diff page is HTML built from a fixed head that links the shared stylesheet.
  const Answer page = get(api + "diff-file?before=" + before + "&after=" + after + "&path=source/index.html");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.content_type.rfind("text/html", 0), 0u);
  EXPECT_EQ(page.body.rfind("<html><head><meta charset='utf-8'><title>Diff source/index.html</title><style></style>"
                            "<link rel='stylesheet' href='/static/css/time-machine-reports.css'>"
                            "</head><body><h3>Diff: source/index.html</h3>", 0), 0u) << page.body.substr(0, 200);
  // The file text is HTML-escaped and its spaces become &nbsp; in the diff table.
  EXPECT_NE(page.body.find("a&nbsp;&lt;&nbsp;b"), std::string::npos) << "file text is escaped in the table";
  // An unknown snapshot id gives the "detail" form of error, and leaving out after and path fails
  // validation with 422.
  EXPECT_EQ(get(api + "diff-file?before=" + before + "&after=nope&path=x").json(), (Json{{"detail", "Snapshot not found"}}));
  EXPECT_EQ(get(api + "diff-file?before=" + before).status, 422);

  const Answer saved = post(api + "save-report-last-two");
  ASSERT_EQ(saved.status, 200) << saved.body;
  // Reports are named after both snapshot ids and written into the project's change_tracking
  // folder, which /files serves byte for byte.
  const std::string name = "REPORT_" + before + "_to_" + after + ".html";
  EXPECT_EQ(saved.json(), (Json{{"success", true}, {"report_url", "/files/compare/change_tracking/" + name}}));
  const std::string report = read(dir / "change_tracking" / name);
  EXPECT_EQ(report.rfind("<html><head><meta charset='utf-8'><title>ORVEX Report</title>\n"
                         "<link rel='stylesheet' href='/static/css/time-machine-reports.css'>\n</head><body>\n"
                         "<h1>ORVEX Change Report</h1>\n<div class='muted'>Project: compare</div>\n", 0), 0u);
  EXPECT_NE(report.find("<h3>Added</h3><ul>\n<li><code>source/new.css</code></li>\n</ul>\n"), std::string::npos);
  const Answer served = get("/files/compare/change_tracking/" + name);
  EXPECT_EQ(served.status, 200);
  EXPECT_EQ(served.body, report);
  EXPECT_TRUE(server->wait_for_output(" [compare]  Saved report: /files/compare/change_tracking/" + name, 3000));
  // The stylesheet linked by every diff and report page must be served too.
  EXPECT_EQ(get("/static/css/time-machine-reports.css").status, 200);
}

// Each snapshot gets an index beside it (".<id>.index") that comparisons read instead of
// the whole snapshot files. It is a cache: never listed, rebuilt when missing or damaged,
// written by no GET, removed with its snapshot, and the answers are those of a full read.
TEST_F(TimeMachineTest, ComparisonIndexesAreACacheBesideTheSnapshots) {
  const std::string api = project("indexed");
  const fs::path dir = server->data() / "indexed";
  const fs::path tracking = dir / "change_tracking";
  put(dir, "source/a.js", "let a = 1;\n");
  put(dir, "source/same.css", "p {}\n");
  const std::string before = snapshot(api, "before");
  put(dir, "source/a.js", "let a = 2;\n");
  put(dir, "source/new.md", "# New\n");
  const std::string after = snapshot(api, "after");
  // Index files are dot-prefixed and sit beside the snapshot JSON, and snapshotting writes them at
  // once.
  const fs::path before_index = tracking / ("." + before + ".index");
  const fs::path after_index = tracking / ("." + after + ".index");
  ASSERT_TRUE(fs::exists(before_index));
  ASSERT_TRUE(fs::exists(after_index));
  const Json listed = get(api + "snapshots").json()["snapshots"];
  // Only the two snapshots are listed. The index files never appear.
  ASSERT_EQ(listed.size(), 2u) << listed.dump();
  EXPECT_EQ(listed[0]["id"], after);

  // a.js had one line replaced, giving 1 added, 1 removed and 2 changes. same.css is unchanged and
  // does not appear.
  const Json expected = Json::parse(R"({"success": true, "before": ")" + before + R"(", "after": ")" + after +
                                    R"(", "added": ["source/new.md"], "removed": [], "modified": ["source/a.js"],
      "modified_details": [{"path": "source/a.js", "added": 1, "removed": 1, "hunks": 1, "changes": 2}]})");
  EXPECT_EQ(post(api + "compare-last-two").json(), expected);
  const std::string diff_url = api + "diff-file?before=" + before + "&after=" + after + "&path=source/a.js";
  const std::string page = get(diff_url).body;
  const std::string good_index = read(after_index);

  fs::remove(before_index);
  // One index goes missing and the other is overwritten with unreadable text. The GETs below must
  // answer as before without repairing either.
  put(tracking, after_index.filename().string(), "damaged");
  EXPECT_EQ(get(diff_url).body, page);
  EXPECT_EQ(get(api + "snapshots").json()["snapshots"], listed);
  EXPECT_FALSE(fs::exists(before_index)) << "a GET writes no index";
  EXPECT_EQ(read(after_index), "damaged");
  // Only this POST rebuilds the indexes: it writes the missing one and replaces the damaged one.
  EXPECT_EQ(post(api + "compare-last-two").json(), expected);
  EXPECT_TRUE(fs::exists(before_index));
  EXPECT_EQ(read(after_index), good_index) << "rebuilt from the snapshot file";

  // Deleting a snapshot removes its own index and leaves the other snapshot's index alone.
  EXPECT_EQ(post(api + "delete-snapshot", {{"snapshotId", before}}).status, 200);
  EXPECT_FALSE(fs::exists(before_index));
  EXPECT_TRUE(fs::exists(after_index));
}

TEST_F(TimeMachineTest, RestoreThenUndoKeepsBackupAndRedo) {
  const std::string api = project("restore");
  const fs::path dir = server->data() / "restore";
  const std::string first = snapshot(api, "first");
  put(dir, "source/index.html", "<h1>Edited</h1>\n");

  const Answer restored = post(api + "restore-file", {{"snapshotId", first}, {"filePath", "source/index.html"}});
  ASSERT_EQ(restored.status, 200) << restored.body;
  const std::string backup = (dir / "source/index.html.backup").string();
  EXPECT_EQ(restored.json(), (Json{{"success", true}, {"restored", "source/index.html"}, {"from", first}, {"backup", backup}}));
  EXPECT_EQ(read(dir / "source/index.html"), "<h1>One</h1>\n");
  EXPECT_EQ(read(backup), "<h1>Edited</h1>\n");
  fs::remove(dir / "source/index.html");
  // With no current file, nothing is backed up and "backup" is empty. The earlier backup holding
  // "Edited" is left untouched.
  EXPECT_EQ(post(api + "restore-file", {{"snapshotId", first}, {"filePath", "source/index.html"}}).json()["backup"], "");

  // A path absent from the snapshot gives 400, an unknown snapshot gives the "detail" error, and a
  // missing filePath fails validation with 422.
  const Answer wrong = post(api + "restore-file", {{"snapshotId", first}, {"filePath", "source/none.html"}});
  EXPECT_EQ(wrong.status, 400);
  EXPECT_EQ(wrong.json(), (Json{{"success", false}, {"error", "File not found in snapshot"}}));
  EXPECT_EQ(post(api + "restore-file", {{"snapshotId", "nope"}, {"filePath", "x"}}).json(),
            (Json{{"detail", "Snapshot not found"}}));
  EXPECT_EQ(post(api + "restore-file", {{"snapshotId", first}}).status, 422);

  const Answer undone = post(api + "undo-last-restore", {{"filePath", "source/index.html"}});
  ASSERT_EQ(undone.status, 200) << undone.body;
  EXPECT_EQ(undone.json(), (Json{{"success", true}, {"restored", "source/index.html"}, {"from_backup", backup},
                                 {"redo", (dir / "source/index.html.redo").string()}}));
  EXPECT_EQ(read(dir / "source/index.html"), "<h1>Edited</h1>\n");
  EXPECT_EQ(read(dir / "source/index.html.redo"), "<h1>One</h1>\n");
  EXPECT_TRUE(server->wait_for_output(" [restore]  Undo restore for source/index.html", 3000));
  // A file never restored has no backup. A path leaving the project is refused before any lookup.
  EXPECT_EQ(post(api + "undo-last-restore", {{"filePath", "source/never.html"}}).json(),
            (Json{{"success", false}, {"error", "No backup found to undo"}}));
  EXPECT_EQ(post(api + "undo-last-restore", {{"filePath", "../../outside.txt"}}).json(),
            (Json{{"success", false}, {"error", "Invalid file path"}}));
}

// The snapshot is written straight to disk, which shows that snapshots are found by the file name
// "<id>.json".
TEST_F(TimeMachineTest, TamperedSnapshotCannotWriteOutsideTheProject) {
  const std::string api = project("tampered");
  const fs::path tracking = server->data() / "tampered" / "change_tracking";
  fs::create_directories(tracking);
  core::write_json_file(tracking / "evil.json",
                        {{"id", "evil"}, {"timestamp", "2020"}, {"files", {{"../other/x.txt", {{"content", "x"}}}}}});
  // The snapshot lists a path outside the project, yet restore rejects it and creates nothing
  // beside the project.
  const Answer answer = post(api + "restore-file", {{"snapshotId", "evil"}, {"filePath", "../other/x.txt"}});
  EXPECT_EQ(answer.status, 400);
  EXPECT_EQ(answer.json()["error"], "Invalid file path");
  EXPECT_FALSE(fs::exists(server->data() / "other"));
}

TEST_F(TimeMachineTest, SystemTimeMachine) {
  const fs::path root = server->data_root();
  const std::string api = "/api/orvex/time-machine/";
  // Removing the system snapshots first gives the "fewer than two" check below a known starting
  // point.
  fs::remove_all(root / "change_tracking" / "system");
  put(root, "templates/page.html", "<p>one</p>\n");
  put(root, "static/.cache/x.js", "hidden");
  put(root, "docs/images/d.md", "ignored");
  EXPECT_EQ(post(api + "compare-last-two").json()["error"], "Need at least two snapshots");

  const Json first = post(api + "snapshot").json();
  const std::string a = first["id"];
  EXPECT_EQ(a.rfind("system_", 0), 0u);
  EXPECT_EQ(first["message"], "System snapshot created: " + a);
  // System answers carry a message instead of an ignored-file count.
  EXPECT_FALSE(first.contains("files_ignored"));
  const Json stored = *core::read_json_file(root / "change_tracking" / "system" / (a + ".json"));
  EXPECT_EQ(stored["type"], "system");
  EXPECT_TRUE(stored["files"].contains("templates/page.html"));
  // .micro-dot must be tracked whenever it exists in the root.
  EXPECT_TRUE(stored["files"].contains(".micro-dot") || !fs::exists(root / ".micro-dot"));
  // A file under a dot-folder is left out of the system snapshot.
  EXPECT_FALSE(stored["files"].contains("static/.cache/x.js"));
  EXPECT_TRUE(server->wait_for_output(" System snapshot created: " + a, 3000));

  put(root, "templates/page.html", "<p>two</p>\n");
  const std::string b = post(api + "snapshot", {{"label", "edited"}}).json()["id"];
  const Json listing = get(api + "snapshots").json();
  EXPECT_EQ(listing["snapshots"][0]["id"], b);
  EXPECT_EQ(listing["snapshots"][0]["type"], "system");
  // System comparisons and listings are tagged with type "system".
  const Json compared = post(api + "compare-last-two").json();
  EXPECT_EQ(compared["modified"], Json::array({"templates/page.html"}));
  EXPECT_EQ(compared["type"], "system");

  const Answer page = get(api + "diff-file?before=" + a + "&after=" + b + "&path=templates/page.html");
  EXPECT_NE(page.body.find("<link rel='stylesheet' href='/static/css/time-machine-reports.css'></head>"),
            std::string::npos);

  // System reports are served through the time-machine API rather than under /files. They are
  // named with the SYSTEM_REPORT_ prefix.
  const Json saved = post(api + "save-report-last-two").json();
  const std::string url = saved["report_url"];
  const std::string name = "SYSTEM_REPORT_" + a + "_to_" + b + ".html";
  EXPECT_EQ(url, "/api/orvex/time-machine/reports/" + name);
  const Answer report = get(url);
  EXPECT_EQ(report.status, 200);
  EXPECT_EQ(report.content_type.rfind("text/html", 0), 0u);
  EXPECT_EQ(report.body, read(root / "change_tracking" / "system" / name));
  EXPECT_NE(report.body.find("<div class='muted'>System: ORVEX Platform</div>"), std::string::npos);
  // The reports path serves report files only, so a snapshot's JSON under it gives 404.
  EXPECT_EQ(get("/api/orvex/time-machine/reports/" + a + ".json").status, 404) << "only reports are served";
  EXPECT_TRUE(server->wait_for_output(" System report saved: " + url, 3000));

  const Json restored = post(api + "restore-file", {{"snapshotId", a}, {"filePath", "templates/page.html"}}).json();
  EXPECT_EQ(restored["backup"], (root / "templates/page.html.backup").string());
  EXPECT_EQ(read(root / "templates/page.html"), "<p>one</p>\n");
  // A path that leaves the root is not a key of the snapshot, so it is answered as not found.
  EXPECT_EQ(post(api + "restore-file", {{"snapshotId", a}, {"filePath", "../x"}}).json()["error"],
            "File not found in snapshot");
  // Undo returns the file to "two", the content it had before the restore.
  const Json undone = post(api + "undo-last-restore", {{"filePath", "templates/page.html"}}).json();
  EXPECT_EQ(undone["redo"], (root / "templates/page.html.redo").string());
  EXPECT_EQ(read(root / "templates/page.html"), "<p>two</p>\n");
  EXPECT_TRUE(server->wait_for_output(" System file restored templates/page.html from " + a, 1000));
  EXPECT_TRUE(server->wait_for_output(" System undo restore for templates/page.html", 1000));

  // The milestone protects a from delete and from prune with keepLast 0, which removes only b.
  // After unmarking, a can be deleted.
  EXPECT_EQ(post(api + "milestone/mark", {{"snapshotId", a}}).json(), (Json{{"success", true}, {"id", a}}));
  const Json records = *core::read_json_file(root / "change_tracking" / "system" / "MILESTONES.json");
  EXPECT_EQ(records[0]["type"], "system");
  EXPECT_EQ(post(api + "delete-snapshot", {{"snapshotId", a}}).json()["error"], "Cannot delete a milestone");
  EXPECT_EQ(post(api + "prune", {{"keepLast", "0"}}).json()["deleted"], Json::array({b}));
  EXPECT_EQ(post(api + "milestone/unmark", {{"snapshotId", a}}).json()["id"], a);
  EXPECT_EQ(post(api + "delete-snapshot", {{"snapshotId", a}}).json(), (Json{{"success", true}, {"deleted", a}}));
  EXPECT_TRUE(server->wait_for_output(" System milestone marked: " + a, 1000));
  EXPECT_TRUE(server->wait_for_output(" System milestone unmarked: " + a, 1000));
  EXPECT_TRUE(server->wait_for_output(" System snapshot deleted: " + a, 1000));
  EXPECT_TRUE(server->wait_for_output(" System pruned 1 snapshots (kept last 0, milestones preserved)", 1000));
  // The time-machine page itself is served.
  EXPECT_EQ(get("/time-machine").status, 200);
}

}  // namespace
}  // namespace orvex
