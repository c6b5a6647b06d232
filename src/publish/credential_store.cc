/*
 * Keeps FTP passwords per project and environment in one JSON object shaped {dev_project: {env:
 * password}} under the data root's security folder. Every write recreates that folder with
 * owner-only permissions and rewrites the whole file with mode 0600. Reads treat a missing or
 * malformed file as an empty store.
 */
#include "publish/credential_store.h"

#include "core/json_io.h"

namespace orvex::publish {

namespace {

core::Json read_store(const fs::path& path) {
  const auto store = core::read_json_file(path);
  // A missing, unreadable or non-object file reads as an empty store, so the next write replaces a
  // damaged file.
  return store && store->is_object() ? *store : core::Json::object();
}

void ensure_private_folder(const fs::path& folder) {
  fs::create_directories(folder);
  std::error_code ec;
  // A failure to set 0700 is ignored through `ec`; only create_directories can throw here.
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
}

}  // namespace

fs::path credential_store_path(const fs::path& data_root) { return data_root / "security" / "ftp_credentials.json"; }

void store_ftp_password(const fs::path& data_root, const std::string& dev_project, const std::string& env,
                        const std::optional<std::string>& password) {
  const fs::path path = credential_store_path(data_root);
  ensure_private_folder(path.parent_path());
  core::Json store = read_store(path);
  if (password && !password->empty()) {
    if (!store[dev_project].is_object()) store[dev_project] = core::Json::object();
    store[dev_project][env] = *password;
  } else if (store.contains(dev_project) && store[dev_project].is_object()) {
    store[dev_project].erase(env);
    if (store[dev_project].empty()) store.erase(dev_project);
  } else if (!fs::exists(path)) {
    return;
  }
  core::write_json_file(path, store, {.ensure_ascii = false, .mode = 0600});
}

std::optional<std::string> load_ftp_password(const fs::path& data_root, const std::string& dev_project,
                                             const std::string& env) {
  const core::Json store = read_store(credential_store_path(data_root));
  const auto project = store.find(dev_project);
  if (project == store.end() || !project->is_object()) return std::nullopt;
  const auto value = project->find(env);
  // An empty stored string counts as no password.
  if (value == project->end() || !value->is_string() || value->get<std::string>().empty()) return std::nullopt;
  return value->get<std::string>();
}

}  // namespace orvex::publish
