#pragma once
// Reading a connected Dropbox: shared folder links, direct addresses that keep working on a
// published site, the photo fetch behind generation, the folder list and temporary links.
#include <optional>
#include <string>

#include "context/app_context.h"
#include "core/json_io.h"

namespace orvex::media {

using Json = core::Json;

std::optional<std::string> _get_dropbox_shared_folder_link(const context::AppContext& context,
                                                           const std::string& token,
                                                           const std::string& folder_path);

// "dl=0" made "dl=1", or "dl=1" appended.
std::string direct_download_url(const std::string& url);

std::optional<std::string> _get_direct_file_url_from_folder_link(const context::AppContext& context,
                                                                 const std::string& token,
                                                                 const std::string& folder_link,
                                                                 const std::string& file_path);

// {success, error} or {success, photos, locations, shared_folder_link, limited,
// original_count, max_allowed, using_shared_key}. Never throws.
Json _fetch_dropbox_photos(const context::AppContext& context, const std::string& token,
                           const std::string& folder_path = "", const std::string& project_type = "gallery",
                           const std::string& dev_project = "");

// The folder list answer of GET dropbox/list. Throws http::Refusal with Dropbox's status and
// answer when Dropbox refuses, other exceptions for other failures.
Json list_dropbox_folders(const context::AppContext& context, const std::string& token,
                          const std::string& dev_project, const std::string& path);

}  // namespace orvex::media

namespace orvex::media {

// A temporary link to one file; the empty text when Dropbox answered none. Throws
// http::Refusal(status, "Dropbox API error: <status>") for an error status of Dropbox and
// other exceptions for other failures.
std::string get_temporary_link(const context::AppContext& context, const std::string& token,
                               const std::string& path);

// A lasting direct address for one file, made the way generation makes them: through the
// shared link of the file's folder. Absent when the folder cannot be shared (the root) or
// Dropbox names no address.
std::optional<std::string> direct_file_url(const context::AppContext& context, const std::string& token,
                                           const std::string& path);

}  // namespace orvex::media
