#pragma once
// Routes in registration order; the first match answers. Path parameters are `{name}`
// segments, and `{name:path}` takes the rest of the path.
//
// Each route carries the answer form of its group: a `Refusal` thrown by its handler is
// answered in that form, and a route registered with `OnFailure` answers any other failure
// 500 in that form with its prefix before what happened. The toolkit's own request errors
// (`HttpError`: a bad name segment, a missing or mistyped field) keep {"detail": ...}.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "http/reply.h"
#include "http/request.h"

namespace orvex::http {

using Handler = std::function<Reply(Request&)>;

enum class AnswerForm {
  kDetail,        // {"detail": text}
  kError,         // {"error": text}
  kSuccessError,  // {"success": false, "error": text}
};

// `text` as a body of `form`.
Json answer_body(AnswerForm form, const std::string& text);
Reply answer_in_form(AnswerForm form, int status, const std::string& text);

// A route whose failures (anything thrown but a refusal or a request error) answer `status`
// in its group's form with prefix + what happened (or the fixed `sentence`), instead of
// 500 {"detail": "Internal Server Error"}. A non-empty `log` writes log + what happened
// to the console first.
struct OnFailure {
  explicit OnFailure(std::string prefix = "", int status = 500) : prefix(std::move(prefix)), status(status) {}
  // Answers `sentence` whatever happened.
  static OnFailure fixed(std::string sentence, int status = 500) {
    OnFailure failure("", status);
    failure.sentence = std::move(sentence);
    return failure;
  }
  OnFailure logged(std::string line) const {
    OnFailure failure = *this;
    failure.log = std::move(line);
    return failure;
  }

  std::string prefix;
  int status = 500;
  std::optional<std::string> sentence;
  std::string log;
};

struct RouteAnswers {
  AnswerForm form = AnswerForm::kDetail;
  std::optional<OnFailure> failure;
};

// Runs a matched route's handler and answers what it throws: a `Refusal` and an `OnFailure`
// failure in the route's form, an `HttpError` as {"detail": ...}. Anything else is thrown on.
Reply call_handler(const Handler& handler, const RouteAnswers& answers, Request& request);

class Router {
 public:
  void get(const std::string& pattern, Handler handler) { add("GET", pattern, std::move(handler)); }
  void post(const std::string& pattern, Handler handler) { add("POST", pattern, std::move(handler)); }
  void put(const std::string& pattern, Handler handler) { add("PUT", pattern, std::move(handler)); }
  void patch(const std::string& pattern, Handler handler) { add("PATCH", pattern, std::move(handler)); }
  void del(const std::string& pattern, Handler handler) { add("DELETE", pattern, std::move(handler)); }
  void add(const std::string& method, const std::string& pattern, Handler handler, RouteAnswers answers = {});

  enum class Outcome { kFound, kMethodNotAllowed, kNotFound };
  struct Match {
    Outcome outcome = Outcome::kNotFound;
    const Handler* handler = nullptr;
    const std::string* pattern = nullptr;  // the matched route's pattern
    const RouteAnswers* answers = nullptr;  // the matched route's answer form
    PathParams params;
    std::vector<std::string> allowed;  // methods of the path, for 405
  };
  // HEAD is answered by GET routes.
  Match match(const std::string& method, const std::string& path) const;

 private:
  struct Segment {
    std::string text;
    bool is_param = false;
    bool takes_rest = false;
  };
  struct Route {
    std::string method;
    std::string pattern;
    std::vector<Segment> segments;
    Handler handler;
    RouteAnswers answers;
  };
  static std::vector<Segment> parse_pattern(const std::string& pattern);
  static bool match_route(const Route& route, const std::vector<std::string>& parts, PathParams& params);
  std::vector<Route> routes_;
};

// The routes of one group, registered with the answer form the group's endpoints use:
//   http::RouteGroup group(router, http::AnswerForm::kError);
//   group.post("/api/x/{dev_project}", handler, http::OnFailure("X failed: "));
class RouteGroup {
 public:
  RouteGroup(Router& router, AnswerForm form) : router_(router), form_(form) {}
  void get(const std::string& pattern, Handler handler, std::optional<OnFailure> failure = std::nullopt) {
    add("GET", pattern, std::move(handler), std::move(failure));
  }
  void post(const std::string& pattern, Handler handler, std::optional<OnFailure> failure = std::nullopt) {
    add("POST", pattern, std::move(handler), std::move(failure));
  }
  void put(const std::string& pattern, Handler handler, std::optional<OnFailure> failure = std::nullopt) {
    add("PUT", pattern, std::move(handler), std::move(failure));
  }
  void patch(const std::string& pattern, Handler handler, std::optional<OnFailure> failure = std::nullopt) {
    add("PATCH", pattern, std::move(handler), std::move(failure));
  }
  void del(const std::string& pattern, Handler handler, std::optional<OnFailure> failure = std::nullopt) {
    add("DELETE", pattern, std::move(handler), std::move(failure));
  }
  void add(const std::string& method, const std::string& pattern, Handler handler,
           std::optional<OnFailure> failure = std::nullopt) {
    router_.add(method, pattern, std::move(handler), RouteAnswers{form_, std::move(failure)});
  }
  AnswerForm form() const { return form_; }

 private:
  Router& router_;
  AnswerForm form_;
};

}  // namespace orvex::http
