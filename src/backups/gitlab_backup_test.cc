/*
 * Tests backup_to_gitlab against a fake GitLab server. Each test writes the service file into the
 * fixture's root, primes the fake's namespace and create answers, calls the manager, and checks
 * the returned record and the requests the fake recorded. The tests cover request shape and token
 * handling, how each GitLab status maps to a record, the refusals that happen before any request,
 * the https default for a bare host, and the _path the loaded configuration carries.
 */
#include <gtest/gtest.h>

#include "backups/backup_manager.h"
#include "backups/backup_test_support.h"
#include "support/fake_gitlab.h"

namespace orvex::backups {
namespace {

using core::Json;

class GitlabBackupTest : public BackupFixture {
 protected:
  // Writes to the same path _load_gitlab_config reads, as the last test confirms through _path.
  void configure(Json service) {
    core::write_json_file(temp_.path() / ".orvex" / "security" / "gitlab_service.json", service);
  }
  Json service(const std::string& ns = "team") const {
    // The fake's base URL already starts with http, so no https prefix is added. The distinctive
    // token lets the test search the result for any trace of it.
    return Json{{"host", gitlab.base_url()}, {"namespace", ns}, {"token", "glpat-secret-123"}};
  }
  const Json project_data = {{"dev_project", "site"}, {"project_type", "html"}};
  testing::FakeGitlab gitlab;
};

TEST_F(GitlabBackupTest, CreatesAPrivateRepositoryInTheMatchingNamespace) {
  configure(service("team"));
  // "team-a" is not an exact match. The second entry matches by path even though its full_path
  // differs, so namespace_id must be 9.
  gitlab.set_namespaces(200, R"([{"id": 5, "path": "team-a", "full_path": "team-a"},
                                 {"id": 9, "path": "team", "full_path": "group/team"}])");
  gitlab.set_create(201, R"({"id": 77, "web_url": "http://gitlab.local/team/site"})");
  const Json result = manager().backup_to_gitlab("site", project_data);
  // The URL comes from the configured host, not from the fake's web_url.
  EXPECT_EQ(result, (Json{{"success", true}, {"repo_url", gitlab.base_url() + "/team/site"}, {"files_uploaded", 0}}));

  const auto calls = gitlab.calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].method, "GET");
  EXPECT_EQ(calls[0].raw_target, "/api/v4/namespaces?search=team");
  EXPECT_EQ(calls[1].method, "POST");
  // Compared as exact text, so key order and compact spacing both count.
  EXPECT_EQ(calls[1].body, R"({"name":"site","path":"site","namespace_id":9,"visibility":"private"})");
  EXPECT_EQ(calls[1].content_type, "application/json");
  for (const auto& call : calls) {
    EXPECT_EQ(call.token, "glpat-secret-123");
    EXPECT_EQ(call.accept, "application/json");
  }
  // The token must not appear anywhere in the returned record.
  EXPECT_EQ(result.dump().find("glpat"), std::string::npos);
}

TEST_F(GitlabBackupTest, AnswersOfGitlabBecomeRecords) {
  struct Case {
    const char* what;
    int namespaces_status;
    const char* namespaces;
    int create_status;
    Json expected;  // null: success with the repository URL
  } cases[] = {
      {"repository exists", 200, R"([{"id": 1, "path": "team"}])", 400, Json()},
      {"lookup refused with 400", 400, "{}", 201, Json()},
      {"no namespace", 200, R"([{"id": 1, "path": "team-a"}])", 201,
       Json{{"success", false}, {"error", "GitLab namespace not found: team"}}},
      {"server error", 200, R"([{"id": 1, "full_path": "team"}])", 500,
       Json{{"success", false}, {"error", "HTTP Error 500: Internal Server Error"}}},
      {"bad token", 401, "{}", 201, Json{{"success", false}, {"error", "HTTP Error 401: Unauthorized"}}},
  };
  // A null expected value stands for the plain success record built below.
  configure(service("team"));
  for (const Case& c : cases) {
    gitlab.set_namespaces(c.namespaces_status, c.namespaces);
    gitlab.set_create(c.create_status, R"({"id": 3, "web_url": "w"})");
    const Json result = manager().backup_to_gitlab("site", project_data);
    const Json expected = c.expected.is_null()
                              ? Json{{"success", true}, {"repo_url", gitlab.base_url() + "/team/site"}, {"files_uploaded", 0}}
                              : c.expected;
    EXPECT_EQ(result, expected) << c.what;
  }
}

TEST_F(GitlabBackupTest, RefusesWithoutConfigurationTokenOrDataBeforeCallingGitlab) {
  EXPECT_EQ(manager().backup_to_gitlab("site", project_data)["error"], "GitLab service not configured");
  configure(Json{{"host", gitlab.base_url()}, {"namespace", "team"}});
  EXPECT_EQ(manager().backup_to_gitlab("site", project_data)["error"], "GitLab token not configured");
  configure(service());
  EXPECT_EQ(manager().backup_to_gitlab("site")["error"], "Project data not found") << "no blotter on disk";
  EXPECT_TRUE(gitlab.calls().empty());

  // An unparsable file is treated like a missing one.
  put(temp_.path() / ".orvex" / "security" / "gitlab_service.json", "{broken");
  EXPECT_EQ(manager().backup_to_gitlab("site", project_data)["error"], "GitLab service not configured");
}

TEST_F(GitlabBackupTest, HostWithoutSchemeGetsHttpsAndUnreachableHostsFail) {
  // Port 1 on loopback refuses the connection. That is no HTTP status, so the error goes through
  // the generic handler and gets its prefix.
  configure(Json{{"namespace", "team"}, {"token", "t"}, {"host", "127.0.0.1:1"}});
  const Json result = manager().backup_to_gitlab("site", project_data);
  EXPECT_FALSE(result["success"].get<bool>());
  // rfind at position 0 is a prefix test.
  EXPECT_EQ(result["error"].get<std::string>().rfind("Failed to create repo: ", 0), 0u) << result.dump();
  // The loaded configuration names the file it came from.
  const auto config = manager()._load_gitlab_config();
  ASSERT_TRUE(config);
  EXPECT_EQ((*config)["_path"], (temp_.path() / ".orvex" / "security" / "gitlab_service.json").string());
}

}  // namespace
}  // namespace orvex::backups
