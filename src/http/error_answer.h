#pragma once
// Handlers whose failures answer 500 with {"error": <prefix><what happened>}.
#include <exception>
#include <string>

#include "http/reply.h"

namespace orvex::http {

template <class Work>
Reply answer_error_500(const std::string& prefix, Work&& work) {
  try {
    return work();
  } catch (const std::exception& error) {
    return Reply::json(Json{{"error", prefix + error.what()}}, 500);
  }
}

}  // namespace orvex::http
