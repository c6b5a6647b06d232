#pragma once
// A request the site tools turn down before writing anything; the routes map the kind to
// the status the endpoint answers with.
#include <stdexcept>
#include <string>

namespace orvex::sitetools {

enum class RefusalKind {
  kNotFound,    // the project, its root page or a resource file is not there
  kBadRequest,  // the request names something the operation does not accept
  kForbidden,   // the request asks for something the operation never does
};

class Refusal : public std::runtime_error {
 public:
  Refusal(RefusalKind kind, const std::string& text) : std::runtime_error(text), kind_(kind) {}
  RefusalKind kind() const { return kind_; }
  int status() const { return kind_ == RefusalKind::kNotFound ? 404 : kind_ == RefusalKind::kForbidden ? 403 : 400; }

 private:
  RefusalKind kind_;
};

}  // namespace orvex::sitetools
