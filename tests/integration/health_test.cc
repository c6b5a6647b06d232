// System health over HTTP: the readiness report, the live performance figures and the
// file-browser opener, answered by the real workbench.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/json_io.h"
#include "support/server_fixture.h"

namespace orvex {
namespace {

using core::Json;
using testing::ServerProcess;
namespace fs = std::filesystem;

// The suite shares one server, started once; `alpha` and `alpha_trip` are created after start and
// are expected in the project counts.
class HealthTest : public testing::ServerTest {
 protected:
  static void SetUpTestSuite() {
    start_server();
    // If `start_server` failed with a fatal assertion, the folders are not created, because there
    // is no data directory to put them in.
    if (::testing::Test::HasFatalFailure()) return;
    fs::create_directories(server->data() / "alpha");
    fs::create_directories(server->data() / "alpha_trip");
  }

  // Returns null when no answer came. `Json::parse` throws on a body that is not JSON, which fails
  // the test.
  static Json get_json(const std::string& path, int expected_status = 200) {
    auto answer = server->client()->Get(path);
    EXPECT_TRUE(answer) << path;
    if (!answer) return nullptr;
    EXPECT_EQ(answer->status, expected_status) << answer->body;
    EXPECT_EQ(answer->get_header_value("Content-Type"), "application/json");
    return Json::parse(answer->body);
  }

  // Returns a pointer into `report`, so it is valid only while that report lives; it gives null
  // when no result has that name.
  static const Json* result_named(const Json& report, const std::string& name) {
    for (const Json& item : report["results"]) {
      if (item["name"] == name) return &item;
    }
    return nullptr;
  }

};

TEST_F(HealthTest, ValidationRunAnswersTheReportRecord) {
  const Json report = get_json("/api/validation/run");
  std::vector<std::string> keys;
  for (const auto& [key, value] : report.items()) keys.push_back(key);
  // The comparison also covers the key order, so the record must keep this order.
  EXPECT_EQ(keys, (std::vector<std::string>{"status", "score", "passed_checks", "total_checks", "results"}));
  EXPECT_EQ(report["total_checks"], 7);
  ASSERT_EQ(report["results"].size(), 7u);
  const std::vector<std::string> names = {"System Requirements", "System Performance", "Architecture", "Templates",
                                          "Project Structure", "SSH Configuration", "Node.js Environment"};
  int passed = 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const Json& item = report["results"][i];
    EXPECT_EQ(item["name"], names[i]);
    EXPECT_TRUE(item["details"].is_null());
    passed += item["passed"].get<bool>() ? 1 : 0;
  }
  EXPECT_EQ(report["passed_checks"], passed);
  // Integer division: for example, 5 passed checks give 500 / 7 = 71, which falls in the "fair"
  // band.
  EXPECT_EQ(report["score"], passed * 100 / 7);
  const int score = report["score"];
  const std::string band = score >= 90 ? "excellent" : score >= 75 ? "good" : score >= 50 ? "fair" : "poor";
  EXPECT_EQ(report["status"], band);
}

TEST_F(HealthTest, AWorkbenchStartedFromItsBuildPassesArchitectureAndTemplates) {
  const Json report = get_json("/api/validation/run");
  const Json* architecture = result_named(report, "Architecture");
  ASSERT_NE(architecture, nullptr);
  EXPECT_TRUE((*architecture)["passed"].get<bool>()) << architecture->dump();
  const Json* templates = result_named(report, "Templates");
  ASSERT_NE(templates, nullptr);
  EXPECT_TRUE((*templates)["passed"].get<bool>()) << templates->dump();
  const std::string out = server->output();
  // The console lines are matched exactly, including the three leading spaces and the newline.
  EXPECT_NE(out.find("   ✅ orvex exists\n"), std::string::npos);
  EXPECT_NE(out.find("   ✅ 2 projects, 1 trip deployments\n"), std::string::npos)
      << "alpha and waypoint-universe count as projects, alpha_trip as a trip";
}

TEST_F(HealthTest, ValidationPrintsItsReportToTheConsole) {
  get_json("/api/validation/run");
  // Waits for the report's last line before searching, so the whole report has been printed.
  ASSERT_TRUE(server->wait_for_output("   • 🚀 Universal build and deploy system\n", 10000));
  const std::string out = server->output();
  // `rfind` takes the latest report, since the start-up validation and earlier tests print reports
  // of their own.
  const std::size_t start = out.rfind("🔍 ORVEX Pre-Flight Validation\n==============================\n");
  ASSERT_NE(start, std::string::npos);
  // Each line is searched from where the previous one was found, so the sections must appear in
  // this order.
  std::size_t at = start;
  for (const char* line : {"1️⃣ System Requirements\n---------------------\n", "\n2️⃣ System Performance\n",
                           "\n7️⃣ Node.js Environment\n", "🎯 ORVEX Pre-Flight Report\n", "   Score: ",
                           "🎨 Your Development Environment Includes:\n"}) {
    at = out.find(line, at);
    ASSERT_NE(at, std::string::npos) << line;
  }
}

TEST_F(HealthTest, StartUpValidationPrintsItsScoreLine) {
  // The start-up validation runs on its own, so this waits for its score line rather than calling
  // a route.
  ASSERT_TRUE(server->wait_for_output("System validation: ", 20000)) << server->output();
  EXPECT_NE(server->output().find("Running system validation...\n"), std::string::npos);
}

TEST_F(HealthTest, PerformanceAnswersEveryMeasurement) {
  const Json metrics = get_json("/api/system/performance");
  std::vector<std::string> keys;
  for (const auto& [key, value] : metrics.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"timestamp", "platform", "process", "orvex_processes", "disk", "memory"}));
  EXPECT_EQ(metrics["platform"], "Linux");
  const Json& process = metrics["process"];
  EXPECT_TRUE(process["pid"].is_number_integer());
  EXPECT_GT(process["memory_mb"].get<double>(), 0);
  // The total must equal user plus system time to within 1e-9.
  EXPECT_NEAR(process["cpu_total"].get<double>(),
              process["cpu_user"].get<double>() + process["cpu_system"].get<double>(), 1e-9);
  EXPECT_GT(metrics["disk"]["total_gb"].get<double>(), 0);
  EXPECT_LE(metrics["disk"]["used_percent"].get<double>(), 100.0);
  // The memory figures are an empty object on this platform.
  EXPECT_EQ(metrics["memory"], Json::object());

  // The server itself is in the process list, with every field a text.
  const std::string pid = std::to_string(process["pid"].get<long>());
  const Json* self = nullptr;
  for (const Json& entry : metrics["orvex_processes"]) {
    if (entry["pid"] == pid) self = &entry;
  }
  ASSERT_NE(self, nullptr) << metrics["orvex_processes"].dump();
  for (const char* field : {"user", "pid", "cpu_percent", "mem_percent", "vsz", "rss", "command"}) {
    EXPECT_TRUE((*self)[field].is_string()) << field;
  }
  // The command field holds at most the first 100 characters of the binary's path.
  EXPECT_EQ((*self)["command"], testing::orvex_binary().string().substr(0, 100));
}

TEST_F(HealthTest, OpenFinderIsForMacosOnly) {
  auto answer = server->client()->Post("/api/orvex/open-finder");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(Json::parse(answer->body), Json::parse(R"({"success":false,"error":"Only supported on macOS"})"));
  // The route accepts only POST; a GET gets 405.
  auto wrong_method = server->client()->Get("/api/orvex/open-finder");
  ASSERT_TRUE(wrong_method);
  EXPECT_EQ(wrong_method->status, 405);
}

}  // namespace
}  // namespace orvex
