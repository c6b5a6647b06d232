/*
 * Drives the health routes through the router as the server would, against a temporary tree laid
 * out as a correct installation. The fixture's call helper resolves a method and a path, fails the
 * test on anything but a match, and invokes the matched handler with a bare request. The tests
 * check the validation report's arithmetic, the presence of the metrics keys, and that the
 * file-browser opener refuses off macOS and rejects GET.
 */
#include "health/health_routes.h"

#include <gtest/gtest.h>

#include "core/text.h"
#include "health/health_test_tree.h"

namespace orvex::health {
namespace {

using fixtures::InstalledTree;

class HealthRoutesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Roots are set before registration; the handlers read them from the context at call time.
    context::init_roots(context_, tree_.code, tree_.data_root);
    register_health_routes(router_, context_);
  }

  http::Reply call(const std::string& method, const std::string& path) {
    const http::Router::Match match = router_.match(method, path);
    EXPECT_EQ(match.outcome, http::Router::Outcome::kFound) << method << " " << path;
    // A 404 reply follows the failed expectation, so the test goes on and reports its own
    // mismatches instead of calling through a missing handler.
    if (match.outcome != http::Router::Outcome::kFound) return http::Reply::detail(404, "Not Found");
    httplib::Request raw;
    raw.method = method;
    raw.path = path;
    http::Request request(raw);
    return (*match.handler)(request);
  }

  InstalledTree tree_;
  context::AppContext context_;
  http::Router router_;
};

TEST_F(HealthRoutesTest, ValidationRunAnswersTheReport) {
  const http::Reply reply = call("GET", "/api/validation/run");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.content_type, "application/json");
  const Json report = Json::parse(reply.body);
  EXPECT_EQ(report["total_checks"], 7);
  ASSERT_EQ(report["results"].size(), 7u);
  EXPECT_EQ(report["results"][3]["name"], "Templates");
  EXPECT_EQ(report["results"][3]["message"], "3/3 template checks passed");
  const int score = report["score"];
  // The score is an integer percentage of the seven checks, truncated: for example, 5 passed gives
  // 5*100/7 = 71.
  EXPECT_EQ(score, report["passed_checks"].get<int>() * 100 / 7);
  EXPECT_EQ(report["status"], core::ascii_lower(score_band(score).band));
}

TEST_F(HealthRoutesTest, PerformanceAnswersTheMetrics) {
  const http::Reply reply = call("GET", "/api/system/performance");
  EXPECT_EQ(reply.status, 200);
  const Json metrics = Json::parse(reply.body);
  EXPECT_EQ(metrics["platform"], platform_name());
  EXPECT_TRUE(metrics["process"].contains("memory_mb"));
  EXPECT_TRUE(metrics["disk"].contains("free_gb"));
}

TEST_F(HealthRoutesTest, OpenFinderRefusesOffMacos) {
  if (platform_name() == "Darwin") GTEST_SKIP() << "opens a real Finder window";
  const http::Reply reply = call("POST", "/api/orvex/open-finder");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, R"({"success":false,"error":"Only supported on macOS"})");
  // The path is registered only for POST, so a GET is found but answered as method not allowed
  // rather than not found.
  EXPECT_EQ(router_.match("GET", "/api/orvex/open-finder").outcome, http::Router::Outcome::kMethodNotAllowed);
}

}  // namespace
}  // namespace orvex::health
