/*
 * Checks preview_project_of against a table of hosts. Lower-case labels with an optional numeric
 * port are accepted. An empty label, upper case, dots, underscores, an empty or non-numeric port,
 * or text after ".localhost" are refused.
 */
#include "preview/rooted_preview.h"

#include <gtest/gtest.h>

namespace orvex::preview {
namespace {

TEST(PreviewHost, NamesTheProjectOfAPreviewHostOnly) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> hosts = {
      {"zeta.localhost:9847", "zeta"}, {"my-site.localhost", "my-site"}, {"a1.localhost:80", "a1"},
      {"localhost:9847", std::nullopt}, {".localhost:9847", std::nullopt}, {"Zeta.localhost", std::nullopt},
      {"a.b.localhost", std::nullopt}, {"zeta.localhost:", std::nullopt}, {"zeta.localhost:98x", std::nullopt},
      {"zeta.localhost.evil", std::nullopt}, {"ze_ta.localhost", std::nullopt}, {"zeta.localhostx", std::nullopt},
  };
  for (const auto& [host, project] : hosts) EXPECT_EQ(preview_project_of(host), project) << host;
}

}  // namespace
}  // namespace orvex::preview
