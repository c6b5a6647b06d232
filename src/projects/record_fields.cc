/*
 * Text readers over JSON records: text_of renders any value as text. text_field, is_true and
 * has_value each read one member and treat a non-object as lacking it.
 */
#include "projects/record_fields.h"

namespace orvex::projects {

std::string text_of(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_null()) return "None";
  if (value.is_boolean()) return value.get<bool>() ? "True" : "False";
  // Numbers, arrays and objects keep their JSON form, so 20 gives "20" and an array keeps its
  // brackets and quotes.
  return value.dump();
}

std::string text_field(const Json& object, const std::string& key, const std::string& fallback) {
  if (!object.is_object()) return fallback;
  const auto it = object.find(key);
  return it == object.end() ? fallback : text_of(*it);
}

bool is_true(const Json& object, const std::string& key) {
  if (!object.is_object()) return false;
  const auto it = object.find(key);
  return it != object.end() && it->is_boolean() && it->get<bool>();
}

bool has_value(const Json& object, const std::string& key) {
  if (!object.is_object()) return false;
  const auto it = object.find(key);
  // false and 0 count as values; only absence, null and empty text do not.
  if (it == object.end() || it->is_null()) return false;
  return !(it->is_string() && it->get_ref<const std::string&>().empty());
}

void strip_ftp_passwords(Json& record) {
  if (!record.is_object()) return;
  const auto ftp = record.find("ftp");
  if (ftp == record.end() || !ftp->is_object()) return;
  // Environments that are not objects are skipped, and an environment without a password is left
  // unchanged.
  for (auto& environment : ftp->items()) {
    if (environment.value().is_object()) environment.value().erase("password");
  }
}

std::string quoted_list(const Json& names) {
  std::string out = "[";
  // Each item goes through text_of, so a null name shows as 'None', and an empty list gives "[]".
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += '\'';
    out += text_of(names[i]);
    out += '\'';
  }
  return out + "]";
}

}  // namespace orvex::projects
