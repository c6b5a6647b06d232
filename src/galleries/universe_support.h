#pragma once
// Small readers of universe records, which may hold anything a hand-edited file holds.
#include <string>
#include <vector>

#include "core/json_io.h"

namespace orvex::galleries::universe {

using Json = core::Json;

inline std::string text_or_empty(const Json& value) { return value.is_string() ? value.get<std::string>() : ""; }

inline const Json& list_or_empty(const Json& object, const char* name) {
  static const Json empty = Json::array();
  if (!object.is_object()) return empty;
  auto found = object.find(name);
  return found != object.end() && found->is_array() ? *found : empty;
}

// A waypoint's terms; a list holding anything but texts counts as none.
inline std::vector<std::string> terms_of(const Json& waypoint) {
  std::vector<std::string> terms;
  for (const Json& term : list_or_empty(waypoint, "infoTerms")) {
    if (term.is_string()) terms.push_back(term.get<std::string>());
  }
  return terms;
}

// A waypoint's frequency for sorting (1 when absent or not a number).
inline double frequency_of(const Json& waypoint) {
  auto found = waypoint.find("frequency");
  if (found == waypoint.end()) return 1.0;
  return found->is_number() ? found->get<double>() : 1.0;
}

}  // namespace orvex::galleries::universe
