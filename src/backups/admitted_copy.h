#pragma once
// Copying a project's tree into a backup under the rule every archive follows: files the
// secret rules hide stay behind, and so do links whose target leaves the tree, which are
// named rather than dropped in silence.
#include <filesystem>
#include <string>
#include <vector>

#include "backups/tree_copy.h"

namespace orvex::backups {

namespace fs = std::filesystem;

// Copies the entries of `from` whose top-level name `keep` accepts into `to` (created when
// missing): folders merged, files with their times and permissions, links as links when
// link_stays_inside. A file or link is left out when projects::is_secret_data_path holds
// for `data_prefix` + its path below `from` (the path /files would see: "<p>_trip/" for a
// trip, "<p>/source/" for a source folder). Answers one sentence per link left out; throws
// on failure.
std::vector<std::string> copy_admitted_tree(const fs::path& from, const fs::path& to,
                                            const std::string& data_prefix, const NameFilter& keep = {});

}  // namespace orvex::backups
