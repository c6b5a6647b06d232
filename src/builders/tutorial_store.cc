// Whole-file writes of the tutorial: the builder's full save with its two mirrors, the
// local-storage copy, and the background count reported to the builder.
#include <iostream>

#include "builders/html_builder.h"
#include "builders/module_markup.h"
#include "builders/tutorial.h"
#include "core/times.h"
#include "galleries/gallery_record.h"
#include "http/refusal.h"

namespace orvex::builders {

namespace {

// The mirror keeps its own members and takes photos, trip and last_modified from the data;
// a missing mirror becomes a copy of the whole data.
void mirror_into(const fs::path& path, const Json& data, const std::string& now) {
  if (!fs::exists(path)) {
    core::write_json_file(path, data);
    return;
  }
  Json mirror = read_json_or_empty(path);
  if (!mirror.is_object()) throw std::runtime_error("'" + path.string() + "' does not hold a JSON object");
  mirror["photos"] = data.contains("photos") ? data["photos"] : Json::array();
  mirror["trip"] = data.contains("trip") ? data["trip"] : Json::object();
  mirror["last_modified"] = data.contains("last_modified") ? data["last_modified"] : Json(now);
  core::write_json_file(path, mirror);
}

}  // namespace

std::string save_tutorial_data(const context::AppContext& context, const std::string& dev_project,
                               const Json& data) {
  const fs::path trip = context.data / (dev_project + "_trip");
  if (!fs::is_directory(trip)) throw http::Refusal(404, "Project trip folder not found: " + dev_project + "_trip");
  core::write_json_file(trip / "gallery-data.json", data);
  std::cout << " Tutorial data saved to gallery-data.json for project: " << dev_project << std::endl;
  const std::string now = core::now_iso();
  mirror_into(trip / "orvex_dropper.json", data, now);
  std::cout << " Tutorial data synced to dropper for project: " << dev_project << std::endl;
  const fs::path blotter = context.data / dev_project / "orvex_blotter.json";
  const bool existed = fs::exists(blotter);
  mirror_into(blotter, data, now);  // the writer creates the project folder when it is missing
  std::cout << (existed ? " Tutorial data synced to blotter for project: " : " Tutorial blotter created for project: ")
            << dev_project << std::endl;
  return now;
}

std::string save_tutorial_content(const context::AppContext& context, const std::string& dev_project,
                                  const Json& body) {
  const Json content = body.is_object() && body.contains("content") ? body["content"] : Json();
  if (!galleries::is_given(content)) throw http::Refusal(400, "No content provided");
  const fs::path trip = context.data / (dev_project + "_trip");
  fs::create_directory(trip);  // DATA itself always exists
  core::write_json_file(trip / "tutorial-content.json", content);
  return core::now_iso();
}

int tutorial_background_count(const context::AppContext& context, const std::string& dev_project, bool strict) {
  const fs::path path = tutorial_data_path(context, dev_project);
  if (!fs::exists(path)) return 0;
  Json data;
  try {
    data = read_json_or_empty(path);
  } catch (const std::exception&) {
    if (strict) throw;
    return 0;
  }
  if (!data.is_object() || !data.contains("project") || !data["project"].is_object()) return 0;
  const Json& project = data["project"];
  if (!project.contains("background") || !project["background"].is_object()) return 0;
  const Json& background = project["background"];
  return background.contains("type") && background["type"] != Json("none") ? 1 : 0;
}

}  // namespace orvex::builders
