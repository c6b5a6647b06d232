/*
 * Shared base fixture and helpers for the publishing tests. A static ServerProcess is created per
 * suite by start_workbench (with optional environment variables) and deleted by stop_workbench;
 * every other helper goes through that pointer, so it must be called first. make_project writes a
 * blotter and site files into the folder that publishing uploads from, call/post/get send requests
 * and return the status with the parsed JSON body, and the byte and tree readers compare what
 * reached a server's disk.
 */
#pragma once
// Shared pieces of the publishing integration tests: a running workbench, projects made
// on disk, JSON calls, and reading what arrived on a server's disk.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "core/json_io.h"
#include "support/server_fixture.h"

namespace orvex::publish_test {

using core::Json;
namespace fs = std::filesystem;

// With no answer, status stays 0 and body stays a null Json.
struct Answer {
  int status = 0;
  Json body;
};

// Binary mode keeps every byte as it is; a missing file reads as "".
inline std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Parent folders are created first, so nested relative paths such as "css/deep/x.js" work.
inline void write_bytes(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Every regular file below `root` as relative path -> bytes.
inline std::map<std::string, std::string> tree_of(const fs::path& root) {
  // A missing root gives an empty map. The keys are relative to `root` with '/' separators, so
  // they compare with literals such as "css/app.css".
  std::map<std::string, std::string> files;
  if (!fs::exists(root)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) files[entry.path().lexically_relative(root).generic_string()] = read_bytes(entry.path());
  }
  return files;
}

// Whether `needle` occurs in any file below `root` other than those under `except`.
inline std::string file_containing(const fs::path& root, const std::string& needle, const fs::path& except = {}) {
  // Returns the first matching file's path, or "" when none matches. The exclusion is a
  // string-prefix test, so `except` must be spelled like the paths produced by iterating `root`.
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    if (!except.empty() && entry.path().string().rfind(except.string(), 0) == 0) continue;
    if (read_bytes(entry.path()).find(needle) != std::string::npos) return entry.path().string();
  }
  return "";
}

class PublishServerTest : public ::testing::Test {
 protected:
  // The variables are set before start, so the process sees them. ASSERT_TRUE in a void function
  // only returns early; the caller keeps running.
  static void start_workbench(const std::map<std::string, std::string>& env = {}) {
    server = new testing::ServerProcess();
    for (const auto& [name, value] : env) server->set_env(name, value);
    ASSERT_TRUE(server->start()) << server->output();
  }
  // Resetting to null after delete keeps a second stop from deleting twice.
  static void stop_workbench() {
    delete server;
    server = nullptr;
  }

  static fs::path data() { return server->data(); }

  // A project with a blotter; `type` html gets its export folder, others a trip folder.
  static fs::path make_project(const std::string& name, const std::string& type,
                               const std::map<std::string, std::string>& site, Json blotter = Json::object()) {
    // Name and type overwrite any same-named keys in the given blotter.
    blotter["dev_project"] = name;
    blotter["project_type"] = type;
    core::write_json_file(data() / name / "orvex_blotter.json", blotter);
    const fs::path folder = upload_folder(name, type);
    fs::create_directories(folder);
    for (const auto& [relative, bytes] : site) write_bytes(folder / relative, bytes);
    return folder;
  }
  static fs::path upload_folder(const std::string& name, const std::string& type) {
    // html projects upload from source/dist/upload-to-live inside the project; every other type
    // uploads from "<name>_trip" beside it.
    return type == "html" ? data() / name / "source" / "dist" / "upload-to-live" : data() / (name + "_trip");
  }

  static Answer call(const std::string& method, const std::string& path, const Json* body = nullptr,
                     const std::string& host = "") {
    auto client = server->client();
    // Reads wait up to 120 seconds, so slow requests such as builds and publishes are not cut off.
    client->set_read_timeout(120, 0);
    httplib::Headers headers;
    // A Host header is added only when asked for, so tests can drive the server's host-based owner
    // check.
    if (!host.empty()) headers.emplace("Host", host);
    // GET sends no body; POST sends the JSON body, or an empty text/plain body when `body` is
    // null.
    httplib::Result result = method == "GET" ? client->Get(path, headers)
                             : body          ? client->Post(path, headers, body->dump(), "application/json")
                                             : client->Post(path, headers, "", "text/plain");
    if (!result) {
      ADD_FAILURE() << method << " " << path << ": no answer";
      return {};
    }
    Answer answer{result->status, Json()};
    // Every answer must be JSON; otherwise a failure is recorded and the body stays null, but the
    // status is still returned.
    auto parsed = core::parse_json(result->body);
    EXPECT_TRUE(parsed) << path << ": " << result->body;
    if (parsed) answer.body = *parsed;
    return answer;
  }
  // post always sends a JSON body, so the text/plain branch of call is not reached through it.
  static Answer post(const std::string& path, const Json& body) { return call("POST", path, &body); }
  static Answer get(const std::string& path, const std::string& host = "") { return call("GET", path, nullptr, host); }

  // One pointer is shared by every suite deriving from this fixture; it is null between suites.
  static testing::ServerProcess* server;
};

// An inline variable, so every test file that includes this header shares one definition.
inline testing::ServerProcess* PublishServerTest::server = nullptr;

}  // namespace orvex::publish_test
