/*
 * Resolves which Dropbox app key a project uses, decides whether that key is the shared one that
 * caps images, and stores project keys and security files. Resolution tries the project's
 * keys/dropbox_app_key.txt, then DROPBOX_APP_KEY, then the global file under
 * data_root/.orvex/security; the first non-empty value wins. The shared-key test and the image cap
 * both go through this resolution, so saving a project key changes the cap on the next call. The
 * files written here get mode 0600.
 */
#include "media/dropbox_keys.h"

#include <sys/stat.h>

#include <cstdlib>

#include "core/json_io.h"
#include "core/text.h"
#include "projects/project_config.h"

namespace orvex::media {

namespace {

// A key file's text without surrounding blanks and without any line break inside, so a
// key pasted over two lines still reads as one.
std::optional<std::string> read_key_file(const fs::path& path) {
  // The error_code overload makes a missing or unreachable path answer false instead of throwing.
  std::error_code error;
  if (!fs::is_regular_file(path, error)) return std::nullopt;
  auto text = core::read_text_file(path);
  if (!text) return std::nullopt;
  // Trimming happens first and inner breaks are erased afterwards, so "abc\r\ndef\n" reads as
  // "abcdef".
  std::string key = core::trim(*text);
  std::erase(key, '\r');
  std::erase(key, '\n');
  // A blank file counts as no key, so resolution moves on to the next source.
  if (key.empty()) return std::nullopt;
  return key;
}

bool is_letters_and_digits(const std::string& text) {
  // Only ASCII letters and digits pass, so each byte of a UTF-8 letter fails. Empty text passes,
  // which is why callers test for empty first.
  for (unsigned char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
  }
  return true;
}

}  // namespace

fs::path project_key_file(const context::AppContext& context, const std::string& dev_project) {
  return context.data / dev_project / "keys" / "dropbox_app_key.txt";
}

fs::path global_key_file(const context::AppContext& context) {
  return context.data_root / ".orvex" / "security" / "dropbox_app_key.txt";
}

std::optional<std::string> _read_dropbox_app_key(const context::AppContext& context,
                                                 const std::optional<std::string>& dev_project) {
  // An absent or empty project name skips the project file.
  if (dev_project && !dev_project->empty()) {
    if (auto key = read_key_file(project_key_file(context, *dev_project))) return key;
  }
  if (const char* env = std::getenv("DROPBOX_APP_KEY")) {
    std::string key = core::trim(env);
    // A blank environment value falls through to the global file.
    if (!key.empty()) return key;
  }
  return read_key_file(global_key_file(context));
}

bool _is_using_shared_dropbox_key(const context::AppContext& context, const std::string& dev_project) {
  auto key = _read_dropbox_app_key(context, dev_project);
  // With no key resolved at all, the project counts as not using the shared key.
  return key && *key == context.settings.shared_dropbox_app_key;
}

int _get_max_images_limit(const context::AppContext& context, const std::string& dev_project) {
  return _is_using_shared_dropbox_key(context, dev_project) ? MAX_IMAGES_SHARED_KEY : MAX_IMAGES_OWN_KEY;
}

std::string save_project_app_key(context::AppContext& context, const std::string& dev_project,
                                 const std::string& app_key) {
  const std::string key = core::trim(app_key);
  if (key.empty()) throw http::Refusal(400, "App key is required");
  // The emptiness check comes first so that "" and blanks get their own message.
  if (!is_letters_and_digits(key)) throw http::Refusal(400, "Invalid app key format");
  try {
    fs::create_directories(context.data / dev_project / "keys");
    core::write_text_file(project_key_file(context, dev_project), key, 0600);
  } catch (const std::exception& error) {
    projects::log_message(context, dev_project, std::string(" Error saving Dropbox app key: ") + error.what(),
                          "error");
    // The failure is logged to the project and then rethrown unchanged to the caller.
    throw;
  }
  // Only the first 8 characters of the key reach the log.
  projects::log_message(context, dev_project, " Saved custom Dropbox app key: " + key.substr(0, 8) + "...");
  return key;
}

void write_security_file(const context::AppContext& context, const std::string& name,
                         const std::string& text) {
  // Security files live directly under data_root/security.
  const fs::path folder = context.data_root / "security";
  if (!fs::is_directory(folder)) {
    // The folder is restricted to its owner only when created here. An existing folder keeps its
    // mode.
    fs::create_directory(folder);
    ::chmod(folder.c_str(), 0700);
  }
  core::write_text_file(folder / name, text, 0600);
}

void save_legacy_dropbox_token(const context::AppContext& context, const std::string& token) {
  // The token is trimmed, and a blank one is refused before any file is touched.
  const std::string value = core::trim(token);
  if (value.empty()) throw http::Refusal(400, "No token provided");
  write_security_file(context, "dropbox_token.txt", value);
}

}  // namespace orvex::media
