#pragma once
// Replacing a folder of a project (its trip, its source, source/src, source/dist) by a tree
// built beside it, in steps that start-up can finish or undo after a kill:
//   1. the new tree is built in ".<name>.<purpose>-<stamp>" beside the target;
//   2. the target moves aside to ".<name>.old-<stamp>";
//   3. the new tree moves into the target's place;
//   4. what the old tree holds that the new one never carries by rule moves over;
//   5. the old tree is removed.
// A leftover of step 1 alone is removed; a target missing beside an old tree (cut off
// between 2 and 3) gets the old tree back; an old tree beside a target (cut off in 4 or 5)
// has its kept entries moved over and is removed.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace orvex::backups {

namespace fs = std::filesystem;

// Whether the entry `relative` ('/' separators) of the tree at `root` stays when the tree
// is replaced: the replacement never holds such entries, so dropping them would lose them.
// A folder it names moves over whole; the walk does not descend into it.
using KeepRule = std::function<bool(const fs::path& root, const std::string& relative)>;

// A fresh hidden sibling of `target` for step 1, named for `purpose` ("restoring", ...).
fs::path staging_sibling(const fs::path& target, const std::string& purpose);

// Steps 2 to 5. A failure in step 3 puts the old tree back and rethrows; the staged tree
// is the caller's to remove then. With `remove_later`, step 5 runs on a thread of its own
// and the call returns once the replacement stands: removing a large tree that was
// written moments ago waits for the disk, and nothing needs it gone (a kill leaves it to
// start-up, as any old tree).
void replace_tree(const fs::path& staged, const fs::path& target, const KeepRule& keep, bool remove_later = false);

// Waits until the old trees handed to threads of their own are removed.
void finish_background_removals();

// What step 4 did: the entries (relative, '/' separators) it moved over, and those `keep`
// names that stayed in the old tree because the replacement brought its own.
struct CarriedOver {
  std::vector<std::string> moved;
  std::vector<std::string> shadowed;
};

// Steps 2 to 4, the old tree left in place for the caller to use (a restore makes it the
// automatic backup's folder); start-up removes it if that never happens. Answers the old
// tree's path ("" when there was no target) and what moved over. Fails as replace_tree.
struct ReplacedTree {
  fs::path old;
  CarriedOver carried;
};
ReplacedTree replace_tree_keeping_old(const fs::path& staged, const fs::path& target, const KeepRule& keep);

// Step 4: moves every entry of `old_root` that `keep` names and `new_root` lacks into
// `new_root` at the same place (making its folders).
CarriedOver carry_over_kept(const fs::path& old_root, const fs::path& new_root, const KeepRule& keep);

// Finishes or undoes what replacements of `target` cut off by a kill left beside it.
// Returns the number of leftovers handled; never throws.
int recover_replacement(const fs::path& target, const KeepRule& keep);

}  // namespace orvex::backups
