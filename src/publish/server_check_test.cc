#include "publish/server_check.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "support/server_fixture.h"

namespace orvex::publish {
namespace {

// A server as a map of absolute paths, to try the decisions on every kind of drift; the
// integration tests run the same steps against real FTP and SFTP servers.
class MapSite : public RemoteSite {
 public:
  std::map<std::string, RemoteFile> files;  // absolute path -> file
  std::set<std::string> folders;
  std::set<std::string> refused;  // removals the server refuses
  std::set<std::string> unlistable;  // folders whose listing fails
  bool tells_missing = false;  // a missing folder is told as such (SFTP), or only refused (FTP)
  void upload(const UploadPlan&, UploadRecorder&) override {}
  RemoteListing list_folder(const std::string& path) override {
    if (unlistable.count(path)) return RemoteListing::failed("450 Listing refused");
    const std::string prefix = path == "/" ? "" : path;
    if (!prefix.empty() && !folders.count(path)) {
      return tells_missing ? RemoteListing::missing("no such folder") : RemoteListing::failed("550 No such folder");
    }
    RemoteListing listing;
    for (const auto& [full, file] : files) {
      if (full.substr(0, full.rfind('/')) == prefix) listing.files.push_back(file);
    }
    for (const std::string& folder : folders) {
      if (folder.substr(0, folder.rfind('/')) == prefix) {
        listing.files.push_back(RemoteFile{folder.substr(folder.rfind('/') + 1), true, 0, ""});
      }
    }
    return listing;
  }
  std::string remove_file(const std::string& path) override {
    if (refused.count(path)) return "550 Permission denied";
    files.erase(path);
    return "";
  }
  bool remove_folder(const std::string& path) override {
    for (const auto& [full, file] : files) {
      if (full.rfind(path + "/", 0) == 0) return false;
    }
    return folders.erase(path) > 0;
  }
  void put(const std::string& path, std::uintmax_t size, const std::string& mtime) {
    files[path] = RemoteFile{path.substr(path.rfind('/') + 1), false, size, mtime};
  }
};

TEST(ServerCheck, MissingAndChangedFilesLeaveTheManifestUnknownOnesAreOnlyNamed) {
  MapSite site;
  site.folders = {"/www", "/www/a"};
  site.put("/www/same.html", 4, "t1");
  site.put("/www/a/resized.css", 9, "t1");
  site.put("/www/a/touched.css", 3, "t2");
  site.put("/www/a/first-look.css", 3, "t7");
  site.put("/www/a/theirs.txt", 1, "t1");
  site.put("/www/a/new-here.css", 1, "t1");
  ManifestFiles manifest{{"same.html", {4, "h", 1, 1, "t1"}},      {"a/resized.css", {3, "h", 1, 1, "t1"}},
                         {"a/touched.css", {3, "h", 1, 1, "t1"}},  {"a/first-look.css", {3, "h", 1, 1, ""}},
                         {"a/gone.css", {3, "h", 1, 1, "t1"}},     {"b/gone-too.js", {3, "h", 1, 1, ""}}};
  Drift drift = check_server(site, "/www", manifest);
  EXPECT_EQ(drift.missing, (std::vector<std::string>{"a/gone.css", "b/gone-too.js"}));
  EXPECT_EQ(drift.changed, (std::vector<std::string>{"a/resized.css", "a/touched.css"}));
  std::sort(drift.unknown.begin(), drift.unknown.end());
  EXPECT_EQ(drift.unknown, (std::vector<std::string>{"a/new-here.css", "a/theirs.txt"}));
  std::set<std::string> left;
  for (const auto& [name, record] : manifest) left.insert(name);
  EXPECT_EQ(left, (std::set<std::string>{"same.html", "a/first-look.css"}));
  EXPECT_EQ(manifest["a/first-look.css"].remote_mtime, "t7");  // recorded on first sight
  EXPECT_EQ(drift_message(drift, false),
            "2 files missing on the server were sent again; 2 files changed on the server were sent again; "
            "2 unknown files on the server were left alone");
  EXPECT_EQ(drift_message(Drift{{"x"}, {}, {}}, true), "1 file missing on the server would be sent again");
  EXPECT_EQ(drift_message(Drift{}, false), "The server holds every published file as it was sent.");
}

// Only files the manifest lists are removed, then the folders that left empty (never the
// destination itself, never a folder that holds someone else's file); a refused removal
// stays in the manifest.
TEST(ServerCheck, DeletesOnlyOursAndTheFoldersThatLeftEmpty) {
  orvex::testing::TempDir temp;
  core::write_text_file(temp.path() / "site" / "keep.html", "k");
  const UploadPlan plan = make_upload_plan(temp.path() / "site", temp.path() / "project", {});
  MapSite site;
  site.folders = {"/www", "/www/old", "/www/old/deep", "/www/mixed", "/www/stuck"};
  for (const char* path : {"/www/keep.html", "/www/old/deep/a.css", "/www/old/b.css", "/www/mixed/ours.js",
                           "/www/mixed/theirs.js", "/www/stuck/locked.txt", "/www/top-theirs.txt"}) {
    site.put(path, 1, "t");
  }
  site.refused = {"/www/stuck/locked.txt"};
  Manifest manifest;
  for (const char* name : {"keep.html", "old/deep/a.css", "old/b.css", "mixed/ours.js", "stuck/locked.txt",
                           "already-gone.txt", "../outside.txt", "/etc/passwd", "old/../../up.txt", "a//b"}) {
    manifest.files[name] = ManifestRecord{1, "h"};  // the last four: a manifest edited by hand
  }
  const auto removed = removed_from_site(manifest.files, plan);
  EXPECT_EQ(removed, (std::vector<std::string>{"already-gone.txt", "mixed/ours.js", "old/b.css", "old/deep/a.css",
                                               "stuck/locked.txt"}));
  UploadRecorder recorder("p", std::move(manifest));
  delete_removed_files(site, "/www", removed, recorder);

  std::set<std::string> remaining;
  for (const auto& [path, file] : site.files) remaining.insert(path);
  EXPECT_EQ(remaining, (std::set<std::string>{"/www/keep.html", "/www/mixed/theirs.js", "/www/stuck/locked.txt",
                                              "/www/top-theirs.txt"}));
  EXPECT_EQ(site.folders, (std::set<std::string>{"/www", "/www/mixed", "/www/stuck"}));
  EXPECT_EQ(recorder.files_deleted(), (Json{"already-gone.txt", "mixed/ours.js", "old/b.css", "old/deep/a.css"}));
  EXPECT_EQ(recorder.failed_deletions().size(), 1u);
  EXPECT_EQ(recorder.manifest_files().count("stuck/locked.txt"), 1u);
  EXPECT_EQ(recorder.manifest_files().count("old/b.css"), 0u);
}

// A file counts as gone only when a listing shows it: a folder that lists without it, or a
// folder that cannot be listed but that its parent's listing shows gone. A listing that
// failed proves nothing, so a refused removal there stays a failure.
TEST(ServerCheck, OnlyAListingThatWorkedShowsAFileGone) {
  struct Case {
    std::string path;
    bool tells_missing;
    bool gone;
  };
  const std::vector<Case> cases = {
      {"/www/a/here.css", false, false},         // listed
      {"/www/a/gone.css", false, true},          // its folder lists without it
      {"/www/locked/x.css", false, false},       // its folder's listing fails
      {"/www/locked/never.css", false, false},   // the same: nothing is known
      {"/www/removed/z.css", false, true},       // FTP: the folder fails, its parent lists without it
      {"/www/removed/deeper/z.css", false, true},
      {"/www/removed/z.css", true, true},        // SFTP: the server says the folder is missing
      {"/www/locked/sub/z.css", false, false},   // the parent chain ends in a failed listing
      {"/unlisted-root.txt", false, false},      // the root itself cannot be listed
  };
  for (const Case& c : cases) {
    MapSite site;
    site.folders = {"/www", "/www/a", "/www/locked"};
    site.put("/www/a/here.css", 1, "t");
    site.put("/www/locked/x.css", 1, "t");
    site.unlistable = {"/www/locked"};
    if (c.path == "/unlisted-root.txt") site.unlistable.insert("/");
    site.tells_missing = c.tells_missing;
    EXPECT_EQ(known_gone(site, c.path), c.gone) << c.path << (c.tells_missing ? " (SFTP)" : " (FTP)");
  }
}

}  // namespace
}  // namespace orvex::publish
