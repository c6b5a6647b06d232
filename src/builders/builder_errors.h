#pragma once
// A request the builders turn down with a status and a sentence of their own, before they
// change anything. Routes answer it as {"success": false, "error": text}.
#include <stdexcept>
#include <string>

namespace orvex::builders {

class BuilderRefusal : public std::runtime_error {
 public:
  BuilderRefusal(int status, const std::string& text) : std::runtime_error(text), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

}  // namespace orvex::builders
