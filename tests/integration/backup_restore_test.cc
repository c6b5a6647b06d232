// Backing up, breaking and restoring a project of each type over HTTP gives its tree back
// byte for byte (files, modes, modification times, links), leaves what backups exclude
// (.git, dist, the site export, the archives in the trip) as it stood before the restore,
// and writes archives that Info-ZIP and Python's zipfile read back to the same listing.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>

#include "core/crypto.h"
#include "core/json_io.h"
#include "core/run_command.h"
#include "core/text.h"
#include "projects/secret_paths.h"
#include "support/server_fixture.h"

namespace orvex {
namespace {

using core::Json;
namespace fs = std::filesystem;

// Relative path -> "dir", "link -> <target>" or "file <mode> <mtime> <sha256>".
using Listing = std::map<std::string, std::string>;

// Gives lines like "file 755 1700000004 <hex>": the mode in octal without a prefix, as Python's
// "%o" prints it, so disk and archive listings compare as strings.
std::string file_line(unsigned mode, long long mtime, const std::string& content) {
  char prefix[64];
  std::snprintf(prefix, sizeof prefix, "file %o %lld ", mode, mtime);
  return prefix + core::sha256_hex(content);
}

// recursive_directory_iterator does not enter linked folders by default and lstat reports a link
// itself, so links are listed by their target text. generic_string gives '/' separators, the form
// ZIP entry names use; an unreadable file is hashed as empty.
Listing listing(const fs::path& root) {
  Listing found;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = entry.path().lexically_relative(root).generic_string();
    struct stat st {};
    ::lstat(entry.path().c_str(), &st);
    if (S_ISLNK(st.st_mode)) {
      found[name] = "link -> " + fs::read_symlink(entry.path()).string();
    } else if (S_ISDIR(st.st_mode)) {
      found[name] = "dir";
    } else {
      found[name] = file_line(st.st_mode & 07777, st.st_mtime, core::read_text_file(entry.path()).value_or(""));
    }
  }
  return found;
}

// Keeps the entries for which `take` is true, given both the name and its line.
Listing only(const Listing& all, const std::function<bool(const std::string&, const std::string&)>& take) {
  Listing kept;
  for (const auto& [name, line] : all) {
    if (take(name, line)) kept[name] = line;
  }
  return kept;
}

// Text before the first '/', or the whole name when there is none, since npos makes substr take
// the rest.
std::string top_of(const std::string& name) { return name.substr(0, name.find('/')); }

// An archive's entries in the listing's form, read by Python's zipfile (CRCs tested, times
// from the extended-timestamp field), after Info-ZIP's own test.
Listing read_with_outside_tools(const fs::path& zip) {
  // Info-ZIP's own integrity test runs first; both its exit status and its summary line must
  // report success.
  const core::CommandResult tested = core::run_command({"unzip", "-t", zip.string()});
  EXPECT_TRUE(tested.success) << tested.output;
  EXPECT_NE(tested.output.find("No errors detected"), std::string::npos) << tested.output;
  // Links become "link -> target" from the entry's data; other entries become file lines with the
  // time from the 0x5455 field. Folder entries would also appear as file lines while the expected
  // listings drop "dir", so the comparison also requires archives to hold no folder entries.
  static const char* kScript = R"(
import hashlib, json, stat, struct, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as archive:
    entries = {"<testzip>": str(archive.testzip())}
    for info in archive.infolist():
        mode, data = info.external_attr >> 16, archive.read(info)
        if stat.S_ISLNK(mode):
            entries[info.filename] = "link -> " + data.decode()
            continue
        mtime, extra = None, info.extra
        while len(extra) >= 4:
            kind, size = struct.unpack("<HH", extra[:4])
            if kind == 0x5455 and size >= 5:
                mtime = struct.unpack("<I", extra[5:9])[0]
            extra = extra[4 + size:]
        entries[info.filename] = "file %o %s %s" % (stat.S_IMODE(mode), mtime, hashlib.sha256(data).hexdigest())
    print(json.dumps(entries))
)";
  const core::CommandResult read = core::run_command({"python3", "-c", kScript, zip.string()});
  EXPECT_TRUE(read.success) << read.output;
  Listing entries;
  // Unparsable output becomes an empty object, so the "<testzip>" lookup below yields an empty
  // string and the check fails.
  const Json parsed = core::parse_json(read.output).value_or(Json::object());
  for (const auto& [name, line] : parsed.items()) entries[name] = line;
  // testzip returns None when every CRC checks, and str() turns that into "None".
  EXPECT_EQ(entries["<testzip>"], "None") << "zipfile found a damaged entry";
  entries.erase("<testzip>");
  return entries;
}

// The file clock's epoch need not match time_t's, so the seconds pass through system_clock.
void set_mtime(const fs::path& path, long long seconds) {
  fs::last_write_time(path, fs::file_time_type::clock::from_sys(std::chrono::system_clock::from_time_t(seconds)));
}

class BackupRestoreTest : public testing::ServerTest {
 protected:
  // Starts the server once and creates one project of each of the four types for the whole suite,
  // named "round-<type>".
  static void SetUpTestSuite() {
    start_server();
    for (const std::string type : {"react", "html", "gallery", "tutorial"}) {
      auto created = server->client()->Post(
          "/create-project", httplib::Params{{"projectName", "Round " + type}, {"projectType", type}, {"devProject", name_of(type)}});
      ASSERT_TRUE(created && created->status == 200) << type << ": " << (created ? created->body : "no answer");
    }
  }
  static std::string name_of(const std::string& type) { return "round-" + type; }
  static fs::path data() { return server->data(); }
  static void put(const fs::path& file, const std::string& text) { core::write_text_file(file, text); }

  // Records a failed request; gives a null Json when there is no answer or its body is not JSON.
  static Json post(const std::string& path) {
    auto answer = server->client()->Post(path);
    EXPECT_TRUE(answer && answer->status == 200) << path << ": " << (answer ? answer->body : "no answer");
    return answer ? core::parse_json(answer->body).value_or(Json()) : Json();
  }

  // Files of every kind an archive must carry: modes, whole-second times (odd ones, which
  // DOS time cannot hold), binary content, links that stay inside and one that leaves.
  static void add_variety(const fs::path& tree) {
    put(tree / "tools" / "run.sh", "#!/bin/sh\necho run\n");
    put(tree / "private.txt", "owner only");
    put(tree / "nested" / "deep" / "data.bin", std::string("\x00\x01\xfe\xff\r\n", 6));
    // A relative link to a file in the same folder, which stays inside.
    fs::create_symlink("index.html", tree / "alias.html");
    // From nested/deep, two levels up reaches the tree's private.txt, so this link also stays
    // inside.
    fs::create_symlink("../../private.txt", tree / "nested" / "deep" / "up.txt");
    // An absolute link leaving the tree; the backup must leave it out and report it.
    fs::create_symlink("/etc/hostname", tree / "outside");
    // Each file gets a time three seconds after the one before, so the times are distinct and
    // alternate between even and odd.
    long long when = 1700000001;
    for (const auto& entry : fs::recursive_directory_iterator(tree)) {
      const std::string top = top_of(entry.path().lexically_relative(tree).generic_string());
      // Links are skipped, otherwise permissions and times would change their targets, among them
      // the file outside the tree; .git is left as it is.
      if (!entry.is_regular_file() || entry.is_symlink() || top == ".git") continue;
      // Restores keep only the owner's rwx and the others' r and x.
      fs::permissions(entry.path(), fs::perms(0644));
      set_mtime(entry.path(), when += 3);
    }
    // The special modes are set after the blanket 0644 so they are not overwritten.
    fs::permissions(tree / "tools" / "run.sh", fs::perms(0755));
    fs::permissions(tree / "private.txt", fs::perms(0600));
  }

  // Makes one change of each kind: content, a removed file, a removed link, an added file, a mode,
  // a time and a link's target, so the restore must undo all of them.
  static void break_tree(const fs::path& tree) {
    put(tree / "index.html", "<p>broken</p>");
    fs::remove(tree / "nested" / "deep" / "data.bin");
    fs::remove(tree / "nested" / "deep" / "up.txt");
    put(tree / "added.txt", "not in the backup");
    fs::permissions(tree / "tools" / "run.sh", fs::perms(0644));
    set_mtime(tree / "private.txt", 1800000000);
    fs::remove(tree / "alias.html");
    // Same name, different target, so the restore must give back the old target.
    fs::create_symlink("private.txt", tree / "alias.html");
  }
};

TEST_F(BackupRestoreTest, EachTypeComesBackByteForByteAndKeepsWhatBackupsExclude) {
  for (const std::string type : {"react", "html", "gallery", "tutorial"}) {
    SCOPED_TRACE(type);
    const std::string p = name_of(type);
    const bool html = type == "html";
    // An html project's archived tree is its trip folder; the other types archive their source
    // folder.
    const fs::path tree = html ? data() / (p + "_trip") : data() / p / "source";
    // What the restore must leave as it stood: a top-level entry backups exclude, and for
    // html the ZIPs the backups copy into the trip.
    const auto excluded = [&](const std::string& name) {
      const std::string top = top_of(name);
      // For html the only exclusions are archives named "<project>-….zip" at the top of the trip.
      if (html) return core::starts_with(top, p + "-") && core::ends_with(top, ".zip");
      return top == ".git" || top == ".gitignore" || top == "dist" || top == "node_modules";
    };
    // What no archive holds: the excluded entries, secrets, links that leave the tree.
    const std::string in_data = tree.lexically_relative(data()).generic_string() + "/";
    const auto archived = [&](const std::string& name, const std::string& line) {
      return line != "dir" && !excluded(name) && !projects::is_secret_data_path(in_data + name) &&
             !core::starts_with(line, "link -> /");
    };
    // Project creation is expected to have made a .git folder in source.
    ASSERT_TRUE(fs::is_directory(data() / p / "source" / ".git"));
    add_variety(tree);
    // For html, a published page under dist/upload-to-live that the restore must leave as it
    // stands.
    if (html) put(data() / p / "source" / "dist" / "upload-to-live" / "index.html", "<p>published</p>");

    // With all-environments the answer carries download_result, describing the ZIP that serves as
    // the backup.
    const Json backup = post("/api/project/" + p + "/export-and-backup?admin_panel_option=all-environments");
    const Json& made = backup["download_result"];
    ASSERT_EQ(made["success"], true) << backup.dump();
    // Exactly one entry is left out: the absolute link.
    ASSERT_EQ(made["left_out"].size(), 1u) << backup.dump();
    EXPECT_NE(made["left_out"][0].get<std::string>().find("The link outside was left out"), std::string::npos);
    const Listing backed_up = listing(tree);
    // The archive must equal the disk listing without folders, exclusions, secrets and absolute
    // links.
    EXPECT_EQ(read_with_outside_tools(made["zip_path"].get<std::string>()), only(backed_up, archived));

    break_tree(tree);
    // Changes to .git and dist after the backup must survive the restore untouched.
    put(data() / p / "source" / ".git" / "info" / "after-backup", "git work since the backup");
    put(data() / p / "source" / "dist" / "after-backup.js", "built since the backup");
    if (html) put(data() / p / "source" / "dist" / "upload-to-live" / "index.html", "<p>published later</p>");
    // The broken tree is what the automatic backup made before the restore must hold.
    const Listing broken = listing(tree);
    const Listing git_before = listing(data() / p / "source" / ".git");
    const Listing export_before = html ? listing(data() / p / "source" / "dist" / "upload-to-live") : Listing();

    const Json restored = post("/api/project/" + p + "/restore/" + made["version_folder"].get<std::string>());
    ASSERT_EQ(restored["success"], true) << restored.dump();
    EXPECT_EQ(restored["left_out"], Json::array()) << "the backup held only links that stay inside";
    // The automatic backup's ZIP is found in the project's backup folder by the name the restore
    // answered with.
    const fs::path automatic = data() / p / "backup" / (p + "-" + restored["auto_backup_created"].get<std::string>() + ".zip");
    // The automatic backup must hold the broken tree, filtered like any archive.
    EXPECT_EQ(read_with_outside_tools(automatic), only(broken, archived)) << "the state from before the restore";

    const auto not_excluded = [&](const std::string& name, const std::string&) { return !excluded(name); };
    const auto only_excluded = [&](const std::string& name, const std::string&) { return excluded(name); };
    const Listing now = listing(tree);
    // Apart from excluded names the tree must equal its listing at backup time, so added.txt is
    // gone and every mode, time and link is back.
    EXPECT_EQ(only(now, not_excluded), only(backed_up, not_excluded)) << "the tree as it was backed up";
    if (html) {
      EXPECT_TRUE(fs::exists(fs::path(made["zip_path"].get<std::string>())));
      // After the restore the trip holds exactly one more project archive than before it.
      EXPECT_EQ(only(broken, only_excluded).size() + 1, only(now, only_excluded).size()) << "ZIPs in the trip stay";
      // The published export is compared to its state just before the restore.
      EXPECT_EQ(listing(data() / p / "source" / "dist" / "upload-to-live"), export_before);
      // The source's src folder must match the restored trip, excluded names aside.
      EXPECT_EQ(only(listing(data() / p / "source" / "src"), not_excluded), only(now, not_excluded));
    } else {
      // Excluded entries must read exactly as they did just before the restore.
      EXPECT_EQ(only(now, only_excluded), only(broken, only_excluded)) << ".git, .gitignore and dist untouched";
    }
    // .git must be unchanged, including the file written after the backup.
    EXPECT_EQ(listing(data() / p / "source" / ".git"), git_before);
  }
}

// Exports into the data folder, a project folder or a folder inside a trip must each be refused
// with a single error.
TEST_F(BackupRestoreTest, ExportIntoTheDataFolderIsRefusedAndWritesNothing) {
  for (const std::string type : {"react", "html", "gallery", "tutorial"}) {
    SCOPED_TRACE(type);
    const std::string p = name_of(type);
    const Listing before = listing(data());
    for (const fs::path& folder : {data(), data() / p, data() / (p + "_trip") / "copy"}) {
      auto answer = server->client()->Post("/api/utilities/export/" + p + "?export_path=" + folder.string());
      ASSERT_TRUE(answer);
      EXPECT_EQ(answer->status, 200);
      const Json body = core::parse_json(answer->body).value_or(Json());
      EXPECT_EQ(body["success"], false) << answer->body;
      ASSERT_EQ(body["errors"].size(), 1u) << answer->body;
      // The error must begin by naming the refused folder.
      EXPECT_TRUE(core::starts_with(body["errors"][0].get<std::string>(), "Export folder " + folder.string()));
    }
    // The whole data folder is listed again, so not even the "copy" subfolder may have been
    // created.
    EXPECT_EQ(listing(data()), before) << "nothing written";
  }
}

// A server started over leftovers of an interrupted restore and an interrupted backup must clean
// them up before it serves.
TEST(BackupStartUp, WhatACutOffRestoreOrBackupLeftIsCleanedUpBeforeServing) {
  testing::ServerProcess server;
  const fs::path data = server.data();
  // The blotter makes "site" an html project, whose trip is site_trip.
  core::write_json_file(data / "site" / "orvex_blotter.json", Json{{"dev_project", "site"}, {"project_type", "html"}});
  // Killed between moving the trip aside and moving the restored one in, and while a
  // backup filled its version folder.
  core::write_text_file(data / ".site_trip.old-20240501_120000" / "index.html", "before the restore");
  // The half-moved restored trip under a hidden ".site_trip.restoring-<stamp>" name.
  core::write_text_file(data / ".site_trip.restoring-20240501_120000" / "index.html", "from the backup");
  // A version folder the backup did not finish filling.
  core::write_text_file(data / "site" / "backup" / "2024-05-01_v1.0" / "index.html", "cut off");
  ASSERT_TRUE(server.start()) << server.output();
  // With no site_trip present, the set-aside trip comes back as the trip and the restoring copy is
  // discarded.
  EXPECT_EQ(core::read_text_file(data / "site_trip" / "index.html").value_or("<missing>"), "before the restore");
  EXPECT_FALSE(fs::exists(data / ".site_trip.old-20240501_120000"));
  EXPECT_FALSE(fs::exists(data / ".site_trip.restoring-20240501_120000"));
  EXPECT_FALSE(fs::exists(data / "site" / "backup" / "2024-05-01_v1.0"));
  // The console must report all three leftovers.
  EXPECT_NE(server.output().find("Cleaned up 3 leftovers of interrupted backups and restores"), std::string::npos)
      << server.output();
}

}  // namespace
}  // namespace orvex
