// Gallery records and universe files as they may lie on disk, of any shape. The input is
// written as a gallery's trip and dist copies and as the waypoint universe file; then every
// edit of the gallery routes runs on it (in memory and through the copies' read-change-write),
// the server-made pages read it, and the universe loads it and imports it. Each ends in a
// result or a refusal (an exception), never in a crash or undefined behaviour.
//
// A `request` object inside the record gives the edits their arguments, as the routes
// would receive them in a body; without one, fixed arguments are used and the photos are
// put in reverse order.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "context/app_context.h"
#include "core/json_io.h"
#include "galleries/gallery_edit.h"
#include "galleries/gallery_record.h"
#include "galleries/photo_ops.h"
#include "galleries/template_pages.h"
#include "galleries/waypoint_universe.h"

namespace {

using orvex::core::Json;
namespace fs = std::filesystem;
namespace galleries = orvex::galleries;

constexpr const char* kProject = "g";

const char* kDefaultRequest = R"json({
  "updates": [{"filename": "a.jpg", "fields": {"title": "T", "day": 2, "sub-point-x": "40", "cloudUrl": null}}],
  "filename": "a.jpg", "sub-points": [{"title": "S1", "infoTerms": ["sea"]}],
  "trip": {"title": "T", "sub-points": [{"title": "S"}], "mapImage": "m.png"},
  "metadata": {"title": "M", "gallery_id": "g"},
  "locations": {"A": {"color": "var(--c5)", "emoji": "x"}}, "overall-point": "P", "mapImage": "M"})json";

// Every write is flushed to disk; in memory (where there is /dev/shm) a flush costs nothing
// and the run spends its time on the records instead of waiting for the disk.
fs::path scratch_parent() {
  std::error_code missing;
  return fs::is_directory("/dev/shm", missing) ? fs::path("/dev/shm") : fs::temp_directory_path();
}

// One scratch folder per process: a data folder with the gallery's copies, and the universe.
struct Scratch {
  fs::path root = scratch_parent() / ("orvex-gallery-records-fuzz-" + std::to_string(::getpid()));
  orvex::context::AppContext context;
  fs::path universe_dir = root / "waypoint-universe";

  Scratch() {
    context.data = root / "data";
    fs::create_directories(context.data / (std::string(kProject) + "_trip"));
    fs::create_directories(context.data / kProject / "source" / "dist");
    std::cout.setstate(std::ios::badbit);  // the operations' console lines are of no use here
  }
  ~Scratch() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
};

template <typename F>
void refused_or_done(F&& f) {
  try {
    f();
  } catch (const std::exception&) {
  }
}

Json member(const Json& object, const char* name, Json fallback) {
  if (!object.is_object()) return fallback;
  auto found = object.find(name);
  return found == object.end() ? fallback : *found;
}

std::string text_member(const Json& object, const char* name) {
  const Json value = member(object, name, Json(""));
  return value.is_string() ? value.get<std::string>() : "";
}

Json reversed_photos(const Json& record) {
  Json photos = galleries::photos_of(record);
  return Json(std::vector<Json>(photos.rbegin(), photos.rend()));
}

// The changes the editing routes make, with the arguments their bodies would give.
std::vector<std::function<void(Json&)>> edits(const Json& request, const Json& order) {
  const Json updates = member(request, "updates", Json::array());
  const std::string filename = text_member(request, "filename");
  const Json points = member(request, "sub-points", Json::array());
  const Json trip = member(request, "trip", Json::object());
  const Json metadata = member(request, "metadata", Json::object());
  galleries::LocationUpdate location;
  location.locations = member(request, "locations", Json::object());
  if (!location.locations.is_object()) location.locations = Json::object();
  location.overall_point = text_member(request, "overall-point");
  location.sub_points = points.is_array() ? points : Json::array();
  location.map_image = text_member(request, "mapImage");
  return {
      [order](Json& r) { galleries::reorder_photos(r, order); },
      [updates](Json& r) { galleries::update_photo_fields(r, updates.is_array() ? updates : Json::array()); },
      [filename, points](Json& r) { galleries::replace_photo_sub_points(r, filename, points); },
      [filename](Json& r) { galleries::find_photo(r, filename); },
      [trip](Json& r) { galleries::apply_trip_update(r, trip.is_object() ? trip : Json::object()); },
      [metadata](Json& r) { galleries::apply_metadata_update(r, metadata.is_object() ? metadata : Json::object()); },
      [location](Json& r) { galleries::apply_location_update(r, location); },
  };
}

void read_pages(const Json& record) {
  const galleries::PageContext page{kProject, "http://g.localhost:9847/"};
  const Json project = Json{{"dev_project", kProject}, {"project_type", "gallery"}};
  refused_or_done([&] { galleries::invalid_template_text(galleries::available_templates(record)); });
  refused_or_done([&] { galleries::timeline_page(page, project, record); });
  refused_or_done([&] { galleries::mystery_dots_page(page, project, record); });
  refused_or_done([&] { galleries::grid_page(page, project, record, galleries::GridOptions{}); });
  refused_or_done([&] { galleries::default_page(page, project, record, "slides"); });
}

void use_universe(const Scratch& scratch, const std::string& text, const Json& gallery) {
  std::error_code ignored;
  fs::remove_all(scratch.universe_dir, ignored);
  fs::create_directories(scratch.universe_dir);
  orvex::core::write_text_file(scratch.universe_dir / galleries::kUniverseFileName, text);
  refused_or_done([&] {
    galleries::WaypointUniverse universe(scratch.universe_dir);
    if (gallery.is_object()) refused_or_done([&] { universe.import_gallery(gallery, "g", "u"); });
    universe.search("a");
    const Json& waypoints = universe.universe()["waypoints"];
    if (!waypoints.empty()) universe.get_related(text_member(waypoints[0], "id"));
    universe.get_stats();
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Scratch scratch;
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (const fs::path& copy : {galleries::trip_copy_path(scratch.context, kProject),
                               galleries::dist_copy_path(scratch.context, kProject)}) {
    orvex::core::write_text_file(copy, text);
  }
  const std::optional<Json> record = orvex::core::parse_json(text);
  const Json parsed = record.value_or(Json());
  const Json given = member(parsed, "request", Json());
  const Json request = given.is_object() ? given : Json::parse(kDefaultRequest);
  const Json order = member(request, "photo_order", reversed_photos(parsed));
  const auto changes = edits(request, order);
  for (const auto& edit : changes) {
    Json copy = parsed;
    refused_or_done([&] { edit(copy); });
  }
  // Through the copies once, every edit in turn on the record the previous one left (a
  // write per edit would spend the run on flushing files).
  refused_or_done([&] {
    galleries::edit_gallery(scratch.context, kProject, [&](Json& r) {
      for (const auto& edit : changes) refused_or_done([&] { edit(r); });
    });
  });
  Json edited;
  refused_or_done([&] { edited = galleries::read_master_record(scratch.context, kProject).value_or(Json()); });
  read_pages(parsed);
  read_pages(edited);
  use_universe(scratch, text, edited.is_null() ? parsed : edited);
  return 0;
}
