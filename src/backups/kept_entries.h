#pragma once
// What the copies of a project leave out by rule, and so what replacing a folder with such
// a copy must leave in place: a restore brings back what the backup holds and never deletes
// what the backup could not hold.
#include <filesystem>
#include <string>

#include "backups/tree_swap.h"

namespace orvex::backups {

// The source of a project of another type than html, as a restore replaces it: the
// entries backups exclude (.git, .gitignore, dist, node_modules, ...).
KeepRule restored_source_rule(const fs::path& data_dir, const std::string& dev_project);

// The trip of an html project, as a restore replaces it: the backup ZIPs copied into it
// and the admin-panel page, which a backup for deployment drops.
KeepRule restored_trip_rule(const fs::path& data_dir, const std::string& dev_project);

// source/src or source/dist of an html project, as the trip sync replaces them: the
// backup ZIPs, and in dist the site export `upload-to-live`, which the trip never holds.
KeepRule synced_source_rule(const fs::path& data_dir, const std::string& dev_project, const std::string& folder);

// Each rule also keeps files the secret rules hide (no archive holds them) and links
// whose target lies outside the tree (no archive follows them out).

}  // namespace orvex::backups
