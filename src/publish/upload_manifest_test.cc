/*
 * Tests that a manifest survives a round trip through load_manifest, UploadRecorder and save. A
 * publish loads one destination's section, the recorder takes each file's outcome and each
 * deletion, and save writes that section back beside the others, which stay untouched. Uploaded
 * files enter the manifest with their size, hash and both times. Failed and deleted files leave
 * it, while refused deletions stay. An unreadable manifest loads as empty and is then replaced by
 * a sound one.
 */
#include "publish/upload_manifest.h"

#include <gtest/gtest.h>

#include "support/server_fixture.h"

namespace orvex::publish {
namespace {

// A planned file as the walk would give it, with fixed nonzero modification and change times, so
// the saved manifest must carry both back exactly.
PlanEntry sent_file(const std::string& relative, std::uintmax_t size, const std::string& sha256) {
  PlanEntry entry;
  entry.relative = relative;
  entry.size = size;
  entry.sha256 = sha256;
  entry.mtime_ns = 1700000000123456789;
  entry.ctime_ns = 1700000000987654321;
  return entry;
}

// A publish reads the manifest once and writes it back: its own section with what went,
// every other destination's section as it was.
TEST(UploadManifest, WritesItsSectionAndKeepsTheOthers) {
  orvex::testing::TempDir temp;
  const fs::path project = temp.path() / "p";
  // Another destination's section, with a non-ASCII, quoted note: it must come back equal, field
  // for field, though this publish never looks at it.
  const Json other{{"updated_at", "2024-01-01T00:00:00"},
                   {"files", {{"x.html", {{"size", 3}, {"sha256", "ab"}}}}},
                   {"note", "k\u00e9pt \"as is\""}};
  core::write_json_file(project / kManifestFileName,
                        Json{{"sftp://a@h:22/", other}, {"ftp://u@h:21/www", {{"files", {{"old.txt", {{"size", 1}}}}}}}});

  // Only the ftp section's files are loaded; the sftp section is kept as text in other_sections.
  Manifest manifest = load_manifest(project, "ftp://u@h:21/www");
  ASSERT_EQ(manifest.files.size(), 1u);
  EXPECT_EQ(manifest.files["old.txt"].size, 1u);
  EXPECT_EQ(manifest.files["old.txt"].mtime_ns, 0);  // not recorded: the hash will decide

  UploadRecorder recorder("p", std::move(manifest));
  // A name with accents, quotes and a backslash, to check that the path survives as a JSON key
  // both ways.
  const std::string odd = "d\u00e9j\u00e0 \"vu\"\\a.html";
  recorder.uploaded(sent_file(odd, 12, std::string(64, 'c')), odd, true);
  recorder.uploaded(sent_file("a/b.css", 5, std::string(64, 'd')), "a/b.css", true);
  // old.txt was listed before; a failed upload takes it out, so the section written below no
  // longer holds it.
  recorder.failed(sent_file("old.txt", 1, ""), "550 refused", true);
  // A server time set on the recorder's manifest after the upload is written with that file's
  // record.
  recorder.manifest_files()["a/b.css"].remote_mtime = "20240101120000";
  recorder.save(project, "ftp://u@h:21/www");
  EXPECT_EQ(recorder.failed_files(), (Json::array({Json{{"name", "old.txt"}, {"reason", "550 refused"}}})));

  const auto written = core::read_json_file(project / kManifestFileName);
  ASSERT_TRUE(written);
  EXPECT_EQ((*written)["sftp://a@h:22/"], other);
  const Json& files = (*written)["ftp://u@h:21/www"]["files"];
  // The expected object has no remote_mtime key for the odd name: a server time that is not known
  // is not written.
  EXPECT_EQ(files, (Json{{"a/b.css",
                          {{"size", 5},
                           {"sha256", std::string(64, 'd')},
                           {"mtime_ns", 1700000000123456789},
                           {"ctime_ns", 1700000000987654321},
                           {"remote_mtime", "20240101120000"}}},
                         {odd,
                          {{"size", 12},
                           {"sha256", std::string(64, 'c')},
                           {"mtime_ns", 1700000000123456789},
                           {"ctime_ns", 1700000000987654321}}}}));

  const Manifest again = load_manifest(project, "ftp://u@h:21/www");
  ASSERT_EQ(again.files.size(), 2u);
  EXPECT_EQ(again.files.at(odd).sha256, std::string(64, 'c'));
  EXPECT_EQ(again.files.at("a/b.css").mtime_ns, 1700000000123456789);
  EXPECT_EQ(again.files.at("a/b.css").ctime_ns, 1700000000987654321);
  EXPECT_EQ(again.files.at("a/b.css").remote_mtime, "20240101120000");
  EXPECT_EQ(again.files.at(odd).remote_mtime, "");
}

// Removed files leave the manifest; a refused removal keeps the file listed as ours, so
// that the next publish tries again and never loses track of it.
TEST(UploadManifest, DeletionsLeaveTheManifestRefusalsStay) {
  orvex::testing::TempDir temp;
  const fs::path project = temp.path() / "p";
  Manifest manifest;
  // Each record has size 1 and hash "aa", with no recorded times.
  for (const char* name : {"gone.html", "kept.html", "stuck.html"}) manifest.files[name] = ManifestRecord{1, "aa"};
  UploadRecorder recorder("p", std::move(manifest));
  recorder.deleted("gone.html");
  recorder.not_deleted("stuck.html", "550 Permission denied");
  recorder.save(project, "ftp://u@h:21/");
  EXPECT_EQ(recorder.files_deleted(), Json::array({"gone.html"}));
  EXPECT_EQ(recorder.failed_deletions(), Json::array({Json{{"name", "stuck.html"}, {"reason", "550 Permission denied"}}}));
  const Manifest again = load_manifest(project, "ftp://u@h:21/");
  EXPECT_EQ(again.files.count("gone.html"), 0u);
  EXPECT_EQ(again.files.count("kept.html"), 1u);
  EXPECT_EQ(again.files.count("stuck.html"), 1u);
}

// A manifest that cannot be read knows nothing (everything goes again) and is replaced by
// a sound one after the publish.
TEST(UploadManifest, AnUnreadableManifestKnowsNothing) {
  orvex::testing::TempDir temp;
  const fs::path project = temp.path() / "p";
  // Four unreadable forms: an empty file, truncated JSON, a top level that is an array, and a
  // section that is a number.
  for (const std::string broken : {"", "{\"ftp://u@h:21/\": {\"files\": {\"a\": ", "[1, 2]", "{\"ftp://u@h:21/\": 7}"}) {
    core::write_text_file(project / kManifestFileName, broken);
    Manifest manifest = load_manifest(project, "ftp://u@h:21/");
    EXPECT_TRUE(manifest.files.empty()) << broken;
    UploadRecorder recorder("p", std::move(manifest));
    recorder.uploaded(sent_file("a", 1, std::string(64, 'e')), "a", true);
    recorder.save(project, "ftp://u@h:21/");
    // The save replaced the broken file, so one record reads back.
    EXPECT_EQ(load_manifest(project, "ftp://u@h:21/").files.size(), 1u) << broken;
  }
}

}  // namespace
}  // namespace orvex::publish
