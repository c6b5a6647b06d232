#pragma once
// The one way to turn a request down: a status and a sentence. Operations throw it (this
// header needs nothing of the HTTP engine); handlers let it pass. The pipeline writes it in
// the answer form of the route's group (`AnswerForm`, router.h), so the thrower never
// chooses between {"detail": ...}, {"error": ...} and {"success": false, "error": ...}.
#include <stdexcept>
#include <string>

namespace orvex::http {

class Refusal : public std::runtime_error {
 public:
  Refusal(int status, const std::string& text) : std::runtime_error(text), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

}  // namespace orvex::http
