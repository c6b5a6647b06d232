/*
 * Reads and writes a project's publish settings per environment: everything but the password sits
 * in the blotter JSON under ftp.<env>, and the password goes through the credential store calls.
 * Every entry point that reads the blotter goes through read_blotter_or_404, so a missing project
 * becomes a 404 before anything else is touched, and save and get call require_prod first.
 * save_publish_settings rebuilds the record from the body, stores the password, then writes the
 * blotter. publish_password and has_saved_password look in the store first, then at a password
 * member still left in the blotter record.
 */
#include "publish/publish_settings.h"

#include "projects/project_config.h"
#include "publish/credential_store.h"

namespace orvex::publish {

namespace {

// An absent member and a JSON null both give the fallback, so "port": null is treated like an
// omitted port; false, 0 and "" are kept as sent.
Json member_or(const Json& body, const char* name, Json fallback) {
  const auto found = body.find(name);
  return found == body.end() || found->is_null() ? fallback : *found;
}

// Only a non-empty string counts, so an empty or non-string password reads as none.
std::optional<std::string> password_in(const Json& object) {
  const auto found = object.find("password");
  if (found == object.end() || !found->is_string() || found->get<std::string>().empty()) return std::nullopt;
  return found->get<std::string>();
}

}  // namespace

Json env_settings(const Json& blotter, const std::string& env) {
  const auto ftp = blotter.find("ftp");
  // An absent or non-object ftp member yields an empty object, so callers can always call find on
  // the result.
  if (ftp == blotter.end() || !ftp->is_object()) return Json::object();
  const auto record = ftp->find(env);
  return record != ftp->end() && record->is_object() ? *record : Json::object();
}

void require_prod(const std::string& env) {
  if (env != "prod") throw http::Refusal(400, kEnvironmentError);
}

fs::path blotter_path(const context::AppContext& context, const std::string& dev_project) {
  return context.data / dev_project / projects::kBlotterFileName;
}

Json read_blotter_or_404(const context::AppContext& context, const std::string& dev_project) {
  const fs::path path = blotter_path(context, dev_project);
  if (!fs::exists(path)) throw http::Refusal(404, "Project not found");
  std::string error;
  auto blotter = core::read_json_file(path, &error);
  // A blotter that exists but cannot be read, or is not an object, raises a plain runtime_error
  // rather than a 404 refusal.
  if (!blotter || !blotter->is_object()) throw std::runtime_error(error.empty() ? "blotter is not an object" : error);
  return *blotter;
}

Json settings_record_from_body(const Json& body) {
  // The protocol is stored as sent, without checks. Only the exact string "sftp" moves the default
  // port to 22; anything else, including a missing protocol, gives 21.
  const Json protocol = member_or(body, "protocol", "ftp");
  const bool sftp = protocol.is_string() && protocol.get<std::string>() == "sftp";
  return Json{{"protocol", protocol},
              {"host", member_or(body, "host", nullptr)},
              {"port", member_or(body, "port", sftp ? 22 : 21)},
              {"username", member_or(body, "username", nullptr)},
              {"remote_path", member_or(body, "remote_path", "/")},
              {"prod_url", member_or(body, "prod_url", "")}};
}

void save_publish_settings(const context::AppContext& context, const std::string& dev_project,
                           const std::string& env, const Json& body, bool keep_saved_password) {
  require_prod(env);
  Json blotter = read_blotter_or_404(context, dev_project);
  const std::optional<std::string> legacy = password_in(env_settings(blotter, env));
  // A non-object ftp member is replaced so that ftp.<env> can be assigned.
  if (!blotter.contains("ftp") || !blotter["ftp"].is_object()) blotter["ftp"] = Json::object();
  blotter["ftp"][env] = settings_record_from_body(body);
  std::optional<std::string> password = password_in(body);
  // The order is the body's password, then the store, then the legacy member. For example, a body
  // with no password, keep true, an empty store and an old record holding "x" stores "x".
  if (!password && keep_saved_password) {
    password = load_ftp_password(context.data_root, dev_project, env);
    if (!password) password = legacy;  // moves an old clear-text password into the store
  }
  // This runs even when no password was found, so without keep_saved_password a body lacking a
  // password clears the stored one.
  store_ftp_password(context.data_root, dev_project, env, password);
  core::write_json_file(blotter_path(context, dev_project), blotter);
}

Json get_publish_settings(const context::AppContext& context, const std::string& dev_project,
                          const std::string& env) {
  require_prod(env);
  const Json blotter = read_blotter_or_404(context, dev_project);
  const Json stored = env_settings(blotter, env);
  // This is true for any stored record, even one with no host or password; has_saved_password is
  // the password check.
  const bool has = !stored.empty();
  return Json{{"protocol", member_or(stored, "protocol", "ftp")},
              {"host", member_or(stored, "host", "")},
              {"port", member_or(stored, "port", 21)},
              {"username", member_or(stored, "username", "")},
              {"remote_path", member_or(stored, "remote_path", "/")},
              {"prod_url", member_or(stored, "prod_url", "")},
              {"has_credentials", has}};
}

std::optional<std::string> publish_password(const context::AppContext& context, const std::string& dev_project,
                                            const std::string& env, const Json& settings) {
  // A stored password wins over a legacy member in the settings.
  if (auto stored = load_ftp_password(context.data_root, dev_project, env)) return stored;
  return settings.is_object() ? password_in(settings) : std::nullopt;
}

bool has_saved_password(const context::AppContext& context, const std::string& dev_project, const std::string& env) {
  // There is no require_prod check here, so the caller must make it.
  const Json blotter = read_blotter_or_404(context, dev_project);
  return publish_password(context, dev_project, env, env_settings(blotter, env)).has_value();
}

}  // namespace orvex::publish
