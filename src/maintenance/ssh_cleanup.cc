// Removing the workbench's SSH artefacts from the user's SSH folder.
#include <iostream>
#include <system_error>
#include <vector>

#include "core/text.h"
#include "maintenance/utilities.h"

namespace orvex::maintenance {

namespace {

// The project names its keys and aliases are made from.
std::vector<std::string> project_names(const std::string& dev_project) {
  // For "site": "site", "site-staging" and "site-prod".
  return {dev_project, dev_project + "-staging", dev_project + "-prod"};
}

// Drops the first four characters, "Host", after trimming, then splits on spaces and tabs: "Host
// a\t b" gives "a" and "b". Callers pass only lines starting with "Host ".
std::vector<std::string> host_aliases(const std::string& line) {
  std::vector<std::string> aliases;
  std::string current;
  for (char c : core::trim(line).substr(4)) {
    if (c == ' ' || c == '\t') {
      if (!current.empty()) aliases.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) aliases.push_back(current);
  return aliases;
}

// For "site", "staging-site", "prod-site", "x-site-personal" and "x-site-prod-deploy" match;
// "x-site-2-deploy" does not.
bool is_project_alias(const std::string& alias, const std::string& dev_project) {
  if (alias == "staging-" + dev_project || alias == "prod-" + dev_project) return true;
  for (const std::string& name : project_names(dev_project)) {
    if (core::ends_with(alias, "-" + name + "-personal") || core::ends_with(alias, "-" + name + "-deploy")) return true;
  }
  return false;
}

// "a\nb\n" gives "a", "b" and "", so joining with "\n" restores the final newline.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  lines.push_back(text.substr(start));
  return lines;
}

struct KeyFiles {
  std::vector<fs::path> private_keys, public_keys;
};

// ".pub" names are taken whatever their type; other names only when they are regular files, not
// links or folders. An unreadable folder gives empty lists.
KeyFiles key_files(const fs::path& ssh_dir, const std::optional<std::string>& dev_project) {
  KeyFiles files;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(ssh_dir, error)) {
    const std::string name = entry.path().filename().string();
    if (!is_ssh_cleanup_candidate(name, dev_project)) continue;
    if (core::ends_with(name, ".pub")) {
      files.public_keys.push_back(entry.path());
    } else if (fs::is_regular_file(entry.symlink_status())) {
      files.private_keys.push_back(entry.path());
    }
  }
  return files;
}

int delete_key_files(const fs::path& ssh_dir, const std::optional<std::string>& dev_project) {
  const KeyFiles files = key_files(ssh_dir, dev_project);
  int deleted = 0;
  for (const auto* list : {&files.private_keys, &files.public_keys}) {
    // Counts only files actually removed. A failed removal throws to cleanup_ssh_keys.
    for (const fs::path& file : *list) deleted += fs::remove(file) ? 1 : 0;
  }
  return deleted;
}

// The config is rewritten even when no block was removed, keeping its permission bits. Errors are
// printed and count as 0.
int clean_config(const fs::path& config, const std::optional<std::string>& dev_project) {
  try {
    if (!fs::exists(config)) return 0;
    auto text = core::read_text_file(config);
    if (!text) throw std::runtime_error("cannot read " + config.string());
    int removed = 0;
    const std::string cleaned = remove_host_blocks(*text, dev_project, &removed);
    const auto mode = static_cast<mode_t>(fs::status(config).permissions() & fs::perms::mask);
    core::write_text_file(config, cleaned, mode);
    return removed;
  } catch (const std::exception& error) {
    std::cout << "Error cleaning SSH config: " << error.what() << std::endl;
    return 0;
  }
}

}  // namespace

bool is_ssh_cleanup_candidate(const std::string& name, const std::optional<std::string>& dev_project) {
  // Without a project any name containing "orvex" qualifies. This test is case-sensitive, unlike
  // the Host-line test below.
  if (!dev_project) return name.find("orvex") != std::string::npos;
  const std::string prefix = "orvex_" + *dev_project;
  if (!core::starts_with(name, prefix)) return false;
  // Another project whose name merely starts the same way (site-2 beside site) keeps its keys.
  const std::string rest = name.substr(prefix.size());
  // For "site": "orvex_site", "orvex_site_x", "orvex_site.pub" and "orvex_site-staging_x" qualify;
  // "orvex_site-2" does not.
  return rest.empty() || rest[0] == '_' || rest[0] == '.' || core::starts_with(rest, "-staging_") ||
         core::starts_with(rest, "-prod_");
}

bool is_workbench_host_line(const std::string& line, const std::optional<std::string>& dev_project) {
  // Without a project, any Host line mentioning orvex in any letter case matches.
  if (!dev_project) return core::ascii_lower(line).find("orvex") != std::string::npos;
  for (const std::string& alias : host_aliases(line)) {
    if (is_project_alias(alias, *dev_project)) return true;
  }
  return false;
}

// A dropped block runs from its Host line up to the first blank line, which is dropped too, or up
// to the next Host line. Lines before the first Host line are always kept, and `removed` counts
// dropped blocks.
std::string remove_host_blocks(const std::string& config, const std::optional<std::string>& dev_project,
                               int* removed) {
  std::vector<std::string> kept;
  bool dropping = false;
  for (const std::string& line : split_lines(config)) {
    const std::size_t first = line.find_first_not_of(" \t");
    // Only "Host " with a space starts a block; compare stays within the string on short lines.
    if (first != std::string::npos && line.compare(first, 5, "Host ") == 0) {
      dropping = is_workbench_host_line(line, dev_project);
      if (dropping) ++*removed;
      // A kept Host line ends any dropping, so adjacent blocks are judged one by one.
      if (!dropping) kept.push_back(line);
      continue;
    }
    if (dropping) {
      if (core::trim(line).empty()) dropping = false;
      continue;
    }
    kept.push_back(line);
  }
  return core::join(kept, "\n");
}

// Uses the same key selection and Host-line test as the clean-up, but lists only the Host lines,
// not their bodies. A missing config adds no blocks.
Json ORVEXUtilities::preview_ssh_cleanup(const std::optional<std::string>& dev_project) const {
  Json files = Json::array(), blocks = Json::array();
  const KeyFiles keys = key_files(ssh_dir, dev_project);
  for (const auto* list : {&keys.private_keys, &keys.public_keys}) {
    for (const fs::path& file : *list) files.push_back(file.filename().string());
  }
  if (auto config = core::read_text_file(ssh_dir / "config")) {
    for (const std::string& line : split_lines(*config)) {
      const std::string trimmed = core::trim(line);
      if (core::starts_with(trimmed, "Host ") && is_workbench_host_line(line, dev_project)) blocks.push_back(trimmed);
    }
  }
  return Json{{"key_files", files}, {"host_blocks", blocks}};
}

Json ORVEXUtilities::cleanup_ssh_keys(const std::optional<std::string>& dev_project) const {
  // Counts start at zero. An exception while deleting keys is recorded in `errors`, leaves
  // `cleaned_keys` at 0 and skips the config step.
  Json result = {{"cleaned_keys", 0}, {"cleaned_configs", 0}, {"errors", Json::array()}};
  try {
    if (fs::is_directory(ssh_dir)) result["cleaned_keys"] = delete_key_files(ssh_dir, dev_project);
    // clean_config handles a missing config itself, so no folder check is needed here.
    result["cleaned_configs"] = clean_config(ssh_dir / "config", dev_project);
  } catch (const std::exception& error) {
    result["errors"].push_back(error.what());
  }
  return result;
}

}  // namespace orvex::maintenance
