#pragma once
// A request the management operations turn down before changing anything. The routes
// decide how each kind is answered; the operations only say which kind it is.
#include <stdexcept>
#include <string>

namespace orvex::manage {

enum class RefusalKind {
  kNotFound,  // the project (or its blotter) is not there
  kBadState,  // the project is there but not in a state the operation accepts
};

class Refusal : public std::runtime_error {
 public:
  Refusal(RefusalKind kind, const std::string& text) : std::runtime_error(text), kind_(kind) {}
  RefusalKind kind() const { return kind_; }

 private:
  RefusalKind kind_;
};

}  // namespace orvex::manage
