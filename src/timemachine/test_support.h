#pragma once
// A workbench over temporary roots for the time machine's tests, with helpers that lay
// out project files and snapshot files.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "context/app_context.h"
#include "core/json_io.h"

namespace orvex::timemachine::testing {

namespace fs = std::filesystem;
using Json = core::Json;

// A fresh folder, removed with its contents afterwards.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "orvex-tm-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

class TmEnv {
 public:
  TmEnv() { context::init_roots(context, temp.path() / "code", temp.path() / "root"); }

  fs::path project(const std::string& dev_project) const { return context.data / dev_project; }
  fs::path tracking(const std::string& dev_project) const { return project(dev_project) / "change_tracking"; }

  // Writes `bytes` at `relative` below `base`, creating folders.
  static fs::path put(const fs::path& base, const std::string& relative, const std::string& bytes) {
    const fs::path path = base / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // A snapshot file with the given files (path -> content) and timestamp.
  static void snapshot(const fs::path& tracking, const std::string& id, const std::string& timestamp,
                       const Json& files_by_path) {
    Json files = Json::object();
    for (const auto& [path, content] : files_by_path.items()) {
      files[path] = {{"hash", "h:" + content.get<std::string>()}, {"content", content}};
    }
    core::write_json_file(tracking / (id + ".json"),
                          {{"id", id}, {"timestamp", timestamp}, {"session", "ui"}, {"files", files}});
  }

  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  TempDir temp;
  context::AppContext context;
};

}  // namespace orvex::timemachine::testing
