// Live editing over HTTP: token generation (only the hash is kept), the access check with
// its owner test on whole host names, and save-and-publish with its refusals and its FTP
// upload of the project data file.
#include "publish_fixture.h"
#include "support/ftp_server.h"

namespace orvex::publish_test {
namespace {

// One workbench serves the whole suite, so projects made by one test stay on disk for the later
// ones; each test therefore uses names of its own.
class PublishEditTest : public PublishServerTest {
 protected:
  // The workbench is started once before the first test and deleted after the last.
  static void SetUpTestSuite() { start_workbench(); }
  static void TearDownTestSuite() { stop_workbench(); }

  // A project with its data file; returns a fresh token for `passphrase`.
  static std::string live_project(const std::string& name, const std::string& passphrase, Json blotter = {}) {
    // The default `{}` argument is a null Json, so it becomes an empty object before make_project
    // adds the name and type. The data file is named after the project and starts as {"title":
    // "Old"}.
    make_project(name, "html", {{"index.html", "x"}}, blotter.is_null() ? Json::object() : blotter);
    core::write_json_file(data() / name / (name + ".json"), Json{{"title", "Old"}});
    // On failure the status expectation fails and "" is returned, so the caller's later checks
    // fail too instead of throwing.
    const Answer answer = post("/api/project/" + name + "/generate-edit-token", Json{{"passphrase", passphrase}});
    EXPECT_EQ(answer.status, 200) << answer.body.dump();
    return answer.body.value("token", "");
  }
};

TEST_F(PublishEditTest, GenerationKeepsOnlyTheHash) {
  const std::string token = live_project("live", "open sesame");
  // Neither the token nor the passphrase may appear in the blotter or the console output; only
  // "edit_config.token_hash" is stored, and the test checks its length.
  EXPECT_EQ(token.size(), 43u);
  const std::string blotter = read_bytes(data() / "live" / "orvex_blotter.json");
  EXPECT_EQ(blotter.find(token), std::string::npos);
  EXPECT_EQ(blotter.find("open sesame"), std::string::npos);
  const Json config = core::read_json_file(data() / "live" / "orvex_blotter.json").value()["edit_config"];
  EXPECT_EQ(config["token_hash"].get<std::string>().size(), 64u);
  EXPECT_EQ(server->output().find(token), std::string::npos);

  // An empty passphrase is refused, an unknown project gets 404, and "expires_in_days" set to 7
  // comes back in the message text.
  EXPECT_EQ(post("/api/project/live/generate-edit-token", Json{{"passphrase", ""}}).body,
            (Json{{"error", "Passphrase required"}}));
  EXPECT_EQ(post("/api/project/ghost/generate-edit-token", Json{{"passphrase", "p"}}).status, 404);
  const Answer custom = post("/api/project/live/generate-edit-token", Json{{"passphrase", "p"}, {"expires_in_days", 7}});
  EXPECT_EQ(custom.body["message"], "Token expires in 7 days. Save this token - it cannot be retrieved later!");
}

TEST_F(PublishEditTest, AccessCheckMatchesWholeHostNames) {
  live_project("acc", "pp");
  make_project("nodata", "html", {});
  struct Case {
    std::string host, query;
    Json expected;
  };
  const Json owner{{"can_edit", true}, {"reason", "owner"}, {"user", "local_dev"}};
  const Json token_ok{{"can_edit", true}, {"reason", "token"},
                      {"message", "Valid token format - will validate fully on save"}};
  // Foreign host names never get past the server's host check; a name with two labels
  // before .localhost does, and is not one of the owner's names.
  const std::vector<Case> cases = {
      {"localhost:9847", "", owner},
      {"127.0.0.1", "", owner},
      {"acc.localhost:9847", "", owner},
      {"x.acc.localhost", "?edit_token=abcdefghijk", token_ok},
      {"x.acc.localhost", "", Json{{"can_edit", false}, {"reason", "no_credentials"}}},
      {"x.acc.localhost", "?edit_token=abcdefghij", Json{{"can_edit", false}, {"reason", "invalid_token_format"}}},
  };
  // Each host is sent as the Host header. The format check alone separates "abcdefghijk" (11
  // characters, accepted) from "abcdefghij" (10 characters, refused); the token is not checked
  // against the stored hash here.
  for (const Case& c : cases) {
    EXPECT_EQ(get("/api/project/acc/check-edit-access" + c.query, c.host).body, c.expected) << c.host;
  }
  // "nodata" has a blotter but no "<name>.json" data file, and it still reports project_not_found.
  EXPECT_EQ(get("/api/project/nodata/check-edit-access", "localhost").body,
            (Json{{"can_edit", false}, {"reason", "project_not_found"}}));
}

// Every refusal below must leave the data file's bytes as they were.
TEST_F(PublishEditTest, SaveChecksTokenAndPassphraseBeforeWriting) {
  const std::string token = live_project("save", "right");
  const fs::path data_file = data() / "save" / "save.json";
  const std::string before = read_bytes(data_file);
  struct Case {
    Json body;
    int status;
    std::string error;
  };
  // A wrong passphrase and an altered token give the same message, so the answer does not tell
  // which one failed. An empty project_data is refused with 400 even when both are right.
  const std::vector<Case> cases = {
      {Json{{"token", token}, {"passphrase", "wrong"}, {"project_data", {{"title", "New"}}}}, 403,
       "Invalid token or passphrase"},
      {Json{{"token", token + "x"}, {"passphrase", "right"}, {"project_data", {{"title", "New"}}}}, 403,
       "Invalid token or passphrase"},
      {Json{{"token", token}, {"passphrase", "right"}, {"project_data", Json::object()}}, 400,
       "Missing required fields"},
  };
  for (const Case& c : cases) {
    const Answer answer = post("/api/project/save/save-and-publish", c.body);
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.body, (Json{{"error", c.error}}));
  }
  // No refused request may have touched the file.
  EXPECT_EQ(read_bytes(data_file), before);

  const Answer saved = post("/api/project/save/save-and-publish",
                            Json{{"token", token}, {"passphrase", "right"}, {"project_data", {{"title", "Neu ü"}}}});
  EXPECT_EQ(saved.status, 200);
  EXPECT_EQ(saved.body["message"], "Changes saved locally (no FTP configured)");
  // The file is written with a two-space indent and no trailing newline, and "ü" is kept as UTF-8
  // instead of being escaped.
  EXPECT_EQ(read_bytes(data_file), "{\n  \"title\": \"Neu ü\"\n}");
}

// "expires_in_days" set to 0 gives a token that has already expired when it is used.
TEST_F(PublishEditTest, ExpiredTokenIsRefused) {
  make_project("old", "html", {});
  core::write_json_file(data() / "old" / "old.json", Json::object());
  const Answer made = post("/api/project/old/generate-edit-token", Json{{"passphrase", "p"}, {"expires_in_days", 0}});
  const std::string token = made.body["token"];
  const Json body{{"token", token}, {"passphrase", "p"}, {"project_data", {{"a", 1}}}};
  EXPECT_EQ(post("/api/project/old/save-and-publish", body).body, (Json{{"error", "Edit token has expired"}}));
  // "live.old.localhost" has two labels before .localhost, so it is not an owner name and the
  // token is checked; the answer is token_expired.
  EXPECT_EQ(get("/api/project/old/check-edit-access?edit_token=" + token, "live.old.localhost").body,
            (Json{{"can_edit", false}, {"reason", "token_expired"}}));
}

TEST_F(PublishEditTest, SaveUploadsTheDataFileByFtp) {
  // A local FTP server; it is stopped halfway through to test the failure path.
  testing::FtpServer ftp;
  ASSERT_TRUE(ftp.start());
  // The edit configuration names the server; its password comes from the credential store.
  const Json blotter{{"edit_config",
                      {{"ftp", {{"host", "127.0.0.1"}, {"port", ftp.port()}, {"username", ftp.user()},
                                {"remote_path", "/data"}}}}}};
  make_project("pub", "html", {}, blotter);
  // The password is given only to the credential endpoint; the blotter names host, port, user and
  // remote path.
  ASSERT_EQ(post("/api/project/pub/ftp-credentials/prod",
                 Json{{"host", "127.0.0.1"}, {"username", ftp.user()}, {"password", ftp.password()}})
                .status,
            200);
  core::write_json_file(data() / "pub" / "pub.json", Json::object());
  // The remote "data" folder is created beforehand on the FTP server's disk.
  fs::create_directories(ftp.root() / "data");
  const std::string token = post("/api/project/pub/generate-edit-token", Json{{"passphrase", "pw"}}).body["token"];

  const Answer answer = post("/api/project/pub/save-and-publish",
                             Json{{"token", token}, {"passphrase", "pw"}, {"project_data", {{"n", 2}}}});

  EXPECT_EQ(answer.body["message"], "Changes saved and published successfully!") << answer.body.dump();
  // The data file arrives under the configured remote path, named after the project, in the same
  // two-space format.
  EXPECT_EQ(read_bytes(ftp.root() / "data" / "pub.json"), "{\n  \"n\": 2\n}");

  // With the FTP server stopped, the save still writes locally and answers 200, with a warning
  // that begins with the given prefix.
  ftp.stop();
  const Answer offline = post("/api/project/pub/save-and-publish",
                              Json{{"token", token}, {"passphrase", "pw"}, {"project_data", {{"n", 3}}}});
  EXPECT_EQ(offline.status, 200);
  EXPECT_EQ(offline.body.value("warning", "").rfind("Saved locally but FTP failed: ", 0), 0u);
  EXPECT_EQ(read_bytes(data() / "pub" / "pub.json"), "{\n  \"n\": 3\n}");
}

TEST_F(PublishEditTest, TripEditTokenIsMadeOnceAndKept) {
  // A react project, so make_project puts the site in the "trip_trip" folder.
  make_project("trip", "react", {{"index.html", "t"}});
  const std::string token = get("/api/project/trip/get-edit-token").body["token"];
  // The second call must return the same 22-character token, and the trip blotter must hold
  // exactly these three keys. "project_type" there is "html" although the project is react.
  EXPECT_EQ(token.size(), 22u);
  EXPECT_EQ(get("/api/project/trip/get-edit-token").body["token"], token);
  const Json trip_blotter = core::read_json_file(data() / "trip_trip" / "orvex_blotter.json").value();
  EXPECT_EQ(trip_blotter, (Json{{"project_name", "trip"}, {"project_type", "html"}, {"edit_token", token}}));
  // An unknown project gets 404.
  EXPECT_EQ(get("/api/project/none/get-edit-token").status, 404);
}

}  // namespace
}  // namespace orvex::publish_test

namespace orvex::publish_test {
namespace {

// The build commands run the real build-and-deploy.js with the source folder as one argument.
TEST_F(PublishEditTest, BuildCommandsRunTheScriptAndAnswerInTheirForms) {
  // The build is expected to copy source/dist into the project's trip folder.
  make_project("built", "react", {});
  write_bytes(data() / "built" / "source" / "dist" / "index.html", "<h1>built</h1>");
  const Answer built = post("/api/project/built/build", Json::object());
  ASSERT_EQ(built.status, 200) << built.body.dump();
  EXPECT_EQ(built.body["message"], "Project built successfully");
  EXPECT_EQ(read_bytes(data() / "built_trip" / "index.html"), "<h1>built</h1>");

  const Answer updated = post("/api/project/built/build-and-update", Json::object());
  EXPECT_EQ(updated.body["message"], "Project 'built' built and updated successfully!");

  // The two routes answer an unknown project in different forms: "build" with an "error" key about
  // the source, "build-and-update" with a "detail" key.
  EXPECT_EQ(post("/api/project/nosuch/build", Json::object()).body, (Json{{"error", "Project source not found"}}));
  EXPECT_EQ(post("/api/project/nosuch/build-and-update", Json::object()).body, (Json{{"detail", "Project not found"}}));
  // "nosource" has a blotter but no source folder, so it gets past the project check and fails on
  // the source folder.
  make_project("nosource", "react", {});
  EXPECT_EQ(post("/api/project/nosource/build-and-update", Json::object()).body,
            (Json{{"detail", "Project source directory not found"}}));
}

}  // namespace
}  // namespace orvex::publish_test
