// The folder picker's list: the root's folders with their image counts, or the entries of
// one folder as Dropbox gives them.
#include <cctype>
#include <iostream>

#include "http/refusal.h"
#include "media/dropbox_api.h"
#include "media/dropbox_files.h"

namespace orvex::media {

namespace {

// The root count looks only at the text after the last dot, so ".jpg" counts as an image
// here although the photo fetch sees no extension in it.
bool counts_as_image(const std::string& name) {
  static const char* kImages[] = {".jpg", ".jpeg", ".png", ".gif", ".webp", ".bmp", ".tiff"};
  const auto dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  std::string extension = name.substr(dot);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* image : kImages) {
    if (extension == image) return true;
  }
  return false;
}

// Counts the images anywhere below the folder: a folder whose photos all lie in sub-folders
// (a year folder holding one folder per trip) is as good a gallery source as any, since the
// photo fetch reads the folder recursively.
long long count_images(const context::AppContext& context, const std::string& token,
                       const std::string& folder) {
  Json listing = list_folder(context, token, folder, true, kShortTimeout);
  long long count = 0;
  if (!listing.contains("entries") || !listing["entries"].is_array()) return 0;
  for (const Json& entry : listing["entries"]) {
    if (entry_text(entry, ".tag") == "file" && counts_as_image(entry_text(entry, "name"))) ++count;
  }
  return count;
}

// The folder the gallery was last generated from, from the source copy.
std::pair<Json, Json> current_folder(const context::AppContext& context, const std::string& dev_project) {
  auto record = core::read_json_file(context.data / dev_project / "source" / "gallery-data.json");
  if (!record || !record->is_object() || !record->contains("dropbox_folder")) return {Json(), Json()};
  const Json& folder = (*record)["dropbox_folder"];
  if (!folder.is_object()) return {Json(), Json()};
  return {folder.value("path", Json()), folder.value("shared_link", Json())};
}

}  // namespace

namespace {

Json folder_listing(const context::AppContext& context, const std::string& token, const std::string& dev_project,
                    const std::string& path) {
  const std::string folder = path == "/" ? "" : path;
  Json listing = list_folder(context, token, folder, false, kListTimeout);
  const Json entries =
      listing.contains("entries") && listing["entries"].is_array() ? listing["entries"] : Json::array();
  if (!folder.empty()) return Json{{"success", true}, {"entries", entries}, {"path", path}};
  Json folders = Json::array();
  for (const Json& entry : entries) {
    if (entry_text(entry, ".tag") != "folder") continue;
    const std::string folder_path = entry_text(entry, "path_display");
    const std::string name = entry_text(entry, "name");
    if (folder_path.empty() || folder_path == "/") {
      std::cout << "DEBUG: Skipping invalid folder_path: '" << folder_path << "' for folder_name: '" << name
                << "'" << std::endl;
      continue;
    }
    long long count = 0;
    try {
      count = count_images(context, token, folder_path);
      if (count == 0) continue;
    } catch (const std::exception& error) {
      std::cout << "Error counting photos in " << folder_path << ": " << error.what() << std::endl;
    }
    folders.push_back(Json{{"name", name}, {"path", folder_path}, {"file_count", count}});
  }
  auto [current, link] = current_folder(context, dev_project);
  return Json{
      {"success", true}, {"folders", folders}, {"current_folder", current}, {"current_shared_link", link}};
}

}  // namespace

// An error status of Dropbox ends the request with that status and Dropbox's own answer.
Json list_dropbox_folders(const context::AppContext& context, const std::string& token,
                          const std::string& dev_project, const std::string& path) {
  try {
    return folder_listing(context, token, dev_project, path);
  } catch (const DropboxError& error) {
    throw http::Refusal(static_cast<int>(error.status()), error.body());
  }
}

}  // namespace orvex::media

namespace orvex::media {

std::string get_temporary_link(const context::AppContext& context, const std::string& token,
                               const std::string& path) {
  try {
    return entry_text(
        dropbox_call(context, token, "/2/files/get_temporary_link", Json{{"path", path}}, kShortTimeout),
        "link");
  } catch (const DropboxError& error) {
    throw http::Refusal(static_cast<int>(error.status()), "Dropbox API error: " + std::to_string(error.status()));
  }
}

}  // namespace orvex::media

namespace orvex::media {

std::optional<std::string> direct_file_url(const context::AppContext& context, const std::string& token,
                                           const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return std::nullopt;
  auto folder_link = _get_dropbox_shared_folder_link(context, token, path.substr(0, slash));
  if (!folder_link) return std::nullopt;
  return _get_direct_file_url_from_folder_link(context, token, *folder_link, path.substr(slash));
}

}  // namespace orvex::media
