/*
 * Checks Router matching against a table of method and path cases. A route registered earlier wins
 * over a later one of the same pattern, and the literal "trashed" route wins over the parameter
 * route after it. HEAD is answered by a GET route. A path that fits a pattern only under another
 * method gives kMethodNotAllowed, and a path that fits none gives kNotFound. For each found match
 * the handler is run, and its status shows which registration won; the captured parameters are
 * compared too, including a `{rest:path}` parameter spanning several segments.
 */
#include "http/router.h"

#include <gtest/gtest.h>

namespace orvex::http {
namespace {

// Each route answers with its own status and an empty body, so the status alone tells which
// registration matched.
Handler answer(int status) {
  return [status](Request&) { return Reply::text("", status); };
}

TEST(Router, MatchesInRegistrationOrderWithParameters) {
  Router router;
  router.get("/api/projects/trashed", answer(201));
  router.get("/api/projects/{dev_project}", answer(202));
  router.get("/api/projects/{dev_project}", answer(203));  // never answers: registered second
  router.post("/api/projects/{dev_project}/trash", answer(204));
  router.get("/api/files/{name}/{rest:path}", answer(205));

  struct Case {
    std::string method, path;
    Router::Outcome outcome;
    int status;
    PathParams params;
  };
  // "/api/files/p" is not found because the `{rest:path}` part needs at least one segment after
  // the name. GET on ".../trash" is refused because only POST is registered there.
  const std::vector<Case> cases = {
      {"GET", "/api/projects/trashed", Router::Outcome::kFound, 201, {}},
      {"GET", "/api/projects/site", Router::Outcome::kFound, 202, {{"dev_project", "site"}}},
      {"HEAD", "/api/projects/site", Router::Outcome::kFound, 202, {{"dev_project", "site"}}},
      {"POST", "/api/projects/site/trash", Router::Outcome::kFound, 204, {{"dev_project", "site"}}},
      {"GET", "/api/files/p/a/b/c.txt", Router::Outcome::kFound, 205, {{"name", "p"}, {"rest", "a/b/c.txt"}}},
      {"DELETE", "/api/projects/site", Router::Outcome::kMethodNotAllowed, 0, {}},
      {"GET", "/api/projects/site/trash", Router::Outcome::kMethodNotAllowed, 0, {}},
      {"GET", "/api/projects", Router::Outcome::kNotFound, 0, {}},
      {"GET", "/api/projects/site/extra/deep", Router::Outcome::kNotFound, 0, {}},
      {"GET", "/api/files/p", Router::Outcome::kNotFound, 0, {}},
  };
  // One raw request serves every case: the handlers here never read it.
  httplib::Request raw;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method + " " + c.path);
    Router::Match match = router.match(c.method, c.path);
    ASSERT_EQ(match.outcome, c.outcome);
    // The status 0 and empty params of the other rows are never compared; only their outcome is
    // checked.
    if (c.outcome != Router::Outcome::kFound) continue;
    Request request(raw);
    EXPECT_EQ((*match.handler)(request).status, c.status);
    EXPECT_EQ(match.params, c.params);
  }
}

}  // namespace
}  // namespace orvex::http
