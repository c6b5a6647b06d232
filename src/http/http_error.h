#pragma once
// Errors that end a request with a status and a JSON {"detail": ...} body.
#include <stdexcept>
#include <string>

#include "core/json_io.h"

namespace orvex::http {

using Json = core::Json;

class HttpError : public std::runtime_error {
 public:
  HttpError(int status, const std::string& detail)
      : std::runtime_error(detail), status_(status), detail_(detail) {}
  HttpError(int status, const char* detail) : HttpError(status, std::string(detail)) {}
  HttpError(int status, Json detail)
      : std::runtime_error(detail.is_string() ? detail.get<std::string>() : detail.dump()),
        status_(status), detail_(std::move(detail)) {}
  int status() const { return status_; }
  const Json& detail() const { return detail_; }

 private:
  int status_;
  Json detail_;
};

// A required form field, query value or JSON member that is missing or of the wrong kind:
// answered 422 before the handler does anything, with a detail naming the field.
HttpError validation_error(const std::string& location, const std::string& field,
                           const std::string& kind, const std::string& message);

}  // namespace orvex::http
