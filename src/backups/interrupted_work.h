#pragma once
// What a restore, a trip sync or a backup cut off by a kill leaves in the data folder, and
// its clean-up at start-up, before any request is served.
#include <filesystem>
#include <string>

namespace orvex::backups {

namespace fs = std::filesystem;

// Finishes or undoes cut-off replacements of trips and sources (tree_swap.h), and in each
// project's backup folder: removes a version folder that has neither its ZIP nor a history
// entry (the backup never got as far as its archive) and libzip's unfinished archives;
// records a version folder whose ZIP was written but whose history entry was not; fills a
// recorded version folder left empty by a restore cut off before it moved the replaced tree
// there, from its ZIP. Prints a line for each; returns how many leftovers were handled.
// Never throws.
int clean_interrupted_backups(const fs::path& data_dir);

}  // namespace orvex::backups
