/*
 * Turns the photos of one Dropbox folder into a project's gallery record or into tutorial nodes.
 * generate_from_dropbox gets an access token and has _fetch_dropbox_photos list the folder. It
 * then hands the result to write_gallery or write_tutorial, turning any exception from them into a
 * 500 answer. write_gallery first keeps the current record through keep_gallery_for_undo, then
 * replaces the source copy and, when its folder exists, the trip copy. write_tutorial appends
 * numbered nodes to the existing tutorial content and notes the connection in each blotter file
 * present.
 */
#include "media/generation.h"

#include <cstdio>

#include "galleries/gallery_record.h"
#include "media/dropbox_files.h"
#include "media/dropbox_tokens.h"
#include "media/gallery_undo.h"

namespace orvex::media {

namespace {

// The generated files go only into folders the project already has: a project without its
// source folder fails instead of growing a stray one.
void require_folder_of(const fs::path& path) {
  // Only the parent is checked, so the file itself may be new, but its folder must already exist.
  if (!fs::is_directory(path.parent_path())) {
    throw std::runtime_error("No such file or directory: '" + path.string() + "'");
  }
}

Json default_tutorial_content() {
  return Json{{"metadata", {{"title", "Tutorial"}, {"description", "Interactive learning experience"}}},
              {"settings", {{"viewMode", "location"}, {"theme", "white-room"}}},
              {"nodes", Json::array()}};
}

void add_connection_note(const fs::path& blotter_path, const Json& dropbox_folder, std::size_t count) {
  // A project without a blotter file gets no note; one that exists but is not a JSON object stops
  // the generation.
  if (!fs::exists(blotter_path)) return;
  std::string error;
  auto blotter = core::read_json_file(blotter_path, &error);
  if (!blotter || !blotter->is_object())
    throw std::runtime_error("Cannot read " + blotter_path.string() + ": " + error);
  (*blotter)["dropbox_connection"] =
      Json{{"connected", true}, {"folder", dropbox_folder}, {"nodes_added", count}};
  core::write_json_file(blotter_path, *blotter);
}

Json fetch_summary(const Json& fetched) {
  return Json{{"limited", fetched.value("limited", false)},
              {"original_count", fetched.value("original_count", 0)},
              {"max_allowed", fetched.value("max_allowed", 999)},
              {"using_shared_key", fetched.value("using_shared_key", false)}};
}

Json write_gallery(const context::AppContext& context, const std::string& dev_project, const Json& fetched,
                   const Json& trip, const Json& dropbox_folder) {
  // The snapshot is taken before any write, so a record the time machine cannot hold throws here
  // and no copy is replaced.
  const std::optional<std::string> kept = keep_gallery_for_undo(context, dev_project);
  Json record = Json::object();
  record["trip"] = trip;
  // The new record holds only trip, photos, locations and dropbox_folder, so titles and other
  // fields of the old record are not carried over; the snapshot above is what can bring them back.
  record["photos"] = fetched["photos"];
  record["locations"] = fetched["locations"];
  record["dropbox_folder"] = dropbox_folder;
  const fs::path source_file = galleries::source_copy_path(context, dev_project);
  require_folder_of(source_file);
  galleries::write_gallery_record(source_file, record);
  const fs::path trip_copy = galleries::trip_copy_path(context, dev_project);
  Json trip_file;
  // The trip copy is written only when its folder exists; otherwise trip_file stays null.
  if (fs::is_directory(trip_copy.parent_path())) {
    galleries::write_gallery_record(trip_copy, record);
    trip_file = trip_copy.string();
  }
  Json body{{"success", true},
            {"message", "Gallery data generated successfully"},
            {"photos_count", record["photos"].size()},
            {"locations_count", record["locations"].size()},
            {"source_file", source_file.string()},
            {"trip_file", trip_file},
            {"gallery_data", record},
            {"dropbox_folder", dropbox_folder}};
  body.update(fetch_summary(fetched));
  body["snapshot_id"] = kept ? Json(*kept) : Json();
  return body;
}

Json write_tutorial(const context::AppContext& context, const std::string& dev_project, const Json& fetched,
                    const std::string& folder_path, const Json& dropbox_folder) {
  const fs::path source_dir = context.data / dev_project / "source";
  const fs::path trip_dir = context.data / (dev_project + "_trip");
  Json content = default_tutorial_content();
  // An existing tutorial-content.json is the base. One that is not an object stops the generation
  // rather than being replaced by the default.
  if (fs::exists(source_dir / "tutorial-content.json")) {
    std::string error;
    auto stored = core::read_json_file(source_dir / "tutorial-content.json", &error);
    if (!stored || !stored->is_object())
      throw std::runtime_error("tutorial-content.json is not readable: " + error);
    content = *stored;
  }
  if (!content.contains("nodes") || !content["nodes"].is_array()) content["nodes"] = Json::array();
  // Numbering goes on after the nodes already there, so a second generation into the same
  // tutorial never repeats an identifier of the first.
  const std::size_t existing = content["nodes"].size();
  const Json& photos = fetched["photos"];
  for (std::size_t i = 0; i < photos.size(); ++i) {
    // Index i sets the node's grid position and number its identifier. With 3 nodes already there,
    // the first photo becomes dropbox-004 at x 20, y 20.
    content["nodes"].push_back(tutorial_node_from_photo(photos[i], i, existing + i + 1, folder_path));
  }
  // nodes_added records this call's photo count, not the running total of nodes.
  add_connection_note(source_dir / "orvex_blotter.json", dropbox_folder, photos.size());
  require_folder_of(source_dir / "tutorial-content.json");
  core::write_json_file(source_dir / "tutorial-content.json", content);
  // The trip copy is rewritten only when the project's _trip folder exists; that folder is never
  // created here.
  if (fs::is_directory(trip_dir)) core::write_json_file(trip_dir / "tutorial-content.json", content);
  add_connection_note(trip_dir / "orvex_blotter.json", dropbox_folder, photos.size());
  Json body{{"success", true},
            {"message", "Added " + std::to_string(photos.size()) + " Dropbox images as tutorial nodes"},
            {"photos_count", photos.size()},
            {"nodes_added", photos.size()},
            {"total_nodes", content["nodes"].size()},
            {"dropbox_folder", dropbox_folder}};
  body.update(fetch_summary(fetched));
  return body;
}

}  // namespace

Json default_generated_trip() {
  return Json{{"title", "My Photo Gallery"},
              {"subtitle", "Created with ORVEX"},
              {"duration", "Unknown"},
              {"travelers", Json::array()}};
}

Json tutorial_node_from_photo(const Json& photo, std::size_t index, std::size_t number,
                              const std::string& folder_path) {
  char id[32];
  // Three-digit zero padding: number 7 gives dropbox-007, and 1234 gives dropbox-1234.
  std::snprintf(id, sizeof id, "dropbox-%03zu", number);
  const std::string filename = photo.value("filename", "");
  Json node = Json::object();
  node["id"] = id;
  node["type"] = "general";
  node["title"] = photo.value("title", "");
  node["description"] = "From Dropbox: " + filename;
  // Nodes are laid out four to a row, 20 apart, so index 5 goes to x 40, y 40.
  node["position"] = Json{{"x", 20 + (index % 4) * 20}, {"y", 20 + (index / 4) * 20}};
  node["emoji"] = "";
  node["media"] = Json{{"type", "image"}, {"url", photo.value("cloudUrl", Json())}, {"filename", filename}};
  node["connections"] = Json::array();
  node["content"] = Json{{"text", "Image from Dropbox folder: " + folder_path},
                         {"backNotes", "Dropbox image: " + filename}};
  return node;
}

GenerationResult generate_from_dropbox(const context::AppContext& context, const std::string& dev_project,
                                       const std::string& project_type, const std::string& folder_path,
                                       const Json& trip) {
  auto token = _get_access_token(context, dev_project);
  // No access token, whether the project was never connected or the refresh failed, answers 401
  // before Dropbox is asked.
  if (!token) return {401, Json{{"success", false}, {"error", "Dropbox not connected"}}};
  Json fetched = _fetch_dropbox_photos(context, *token, folder_path, project_type, dev_project);
  // A failed fetch answers 200 with success false and the fetch's own error, not with an HTTP
  // error status.
  if (!fetched.value("success", false)) return {200, Json{{"success", false}, {"error", fetched["error"]}}};
  const Json dropbox_folder{{"path", folder_path}, {"shared_link", fetched["shared_folder_link"]}};
  try {
    // Any type other than tutorial is written as a gallery; the route only passes gallery or
    // tutorial.
    if (project_type == "tutorial")
      return {200, write_tutorial(context, dev_project, fetched, folder_path, dropbox_folder)};
    return {200, write_gallery(context, dev_project, fetched, trip, dropbox_folder)};
  } catch (const std::exception& error) {
    // Exceptions from either writer, including the snapshot refusal, answer 500 with their message
    // after this prefix, even for a tutorial.
    return {500, Json{{"success", false},
                      {"error", std::string("Failed to generate gallery data: ") + error.what()}}};
  }
}

}  // namespace orvex::media
