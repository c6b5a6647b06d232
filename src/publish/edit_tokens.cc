/*
 * Issues, checks and uses passphrase-protected edit tokens for a project's live data file, and
 * uploads saved data over FTP. generate_edit_token stores the hash of token, passphrase and
 * project name, together with an expiry, in the blotter's edit_config. check_edit_access gives the
 * editor a quick answer, while save_and_publish does the full hash check, overwrites the data file
 * and then uploads the same text when edit_config holds an ftp record. Expiry times are local ISO
 * strings, read back through parse_local_iso.
 */
#include "publish/edit_tokens.h"

#include <openssl/crypto.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <stdexcept>

#include "core/crypto.h"
#include "core/text.h"
#include "core/times.h"
#include "projects/project_config.h"
#include "core/loop_lock.h"
#include "publish/credential_store.h"
#include "publish/ftp_client.h"
#include "publish/publish_settings.h"

namespace orvex::publish {

namespace {

fs::path data_file_path(const context::AppContext& context, const std::string& dev_project) {
  return context.data / dev_project / (dev_project + ".json");
}

// The blotter's edit_config, or an empty object (also when there is no blotter).
Json read_edit_config(const context::AppContext& context, const std::string& dev_project) {
  const auto blotter = core::read_json_file(blotter_path(context, dev_project));
  if (!blotter || !blotter->is_object()) return Json::object();
  const auto config = blotter->find("edit_config");
  return config != blotter->end() && config->is_object() ? *config : Json::object();
}

bool is_expired(const Json& config) {
  // The stored string is read as local time; a malformed value throws, which check_edit_access
  // turns into the reason "error".
  return parse_local_iso(config["expires"].get<std::string>()) < std::chrono::system_clock::now();
}

bool filled_text(const Json& body, const char* name) {
  const auto found = body.find(name);
  return found != body.end() && found->is_string() && !found->get<std::string>().empty();
}

void require_valid_token(const context::AppContext& context, const std::string& dev_project, const Json& body,
                         const Json& config) {
  // Checks run in this order: configured, then not expired, then the hash, so an expired token is
  // refused even with the right passphrase.
  if (!config.contains("token_hash") || !config.contains("expires")) {
    throw http::Refusal(403, "Project not configured for live editing");
  }
  if (is_expired(config)) throw http::Refusal(403, "Edit token has expired");
  // The caller must already have made sure that `token` and `passphrase` are non-empty strings, as
  // save_and_publish does with filled_text.
  const std::string hash = edit_token_hash(body["token"].get<std::string>(), body["passphrase"].get<std::string>(),
                                           dev_project);
  if (!same_hash(hash, config["token_hash"].get<std::string>())) {
    throw http::Refusal(403, "Invalid token or passphrase");
  }
}

void upload_data_file(const context::AppContext& context, const std::string& dev_project, const Json& ftp,
                      const std::string& text);

}  // namespace

std::string edit_token_hash(const std::string& token, const std::string& passphrase, const std::string& dev_project) {
  return core::sha256_hex(token + passphrase + dev_project);
}

bool same_hash(const std::string& a, const std::string& b) {
  // Lengths are compared first, so strings of different lengths are unequal without any byte
  // comparison; for equal lengths CRYPTO_memcmp reads every byte.
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::chrono::system_clock::time_point parse_local_iso(const std::string& text) {
  std::tm tm{};
  // Holds whatever follows the seconds, up to 31 non-space characters, and this may only be a
  // fraction such as ".5".
  char rest[32] = {0};
  const int n = std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%31s", &tm.tm_year, &tm.tm_mon, &tm.tm_mday,
                            &tm.tm_hour, &tm.tm_min, &tm.tm_sec, rest);
  // Fewer than six converted fields means there is no full date and time; "next tuesday", for
  // example, converts none.
  if (n < 6) throw std::invalid_argument("Invalid isoformat string: '" + text + "'");
  const std::string fraction = rest;
  // Any suffix other than a dot followed by at least one more character is refused, so a zone such
  // as "Z" or "+01:00" throws.
  if (!fraction.empty() && (fraction[0] != '.' || fraction.size() < 2)) {
    throw std::invalid_argument("Invalid isoformat string: '" + text + "'");
  }
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  // -1 lets mktime decide whether daylight saving applies to that local time.
  tm.tm_isdst = -1;
  const std::time_t seconds = std::mktime(&tm);
  auto point = std::chrono::system_clock::from_time_t(seconds);
  if (!fraction.empty()) {
    // The fraction is cut or zero-padded to six digits: ".5" becomes 500000 microseconds and
    // ".1234567" becomes 123456.
    std::string digits = fraction.substr(1, 6);
    while (digits.size() < 6) digits += '0';
    point += std::chrono::microseconds(std::stol(digits));
  }
  return point;
}

Json generate_edit_token(const context::AppContext& context, const std::string& dev_project, const Json& body) {
  if (!filled_text(body, "passphrase")) throw http::Refusal(400, "Passphrase required");
  Json blotter = read_blotter_or_404(context, dev_project);
  // A missing or non-numeric expires_in_days gives 30 days; a fractional number is allowed because
  // it becomes a double count of 86400-second days, so 1.5 gives 36 hours.
  const Json days = body.contains("expires_in_days") && body["expires_in_days"].is_number()
                        ? body["expires_in_days"]
                        : Json(30);
  // The plain token appears only in this answer; the blotter receives only its hash.
  const std::string token = core::token_urlsafe(32);
  const auto lifetime = std::chrono::duration<double, std::ratio<86400>>(days.get<double>());
  const std::string expires =
      core::iso_from(std::chrono::system_clock::now() +
                     std::chrono::duration_cast<std::chrono::system_clock::duration>(lifetime));
  // Other edit_config keys, such as an ftp record, survive a new token; only the hash, the expiry
  // and the creation time are replaced.
  if (!blotter.contains("edit_config") || !blotter["edit_config"].is_object()) blotter["edit_config"] = Json::object();
  Json& config = blotter["edit_config"];
  config["token_hash"] = edit_token_hash(token, body["passphrase"].get<std::string>(), dev_project);
  config["expires"] = expires;
  config["created_at"] = core::now_iso();
  core::write_json_file(blotter_path(context, dev_project), blotter);
  return Json{{"success", true},
              {"token", token},
              {"expires", expires},
              {"message", "Token expires in " + days.dump() +
                              " days. Save this token - it cannot be retrieved later!"}};
}

std::string host_name_of(const std::string& host_header) {
  std::string host = core::ascii_lower(core::trim(host_header));
  // A bracketed IPv6 host such as "[::1]:9847" yields the text between the brackets.
  if (!host.empty() && host[0] == '[') return host.substr(1, host.find(']') - 1);
  const size_t colon = host.rfind(':');
  // The last colon starts the port, so "localhost:9847" gives "localhost".
  return colon == std::string::npos ? host : host.substr(0, colon);
}

bool is_owner_host(const std::string& host_name) {
  if (host_name == "localhost" || host_name == "127.0.0.1") return true;
  const std::string suffix = ".localhost";
  // A bare ".localhost" has an empty label and is refused.
  if (!core::ends_with(host_name, suffix) || host_name.size() == suffix.size()) return false;
  // Only one label may come before the suffix: "shop.localhost" passes and "a.shop.localhost" does
  // not.
  return host_name.substr(0, host_name.size() - suffix.size()).find('.') == std::string::npos;
}

Json check_edit_access(const context::AppContext& context, const std::string& dev_project,
                       const std::string& host_header, const std::optional<std::string>& token) {
  try {
    // A missing data file is reported before the host check, so even the owner cannot edit a
    // project that has none.
    if (!fs::exists(data_file_path(context, dev_project))) {
      return Json{{"can_edit", false}, {"reason", "project_not_found"}};
    }
    // A request that names a local host is treated as the owner and needs no token.
    if (is_owner_host(host_name_of(host_header))) {
      return Json{{"can_edit", true}, {"reason", "owner"}, {"user", "local_dev"}};
    }
    if (!token || token->empty()) return Json{{"can_edit", false}, {"reason", "no_credentials"}};
    const Json config = read_edit_config(context, dev_project);
    if (!config.contains("token_hash") || !config.contains("expires")) {
      return Json{{"can_edit", false}, {"reason", "not_configured"}};
    }
    if (is_expired(config)) return Json{{"can_edit", false}, {"reason", "token_expired"}};
    // Only the token's length is checked here, more than 10 UTF-8 characters; the hash and
    // passphrase are compared only in save_and_publish.
    if (core::utf8_length(*token) > 10) {
      return Json{{"can_edit", true},
                  {"reason", "token"},
                  {"message", "Valid token format - will validate fully on save"}};
    }
    return Json{{"can_edit", false}, {"reason", "invalid_token_format"}};
  } catch (const std::exception& e) {
    std::cout << " Error checking edit access: " << e.what() << std::endl;
    return Json{{"can_edit", false}, {"reason", "error"}, {"error", e.what()}};
  }
}

Json save_and_publish(const context::AppContext& context, const std::string& dev_project, const Json& body) {
  const auto data = body.find("project_data");
  // project_data must not be missing, null or an empty object; an empty array or an empty string
  // still passes.
  if (!filled_text(body, "token") || !filled_text(body, "passphrase") || data == body.end() || data->is_null() ||
      (data->is_object() && data->empty())) {
    throw http::Refusal(400, "Missing required fields");
  }
  const fs::path file = data_file_path(context, dev_project);
  if (!fs::exists(file)) throw http::Refusal(404, "Project not found");
  const Json config = read_edit_config(context, dev_project);
  // The token is checked before anything is written, so a refused save leaves the data file as it
  // was.
  require_valid_token(context, dev_project, body, config);
  const std::string text = core::dump_json(*data);
  // The local file is written before any upload, so an FTP failure still leaves the new data
  // saved, and the answer stays a success with a warning.
  core::write_text_file(file, text);
  if (!config.contains("ftp") || !config["ftp"].is_object()) {
    return Json{{"success", true}, {"message", "Changes saved locally (no FTP configured)"},
                {"saved_at", core::now_iso()}};
  }
  try {
    upload_data_file(context, dev_project, config["ftp"], text);
  } catch (const std::exception& e) {
    return Json{{"success", true}, {"warning", "Saved locally but FTP failed: " + std::string(e.what())},
                {"saved_at", core::now_iso()}};
  }
  return Json{{"success", true}, {"message", "Changes saved and published successfully!"},
              {"published_at", core::now_iso()}};
}

Json edit_token_status(const context::AppContext& context, const std::string& dev_project) {
  // Called only for its 404 when the project has no blotter.
  read_blotter_or_404(context, dev_project);
  const Json config = read_edit_config(context, dev_project);
  // A non-string expires counts as not configured, which also keeps is_expired from throwing on
  // it.
  if (!config.contains("token_hash") || !config.contains("expires") || !config["expires"].is_string()) {
    return Json{{"configured", false}, {"expires", nullptr}, {"created_at", nullptr}, {"expired", false}};
  }
  return Json{{"configured", true},
              {"expires", config["expires"]},
              {"created_at", config.value("created_at", Json(nullptr))},
              {"expired", is_expired(config)}};
}

std::string get_trip_edit_token(const context::AppContext& context, const std::string& dev_project) {
  const fs::path trip = projects::trip_dir_for(context, dev_project);
  const fs::path path = trip / projects::kBlotterFileName;
  if (!fs::exists(path)) {
    // When the trip folder is missing, this throws a missing-file message instead of creating the
    // folder.
    if (!fs::is_directory(trip)) throw std::runtime_error("No such file or directory: '" + path.string() + "'");
    const std::string token = core::token_urlsafe(16);
    // A fresh trip blotter holds only the project name, the type html and the new token.
    core::write_json_file(path, Json{{"project_name", dev_project}, {"project_type", "html"}, {"edit_token", token}});
    return token;
  }
  std::string error;
  auto blotter = core::read_json_file(path, &error);
  // An unreadable or non-object trip blotter throws with the reader's error text, or with "not a
  // JSON object" when the reader gave none.
  if (!blotter || !blotter->is_object()) throw std::runtime_error(error.empty() ? "not a JSON object" : error);
  if (!blotter->contains("edit_token") || !(*blotter)["edit_token"].is_string()) {
    (*blotter)["edit_token"] = core::token_urlsafe(16);
    core::write_json_file(path, *blotter);
  }
  return (*blotter)["edit_token"].get<std::string>();
}

namespace {

// The live site's data goes to the folder of the edit configuration's own FTP record. A
// record without a password takes the one saved for the production publish, so that no
// password has to sit in the blotter.
void upload_data_file(const context::AppContext& context, const std::string& dev_project, const Json& ftp,
                      const std::string& text) {
  FtpEndpoint endpoint;
  endpoint.host = ftp.value("host", "");
  // A missing or non-integer port falls back to 21.
  endpoint.port = ftp.contains("port") && ftp["port"].is_number_integer() ? ftp["port"].get<int>() : 21;
  endpoint.username = ftp.value("username", "");
  const auto password = ftp.find("password");
  // Any string password in the record, even an empty one, is used as it is; only a missing or
  // non-string password falls back to the stored prod password, and then to an empty one.
  if (password != ftp.end() && password->is_string()) {
    endpoint.password = password->get<std::string>();
  } else {
    endpoint.password = load_ftp_password(context.data_root, dev_project, "prod").value_or("");
  }
  const std::string remote_path = ftp.contains("remote_path") && ftp["remote_path"].is_string()
                                      ? ftp["remote_path"].get<std::string>()
                                      : "";
  // `wait` lives until the function returns, so it spans both the login in FtpClient's constructor
  // and the upload.
  core::Await wait;
  FtpClient client(endpoint);
  if (!remote_path.empty()) {
    // A relative remote_path gets a leading slash, so the folder is always entered from the root;
    // an empty path stays in the login folder.
    const FtpReply entered = client.change_dir(remote_path[0] == '/' ? remote_path : "/" + remote_path);
    if (!entered.ok) throw FtpError(entered.text);
  }
  // The file name is joined to the folder the client is in: "/site" and "shop.json" give
  // "/site/shop.json".
  const FtpReply stored = client.store_text(client.path_in_current(dev_project + ".json"), text);
  if (!stored.ok) throw FtpError(stored.text);
}

}  // namespace

}  // namespace orvex::publish
