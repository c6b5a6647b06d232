#pragma once
// Routes in registration order; the first match answers. Path parameters are `{name}`
// segments, and `{name:path}` takes the rest of the path.
#include <functional>
#include <string>
#include <vector>

#include "http/reply.h"
#include "http/request.h"

namespace orvex::http {

using Handler = std::function<Reply(Request&)>;

class Router {
 public:
  void get(const std::string& pattern, Handler handler) { add("GET", pattern, std::move(handler)); }
  void post(const std::string& pattern, Handler handler) { add("POST", pattern, std::move(handler)); }
  void put(const std::string& pattern, Handler handler) { add("PUT", pattern, std::move(handler)); }
  void patch(const std::string& pattern, Handler handler) { add("PATCH", pattern, std::move(handler)); }
  void del(const std::string& pattern, Handler handler) { add("DELETE", pattern, std::move(handler)); }
  void add(const std::string& method, const std::string& pattern, Handler handler);

  enum class Outcome { kFound, kMethodNotAllowed, kNotFound };
  struct Match {
    Outcome outcome = Outcome::kNotFound;
    const Handler* handler = nullptr;
    const std::string* pattern = nullptr;  // the matched route's pattern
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
  };
  static std::vector<Segment> parse_pattern(const std::string& pattern);
  static bool match_route(const Route& route, const std::vector<std::string>& parts, PathParams& params);
  std::vector<Route> routes_;
};

}  // namespace orvex::http
