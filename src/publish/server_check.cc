/*
 * Compares a listing of the server with the manifest of files published before, and removes from
 * the server the files the site no longer has. Each pass lists every folder that holds a path of
 * interest once, through list_folders, and then looks names up in the resulting map instead of
 * asking about each file. check_server edits the manifest in place: it drops files that drifted
 * and records listed times. That is why it comes before a plan is made against that manifest.
 * forget_site_files and removed_from_site then compare with that plan, delete_removed_files cleans
 * up, and record_remote_times stores the times of what was sent.
 */
#include "publish/server_check.h"

#include <algorithm>
#include <iostream>
#include <map>
#include <set>
#include <unordered_set>

#include "core/text.h"

namespace orvex::publish {

namespace {

// Progress lines go to standard output; std::endl flushes each one as it is written.
void say(const std::string& line) { std::cout << line << std::endl; }

// "a/b/c.css" -> "a/b"; "c.css" -> "".
std::string folder_of(const std::string& relative) {
  const size_t slash = relative.rfind('/');
  return slash == std::string::npos ? "" : relative.substr(0, slash);
}

// Joins the destination with a site-relative path. With base "/www", "a" gives "/www/a" and ""
// gives "/www". With an empty base, "" gives "/". It only joins strings, so it serves file paths
// too.
std::string remote_folder(const std::string& remote_base, const std::string& folder) {
  if (folder.empty()) return remote_base.empty() ? "/" : remote_base;
  return remote_base + "/" + folder;
}

// Reverses folder_of: ("a", "x.css") gives "a/x.css", and ("", "x.css") gives "x.css".
std::string inside(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : folder + "/" + name;
}

// folder inside the site -> its files on the server by name.
using Listings = std::map<std::string, std::map<std::string, RemoteFile>>;

// Lists each asked folder once, keyed by its site-relative path. Every asked folder gets an entry,
// empty when nothing could be listed, so later at() lookups on those folders cannot throw.
// Subfolders are dropped, so that only files are matched by name.
Listings list_folders(RemoteSite& site, const std::string& remote_base, const std::set<std::string>& folders) {
  Listings listings;
  for (const std::string& folder : folders) {
    auto& files = listings[folder];
    // A folder that is not there, or could not be listed, shows none of its files: they
    // count as missing and are sent again.
    for (RemoteFile& file : site.list_folder(remote_folder(remote_base, folder)).files) {
      if (!file.is_dir) files.emplace(file.name, std::move(file));
    }
  }
  return listings;
}

template <typename Paths>
std::set<std::string> folders_of(const Paths& paths) {
  std::set<std::string> folders;
  for (const auto& path : paths) folders.insert(folder_of(path));
  return folders;
}

// Gathers the relative paths of the files the plan keeps on the site: those sent (kNone) or
// already equal (kUnchanged). Any other skip reason leaves the file out, and for a folder it
// leaves out its whole subtree.
void collect_site_files(const std::vector<PlanEntry>& entries, std::unordered_set<std::string>& out) {
  for (const PlanEntry& entry : entries) {
    const bool taken = entry.skip == PlanEntry::Skip::kNone || entry.skip == PlanEntry::Skip::kUnchanged;
    if (!taken) continue;
    if (entry.is_dir) {
      collect_site_files(entry.children, out);
    } else {
      out.insert(entry.relative);
    }
  }
}

std::unordered_set<std::string> site_files(const UploadPlan& plan) {
  std::unordered_set<std::string> files;
  collect_site_files(plan.entries, files);
  return files;
}

// count_of(1, "file") gives "1 file" and count_of(3, "file") gives "3 files"; zero takes the
// plural too.
std::string count_of(std::size_t n, const std::string& what) {
  return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

}  // namespace

Drift check_server(RemoteSite& site, const std::string& remote_base, ManifestFiles& manifest) {
  std::vector<std::string> ours;
  // The keys are copied first because the loop below erases from the manifest it would otherwise
  // be walking.
  for (const auto& [relative, record] : manifest) ours.push_back(relative);
  const Listings listings = list_folders(site, remote_base, folders_of(ours));
  Drift drift;
  for (const std::string& relative : ours) {
    // at() cannot throw, since every folder came from folders_of(ours). For a root file rfind
    // gives npos, and npos + 1 wraps to 0, so "same.html" is looked up whole.
    const auto& listed = listings.at(folder_of(relative));
    const auto found = listed.find(relative.substr(relative.rfind('/') + 1));
    ManifestRecord& record = manifest.at(relative);
    // Size decides first. Times are compared only when both sides have one, so a record with an
    // empty remote_mtime matches on size alone and takes the listed time: recorded "" against
    // listed "t7" keeps the file and stores "t7".
    if (found == listed.end()) {
      drift.missing.push_back(relative);
    } else if (found->second.size != record.size ||
               (!record.remote_mtime.empty() && !found->second.mtime.empty() &&
                record.remote_mtime != found->second.mtime)) {
      drift.changed.push_back(relative);
    } else {
      record.remote_mtime = found->second.mtime;
      continue;
    }
    // Missing and changed files leave the manifest, so that the next plan sends them again; files
    // that matched have already moved on through the continue.
    manifest.erase(relative);
  }
  // Every manifest path counts as known, including the drifted ones, so a changed file is not also
  // reported as unknown. Only folders holding manifest files were listed, so files elsewhere are
  // not seen.
  const std::unordered_set<std::string> known(ours.begin(), ours.end());
  for (const auto& [folder, files] : listings) {
    for (const auto& [name, file] : files) {
      const std::string relative = inside(folder, name);
      if (!known.count(relative)) drift.unknown.push_back(relative);
    }
  }
  // Only these two lists are sorted. Unknown paths already come in std::map order: by folder, then
  // by name.
  std::sort(drift.missing.begin(), drift.missing.end());
  std::sort(drift.changed.begin(), drift.changed.end());
  return drift;
}

namespace {

// Refuses anything that could leave the destination once joined to it: a leading slash, a "." or
// ".." part, or an empty part such as in "a//b".
bool is_plain_relative_path(const std::string& relative) {
  if (relative.empty() || relative.front() == '/') return false;
  for (const std::string& part : core::split(relative, '/')) {
    if (part.empty() || part == "." || part == "..") return false;
  }
  return true;
}

}  // namespace

// Files the plan sends or finds unchanged belong to the site, even when the manifest does not list
// them yet.
void forget_site_files(Drift& drift, const UploadPlan& plan) {
  const auto files = site_files(plan);
  std::erase_if(drift.unknown, [&files](const std::string& relative) { return files.count(relative) > 0; });
}

std::vector<std::string> removed_from_site(const ManifestFiles& manifest, const UploadPlan& plan) {
  const auto files = site_files(plan);
  std::vector<std::string> removed;
  for (const auto& [relative, record] : manifest) {
    // A manifest edited by hand may name anything: only a plain path below the destination
    // is ever deleted.
    if (!files.count(relative) && is_plain_relative_path(relative)) removed.push_back(relative);
  }
  std::sort(removed.begin(), removed.end());
  return removed;
}

// Files are removed one at a time. A refusal is recorded, its folders are not added as candidates,
// and the loop goes on with the next file.
void delete_removed_files(RemoteSite& site, const std::string& remote_base, const std::vector<std::string>& removed,
                          UploadRecorder& recorder) {
  std::set<std::string> emptied;
  for (const std::string& relative : removed) {
    const std::string path = remote_folder(remote_base, relative);
    const std::string refused = site.remove_file(path);
    if (!refused.empty()) {
      say("  Could not delete " + relative + ": " + refused);
      recorder.not_deleted(relative, refused);
      continue;
    }
    say(" Deleted: " + relative);
    recorder.deleted(relative);
    // Every ancestor up to the destination, but not the destination itself, becomes a candidate:
    // "old/deep/a.css" adds "old/deep" and "old".
    for (std::string folder = folder_of(relative); !folder.empty(); folder = folder_of(folder)) emptied.insert(folder);
  }
  // Deepest first, so that a parent is tried once its children went; a folder that holds
  // anything (ours or not) is refused by the server and stays.
  std::vector<std::string> folders(emptied.begin(), emptied.end());
  // Sorting by slash count puts "old/deep" (one slash) before "old" (none). Paths with the same
  // count may come in any order.
  std::sort(folders.begin(), folders.end(), [](const std::string& a, const std::string& b) {
    return std::count(a.begin(), a.end(), '/') > std::count(b.begin(), b.end(), '/');
  });
  for (const std::string& folder : folders) {
    // A false answer is not reported, because a folder that still holds files is meant to stay.
    if (site.remove_folder(remote_folder(remote_base, folder))) say(" Removed empty folder: " + folder);
  }
}

void record_remote_times(RemoteSite& site, const std::string& remote_base, const std::vector<std::string>& sent,
                         ManifestFiles& manifest) {
  const Listings listings = list_folders(site, remote_base, folders_of(sent));
  for (const std::string& relative : sent) {
    const auto record = manifest.find(relative);
    if (record == manifest.end()) continue;  // it did not arrive
    const auto& listed = listings.at(folder_of(relative));
    const auto found = listed.find(relative.substr(relative.rfind('/') + 1));
    // A time is taken only when the listed size equals the recorded one; otherwise the record
    // keeps whatever time it had.
    if (found != listed.end() && found->second.size == record->second.size) {
      record->second.remote_mtime = found->second.mtime;
    }
  }
}

// Climbs the path only while listings fail. For "/www/removed/z.css", when "/www/removed" cannot
// be listed, "/www" is asked; if it lists without "removed", the file is gone. The climb stops at
// the root, so a failed root listing ends in false.
bool known_gone(RemoteSite& site, const std::string& path) {
  if (path.empty() || path == "/") return false;
  const size_t slash = path.rfind('/');
  // A slash at position 0 means a file in the root: "/x" gives folder "/" and name "x".
  const std::string folder = slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
  const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
  const RemoteListing listing = site.list_folder(folder);
  switch (listing.state) {
    case RemoteListing::State::kListed:
      return std::none_of(listing.files.begin(), listing.files.end(),
                          [&name](const RemoteFile& file) { return file.name == name; });
    case RemoteListing::State::kMissing:
      return true;
    case RemoteListing::State::kFailed:
      break;
  }
  return folder != "/" && known_gone(site, folder);
}

// Parts are joined with "; ". A dry run says "would be sent again" whatever the count; otherwise
// the verb follows the count.
std::string drift_message(const Drift& drift, bool dry_run) {
  std::vector<std::string> parts;
  const auto resent = [dry_run](std::size_t n) {
    return dry_run ? " would be sent again" : n == 1 ? " was sent again" : " were sent again";
  };
  if (!drift.missing.empty()) {
    parts.push_back(count_of(drift.missing.size(), "file") + " missing on the server" + resent(drift.missing.size()));
  }
  if (!drift.changed.empty()) {
    parts.push_back(count_of(drift.changed.size(), "file") + " changed on the server" + resent(drift.changed.size()));
  }
  if (!drift.unknown.empty()) {
    parts.push_back(count_of(drift.unknown.size(), "unknown file") + " on the server " +
                    (drift.unknown.size() == 1 ? "was" : "were") + " left alone");
  }
  if (parts.empty()) return "The server holds every published file as it was sent.";
  std::string message;
  for (const std::string& part : parts) message += (message.empty() ? "" : "; ") + part;
  return message;
}

}  // namespace orvex::publish
