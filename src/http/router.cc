/*
 * Matches request paths against route patterns split into segments, then runs the handler and
 * turns what it throws into JSON replies. Routes are tried in registration order and the first one
 * matching both path and method wins; a path matched only under other methods yields a 405 outcome
 * listing them. call_handler answers an HttpError as {"detail": ...}, a Refusal in the route's
 * answer form, and another std::exception through the route's OnFailure or by rethrowing it.
 */
#include "http/router.h"

#include <iostream>

#include "core/text.h"
#include "http/http_error.h"
#include "http/refusal.h"

namespace orvex::http {

namespace {

std::vector<std::string> path_parts(const std::string& path) {
  std::vector<std::string> parts = core::split(path, '/');
  // "/a/b" splits into "", "a", "b"; the leading empty part is the root.
  if (!parts.empty() && parts.front().empty()) parts.erase(parts.begin());
  return parts;
}

}  // namespace

Json answer_body(AnswerForm form, const std::string& text) {
  Json body = Json::object();
  switch (form) {
    case AnswerForm::kDetail:
      body["detail"] = text;
      break;
    case AnswerForm::kError:
      body["error"] = text;
      break;
    case AnswerForm::kSuccessError:
      body["success"] = false;
      body["error"] = text;
      break;
  }
  return body;
}

Reply answer_in_form(AnswerForm form, int status, const std::string& text) {
  return Reply::json(answer_body(form, text), status);
}

// HttpError and Refusal are caught before std::exception, so if either derives from it the generic
// clause never takes it.
Reply call_handler(const Handler& handler, const RouteAnswers& answers, Request& request) {
  try {
    return handler(request);
  } catch (const HttpError& error) {
    Json body = Json::object();
    body["detail"] = error.detail();
    return Reply::json(body, error.status());
  } catch (const Refusal& refusal) {
    return answer_in_form(answers.form, refusal.status(), refusal.what());
  } catch (const std::exception& error) {
    // Without an OnFailure the exception is rethrown unchanged to the caller.
    if (!answers.failure) throw;
    const OnFailure& failure = *answers.failure;
    if (!failure.log.empty()) std::cout << failure.log << error.what() << std::endl;
    // A fixed sentence replaces prefix plus message: OnFailure("X failed: ") and the message "disk
    // full" answer 500 with "X failed: disk full".
    return answer_in_form(answers.form, failure.status, failure.sentence.value_or(failure.prefix + error.what()));
  }
}

// "{p}" becomes a parameter and "{f:path}" one taking the rest, with the five characters of
// ":path" cut from the name; the size check keeps "{}" literal text.
std::vector<Router::Segment> Router::parse_pattern(const std::string& pattern) {
  std::vector<Segment> segments;
  for (const std::string& part : path_parts(pattern)) {
    Segment segment;
    if (part.size() > 2 && part.front() == '{' && part.back() == '}') {
      std::string name = part.substr(1, part.size() - 2);
      segment.is_param = true;
      if (core::ends_with(name, ":path")) {
        segment.takes_rest = true;
        name = name.substr(0, name.size() - 5);
      }
      segment.text = name;
    } else {
      segment.text = part;
    }
    segments.push_back(segment);
  }
  return segments;
}

void Router::add(const std::string& method, const std::string& pattern, Handler handler, RouteAnswers answers) {
  routes_.push_back(Route{method, pattern, parse_pattern(pattern), std::move(handler), std::move(answers)});
}

bool Router::match_route(const Route& route, const std::vector<std::string>& parts, PathParams& params) {
  // The caller reuses one map across routes, so a failed earlier route must leave no parameters
  // behind.
  params.clear();
  const auto& segments = route.segments;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const Segment& segment = segments[i];
    if (segment.takes_rest) {
      if (i >= parts.size()) return false;
      std::vector<std::string> rest(parts.begin() + i, parts.end());
      // Joins the remaining parts, so "/files/{f:path}" against "/files/a/b" gives f = "a/b";
      // segments after this one are never checked.
      params[segment.text] = core::join(rest, "/");
      // An empty rest, as for "/files/", is no match.
      return !params[segment.text].empty();
    }
    if (i >= parts.size()) return false;
    if (segment.is_param) {
      // An empty part, such as the one "//" produces, never fills a parameter.
      if (parts[i].empty()) return false;
      params[segment.text] = parts[i];
    } else if (segment.text != parts[i]) {
      return false;
    }
  }
  // A path with more parts than the pattern does not match.
  return segments.size() == parts.size();
}

Router::Match Router::match(const std::string& method, const std::string& path) const {
  // HEAD is looked up as GET, so a GET route answers it.
  const std::string wanted = method == "HEAD" ? "GET" : method;
  const std::vector<std::string> parts = path_parts(path);
  Match result;
  PathParams params;
  for (const Route& route : routes_) {
    if (!match_route(route, parts, params)) continue;
    if (route.method == wanted) {
      result.outcome = Outcome::kFound;
      result.handler = &route.handler;
      result.pattern = &route.pattern;
      result.answers = &route.answers;
      // Copied because the same map is reused and cleared for each route tried.
      result.params = params;
      return result;
    }
    // Keeps scanning: a later route with the wanted method still returns kFound, and a method
    // registered on several routes for the path appears in allowed more than once.
    result.outcome = Outcome::kMethodNotAllowed;
    result.allowed.push_back(route.method);
  }
  return result;
}

}  // namespace orvex::http
