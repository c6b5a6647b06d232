#pragma once
// An operation that turns a request down before it changes anything: a sentence, and the
// status its route answers with. Each subsystem derives its own kind from it, so a route
// catches just the refusals of the operations it calls.
#include <stdexcept>
#include <string>

namespace orvex::core {

class Refusal : public std::runtime_error {
 public:
  Refusal(int status, const std::string& text) : std::runtime_error(text), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

}  // namespace orvex::core
