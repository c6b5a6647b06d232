#pragma once
// Small project trees on disk for the backup manager's tests, and readers of what it wrote.
#include <zip.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "backups/backup_manager.h"
#include "core/json_io.h"
#include "support/server_fixture.h"

namespace orvex::backups {

using Tree = std::map<std::string, std::string>;  // relative path -> content

// Bytes deflate cannot shrink, the same for the same seed.
inline std::string random_bytes(std::size_t size, std::uint32_t seed) {
  std::string bytes(size, '\0');
  for (char& byte : bytes) {
    seed = seed * 1103515245 + 12345;
    byte = static_cast<char>(seed >> 24);
  }
  return bytes;
}

inline void put(const fs::path& file, const std::string& text) { core::write_text_file(file, text); }

inline std::string slurp(const fs::path& file) { return core::read_text_file(file).value_or("<missing>"); }

// Every regular file under `root`, byte for byte.
inline Tree read_tree(const fs::path& root) {
  Tree tree;
  if (!fs::exists(root)) return tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) tree[entry.path().lexically_relative(root).generic_string()] = slurp(entry.path());
  }
  return tree;
}

// Every file and link below `root`, links shown as "-> target".
inline Tree read_tree_with_links(const fs::path& root) {
  Tree tree;
  if (!fs::exists(root)) return tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = entry.path().lexically_relative(root).generic_string();
    if (entry.is_symlink())
      tree[name] = "-> " + fs::read_symlink(entry.path()).string();
    else if (entry.is_regular_file())
      tree[name] = slurp(entry.path());
  }
  return tree;
}

// Every entry of a ZIP, read (and CRC-checked) through libzip.
inline Tree read_zip(const fs::path& zip_path) {
  Tree tree;
  int code = 0;
  zip_t* archive = zip_open(zip_path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
  EXPECT_NE(archive, nullptr) << zip_path << " does not open: " << code;
  if (!archive) return tree;
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st);
    // Deflated, or stored when deflate would not have made it smaller.
    EXPECT_TRUE(st.comp_method == ZIP_CM_DEFLATE ||
                (st.comp_method == ZIP_CM_STORE && st.comp_size == st.size))
        << st.name;
    zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
    std::string content(st.size, '\0');
    EXPECT_EQ(zip_fread(file, content.data(), st.size), static_cast<zip_int64_t>(st.size));
    zip_fclose(file);
    tree[st.name] = content;
  }
  zip_discard(archive);
  return tree;
}

class BackupFixture : public ::testing::Test {
 protected:
  fs::path data() const { return temp_.path() / "data"; }
  fs::path project(const std::string& name = "site") const { return data() / name; }
  fs::path trip(const std::string& name = "site") const { return data() / (name + "_trip"); }
  BackupExportManager manager() const { return BackupExportManager(temp_.path(), data(), 9847, "gitlab.example"); }

  void make_project(const std::string& name, const std::string& type, core::Json extra = core::Json::object()) {
    core::Json blotter = {{"dev_project", name}, {"project_type", type}, {"blotter_version", "2.0"}};
    blotter.update(extra);
    core::write_json_file(project(name) / "orvex_blotter.json", blotter);
  }
  core::Json blotter(const std::string& name = "site") const {
    return core::read_json_file(project(name) / "orvex_blotter.json").value_or(core::Json());
  }

  testing::TempDir temp_;
};

}  // namespace orvex::backups
