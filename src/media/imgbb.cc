/*
 * Uploads image bytes to imgbb and keeps its API key. The key comes from the IMGBB_API_KEY
 * environment variable first, then from a trimmed security file, and each upload reads it afresh.
 * The bytes are posted base64-encoded as a form field, with the key in the query. upload_to_imgbb
 * and upload_local_image pass http::Refusal through unchanged and turn any other exception into a
 * 500 Refusal; the local path also checks the extension first and writes to the project log.
 */
#include "media/imgbb.h"

#include <cstdlib>

#include "core/crypto.h"
#include "core/text.h"
#include "media/dropbox_keys.h"
#include "media/photo_naming.h"
#include "media/web_client.h"
#include "projects/project_config.h"

namespace orvex::media {

namespace {

// The imgbb call; the key travels in the query and never appears in a message.
WebAnswer call_imgbb(const context::AppContext& context, const std::string& key, const std::string& bytes,
                     const std::optional<std::string>& name) {
  // The bytes go base64-encoded because they travel as a text form field.
  Fields fields = {{"image", core::base64_encode(bytes)}};
  if (name) fields.emplace_back("name", *name);
  // The key is form-encoded so any reserved characters survive in the query.
  const std::string query = form_encode({{"key", key}});
  return web_post_form(context.settings.imgbb_api_url + "/1/upload?" + query, fields, kImgbbTimeout);
}

Json answer_data(const WebAnswer& answer) {
  auto parsed = core::parse_json(answer.body);
  if (!parsed || !parsed->is_object()) throw std::runtime_error("ImgBB answered something that is not JSON");
  return *parsed;
}

std::string text_in(const Json& object, const char* name) {
  return object.is_object() && object.contains(name) && object[name].is_string()
             ? object[name].get<std::string>()
             : "";
}

bool allowed_local_type(const std::string& filename) {
  // The extension is compared in lower case, so ".PNG" passes.
  static const char* kAllowed[] = {".jpg", ".jpeg", ".png", ".gif", ".webp", ".svg", ".bmp"};
  const std::string extension = core::ascii_lower(file_extension(filename));
  for (const char* allowed : kAllowed) {
    if (extension == allowed) return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> read_imgbb_key(const context::AppContext& context) {
  // An environment variable that is set but empty is ignored, and the file is read instead.
  if (const char* env = std::getenv("IMGBB_API_KEY"); env && *env) return std::string(env);
  auto text = core::read_text_file(context.data_root / "security" / "imgbb_api_key.txt");
  if (!text) return std::nullopt;
  // Invalid UTF-8 is dropped before trimming, and a blank file counts as no key.
  std::string key = core::trim(core::utf8_drop_invalid(*text));
  if (key.empty()) return std::nullopt;
  return key;
}

void save_imgbb_key(const context::AppContext& context, const std::string& api_key) {
  const std::string key = core::trim(api_key);
  // Trimming comes first, so a key made only of whitespace is refused with 400.
  if (key.empty()) throw http::Refusal(400, "No key provided");
  write_security_file(context, "imgbb_api_key.txt", key);
}

Json upload_to_imgbb(const context::AppContext& context, const std::string& bytes) {
  auto key = read_imgbb_key(context);
  if (!key) throw http::Refusal(500, kImgbbKeyMissing);
  try {
    WebAnswer answer = call_imgbb(context, *key, bytes, std::nullopt);
    // On a non-200 status, the raw answer body is added to the message, for example "ImgBB upload
    // failed: Bad image".
    if (answer.status != 200) throw http::Refusal(500, "ImgBB upload failed: " + answer.body);
    Json parsed = answer_data(answer);
    // The success field must be the boolean true; any other value is refused.
    if (!parsed.contains("success") || parsed["success"] != true)
      throw http::Refusal(500, "ImgBB upload failed");
    const Json data = parsed.contains("data") ? parsed["data"] : Json::object();
    const std::string url = text_in(data, "url");
    // With no thumb url, thumb_url falls back to the main url.
    const std::string thumb = data.is_object() && data.contains("thumb") ? text_in(data["thumb"], "url") : "";
    return Json{{"success", true},
                {"url", url},
                {"thumb_url", thumb.empty() ? url : thumb},
                {"delete_url", text_in(data, "delete_url")},
                {"message", "Image uploaded to ImgBB successfully!"}};
  } catch (const http::Refusal&) {
    throw;
  } catch (const std::exception& error) {
    throw http::Refusal(500, std::string("Upload failed: ") + error.what());
  }
}

Json upload_local_image(context::AppContext& context, const std::string& dev_project,
                        const std::string& filename, const std::string& bytes) {
  // The type is checked before the key, so a wrong extension is refused with 400 before the
  // service is called.
  if (!allowed_local_type(filename)) {
    throw http::Refusal(400, "Invalid file type. Allowed: jpg, jpeg, png, gif, webp, svg, bmp");
  }
  auto key = read_imgbb_key(context);
  if (!key) throw http::Refusal(500, kImgbbKeyMissing);
  try {
    WebAnswer answer = call_imgbb(context, *key, bytes, file_stem(filename));
    if (answer.status != 200) throw http::Refusal(500, "ImgBB upload failed: " + answer.body);
    const Json parsed = answer_data(answer);
    // Unlike upload_to_imgbb, the success field is not checked here; a missing data.url gives an
    // empty url.
    const std::string url = parsed.contains("data") ? text_in(parsed["data"], "url") : "";
    // The log entry is written only after a 200 answer that parses.
    projects::log_message(context, dev_project, " Local image auto-uploaded to ImgBB: " + filename);
    return Json{
        {"success", true}, {"url", url}, {"filename", filename}, {"message", "Image uploaded to ImgBB CDN!"}};
  } catch (const http::Refusal&) {
    throw;
  } catch (const std::exception& error) {
    // Only exceptions that are not Refusals are logged as errors; a non-200 answer throws a
    // Refusal and is not logged.
    projects::log_message(context, dev_project,
                          std::string(" Error uploading local image to ImgBB: ") + error.what(), "error");
    throw http::Refusal(500, std::string("Upload failed: ") + error.what());
  }
}

}  // namespace orvex::media
