/*
 * Checks each table row against all three predicates at once, so a path's expected secret and
 * archive flags also fix what is_unserved_data_path must answer. The rows probe the edges of each
 * rule: the single exempt keys/status folder, names that only resemble .env, ZIPs with another
 * project's prefix or a non-numeric version, a backup folder inside a trip folder, and a dated ZIP
 * below the top of a project.
 */
#include "projects/secret_paths.h"

#include <gtest/gtest.h>

namespace orvex::projects {
namespace {

TEST(SecretPaths, WhatIsSecretAndWhatIsAnArchive) {
  const struct {
    const char* relative;
    bool secret;
    bool archive;
  } cases[] = {
      {"site/index.html", false, false},
      {"site/orvex_blotter.json", true, false},
      {"site_trip/orvex_blotter.json", true, false},
      {"site/site.json", true, false},
      {"site/keys/tokens/dropbox.json", true, false},
      {"site/keys/status/ssh.json", false, false},
      {"site/source/.env", true, false},
      {"site_trip/.env.production", true, false},
      {"site_trip/deep/er/.env.local", true, false},
      {"site/source/.envelope.txt", false, false},
      {"site/source/env.js", false, false},
      {"site/backup/site-2026-01-02_v1.0.zip", false, true},
      {"site/backup/2026-01-02_v1.0/index.html", false, true},
      {"site_trip/site-2026-01-02_v1.0.zip", false, true},
      {"site_trip/site-2026-01-02_v12.zip", false, true},
      {"site_trip/other-2026-01-02_v1.0.zip", false, false},  // not this project's name
      {"site_trip/site-2026-01-02_vx.zip", false, false},
      {"site_trip/gallery.zip", false, false},
      {"site_trip/backup/notes.html", false, false},  // a site's own folder of that name
      {"site/sub/site-2026-01-02_v1.0.zip", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_secret_data_path(c.relative), c.secret) << c.relative;
    EXPECT_EQ(is_manager_archive_path(c.relative), c.archive) << c.relative;
    // Unserved must be exactly the union of the two flags.
    EXPECT_EQ(is_unserved_data_path(c.relative), c.secret || c.archive) << c.relative;
  }
}

}  // namespace
}  // namespace orvex::projects
