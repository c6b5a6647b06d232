/*
 * Builds a gallery's photo list from a Dropbox folder. It lists the folder recursively, reuses or
 * creates a public shared link for it, and turns each image entry into a photo record. Each
 * record's cloudUrl is a direct-download address resolved through that folder link. Locations get
 * colours in the order they first appear, the photos are sorted by filename, and the list is cut
 * to the image cap when the shared app key is in use. A failed listing or link yields {success:
 * false, error}. A failed per-file lookup only leaves that photo's cloudUrl null.
 */
#include "media/dropbox_files.h"

#include <algorithm>
#include <iostream>

#include "core/text.h"
#include "media/dropbox_api.h"
#include "media/dropbox_keys.h"
#include "media/photo_naming.h"

namespace orvex::media {

namespace {

// Fills every field a generated photo carries with placeholder text. The colour is overwritten
// later from the photo's location.
Json photo_record(const Json& entry, const std::string& location,
                  const std::optional<std::string>& cloud_url) {
  const std::string name = entry_text(entry, "name");
  Json photo = Json::object();
  photo["filename"] = name;
  photo["location"] = location;
  photo["sub-point-name"] = "";
  photo["sub-point-position"] = "";
  photo["sub-point-x"] = "";
  photo["sub-point-y"] = "";
  photo["day"] = 0;
  photo["title"] = photo_title(name);
  photo["notes"] = "Add your story here!";
  photo["faces"] = Json::array();
  photo["back_of_pic"] = "What's the story behind this moment?";
  photo["mood"] = "happy";
  photo["emoji"] = "";
  photo["favorite"] = false;
  photo["color"] = "";
  photo["aspect_ratio"] = aspect_ratio_class(entry);
  // Without a resolved direct address, cloudUrl is JSON null rather than an empty string.
  photo["cloudUrl"] = cloud_url ? Json(*cloud_url) : Json();
  photo["backupUrl"] = "";
  photo["localPath"] = "./assets/" + name;
  // A missing or non-integer size becomes 0.
  photo["size"] = entry.contains("size") && entry["size"].is_number_integer() ? entry["size"] : Json(0);
  photo["modified"] = entry_text(entry, "client_modified");
  return photo;
}

// Makes a file path relative to the listed folder, keeping a leading slash. For example,
// "/Trips/Rome/a.jpg" under "/Trips" gives "/Rome/a.jpg". For the root (empty folder) the path is
// kept whole.
std::string relative_to(const std::string& path_display, const std::string& folder) {
  std::string relative = !folder.empty() && core::starts_with(path_display, folder)
                             ? path_display.substr(folder.size())
                             : path_display;
  if (!core::starts_with(relative, "/")) relative = "/" + relative;
  return relative;
}

bool is_image_file(const Json& entry) {
  // Folder entries and files whose extension is not an image extension are skipped.
  return entry_text(entry, ".tag") == "file" && is_image_extension(file_extension(entry_text(entry, "name")));
}

}  // namespace

// Reuses an existing link whose path matches the folder. Otherwise it creates a public, view-only
// link. Any exception is logged and answered as absent.
std::optional<std::string> _get_dropbox_shared_folder_link(const context::AppContext& context,
                                                           const std::string& token,
                                                           const std::string& folder_path) {
  try {
    Json listed = dropbox_call(context, token, "/2/sharing/list_shared_links", Json{{"path", folder_path}},
                               kShortTimeout);
    // Dropbox reports path_lower in lower case, so both sides are lowered before comparing.
    const std::string wanted = core::ascii_lower(folder_path);
    if (listed.contains("links") && listed["links"].is_array()) {
      for (const Json& link : listed["links"]) {
        if (core::ascii_lower(entry_text(link, "path_lower")) == wanted) return entry_text(link, "url");
      }
    }
    Json settings{{"requested_visibility", "public"}, {"audience", "public"}, {"access", "viewer"}};
    Json created = dropbox_call(context, token, "/2/sharing/create_shared_link_with_settings",
                                Json{{"path", folder_path}, {"settings", settings}}, kShortTimeout);
    return entry_text(created, "url");
  } catch (const std::exception& error) {
    std::cout << "Error getting shared folder link for " << folder_path << ": " << error.what() << std::endl;
    return std::nullopt;
  }
}

std::string direct_download_url(const std::string& url) {
  if (url.find("dl=") != std::string::npos) return core::replace_all(url, "dl=0", "dl=1");
  return url + (url.find('?') != std::string::npos ? "&" : "?") + "dl=1";
}

std::optional<std::string> _get_direct_file_url_from_folder_link(const context::AppContext& context,
                                                                 const std::string& token,
                                                                 const std::string& folder_link,
                                                                 const std::string& file_path) {
  try {
    // Asks Dropbox for the metadata of the file at this path inside the shared folder link. Its
    // url is then forced to direct download.
    Json answer = dropbox_call(context, token, "/2/sharing/get_shared_link_metadata",
                               Json{{"url", folder_link}, {"path", file_path}}, kShortTimeout);
    const std::string url = entry_text(answer, "url");
    if (url.empty()) return std::nullopt;
    return direct_download_url(url);
  } catch (const std::exception& error) {
    std::cout << "Error resolving direct URL for " << file_path
              << " from shared folder link: " << error.what() << std::endl;
    return std::nullopt;
  }
}

Json _fetch_dropbox_photos(const context::AppContext& context, const std::string& token,
                           const std::string& folder_path, const std::string& project_type,
                           const std::string& dev_project) {
  // "/" names the root, which the Dropbox API takes as "".
  const std::string folder = folder_path == "/" ? "" : folder_path;
  Json listing;
  try {
    listing = list_folder(context, token, folder, true, kListTimeout);
  } catch (const std::exception& error) {
    return Json{{"success", false}, {"error", error.what()}};
  }
  auto folder_link = _get_dropbox_shared_folder_link(context, token, folder);
  if (!folder_link) return Json{{"success", false}, {"error", "Could not create shared folder link"}};
  static const char* kColours[] = {"var(--c1)", "var(--c2)", "var(--c3)", "var(--c4)", "var(--c5)"};
  Json photos = Json::array();
  Json locations = Json::object();
  const Json entries =
      listing.contains("entries") && listing["entries"].is_array() ? listing["entries"] : Json::array();
  for (const Json& entry : entries) {
    if (!is_image_file(entry)) continue;
    const std::string path_display = entry_text(entry, "path_display");
    auto url = _get_direct_file_url_from_folder_link(context, token, *folder_link,
                                                     relative_to(path_display, folder));
    const std::string location = _extract_location_from_path(path_display);
    if (!locations.contains(location)) {
      // The colour index is the number of locations seen so far, modulo 5. For example, the sixth
      // distinct location gets "var(--c1)" again.
      locations[location] = Json{{"color", kColours[locations.size() % 5]}, {"emoji", ""}};
    }
    photos.push_back(photo_record(entry, location, url));
  }
  for (Json& photo : photos) photo["color"] = locations[photo["location"].get<std::string>()]["color"];
  // A stable sort keeps listing order between equal filenames from different sub-folders.
  std::stable_sort(photos.begin(), photos.end(), [](const Json& a, const Json& b) {
    return a["filename"].get<std::string>() < b["filename"].get<std::string>();
  });
  const bool shared = _is_using_shared_dropbox_key(context, dev_project);
  const bool tutorial = project_type == "tutorial";
  // Tutorials always get MAX_IMAGES_OWN_KEY and are never cut.
  const int limit = tutorial ? MAX_IMAGES_OWN_KEY : _get_max_images_limit(context, dev_project);
  const std::size_t found = photos.size();
  // For example, with the shared key and a cap of 12, 20 found images keep the first 12 by
  // filename, and original_count reports 20.
  const bool limited = !tutorial && shared && found > static_cast<std::size_t>(limit);
  if (limited) photos.erase(photos.begin() + limit, photos.end());
  return Json{{"success", true},        {"photos", photos},
              {"locations", locations}, {"shared_folder_link", *folder_link},
              {"limited", limited},     {"original_count", found},
              {"max_allowed", limit},   {"using_shared_key", shared}};
}

}  // namespace orvex::media
