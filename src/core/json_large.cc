/*
 * Reads a JSON file into a Json tree through simdjson, parsing straight from a memory-mapped copy
 * of the file that ends in zero padding. build walks the parsed elements recursively, reserving
 * each array and object at its counted size, and build_object appends members unchecked unless a
 * key repeats. When the file cannot be mapped, the buffers cannot be allocated or the parse fails,
 * read_json_file runs instead.
 */
#include "core/json_large.h"

#include <simdjson.h>

#include <string_view>
#include <unordered_set>

#include "core/mapped_file.h"

namespace orvex::core {

namespace {

namespace dom = simdjson::dom;
using Members = Json::object_t::Container;

Json build(dom::element element);

// Members appended as they stand; only when a key repeats are they put in again one by one,
// so that the last value counts, as the general parser does.
Json build_object(dom::object object) {
  Json out = Json::object();
  // Writes into the object's underlying container directly, so members are appended without a
  // lookup per key.
  auto& members = static_cast<Members&>(out.get_ref<Json::object_t&>());
  members.reserve(object.size());
  std::unordered_set<std::string_view> keys;
  keys.reserve(object.size());
  bool repeated = false;
  for (dom::key_value_pair field : object) {
    // The insert stands on the left, so it runs for every key even after a repeat has been seen.
    repeated = !keys.insert(field.key).second || repeated;
    members.emplace_back(std::string(field.key), build(field.value));
  }
  if (!repeated) return out;
  Json unique = Json::object();
  // Assigning by key keeps a repeated key in its first position and lets the last value win. For
  // example, a 1, a 2, b 3, a 4 becomes a 4 then b 3.
  for (auto& [key, value] : members) unique[key] = std::move(value);
  return unique;
}

Json build(dom::element element) {
  switch (element.type()) {
    case dom::element_type::OBJECT:
      return build_object(element.get_object().value_unsafe());
    case dom::element_type::ARRAY: {
      const dom::array array = element.get_array().value_unsafe();
      Json out = Json::array();
      auto& items = out.get_ref<Json::array_t&>();
      items.reserve(array.size());
      for (dom::element item : array) items.push_back(build(item));
      return out;
    }
    case dom::element_type::STRING:
      return Json(std::string(element.get_string().value_unsafe()));
    case dom::element_type::INT64: {
      const std::int64_t value = element.get_int64().value_unsafe();
      // 5 becomes unsigned and -5 stays signed.
      if (value >= 0) return Json(static_cast<std::uint64_t>(value));
      return Json(value);
    }
    case dom::element_type::UINT64:
      return Json(element.get_uint64().value_unsafe());
    case dom::element_type::DOUBLE:
      return Json(element.get_double().value_unsafe());
    case dom::element_type::BOOL:
      return Json(element.get_bool().value_unsafe());
    case dom::element_type::NULL_VALUE:
      return Json(nullptr);
  }
  return Json();
}

}  // namespace

std::optional<Json> read_large_json_file(const fs::path& path, std::string* error) {
  // simdjson may read past the end of its input, so the mapping is padded with SIMDJSON_PADDING
  // zero bytes.
  const std::optional<MappedFile> mapped = MappedFile::open(path, simdjson::SIMDJSON_PADDING);
  if (mapped) {
    dom::parser parser;
    dom::element root;
    // Deeper documents go to the general reader, which refuses them.
    if (parser.allocate(mapped->size(), kMaxJsonDepth) == simdjson::SUCCESS &&
        parser.parse(mapped->data(), mapped->size(), false).get(root) == simdjson::SUCCESS) {
      return build(root);
    }
  }
  // A missing file, a directory, text that is too deep or invalid JSON all end here, with
  // read_json_file's answer and reason.
  return read_json_file(path, error);
}

}  // namespace orvex::core
