/*
 * Reads every setting from the environment, keeping the struct's defaults where a variable is
 * unset. Malformed PORT and ORVEX_RESTORE_MAX_BYTES values are refused with std::invalid_argument.
 */
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "context/app_context.h"
#include "core/text.h"

namespace orvex::context {

namespace {

std::string env_or(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  // A variable that is set but empty yields the empty string, not the fallback.
  return value ? std::string(value) : fallback;
}

int parse_port(const std::string& text) {
  const std::string trimmed = core::trim(text);
  // Surrounding blanks are trimmed, and at most nine digits keeps std::stoi from overflowing int.
  // For example " 8080 " gives 8080, while "80a" or an empty PORT throws.
  if (trimmed.empty() || trimmed.size() > 9) throw std::invalid_argument("invalid PORT value: '" + text + "'");
  for (char c : trimmed) {
    if (c < '0' || c > '9') throw std::invalid_argument("invalid PORT value: '" + text + "'");
  }
  return std::stoi(trimmed);
}

std::uint64_t parse_byte_count(const char* name, const std::string& text) {
  // Up to 19 digits always fits in 64 bits. Signs, inner blanks and zero are refused, so both "0"
  // and "1e9" throw; the caller trims outer blanks first.
  const bool digits = !text.empty() && text.size() <= 19 && text.find_first_not_of("0123456789") == std::string::npos;
  if (!digits || std::stoull(text) == 0) throw std::invalid_argument(std::string("invalid ") + name + " value: '" + text + "'");
  return std::stoull(text);
}

}  // namespace

Settings read_settings() {
  Settings s;
  s.port = parse_port(env_or("PORT", "9847"));
  s.dev_mode = core::truthy(env_or("DEV_MODE", "false"));
  s.self_contained = core::truthy(env_or("ORVEX_SELF_CONTAINED", "false"));
  s.browser = env_or("BROWSER", "");
  s.code_root_override = env_or("ORVEX_CODE_ROOT", "");
  s.dropbox_api_url = env_or("ORVEX_DROPBOX_API_URL", s.dropbox_api_url);
  s.dropbox_content_url = env_or("ORVEX_DROPBOX_CONTENT_URL", s.dropbox_content_url);
  s.dropbox_web_url = env_or("ORVEX_DROPBOX_WEB_URL", s.dropbox_web_url);
  s.dropbox_dl_url = env_or("ORVEX_DROPBOX_DL_URL", s.dropbox_dl_url);
  s.shared_dropbox_app_key = env_or("ORVEX_SHARED_DROPBOX_APP_KEY", s.shared_dropbox_app_key);
  s.imgbb_api_url = env_or("ORVEX_IMGBB_API_URL", s.imgbb_api_url);
  s.imgbb_image_host = env_or("ORVEX_IMGBB_IMAGE_HOST", s.imgbb_image_host);
  s.gitlab_default_host = env_or("ORVEX_GITLAB_DEFAULT_HOST", s.gitlab_default_host);
  s.tunnel_domain = env_or("ORVEX_TUNNEL_DOMAIN", s.tunnel_domain);
  s.tester_ftp_host = env_or("ORVEX_TESTER_FTP_HOST", "");
  s.tester_ftp_user = env_or("ORVEX_TESTER_FTP_USER", "");
  s.tester_ftp_password = env_or("ORVEX_TESTER_FTP_PASSWORD", "");
  // Pieces are trimmed and empty ones dropped: " a , ,b:80" gives {"a", "b:80"}.
  for (const std::string& host : core::split(env_or("ORVEX_FETCH_ALLOWED_HOSTS", ""), ',')) {
    if (!core::trim(host).empty()) s.fetch_allowed_hosts.push_back(core::trim(host));
  }
  const std::string restore_max = core::trim(env_or("ORVEX_RESTORE_MAX_BYTES", ""));
  // When the variable is unset or blank, the 20 GiB default stays.
  if (!restore_max.empty()) s.restore_max_bytes = parse_byte_count("ORVEX_RESTORE_MAX_BYTES", restore_max);
  return s;
}

}  // namespace orvex::context
