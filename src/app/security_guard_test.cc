/*
 * Feeds guard_refusal table rows of method, host, path, Origin and Sec-Fetch-Site and checks only
 * whether each one passes. Separate tests check is_local_host on raw Host strings and the exact
 * refusal sentences. Every row assumes port 9847, so an origin on any other port counts as
 * foreign.
 */
#include "app/security_guard.h"

#include <gtest/gtest.h>

namespace orvex::app {
namespace {

// Must agree with the port in kWorkbench, kZeta and every host in the tables, since an allowed
// origin must end with ":" plus this port.
constexpr int kPort = 9847;
const std::string kWorkbench = "http://localhost:9847";
const std::string kZeta = "http://zeta.localhost:9847";

struct Case {
  // Fields follow GuardInput's order because expect_cases builds it by position; allowed means
  // guard_refusal returned nullopt.
  std::string method, host, path, origin, sec_fetch_site;
  bool allowed;
};

void expect_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    const auto refusal = guard_refusal({c.method, c.host, c.path, c.origin, c.sec_fetch_site}, kPort);
    // On failure, names the request and the refusal text, or "allowed" when nothing was refused.
    EXPECT_EQ(!refusal.has_value(), c.allowed)
        << c.method << " " << c.host << c.path << " origin=" << c.origin << " site=" << c.sec_fetch_site << " -> "
        << refusal.value_or("allowed");
  }
}

TEST(SecurityGuard, WhoMayChangeWhat) {
  const std::vector<Case> cases = {
      // Reading is open to every origin; the Host check still applies.
      {"GET", "localhost:9847", "/api/projects", "http://evil.example", "cross-site", true},
      {"GET", "evil.example", "/api/projects", "", "", false},
      // Without Origin the fetch metadata decides.
      {"POST", "localhost:9847", "/api/project/a/trash", "", "", true},
      {"POST", "localhost:9847", "/api/project/a/trash", "", "same-origin", true},
      {"POST", "localhost:9847", "/api/project/a/trash", "", "cross-site", false},
      {"DELETE", "localhost:9847", "/api/project/a/permanent", "", "Cross-Site", false},
      // Foreign origins, and local ones on another port.
      {"POST", "localhost:9847", "/api/project/a/trash", "http://evil.example", "", false},
      {"POST", "localhost:9847", "/api/project/a/trash", "http://localhost:1234", "", false},
      {"POST", "localhost:9847", "/api/project/a/trash", "null", "", false},
      // The workbench's own pages reach everything.
      {"POST", "localhost:9847", "/api/shutdown", kWorkbench, "", true},
      {"POST", "127.0.0.1:9847", "/api/project/a/trash", "http://127.0.0.1:9847", "", true},
      {"POST", "[::1]:9847", "/api/system/shutdown", "http://[::1]:9847", "", true},
      // A preview page: never a shutdown, never another project, never workbench-wide.
      {"POST", "localhost:9847", "/api/shutdown", kZeta, "", false},
      {"POST", "zeta.localhost:9847", "/api/system/shutdown", kZeta, "", false},
      {"POST", "zeta.localhost:9847", "/api/project/other/trash", kZeta, "", false},
      {"DELETE", "localhost:9847", "/api/project/other/remove", kZeta, "", false},
      {"POST", "zeta.localhost:9847", "/api/project/zeta/../other/trash", kZeta, "", false},
      {"POST", "zeta.localhost:9847", "/api/orvex/time-machine/restore-file", kZeta, "", false},
      {"DELETE", "zeta.localhost:9847", "/api/trash/empty", kZeta, "", false},
      {"POST", "zeta.localhost:9847", "/api/utilities/rebuild-registry", kZeta, "", false},
      {"POST", "localhost:9847", "/create-project", kZeta, "", false},
      {"POST", "localhost:9847", "/.micro-dot", kZeta, "", false},
      {"POST", "localhost:9847", "/api/html-builder/save", kZeta, "", false},
      // ... but its own project, on either host, and its own host's API.
      {"POST", "zeta.localhost:9847", "/api/project/zeta/time-machine/snapshot", kZeta, "", true},
      {"POST", "localhost:9847", "/api/gallery/zeta/photos/update", kZeta, "", true},
      {"PUT", "localhost:9847", "/api/tutorial/zeta/content/save", kZeta, "", true},
      {"POST", "localhost:9847", "/api/html-builder/zeta/export-static", kZeta, "", true},
      {"POST", "zeta.localhost:9847", "/api/html-builder/save", kZeta, "", true},
      {"POST", "zeta.localhost:9847", "/api/html-builder/other/export-static", kZeta, "", false},
      // The two workbench-wide uploads need the workbench's own page.
      {"POST", "zeta.localhost:9847", "/api/images/upload-imgbb", kZeta, "", false},
      {"POST", "localhost:9847", "/api/waypoint-universe/import", kZeta, "", false},
      {"POST", "localhost:9847", "/api/images/upload-imgbb", kWorkbench, "", true},
  };
  // Rows run in order, but each one is judged on its own, with no state shared between them.
  expect_cases(cases);
}

TEST(SecurityGuard, WhatAPreviewMayRead) {
  // Traces: on its own host, a non-/api/ path is the preview's own files, so /files/other/a.pdf
  // passes there, while the same kind of path sent to localhost names "other" and is refused.
  // "/files/zeta_trip/..." strips "_trip" and counts as zeta. "/api/project/other" has nothing
  // after the name, so it names no project and falls through to refusal. "x.zeta.localhost" has a
  // dotted label and so is no preview host. A host and an origin with different labels give the
  // label "", which matches no project.
  const std::vector<Case> cases = {
      // A preview's pages read their own project, its files and the shared files ...
      {"GET", "zeta.localhost:9847", "/index.html", "", "", true},
      {"GET", "zeta.localhost:9847", "/project/notes.html", "", "", true},  // a site's own folder
      {"GET", "zeta.localhost:9847", "/files/other/a.pdf", "", "", true},
      {"GET", "zeta.localhost:9847", "/static/admin-panels/panel-kit.js", "", "", true},
      {"GET", "zeta.localhost:9847", "/api/gallery/zeta/data", "", "", true},
      {"GET", "zeta.localhost:9847", "/api/project/zeta/dropbox/status", "", "", true},
      {"GET", "zeta.localhost:9847", "/api/validation/run", "", "", true},
      {"GET", "localhost:9847", "/api/project/zeta/seo-analysis", kZeta, "", true},
      {"GET", "localhost:9847", "/files/zeta_trip/index.html", kZeta, "", true},
      // ... but never another project, the workbench's own lists, or a secret, even its own.
      {"GET", "zeta.localhost:9847", "/api/project/other/dropbox/token", "", "", false},
      {"GET", "zeta.localhost:9847", "/api/project/other", "", "", false},
      {"GET", "zeta.localhost:9847", "/api/gallery/other/data", "", "", false},
      {"GET", "zeta.localhost:9847", "/api/projects", "", "", false},
      {"GET", "zeta.localhost:9847", "/api/project/zeta/dropbox/token", "", "", false},
      {"GET", "zeta.localhost:9847", "/api/project/zeta/get-edit-token", "", "", false},
      {"GET", "zeta.localhost:9847", "/api/project/zeta/download", "", "", false},
      {"GET", "zeta.localhost:9847", "/api/project/zeta/ftp-credentials/prod", "", "", false},
      {"GET", "zeta.localhost:9847", "/api/project/zeta/../other/download", "", "", false},
      {"GET", "localhost:9847", "/api/project/other/get-edit-token", kZeta, "", false},
      {"GET", "localhost:9847", "/files/other/index.html", kZeta, "", false},
      {"GET", "localhost:9847", "/files/project_registry.json", kZeta, "", false},
      {"GET", "localhost:9847", "/api/projects", kZeta, "", false},
      // A longer name under .localhost is no preview host.
      {"GET", "x.zeta.localhost:9847", "/api/project/zeta/check-edit-access", "", "", true},
      // A host and an origin of two different previews reach nothing of either.
      {"GET", "zeta.localhost:9847", "/api/gallery/zeta/data", "http://other.localhost:9847", "", false},
      // Secrets go to the workbench's pages and the address bar only.
      {"GET", "localhost:9847", "/api/project/zeta/get-edit-token", "", "same-origin", true},
      {"GET", "localhost:9847", "/api/project/zeta/download", "", "none", true},
      {"GET", "localhost:9847", "/api/project/zeta/download", "", "", true},
      {"GET", "localhost:9847", "/api/project/zeta/download", kWorkbench, "", true},
      {"GET", "localhost:9847", "/api/project/zeta/download", "", "same-site", false},
      {"GET", "localhost:9847", "/api/project/zeta/dropbox/token", "", "cross-site", false},
      {"GET", "localhost:9847", "/api/project/zeta/dropbox/token", "http://evil.example", "", false},
      {"GET", "localhost:9847", "/api/project/zeta/dropbox/status", "", "same-site", true},
  };
  // The same table also covers secrets: with no Origin, only "same-site" or "cross-site" fetch
  // metadata refuses a secret, so "none", "same-origin" and an empty value pass, and
  // dropbox/status is no secret.
  expect_cases(cases);
  // A refused GET from a preview gets the read wording, and a refused write gets the change
  // wording.
  EXPECT_EQ(guard_refusal({"GET", "zeta.localhost:9847", "/api/projects", "", ""}, kPort),
            "A project's preview may only read that project");
}

TEST(SecurityGuard, LocalHostNames) {
  // "127.0.0.1.localhost" passes because every label before the suffix is letters, digits, '-' or
  // '_'. "[::1]9847" fails because what follows ']' must start with ':'. "localhost:" fails
  // because an empty port is not digits. "a..localhost" fails on its empty label.
  const std::vector<std::pair<std::string, bool>> hosts = {
      {"localhost", true},        {"LocalHost:9847", true},       {"127.0.0.1:80", true},
      {"[::1]", true},            {"[::1]:9847", true},           {"zeta.localhost:9847", true},
      {"a_b.c-d.localhost", true}, {"Zeta.LOCALHOST", true},      {"", false},
      {"localhost:", false},      {"localhost:98a", false},       {"localhost:9847:1", false},
      {".localhost", false},      {"a..localhost", false},        {"zeta.localhost.evil", false},
      {"evil.example", false},    {"[::2]:9847", false},          {"[::1", false},
      {"zeta.localhost:", false}, {"ze ta.localhost", false},     {"127.0.0.1.localhost", true},
      {"[::1]9847", false},       {"localhostx", false},          {"xlocalhost", false},
  };
  for (const auto& [host, local] : hosts) EXPECT_EQ(is_local_host(host), local) << host;
}

TEST(SecurityGuard, RefusalsSaySentences) {
  // The Host check comes before every other rule, so even a request without Origin is refused
  // here.
  EXPECT_EQ(guard_refusal({"POST", "evil.example", "/", "", ""}, kPort), "Forbidden host");
  // With no Origin, a write marked cross-site is refused on any path.
  EXPECT_EQ(guard_refusal({"POST", "localhost:9847", "/x", "", "cross-site"}, kPort), "Cross-origin request refused");
  // The Origin kZeta is allowed, so the request reaches the preview rule, and a shutdown gets the
  // change wording.
  EXPECT_EQ(guard_refusal({"POST", "localhost:9847", "/api/shutdown", kZeta, ""}, kPort),
            "A project's preview may only change that project");
}

}  // namespace
}  // namespace orvex::app
