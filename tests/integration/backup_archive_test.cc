// The archives a backup and a download write, as outside readers see them: Info-ZIP's
// `unzip -t` and Python's zipfile find them sound, and modes, modification times (to the
// second) and links read back as they were on disk; a restore gives them back.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>

#include "core/json_io.h"
#include "core/run_command.h"
#include "support/server_fixture.h"

namespace orvex {
namespace {

using core::Json;
namespace fs = std::filesystem;

// Prints what zipfile reads of each entry: method, sizes, Unix mode, the extended
// timestamp (0x5455) and a link's target, and the first damaged entry (testzip).
constexpr const char* kZipfileReport = R"(import json, struct, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as archive:
    entries = {}
    for info in archive.infolist():
        mode, mtime, extra = info.external_attr >> 16, None, info.extra
        while len(extra) >= 4:
            tag, size = struct.unpack("<HH", extra[:4])
            if tag == 0x5455 and size >= 5 and extra[4] & 1:
                mtime = struct.unpack("<i", extra[5:9])[0]
            extra = extra[4 + size:]
        entry = {"method": info.compress_type, "size": info.file_size, "compressed": info.compress_size,
                 "mode": mode, "mtime": mtime}
        if mode & 0o170000 == 0o120000:
            entry["link"] = archive.read(info).decode()
        entries[info.filename] = entry
    print(json.dumps({"damaged": archive.testzip(), "entries": entries}))
)";

// A ZIP's DOS time stores seconds halved, so odd seconds can come back exactly only through the
// extended timestamp field the script reads.
constexpr std::time_t kScriptTime = 1700000001, kVideoTime = 1650000003;  // odd seconds

// Deterministic bytes from a fixed seed, the high byte of each step of a linear congruential
// sequence, so the restore check can rebuild the same content to compare.
std::string random_bytes(std::size_t size) {
  std::string bytes(size, '\0');
  std::uint32_t state = 2024;
  for (char& byte : bytes) {
    state = state * 1103515245 + 12345;
    byte = static_cast<char>(state >> 24);
  }
  return bytes;
}

// lstat reads a link's own time, not its target's; -1 for a missing path, which never equals the
// expected times.
std::time_t mtime_of(const fs::path& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mtime : -1;
}

// The file clock's epoch need not match time_t's, so the seconds go through system_clock first.
void set_mtime(const fs::path& path, std::time_t seconds) {
  fs::last_write_time(path,
                      fs::file_time_type::clock::from_sys(std::chrono::system_clock::from_time_t(seconds)));
}

class BackupArchiveTest : public testing::ServerTest {
 protected:
  // The folder of project arc that the archives are made from and restored into.
  static fs::path trip() { return server->data() / "arc_trip"; }

  // An html project whose trip holds a script with its own mode, a large file deflate cannot
  // shrink, a link inside, a link out, and the trip's blotter with its edit token.
  static void make_project() {
    // The project's blotter marks it as an html project, so its trip is what is archived.
    core::write_json_file(server->data() / "arc" / "orvex_blotter.json",
                          Json{{"dev_project", "arc"}, {"project_type", "html"}, {"blotter_version", "1.0"}});
    core::write_text_file(server->data() / "arc" / "source" / "index.html", "<p>source</p>");
    std::string page = "<html><head></head>";
    // Two hundred near-identical paragraphs make the page compressible, so the archive is expected
    // to deflate it (method 8).
    for (int i = 0; i < 200; ++i) page += "<p>arc " + std::to_string(i) + "</p>\n";
    core::write_text_file(trip() / "index.html", page + "</html>");
    core::write_text_file(trip() / "tools" / "run.sh", "#!/bin/sh\necho hi\n");
    // Mode 0750 is checked both in the archive entry and on disk after the restore.
    fs::permissions(trip() / "tools" / "run.sh", fs::perms(0750));
    set_mtime(trip() / "tools" / "run.sh", kScriptTime);
    // 5 << 20 is 5242880 pseudo-random bytes that deflate cannot shrink, so the entry must be
    // stored (method 0) with equal compressed and original sizes.
    core::write_text_file(trip() / "media" / "video.bin", random_bytes(5 << 20));
    set_mtime(trip() / "media" / "video.bin", kVideoTime);
    // A blotter inside the trip holding an edit token; every archive must leave this name out.
    core::write_text_file(trip() / "orvex_blotter.json", R"({"edit_token": "edit-token-arc"})");
    // A relative link that stays inside the trip; it must be archived as a link with this exact
    // target.
    fs::create_symlink("../index.html", trip() / "media" / "home.html");
    // An absolute link leaving the trip for the project's blotter; it must not appear in any
    // archive.
    fs::create_symlink(server->data() / "arc" / "orvex_blotter.json", trip() / "creds.json");
  }

  static Json zipfile_report(const fs::path& zip) {
    const testing::TempDir scratch;
    core::write_text_file(scratch.path() / "report.py", kZipfileReport);
    const core::CommandResult run =
        core::run_command({"python3", (scratch.path() / "report.py").string(), zip.string()});
    EXPECT_TRUE(run.success) << run.output;
    // Output that does not parse becomes a null Json.
    return core::parse_json(run.output).value_or(Json());
  }

  static void expect_sound_with_metadata(const fs::path& zip) {
    SCOPED_TRACE(zip.filename().string());
    // unzip -t tests every entry's CRC and exits non-zero on any error.
    const core::CommandResult unzip = core::run_command({"unzip", "-t", zip.string()});
    EXPECT_TRUE(unzip.success) << unzip.output;
    const Json report = zipfile_report(zip);
    EXPECT_TRUE(report["damaged"].is_null()) << report.dump();
    const Json& entries = report["entries"];
    // Both the trip's blotter and the link leaving the tree must be absent.
    for (const char* left_out : {"orvex_blotter.json", "creds.json"})
      EXPECT_FALSE(entries.contains(left_out)) << left_out;
    ASSERT_TRUE(entries.contains("media/home.html")) << report.dump();
    EXPECT_EQ(entries["media/home.html"]["link"], "../index.html");
    // The file-type bits of the Unix mode must say symbolic link (0120000), not a regular file.
    EXPECT_EQ(entries["media/home.html"]["mode"].get<unsigned>() & 0170000, 0120000u);
    EXPECT_EQ(entries["tools/run.sh"]["mode"].get<unsigned>() & 07777, 0750u);
    EXPECT_EQ(entries["tools/run.sh"]["mtime"], kScriptTime);
    EXPECT_EQ(entries["index.html"]["method"], 8) << "text is deflated";
    // The short script is expected to be stored, not deflated.
    EXPECT_EQ(entries["tools/run.sh"]["method"], 0) << "too short to shrink";
    EXPECT_EQ(entries["media/video.bin"]["mtime"], kVideoTime);
    EXPECT_EQ(entries["media/video.bin"]["method"], 0) << "random bytes are stored";
    EXPECT_EQ(entries["media/video.bin"]["compressed"], entries["media/video.bin"]["size"]);
    // Every entry, links included, must carry the extended timestamp.
    for (const auto& [name, entry] : entries.items()) EXPECT_FALSE(entry["mtime"].is_null()) << name;
  }
};

TEST_F(BackupArchiveTest, BackupAndDownloadPassOutsideReadersAndRestoreTimesModesAndLinks) {
  make_project();
  auto client = server->client();
  // The backup writes its ZIP under arc/backup, named by zip_filename in the answer.
  auto created = client->Post("/api/project/arc/create-backup");
  ASSERT_TRUE(created && created->status == 200) << (created ? created->body : "no answer");
  const Json backup = Json::parse(created->body);
  expect_sound_with_metadata(server->data() / "arc" / "backup" / backup["zip_filename"].get<std::string>());

  // The download answer's body is the ZIP itself, written to disk so the same checks can read it.
  auto download = client->Get("/api/project/arc/download");
  ASSERT_TRUE(download && download->status == 200)
      << (download ? download->body.substr(0, 200) : "no answer");
  const testing::TempDir scratch;
  core::write_text_file(scratch.path() / "download.zip", download->body);
  expect_sound_with_metadata(scratch.path() / "download.zip");

  // Break what the backup holds, then restore it.
  fs::remove(trip() / "tools" / "run.sh");
  fs::remove(trip() / "media" / "home.html");
  core::write_text_file(trip() / "media" / "video.bin", "broken");
  const std::string version = backup["version_folder"];
  // The restore is addressed by the version folder the backup answered with.
  auto restored = client->Post("/api/project/arc/restore/" + version);
  ASSERT_TRUE(restored && restored->status == 200) << (restored ? restored->body : "no answer");
  ASSERT_EQ(Json::parse(restored->body)["success"], true) << restored->body;
  // Only the permission bits are compared, masking out any other status bits.
  EXPECT_EQ(fs::status(trip() / "tools" / "run.sh").permissions() & fs::perms::mask, fs::perms(0750));
  EXPECT_EQ(mtime_of(trip() / "tools" / "run.sh"), kScriptTime);
  EXPECT_EQ(mtime_of(trip() / "media" / "video.bin"), kVideoTime);
  // The full 5242880 bytes must match the regenerated content.
  EXPECT_EQ(core::read_text_file(trip() / "media" / "video.bin"), random_bytes(5 << 20));
  // The link must come back as a link, not as a copy of its target.
  ASSERT_TRUE(fs::is_symlink(trip() / "media" / "home.html"));
  EXPECT_EQ(fs::read_symlink(trip() / "media" / "home.html"), "../index.html");
}

}  // namespace
}  // namespace orvex
