#pragma once
// Fixture for the key and Git set-up tests (header only: test code): a context over
// temporary roots, HOME pointed at a temporary folder, and project folders as a starter
// template leaves them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "context/app_context.h"
#include "core/json_io.h"
#include "projects/project_config.h"
#include "support/server_fixture.h"

namespace orvex::creation::test {

using core::Json;
namespace fs = std::filesystem;

// Sets an environment variable for its lifetime and restores the earlier value after.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::string& value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
    ::setenv(name_.c_str(), value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_.c_str(), old_->c_str(), 1);
    else
      ::unsetenv(name_.c_str());
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

class SetupTest : public ::testing::Test {
 protected:
  SetupTest() : home_env("HOME", (temp.path() / "home").string()) {
    fs::create_directories(home());
    context::init_roots(context, temp.path() / "code", temp.path() / "root");
    ::testing::internal::CaptureStdout();
  }
  ~SetupTest() override { ::testing::internal::GetCapturedStdout(); }

  fs::path home() const { return temp.path() / "home"; }
  fs::path ssh_dir() const { return home() / ".ssh"; }

  // A project folder with keys/, config/ and source/, its record in the in-memory map, and
  // the configuration a caller would hand over.
  projects::BlotterProjectConfig make_project(const std::string& dev, Json extra = Json::object()) {
    const fs::path dir = context.data / dev;
    for (const char* sub : {"keys", "config", "source"}) fs::create_directories(dir / sub);
    Json blotter{{"dev_project", dev},
                 {"project_type", "html"},
                 {"gitlab_host", "gitlab.example.com"},
                 {"owner_email", "ann@example.com"},
                 {"staging_project", dev + "-staging"},
                 {"prod_project", dev + "-prod"},
                 {"git_remote", "origin"},
                 {"repo_url", "git@gitlab.example.com:ann/" + dev + ".git"}};
    blotter.update(extra);
    context.projects[dev] = blotter;
    return projects::BlotterProjectConfig::from_blotter(blotter);
  }

  std::vector<std::string> messages(const std::string& dev) const {
    std::vector<std::string> out;
    if (!context.logs.contains(dev)) return out;
    for (const Json& entry : context.logs.at(dev)) out.push_back(entry.at("message").get<std::string>());
    return out;
  }

  // The status logged with the first message equal to `message`, or "" when never logged.
  std::string status_of(const std::string& dev, const std::string& message) const {
    if (!context.logs.contains(dev)) return "";
    for (const Json& entry : context.logs.at(dev)) {
      if (entry.at("message") == message) return entry.at("status").get<std::string>();
    }
    return "";
  }

  static unsigned mode_of(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
  }

  static std::string read(const fs::path& path) { return core::read_text_file(path).value_or("<missing>"); }

  orvex::testing::TempDir temp;
  ScopedEnv home_env;
  context::AppContext context;
};

}  // namespace orvex::creation::test
