#pragma once
// The tutorial builder's data: the node tree in the trip directory's gallery-data.json,
// single-node changes, typed connections, the background record, the whole-data save
// with its mirrors, and the builder's local-storage copy.
#include <filesystem>
#include <string>

#include "context/app_context.h"
#include "core/json_io.h"

namespace orvex::builders {

using Json = core::Json;
namespace fs = std::filesystem;

fs::path tutorial_data_path(const context::AppContext& context, const std::string& dev_project);

// The data file; a 404 refusal "Tutorial project not found" when it does not exist.
Json load_tutorial_data(const context::AppContext& context, const std::string& dev_project);

// Depth first, each node before its children: the first node with this id, or nullptr.
Json* find_tutorial_node(Json& nodes, const std::string& node_id);

bool is_node_type(const std::string& type);
bool is_connection_type(const std::string& type);

// Sets title, content, media, position and order from `updates`; stamps node and file.
Json update_tutorial_node(const context::AppContext& context, const std::string& dev_project,
                          const std::string& node_id, const Json& updates);
Json convert_tutorial_node(const context::AppContext& context, const std::string& dev_project,
                           const std::string& node_id, const std::string& type);
// `target` is the posted target id (any JSON value), `type` the posted connection type.
void add_tutorial_connection(const context::AppContext& context, const std::string& dev_project,
                             const std::string& node_id, const Json& target, const Json& type);
void remove_tutorial_connection(const context::AppContext& context, const std::string& dev_project,
                                const std::string& node_id, const std::string& target);

void update_tutorial_background(const context::AppContext& context, const std::string& dev_project,
                                const Json& background);
void remove_tutorial_background(const context::AppContext& context, const std::string& dev_project);

// Writes gallery-data.json whole and mirrors photos, trip and last_modified into the trip
// tracking file and the blotter. Returns the time it answers with.
std::string save_tutorial_data(const context::AppContext& context, const std::string& dev_project,
                               const Json& data);
// Writes tutorial-content.json; a 400 refusal for an absent, empty or false value.
std::string save_tutorial_content(const context::AppContext& context, const std::string& dev_project,
                                  const Json& body);

// 1 when the data file records a background (type present and not "none"), else 0.
// With `strict`, an unreadable data file throws instead of counting 0.
int tutorial_background_count(const context::AppContext& context, const std::string& dev_project, bool strict);

}  // namespace orvex::builders
