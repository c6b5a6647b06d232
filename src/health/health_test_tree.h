#pragma once
// Test helper: a code root and a data root laid out as a correct installation.
#include <fstream>
#include <string>

#include "support/server_fixture.h"
#include "health/validator_checks.h"

namespace orvex::health::fixtures {

inline void write_file(const fs::path& path, const std::string& text = "x") {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// code/ with templates, static, the server executable, the build script and the React
// starter; data/ with the data folder.
struct InstalledTree {
  orvex::testing::TempDir temp;
  fs::path code = temp.path() / "code";
  fs::path data_root = temp.path() / "home" / ".orvex";

  InstalledTree() {
    for (const char* page : {"index.html", "project_success.html", "dashboard.html"}) {
      write_file(code / "templates" / page, "<p>{{orvex_port}}</p>");
    }
    fs::create_directories(code / "static");
    write_file(code / kMainProgram);
    write_file(code / "build-and-deploy.js");
    for (const char* file : {"package.json", "vite.config.js", "src/App.jsx"}) {
      write_file(code / "orvex_react_project_source" / "source" / file);
    }
    fs::create_directories(data_root / "data");
  }

  ValidatorPaths paths() const {
    ValidatorPaths result = validator_paths(code, data_root);
    result.program_dirs = {code};
    return result;
  }
};

}  // namespace orvex::health::fixtures
