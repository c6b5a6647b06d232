/*
 * Builds a 422 HttpError whose detail is a one-item array naming the kind, the [location, field]
 * pair and the message, with a null input.
 */
#include "http/http_error.h"

namespace orvex::http {

HttpError validation_error(const std::string& location, const std::string& field,
                           const std::string& kind, const std::string& message) {
  Json item = Json::object();
  item["type"] = kind;
  item["loc"] = Json::array({location, field});
  item["msg"] = message;
  item["input"] = nullptr;
  return HttpError(422, Json::array({item}));
}

}  // namespace orvex::http
