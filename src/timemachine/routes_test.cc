/*
 * Drives the project and system time-machine routes through a real http::Pipeline, using
 * hand-built httplib requests against a TmEnv holding a project "site" with one file. The
 * fixture's call builds the raw request and runs it, and json also parses the body and keeps the
 * reply in `last`, so a test can check the status after each json call. The tests cover a full
 * snapshot, compare, diff, report, restore and undo run; the status and body shape of each kind of
 * refusal; and which files the system report route will serve.
 */
#include "timemachine/routes.h"

#include <gtest/gtest.h>

#include "http/pipeline.h"
#include "timemachine/test_support.h"

namespace orvex::timemachine {
namespace {

using testing::TmEnv;
using Json = core::Json;
namespace fs = std::filesystem;

class TimeMachineRoutesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pipeline runs handlers on the context's loop, so the loop is set before any call.
    pipeline.loop = &env.context.loop;
    register_timemachine_routes(pipeline.router, env.context);
    // One source file, so the first snapshot tracks exactly 1 file and ignores 0.
    TmEnv::put(env.project("site"), "source/index.html", "<h1>One</h1>\n");
  }

  http::Reply call(const std::string& method, const std::string& target, const std::string& form = "") {
    // `raw` is reset on each call so that headers and body from an earlier call do not carry over.
    raw = httplib::Request();
    raw.method = method;
    raw.target = target;
    // The router matches on the path without the query string, e.g. ".../diff-file?before=a" gives
    // ".../diff-file".
    raw.path = target.substr(0, target.find('?'));
    raw.body = form;
    // The form content type is set only when there is a body, so bodiless POSTs and GETs carry no
    // form.
    if (!form.empty()) raw.headers.emplace("Content-Type", "application/x-www-form-urlencoded");
    http::Request request(raw);
    return pipeline.handle(request);
  }
  Json json(const std::string& method, const std::string& target, const std::string& form = "") {
    last = call(method, target, form);
    // Only for replies with a JSON body; the HTML diff page and served files go through call.
    return Json::parse(last.body);
  }
  std::vector<std::string> log_messages() {
    std::vector<std::string> out;
    // Each log entry for "site" is an object whose "message" is the text the handler logged.
    for (const Json& entry : env.context.logs["site"]) out.push_back(entry["message"]);
    return out;
  }

  TmEnv env;
  http::Pipeline pipeline;
  httplib::Request raw;
  http::Reply last;
  const std::string api = "/api/project/site/time-machine/";
};

TEST_F(TimeMachineRoutesTest, SnapshotEditCompareDiffReportRestoreUndo) {
  const Json first = json("POST", api + "snapshot", "label=start");
  EXPECT_EQ(first["files_tracked"], 1);
  EXPECT_EQ(first["files_ignored"], 0);
  TmEnv::put(env.project("site"), "source/index.html", "<h1>Two</h1>\n<p>more</p>\n");
  TmEnv::put(env.project("site"), "source/new.js", "let x;\n");
  const Json second = json("POST", api + "snapshot", "label=edited");
  const Json listing = json("GET", api + "snapshots");
  ASSERT_EQ(listing["snapshots"].size(), 2u);
  // The listing puts the newest snapshot first, so element 0 is the second snapshot.
  EXPECT_EQ(listing["snapshots"][0]["id"], second["id"]);
  EXPECT_EQ(listing["snapshots"][0]["milestone"], false);

  const Json compare = json("POST", api + "compare-last-two");
  EXPECT_EQ(compare["added"], Json::array({"source/new.js"}));
  // One line replaced by two gives added 2, removed 1 in one hunk, and changes 3 is their sum.
  EXPECT_EQ(compare["modified_details"][0], Json::parse(R"({"path": "source/index.html", "added": 2,
                                                            "removed": 1, "hunks": 1, "changes": 3})"));
  const std::string ids = "before=" + first["id"].get<std::string>() + "&after=" + second["id"].get<std::string>();
  const http::Reply page = call("GET", api + "diff-file?" + ids + "&path=source/index.html");
  EXPECT_EQ(page.content_type.rfind("text/html", 0), 0u);
  EXPECT_NE(page.body.find("<h3>Diff: source/index.html</h3>"), std::string::npos);

  const Json report = json("POST", api + "save-report-last-two");
  // The report name is built from the two ids in order: REPORT_<before>_to_<after>.html.
  const std::string name = "REPORT_" + first["id"].get<std::string>() + "_to_" + second["id"].get<std::string>() + ".html";
  EXPECT_EQ(report["report_url"], "/files/site/change_tracking/" + name);
  EXPECT_TRUE(fs::exists(env.tracking("site") / name));

  const Json restored = json("POST", api + "restore-file",
                             "snapshotId=" + first["id"].get<std::string>() + "&filePath=source/index.html");
  // The restore leaves a copy of the current file as index.html.backup next to it and returns that
  // copy's path.
  EXPECT_EQ(restored["backup"], (env.project("site") / "source/index.html.backup").string());
  EXPECT_EQ(TmEnv::read(env.project("site") / "source/index.html"), "<h1>One</h1>\n");
  // Undo brings back the content from the backup and writes a .redo copy of the restored file.
  const Json undone = json("POST", api + "undo-last-restore", "filePath=source/index.html");
  EXPECT_EQ(undone["redo"], (env.project("site") / "source/index.html.redo").string());
  EXPECT_EQ(TmEnv::read(env.project("site") / "source/index.html"), "<h1>Two</h1>\n<p>more</p>\n");
  const std::vector<std::string> log = log_messages();
  // There are four entries, from the two snapshots, the report and the undo; compare and
  // restore-file log nothing, which is why log[2] is the report.
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0], " Snapshot created: " + first["id"].get<std::string>() + " (1 files, 0 ignored)");
  EXPECT_EQ(log[2], " Saved report: /files/site/change_tracking/" + name);
  EXPECT_EQ(log[3], " Undo restore for source/index.html");
}

TEST_F(TimeMachineRoutesTest, RefusalsHaveTheirShapes) {
  // An unknown project answers 404 with the {"detail": ...} shape, not {"success": false, ...}.
  EXPECT_EQ(json("POST", "/api/project/ghost/time-machine/snapshot"), Json::parse(R"({"detail": "Project not found"})"));
  EXPECT_EQ(last.status, 404);
  json("GET", "/api/project/ghost/time-machine/snapshots");
  EXPECT_EQ(last.status, 404);
  // A refused request must not create the unknown project's directory.
  EXPECT_FALSE(fs::exists(env.project("ghost")));
  // The form value decodes to "a/b"; that label is refused with 400 before any snapshot is
  // written.
  const Json label = json("POST", api + "snapshot", "label=a%2Fb");
  EXPECT_EQ(last.status, 400);
  EXPECT_EQ(label["success"], false);
  EXPECT_TRUE(fs::is_empty(env.tracking("site")));
  json("POST", api + "prune", "keepLast=ten");
  EXPECT_EQ(last.status, 422);
  // -1 is a valid integer and is echoed back with nothing deleted.
  EXPECT_EQ(json("POST", api + "prune", "keepLast=-1"), Json::parse(R"({"success": true, "deleted": [], "kept": -1})"));
  json("POST", api + "restore-file", "snapshotId=x");
  EXPECT_EQ(last.status, 422) << "filePath is required";
  EXPECT_EQ(json("POST", api + "compare-last-two"),
            Json::parse(R"({"success": false, "error": "Need at least two snapshots"})"));
  EXPECT_EQ(json("POST", api + "milestone/mark", "snapshotId=nope"),
            Json::parse(R"({"success": false, "error": "Snapshot not found"})"));
  EXPECT_EQ(last.status, 404);
  // An unknown snapshot id answers 404 in the {"detail": ...} shape, with no error field.
  EXPECT_EQ(json("GET", api + "diff-file?before=a&after=b&path=x"), Json::parse(R"({"detail": "Snapshot not found"})"));
  // A dev_project of ".." must not reach a handler that answers 200.
  json("GET", "/api/project/../time-machine/snapshots");
  EXPECT_NE(last.status, 200);
}

TEST_F(TimeMachineRoutesTest, SystemReportIsServedByItsOwnRouteOnly) {
  TmEnv::put(env.context.data_root, "templates/page.html", "<p>a</p>");
  // A system snapshot without a label still succeeds, and its message names the new id.
  const Json one = json("POST", "/api/orvex/time-machine/snapshot");
  EXPECT_EQ(one["message"], "System snapshot created: " + one["id"].get<std::string>());
  TmEnv::put(env.context.data_root, "templates/page.html", "<p>b</p>");
  json("POST", "/api/orvex/time-machine/snapshot", "label=second run");
  const Json compare = json("POST", "/api/orvex/time-machine/compare-last-two");
  EXPECT_EQ(compare["type"], "system");
  EXPECT_EQ(compare["modified"], Json::array({"templates/page.html"}));
  const Json saved = json("POST", "/api/orvex/time-machine/save-report-last-two");
  const std::string url = saved["report_url"];
  EXPECT_EQ(url.rfind("/api/orvex/time-machine/reports/SYSTEM_REPORT_", 0), 0u);
  // url_encode puts the label "second run" into the report name as "second%20run".
  EXPECT_NE(url.find("second%20run_"), std::string::npos) << "the name is percent-encoded in the address";
  std::string decoded = url;
  // The single %20 is turned back into a space before the report is requested.
  decoded.replace(decoded.find("%20"), 3, " ");
  const http::Reply report = call("GET", decoded);
  // A report is answered as a file, not as a body.
  ASSERT_TRUE(report.file.has_value());
  EXPECT_NE(TmEnv::read(*report.file).find("<h1>ORVEX System Change Report</h1>"), std::string::npos);
  const std::string snapshot_name = one["id"].get<std::string>() + ".json";
  // The reports route serves only existing SYSTEM_REPORT files: a snapshot's JSON and an unknown
  // report answer 404, and ".." answers 400.
  EXPECT_EQ(call("GET", "/api/orvex/time-machine/reports/" + snapshot_name).status, 404);
  EXPECT_EQ(call("GET", "/api/orvex/time-machine/reports/SYSTEM_REPORT_x.html").status, 404);
  EXPECT_EQ(call("GET", "/api/orvex/time-machine/reports/..").status, 400);
}

}  // namespace
}  // namespace orvex::timemachine
