// Changes to single nodes of the tutorial tree. Each reads the data file, changes one node
// and writes the file back without waiting in between.
#include <algorithm>

#include "builders/html_builder.h"
#include "builders/module_markup.h"
#include "builders/tutorial.h"
#include "core/times.h"
#include "galleries/gallery_record.h"
#include "http/refusal.h"

namespace orvex::builders {

// For example, project "tut" maps to data/tut_trip/gallery-data.json.
fs::path tutorial_data_path(const context::AppContext& context, const std::string& dev_project) {
  return context.data / (dev_project + "_trip") / "gallery-data.json";
}

Json load_tutorial_data(const context::AppContext& context, const std::string& dev_project) {
  const fs::path path = tutorial_data_path(context, dev_project);
  // A missing file is a 404. A broken file makes read_json_or_empty throw, and a non-object value
  // throws a runtime_error.
  if (!fs::exists(path)) throw http::Refusal(404, "Tutorial project not found");
  Json data = read_json_or_empty(path);
  if (!data.is_object()) throw std::runtime_error("gallery-data.json does not hold a JSON object");
  return data;
}

// Searches depth first, checking each node before its children and its children before later
// siblings, and returns the first match. In the test data, "c" resolves to the node under a/b, not
// the later top-level "c". Non-array lists and non-object entries are skipped. The pointer points
// into nodes and is only used before that tree is written or rebuilt.
Json* find_tutorial_node(Json& nodes, const std::string& node_id) {
  if (!nodes.is_array()) return nullptr;
  for (Json& node : nodes) {
    if (!node.is_object()) continue;
    if (node.contains("id") && node["id"].is_string() && node["id"].get<std::string>() == node_id) return &node;
    if (node.contains("children")) {
      if (Json* hit = find_tutorial_node(node["children"], node_id)) return hit;
    }
  }
  return nullptr;
}

// Exact, case-sensitive matches: "INFOS" or "info" are rejected.
bool is_node_type(const std::string& type) {
  return type == "infos" || type == "groupers" || type == "rest_stops";
}

bool is_connection_type(const std::string& type) {
  return type == "leads_to" || type == "part_of" || type == "related" || type == "branches_to";
}

namespace {

Json& node_list(Json& data) {
  // Adds an empty list when absent, so a file without nodes gives a lookup that finds nothing and
  // a 404, not an exception.
  if (!data.contains("nodes")) data["nodes"] = Json::array();
  return data["nodes"];
}

void write_tutorial_data(const context::AppContext& context, const std::string& dev_project, Json& data) {
  // Every write stamps the file-level last_modified and rewrites the whole file.
  data["last_modified"] = core::now_iso();
  core::write_json_file(tutorial_data_path(context, dev_project), data);
}

}  // namespace

Json update_tutorial_node(const context::AppContext& context, const std::string& dev_project,
                          const std::string& node_id, const Json& updates) {
  Json data = load_tutorial_data(context, dev_project);
  Json* node = find_tutorial_node(node_list(data), node_id);
  if (!node) throw http::Refusal(404, "Node not found");
  // Only these five fields are copied, so id, children or type in updates are ignored. A
  // non-object updates changes nothing but the timestamp, and the file is still written.
  for (const char* field : {"title", "content", "media", "position", "order"}) {
    if (updates.is_object() && updates.contains(field)) (*node)[field] = updates[field];
  }
  (*node)["last_modified"] = core::now_iso();
  // Copied before the write, because node points into data.
  const Json answer = *node;
  write_tutorial_data(context, dev_project, data);
  return answer;
}

Json convert_tutorial_node(const context::AppContext& context, const std::string& dev_project,
                           const std::string& node_id, const std::string& type) {
  // The type is checked before the file is read, so a bad type gets 400 even for a missing
  // project. Unlike update, no node timestamp is set.
  if (!is_node_type(type)) throw http::Refusal(400, "Invalid node type");
  Json data = load_tutorial_data(context, dev_project);
  Json* node = find_tutorial_node(node_list(data), node_id);
  if (!node) throw http::Refusal(404, "Node not found");
  (*node)["type"] = type;
  const Json answer = *node;
  write_tutorial_data(context, dev_project, data);
  return answer;
}

void add_tutorial_connection(const context::AppContext& context, const std::string& dev_project,
                             const std::string& node_id, const Json& target, const Json& type) {
  if (!galleries::is_given(target)) throw http::Refusal(400, "Target node ID required");
  if (!type.is_string() || !is_connection_type(type.get<std::string>())) {
    throw http::Refusal(400, "Invalid connection type");
  }
  Json data = load_tutorial_data(context, dev_project);
  Json* node = find_tutorial_node(node_list(data), node_id);
  bool added = false;
  if (node) {
    // A missing or non-array connections member becomes an empty array before the duplicate check.
    if (!node->contains("connections") || !(*node)["connections"].is_array()) (*node)["connections"] = Json::array();
    Json& connections = (*node)["connections"];
    // Targets are compared as JSON values, so "5" and 5 count as different targets.
    const bool present = std::any_of(connections.begin(), connections.end(), [&](const Json& c) {
      return c.is_object() && c.contains("node_id") && c["node_id"] == target;
    });
    if (!present) {
      connections.push_back(Json{{"node_id", target}, {"type", type}, {"created", core::now_iso()}});
      added = true;
    }
  }
  // Nothing added (no such node, or already connected to that target): the caller learns it.
  if (!added) throw http::Refusal(404, "Source node not found");
  // Reached only when a connection was added; a refusal leaves the file untouched.
  write_tutorial_data(context, dev_project, data);
}

void remove_tutorial_connection(const context::AppContext& context, const std::string& dev_project,
                                const std::string& node_id, const std::string& target) {
  Json data = load_tutorial_data(context, dev_project);
  Json* node = find_tutorial_node(node_list(data), node_id);
  std::size_t dropped = 0;
  if (node && node->contains("connections") && (*node)["connections"].is_array()) {
    Json kept = Json::array();
    for (const Json& c : (*node)["connections"]) {
      // The path target is compared as a JSON string, so entries whose node_id is not a string are
      // kept. Every matching entry is dropped, not just the first.
      if (c.is_object() && c.contains("node_id") && c["node_id"] == Json(target)) {
        ++dropped;
      } else {
        kept.push_back(c);
      }
    }
    (*node)["connections"] = kept;
  }
  // A missing node, a missing connections list and no matching entry all give this same 404, and
  // nothing is written.
  if (dropped == 0) throw http::Refusal(404, "Connection not found");
  write_tutorial_data(context, dev_project, data);
}

void update_tutorial_background(const context::AppContext& context, const std::string& dev_project,
                                const Json& background) {
  Json data = load_tutorial_data(context, dev_project);
  // Creates the project object when absent so the background can be set in it.
  if (!data.contains("project")) data["project"] = Json::object();
  // Values is_given rejects, such as null or {}, keep the stored background, yet the file is still
  // written with a new last_modified.
  if (galleries::is_given(background)) data["project"]["background"] = background;
  write_tutorial_data(context, dev_project, data);
}

void remove_tutorial_background(const context::AppContext& context, const std::string& dev_project) {
  Json data = load_tutorial_data(context, dev_project);
  // A missing background or project is not an error; the file is written and stamped either way.
  if (data.contains("project") && data["project"].is_object()) data["project"].erase("background");
  write_tutorial_data(context, dev_project, data);
}

}  // namespace orvex::builders
