/*
 * Tests the pipeline without a socket: each call builds a Request from an httplib request and
 * passes it to handle. The fixture serves a temporary static folder under /static and registers
 * plain routes, including one under that mount and ones that throw; single tests add route groups,
 * a guard, a preview or slow handlers. Together they cover the order of the steps, the JSON forms
 * of errors, the development-mode no-cache headers and handlers running one at a time.
 */
#include "http/pipeline.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "http/http_error.h"
#include "http/refusal.h"
#include "support/server_fixture.h"

namespace orvex::http {
namespace {

namespace fs = std::filesystem;

class PipelineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(temp.path() / "static" / "js");
    std::ofstream(temp.path() / "static" / "js" / "app.js") << "1";
    // run_handler dereferences loop, so every routed request needs it set.
    pipeline.loop = &loop;
    pipeline.mounts.emplace_back("/static", temp.path() / "static");
    // Shadowed by the mount above; the first test checks that the mount answers instead.
    pipeline.router.get("/static/js/app.js", [](Request&) { return Reply::text("route"); });
    pipeline.router.get("/data.json", [](Request&) { return Reply::json(Json::object()); });
    pipeline.router.get("/page", [](Request&) { return Reply::html("<p>"); });
    pipeline.router.get("/fail", [](Request&) -> Reply { throw HttpError(409, "Taken"); });
    pipeline.router.get("/crash", [](Request&) -> Reply { throw std::runtime_error("boom"); });
  }

  Reply call(const std::string& method, const std::string& path) {
    // Reset so no field of an earlier call carries over; the query is cut from path but kept in
    // target.
    raw = httplib::Request();
    raw.method = method;
    raw.path = path.substr(0, path.find('?'));
    raw.target = path;
    Request request(raw);
    return pipeline.handle(request);
  }

  orvex::testing::TempDir temp;
  core::LoopLock loop;
  Pipeline pipeline;
  httplib::Request raw;
};

TEST_F(PipelineTest, MountsComeBeforeRoutesAndErrorsHaveTheirForms) {
  Reply mounted = call("GET", "/static/js/app.js");
  // A mount answers with a file to send rather than a body.
  EXPECT_TRUE(mounted.file.has_value()) << "a route under a mount never answers";
  EXPECT_EQ(call("GET", "/nowhere").body, R"({"detail":"Not Found"})");
  EXPECT_EQ(call("GET", "/nowhere").status, 404);
  Reply wrong_method = call("POST", "/page");
  EXPECT_EQ(wrong_method.status, 405);
  EXPECT_EQ(wrong_method.body, R"({"detail":"Method Not Allowed"})");
  Reply refused = call("GET", "/fail");
  EXPECT_EQ(refused.status, 409);
  EXPECT_EQ(refused.body, R"({"detail":"Taken"})");
  EXPECT_EQ(call("GET", "/crash").status, 500);
}

// A route group's form is how its refusals and declared failures are written; the toolkit's
// own request errors keep {"detail": ...} in every group.
TEST_F(PipelineTest, RefusalsAndFailuresAnswerInTheFormOfTheirGroup) {
  struct Group {
    AnswerForm form;
    std::string prefix;
  };
  // One group per answer form, each under its own prefix so the routes do not collide.
  const std::vector<Group> groups = {{AnswerForm::kDetail, "/d"}, {AnswerForm::kError, "/e"}, {AnswerForm::kSuccessError, "/s"}};
  for (const Group& g : groups) {
    RouteGroup group(pipeline.router, g.form);
    group.post(g.prefix + "/refuse", [](Request&) -> Reply { throw Refusal(404, "Project \"a\" not found"); });
    group.post(g.prefix + "/fail", [](Request&) -> Reply { throw std::runtime_error("disk full"); },
               OnFailure{"Failed to save: "});
    group.post(g.prefix + "/fail-400", [](Request&) -> Reply { throw std::runtime_error("bad"); }, OnFailure{"", 400});
    group.post(g.prefix + "/fixed", [](Request&) -> Reply { throw std::runtime_error("io"); },
               OnFailure::fixed("Server error updating file").logged("Error updating file: "));
    group.post(g.prefix + "/crash", [](Request&) -> Reply { throw std::runtime_error("boom"); });
    group.post(g.prefix + "/name/{dev_project}", [](Request& r) { return Reply::text(r.name_param("dev_project")); },
               OnFailure{"never: "});
    group.post(g.prefix + "/typed", [](Request& r) { return Reply::text(r.query_bool("on", false) ? "y" : "n"); },
               OnFailure{"never: "});
    group.post(g.prefix + "/toolkit", [](Request&) -> Reply { throw HttpError(409, "Taken"); }, OnFailure{"never: "});
  }
  struct Case {
    std::string path;
    int status;
    std::string body;
  };
  // The name and typed rows expect whatever the /d group answers, so those errors must come out
  // the same in every group.
  const std::vector<Case> cases = {
      {"/d/refuse", 404, R"({"detail":"Project \"a\" not found"})"},
      {"/e/refuse", 404, R"({"error":"Project \"a\" not found"})"},
      {"/s/refuse", 404, R"({"success":false,"error":"Project \"a\" not found"})"},
      {"/d/fail", 500, R"({"detail":"Failed to save: disk full"})"},
      {"/e/fail", 500, R"({"error":"Failed to save: disk full"})"},
      {"/s/fail", 500, R"({"success":false,"error":"Failed to save: disk full"})"},
      {"/e/fail-400", 400, R"({"error":"bad"})"},
      {"/d/fixed", 500, R"({"detail":"Server error updating file"})"},
      {"/s/fixed", 500, R"({"success":false,"error":"Server error updating file"})"},
      {"/e/crash", 500, R"({"detail":"Internal Server Error"})"},
      {"/s/crash", 500, R"({"detail":"Internal Server Error"})"},
      {"/e/name/..", 400, call("POST", "/d/name/..").body},
      {"/s/name/..", 400, call("POST", "/d/name/..").body},
      {"/e/typed?on=maybe", 422, call("POST", "/d/typed?on=maybe").body},
      {"/s/typed?on=maybe", 422, call("POST", "/d/typed?on=maybe").body},
      {"/e/toolkit", 409, R"({"detail":"Taken"})"},
      {"/s/toolkit", 409, R"({"detail":"Taken"})"},
  };
  // These two checks show the reused /d bodies are in the detail form, so the rows above prove the
  // toolkit errors keep it in the error and success-error groups too.
  EXPECT_EQ(Json::parse(call("POST", "/d/name/..").body).begin().key(), "detail");
  EXPECT_EQ(Json::parse(call("POST", "/d/typed?on=maybe").body).begin().key(), "detail");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const Reply reply = call("POST", c.path);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.body, c.body);
  }
}

TEST_F(PipelineTest, NoCacheHeadersOnlyInDevModeAndByRequestPath) {
  for (bool dev : {false, true}) {
    pipeline.dev_mode = dev;
    // The mounted script and the JSON route get the headers only when dev is true.
    EXPECT_EQ(!call("GET", "/static/js/app.js").header("Cache-Control").empty(), dev);
    EXPECT_EQ(!call("GET", "/data.json").header("Pragma").empty(), dev);
    // /page ends in none of the four suffixes, so its HTML reply gets no headers in either mode.
    EXPECT_TRUE(call("GET", "/page").header("Cache-Control").empty()) << "an HTML answer on a bare path";
  }
  pipeline.dev_mode = true;
  EXPECT_EQ(call("GET", "/static/js/app.js").header("Cache-Control"), "no-cache, no-store, must-revalidate, max-age=0");
  EXPECT_EQ(call("GET", "/static/js/app.js").header("Expires"), "0");
}

TEST_F(PipelineTest, GuardAndPreviewRunFirstAndPreviewSkipsNoCache) {
  pipeline.dev_mode = true;
  pipeline.preview = [](Request& request) -> std::optional<Reply> {
    if (request.path() == "/preview.js") return Reply::text("preview");
    return std::nullopt;
  };
  EXPECT_EQ(call("GET", "/preview.js").body, "preview");
  // The preview answered before dispatch, so even in dev mode its .js reply has no Cache-Control.
  EXPECT_TRUE(call("GET", "/preview.js").header("Cache-Control").empty());
  pipeline.guard = [](Request&) -> std::optional<Reply> { return Reply::detail(403, "no"); };
  // The guard runs before the preview and refuses everything.
  EXPECT_EQ(call("GET", "/preview.js").status, 403);
}

// Three threads call handle at once; none enters an IoThreadScope, so leave_io_thread does nothing
// and each handler runs under the loop lock.
TEST_F(PipelineTest, HandlersRunOneAtATimeUnlessTheyAwait) {
  std::atomic<int> inside{0};
  std::atomic<int> most{0};
  pipeline.router.get("/busy", [&](Request&) {
    // most records the highest number of handlers inside at the same time.
    most = std::max(most.load(), ++inside);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    --inside;
    return Reply::text("");
  });
  pipeline.router.get("/await", [&](Request&) {
    core::Await wait;
    most = std::max(most.load(), ++inside);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    --inside;
    return Reply::text("");
  });
  auto run = [&](const std::string& path) {
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i) {
      threads.emplace_back([&, path] {
        httplib::Request r;
        r.method = "GET";
        r.path = path;
        Request request(r);
        pipeline.handle(request);
      });
    }
    for (auto& thread : threads) thread.join();
  };
  run("/busy");
  // The loop lock lets only one /busy handler run at a time.
  EXPECT_EQ(most, 1);
  most = 0;
  run("/await");
  // With a core::Await alive the handlers overlap, so more than one is inside at once.
  EXPECT_GT(most, 1);
}

}  // namespace
}  // namespace orvex::http
