/*
 * Reports the tutorial's background limits, uploads a background picture to Dropbox and answers
 * with a link to it, and reads or clears the Dropbox token members of the project's blotter file.
 * An upload first checks the key kind and counts the stored background, then takes the project's
 * access token, sends the raw file, and asks for a shared link. If no shared link comes back, it
 * builds a URL from the upload's id. The key-info and upload answers both use
 * kMaxTutorialBackgrounds and tutorial_background_count. Status and disconnect work only on the
 * blotter, through tutorial_blotter's 404 check.
 */
#include "builders/tutorial_dropbox.h"

#include "builders/html_builder.h"
#include "builders/tutorial.h"
#include "core/text.h"
#include "core/times.h"
#include "http/refusal.h"
#include "media/dropbox_api.h"
#include "media/dropbox_keys.h"
#include "media/dropbox_tokens.h"

namespace orvex::builders {

namespace fs = std::filesystem;

// Counts leniently (strict false), so an unreadable gallery-data.json counts as zero instead of
// failing the request. The count is at most 1, so with 999 as the limit a count of 1 gives
// can_upload true and limit_reached false; the two flags are always opposites.
Json tutorial_key_info(const context::AppContext& context, const std::string& dev_project) {
  const bool shared = media::_is_using_shared_dropbox_key(context, dev_project);
  const int current = tutorial_background_count(context, dev_project, false);
  return Json{{"success", true},
              {"using_shared_key", shared},
              {"max_backgrounds", kMaxTutorialBackgrounds},
              {"current_backgrounds", current},
              {"can_upload", current < kMaxTutorialBackgrounds},
              {"limit_reached", current >= kMaxTutorialBackgrounds},
              {"key_type", shared ? "shared" : "own"}};
}

namespace {

// The Dropbox hosts are the operator's settings. Generous limits: a background may be a
// large picture on a slow line, and the page shows a spinner meanwhile.
constexpr long kUploadTimeout = 600;
// Used for the shared-link call, which sends only a small JSON body.
constexpr long kLinkTimeout = 120;

// The uploaded file's Dropbox metadata; any failure ends the request.
Json upload_file(const context::AppContext& context, const std::string& token, const std::string& path,
                 const std::string& content) {
  media::WebAnswer reply;
  try {
    // Transport failures become a runtime_error whose text is the prefix, the transport's cause
    // and a trailing space; the test checks that exact shape.
    reply = media::dropbox_upload(context, token, path, content, kUploadTimeout);
  } catch (const media::WebError& e) {
    throw std::runtime_error("Dropbox upload failed: " + e.cause() + " ");
  }
  // A reply that arrived but is not ok keeps its status and body in the message, e.g. "Dropbox
  // upload failed: HTTP 409 {...}".
  if (!reply.ok()) {
    throw std::runtime_error("Dropbox upload failed: HTTP " + std::to_string(reply.status) + " " + reply.body);
  }
  std::string error;
  auto answer = core::parse_json(reply.body, &error);
  // A body that parses to an array or a scalar fails as well, and the parse error text may then be
  // empty.
  if (!answer || !answer->is_object()) throw std::runtime_error("Dropbox upload answer is not JSON: " + error);
  return *answer;
}

// A shared link when Dropbox gives one (made to serve the raw file), else nothing.
std::optional<std::string> shared_link(const context::AppContext& context, const std::string& token,
                                       const std::string& path) {
  Json answer;
  try {
    // Any exception, whether transport or service, yields nullopt so the caller falls back to the
    // id-built URL instead of failing after a successful upload.
    answer = media::dropbox_call(context, token, "/2/sharing/create_shared_link_with_settings", Json{{"path", path}},
                                 kLinkTimeout);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!answer.contains("url") || !answer["url"].is_string()) return std::nullopt;
  return core::replace_all(answer["url"].get<std::string>(), "?dl=0", "?raw=1");
}

}  // namespace

Json upload_tutorial_background(const context::AppContext& context, const std::string& dev_project,
                                const BackgroundFile& file) {
  const bool shared = media::_is_using_shared_dropbox_key(context, dev_project);
  // The strict count throws on an unreadable gallery-data.json before any token lookup or network
  // call; the count only feeds limit_info below.
  const int count = tutorial_background_count(context, dev_project, true);
  const auto token = media::_get_access_token(context, dev_project);
  // Without a token the request stops with 401 and nothing is sent.
  if (!token) throw http::Refusal(401, "Dropbox not connected");
  // The browser's filename becomes the last path segment, e.g. room.png gives
  // /tutorial_backgrounds/room.png.
  const std::string path = "/tutorial_backgrounds/" + file.filename;
  const Json uploaded = upload_file(context, *token, path, file.content);
  std::string url;
  if (auto link = shared_link(context, *token, path)) {
    url = *link;
  } else {
    // The fallback takes the upload metadata's string id, or "" when it is absent, e.g. id
    // "id:abc" gives dropbox_dl_url + "/s/id:abc/room.png".
    const std::string id = uploaded.contains("id") && uploaded["id"].is_string() ? uploaded["id"].get<std::string>() : "";
    url = context.settings.dropbox_dl_url + "/s/" + id + "/" + file.filename;
  }
  // Counts the new upload, e.g. a stored background (count 1) gives current 2 and remaining 997.
  const int current = count + 1;
  return Json{{"success", true},
              {"url", url},
              {"filename", file.filename},
              {"path", path},
              {"limit_info",
               {{"using_shared_key", shared},
                {"max_backgrounds", kMaxTutorialBackgrounds},
                {"current_backgrounds", current},
                {"remaining", kMaxTutorialBackgrounds - current}}}};
}

namespace {

// The blotter lives in data/<dev_project>/orvex_blotter.json, a different folder from the gallery
// data in data/<dev_project>_trip. A missing file is a 404 for both status and disconnect.
fs::path tutorial_blotter(const context::AppContext& context, const std::string& dev_project) {
  const fs::path path = context.data / dev_project / "orvex_blotter.json";
  if (!fs::exists(path)) throw http::Refusal(404, "Tutorial project not found");
  return path;
}

}  // namespace

bool tutorial_dropbox_connected(const context::AppContext& context, const std::string& dev_project) {
  const Json blotter = read_json_or_empty(tutorial_blotter(context, dev_project));
  // A blotter that is not an object, or has no token member, means not connected.
  if (!blotter.is_object() || !blotter.contains("dropbox_access_token")) return false;
  const Json& token = blotter["dropbox_access_token"];
  // A non-string or empty token also counts as not connected.
  return token.is_string() && !token.get<std::string>().empty();
}

void disconnect_tutorial_dropbox(const context::AppContext& context, const std::string& dev_project) {
  const fs::path path = tutorial_blotter(context, dev_project);
  Json blotter = read_json_or_empty(path);
  // Throws instead of writing, so a blotter that is not an object is never replaced by one holding
  // only last_modified.
  if (!blotter.is_object()) throw std::runtime_error("the blotter does not hold a JSON object");
  // Each member is erased whether or not it is present, so disconnecting twice keeps the other
  // members and only restamps the time.
  blotter.erase("dropbox_access_token");
  blotter.erase("dropbox_refresh_token");
  blotter["last_modified"] = core::now_iso();
  core::write_json_file(path, blotter);
}

}  // namespace orvex::builders
