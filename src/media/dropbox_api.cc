/*
 * Wraps the Dropbox HTTP calls. dropbox_call posts a JSON body with a bearer header to the API
 * host and returns the answer only when it is a JSON object; list_folder is built on it.
 * dropbox_upload sends raw bytes to the content host with its arguments in a header and returns
 * the raw answer. entry_text reads a text field from an entry of those answers.
 */
#include "media/dropbox_api.h"

namespace orvex::media {

namespace {

std::string bearer(const std::string& token) { return "Authorization: Bearer " + token; }

}  // namespace

Json dropbox_call(const context::AppContext& context, const std::string& token, const std::string& path,
                  const Json& body, long timeout_seconds) {
  WebAnswer answer = web_post(context.settings.dropbox_api_url + path,
                              {bearer(token), "Content-Type: application/json"},
                              core::dump_json(body), timeout_seconds);
  // An error status becomes a DropboxError before any parsing, so an error body that is not JSON
  // still carries its text.
  if (!answer.ok()) throw DropboxError(answer.status, answer.body);
  std::string error;
  auto parsed = core::parse_json(answer.body, &error);
  // A valid JSON answer that is an array, a string or a number is refused here as well.
  if (!parsed || !parsed->is_object())
    throw std::runtime_error("Dropbox answered something that is not JSON: " + error);
  return *parsed;
}

Json list_folder(const context::AppContext& context, const std::string& token, const std::string& path,
                 bool recursive, long timeout_seconds) {
  return dropbox_call(context, token, "/2/files/list_folder",
                      Json{{"path", path}, {"recursive", recursive}, {"include_media_info", true}},
                      timeout_seconds);
}

WebAnswer dropbox_upload(const context::AppContext& context, const std::string& token, const std::string& path,
                         const std::string& content, long timeout_seconds) {
  // The argument header is ASCII only: non-ASCII letters of the path go as \u escapes.
  const std::string argument = Json{{"path", path}, {"mode", "overwrite"}}.dump(-1, ' ', true);
  return web_post(context.settings.dropbox_content_url + "/2/files/upload",
                  {bearer(token), "Dropbox-API-Arg: " + argument, "Content-Type: application/octet-stream"},
                  content, timeout_seconds);
}

std::string entry_text(const Json& entry, const char* name) {
  // A non-object entry, a missing field or a non-text value such as a number all give "".
  return entry.is_object() && entry.contains(name) && entry[name].is_string() ? entry[name].get<std::string>()
                                                                              : "";
}

}  // namespace orvex::media
