/*
 * Carries out the folder replacement: replace_tree_keeping_old renames the target aside and the
 * staged tree in, then carry_over_kept walks the old tree and renames each kept entry across.
 * replace_tree removes the old tree at once or on a detached thread counted in the shared Removals
 * record, which finish_background_removals waits on. recover_replacement scans siblings named like
 * staging trees and finishes, undoes or removes them.
 */
#include "backups/tree_swap.h"

#include <algorithm>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "core/regex.h"
#include "core/text.h"
#include "core/times.h"

namespace orvex::backups {

namespace {

constexpr const char* kOldPurpose = "old";

bool exists_no_follow(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

void carry_over_below(const fs::path& old_root, const fs::path& new_root, const std::string& prefix,
                      const KeepRule& keep, CarriedOver& carried) {
  // Keep is asked before descending, so a kept folder moves whole; a folder that is not kept and
  // is not a link is searched below.
  for (const auto& entry : fs::directory_iterator(old_root / prefix)) {
    const std::string relative = prefix.empty() ? entry.path().filename().string()
                                                : prefix + "/" + entry.path().filename().string();
    if (keep(old_root, relative)) {
      const fs::path destination = new_root / relative;
      // A kept entry the new tree already has stays in the old tree and is only recorded, never
      // overwritten.
      if (exists_no_follow(destination)) {  // the replacement brought its own
        carried.shadowed.push_back(relative);
        continue;
      }
      fs::create_directories(destination.parent_path());
      fs::rename(entry.path(), destination);
      carried.moved.push_back(relative);
    } else if (entry.is_directory() && !entry.is_symlink()) {
      carry_over_below(old_root, new_root, relative, keep, carried);
    }
  }
}

struct Leftover {
  fs::path path;
  bool old = false;
};

// The staging and old trees of `target` found beside it, oldest first.
std::vector<Leftover> leftovers_of(const fs::path& target) {
  // Accepts "<letters>-<8 digits>_<6 digits>" after the prefix; ".tree.old-20240501_120000" counts
  // as old, while ".tree.notes-2024" is ignored.
  static const core::Regex shape(R"(([a-z]+)-\d{8}_\d{6})");
  const std::string prefix = "." + target.filename().string() + ".";
  std::vector<Leftover> found;
  std::error_code error;
  for (fs::directory_iterator it(target.parent_path(), error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (!core::starts_with(name, prefix) || !shape.full_match(name.substr(prefix.size()))) continue;
    found.push_back({it->path(), core::starts_with(name.substr(prefix.size()), std::string(kOldPurpose) + "-")});
  }
  // Sorting whole paths groups leftovers by purpose, then by stamp within each purpose.
  std::sort(found.begin(), found.end(), [](const Leftover& a, const Leftover& b) { return a.path < b.path; });
  return found;
}

void remove_tree(const fs::path& path) {
  std::error_code error;
  fs::remove_all(path, error);
  // A failed removal only warns; the tree stays for a later start-up to find.
  if (error) std::cout << "Warning: Could not remove " << path.string() << ": " << error.message() << std::endl;
}

// An old tree beside a target that stands: the replacement got as far as step 4 or 5.
bool finish_replacement(const fs::path& old_tree, const fs::path& target, const KeepRule& keep) {
  try {
    (void)carry_over_kept(old_tree, target, keep);
  } catch (const std::exception& error) {
    // On failure the old tree stays, so nothing kept is lost, and the caller does not count it as
    // handled.
    std::cout << "Warning: Kept " << old_tree.string() << ": " << error.what() << std::endl;
    return false;
  }
  remove_tree(old_tree);
  return true;
}

}  // namespace

fs::path staging_sibling(const fs::path& target, const std::string& purpose) {
  // Target "D/site_trip" with purpose "restoring" gives "D/.site_trip.restoring-<stamp>".
  return target.parent_path() / ("." + target.filename().string() + "." + purpose + "-" + core::stamp());
}

CarriedOver carry_over_kept(const fs::path& old_root, const fs::path& new_root, const KeepRule& keep) {
  CarriedOver carried;
  carry_over_below(old_root, new_root, "", keep, carried);
  return carried;
}

ReplacedTree replace_tree_keeping_old(const fs::path& staged, const fs::path& target, const KeepRule& keep) {
  ReplacedTree replaced;
  const bool had_target = exists_no_follow(target);
  const fs::path old = staging_sibling(target, kOldPurpose);
  // A replacement of the same second may still be removing its old tree under this name.
  if (exists_no_follow(old)) finish_background_removals();
  // From here a throw in the next rename moves the target back, so the caller never finds it
  // missing.
  if (had_target) fs::rename(target, old);
  try {
    fs::rename(staged, target);
  } catch (...) {
    if (had_target) fs::rename(old, target);
    throw;
  }
  // With no earlier target there is nothing to carry over or remove, and old stays empty.
  if (!had_target) return replaced;
  replaced.old = old;
  try {
    replaced.carried = carry_over_kept(old, target, keep);
  } catch (const std::exception& error) {
    // Removing the old tree now would lose what the replacement does not hold.
    throw std::runtime_error("the earlier files are kept in " + old.string() + ": " + error.what());
  }
  return replaced;
}

namespace {

struct Removals {
  std::mutex lock;
  std::condition_variable idle;
  int pending = 0;
};

Removals& removals() {
  static Removals* shared = new Removals;  // never destroyed: detached threads may outlive main
  return *shared;
}

void remove_in_background(const fs::path& tree) {
  Removals& shared = removals();
  {
    const std::lock_guard<std::mutex> hold(shared.lock);
    // Counted before the thread starts so a waiter cannot see zero while the removal is still to
    // come.
    ++shared.pending;
  }
  try {
    std::thread([tree] {
      remove_tree(tree);
      Removals& shared = removals();
      {
        const std::lock_guard<std::mutex> hold(shared.lock);
        --shared.pending;
      }
      shared.idle.notify_all();
    }).detach();
  } catch (const std::exception&) {  // no thread to be had: removed here and now
    {
      const std::lock_guard<std::mutex> hold(shared.lock);
      --shared.pending;
    }
    remove_tree(tree);
  }
}

}  // namespace

void replace_tree(const fs::path& staged, const fs::path& target, const KeepRule& keep, bool remove_later) {
  const ReplacedTree replaced = replace_tree_keeping_old(staged, target, keep);
  if (replaced.old.empty()) return;
  if (remove_later) {
    remove_in_background(replaced.old);
  } else {
    remove_tree(replaced.old);
  }
}

void finish_background_removals() {
  Removals& shared = removals();
  std::unique_lock<std::mutex> hold(shared.lock);
  shared.idle.wait(hold, [&shared] { return shared.pending == 0; });
}

int recover_replacement(const fs::path& target, const KeepRule& keep) {
  const std::vector<Leftover> leftovers = leftovers_of(target);
  int handled = 0;
  try {
    // Newest old tree first: if the target is missing it takes the newest one's place, and older
    // ones then find a target and are carried over and removed.
    for (auto it = leftovers.rbegin(); it != leftovers.rend(); ++it) {
      if (!it->old) continue;
      if (!exists_no_follow(target)) {
        fs::rename(it->path, target);  // cut off between moving the target aside and the new one in
      } else if (!finish_replacement(it->path, target, keep)) {
        // A tree that could not be finished is left in place and not counted.
        continue;
      }
      ++handled;
    }
    // Staging trees go only after the old trees, so an unfinished build is never taken for the
    // target.
    for (const Leftover& leftover : leftovers) {
      if (leftover.old) continue;
      remove_tree(leftover.path);  // a tree being built: the replacement never happened
      ++handled;
    }
  } catch (const std::exception& error) {
    std::cout << "Warning: Could not finish replacing " << target.string() << ": " << error.what() << std::endl;
  }
  return handled;
}

}  // namespace orvex::backups
