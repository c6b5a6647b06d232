#pragma once
// Everything process-wide lives here: settings, roots, the session id, the in-memory
// registry and logs, pending authorisations and the loop lock. main() builds one from the
// environment; tests build one over temporary roots. Nothing else is global.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/json_io.h"
#include "core/loop_lock.h"

namespace orvex::context {

using Json = core::Json;
namespace fs = std::filesystem;

struct Settings {
  int port = 9847;
  bool dev_mode = false;
  bool self_contained = false;
  std::string browser;           // command that opens the start page; empty: the platform's opener
  std::string code_root_override;  // ORVEX_CODE_ROOT: run on another resource folder
  // Outside services; tests point these at local fakes.
  std::string dropbox_api_url = "https://api.dropboxapi.com";
  std::string dropbox_content_url = "https://content.dropboxapi.com";
  std::string dropbox_web_url = "https://www.dropbox.com";
  std::string dropbox_dl_url = "https://dl.dropboxusercontent.com";
  std::string shared_dropbox_app_key;
  std::string imgbb_api_url = "https://api.imgbb.com";
  std::string imgbb_image_host = "i.ibb.co";
  std::string gitlab_default_host = "gitlab.com";
  std::string tunnel_domain = "localhost.run";
  std::string tester_ftp_host, tester_ftp_user, tester_ftp_password;
  // ORVEX_FETCH_ALLOWED_HOSTS (comma-separated "host" or "host:port"): hosts that fetches of
  // addresses found in pages may reach although they are not public; tests name their
  // loopback fakes here. Empty: public addresses only.
  std::vector<std::string> fetch_allowed_hosts;
  // ORVEX_RESTORE_MAX_BYTES: the most a restored backup may unpack to (20 GiB by default);
  // an archive whose entries add up to more is refused before anything is written.
  std::uint64_t restore_max_bytes = std::uint64_t{20} << 30;
};

// Reads the settings from the environment. Throws std::invalid_argument when PORT is not
// a whole decimal number.
Settings read_settings();

class AppContext {
 public:
  Settings settings;

  // Roots and fixed folders.
  fs::path code_root;        // CODE_ROOT: templates/, static/, starters, build script (read only)
  fs::path data_root;        // DATA_ROOT: the user's data
  fs::path templates;        // CODE_ROOT/templates
  fs::path static_dir;       // CODE_ROOT/static
  fs::path data;             // DATA_ROOT/data: projects, trips, project_registry.json
  fs::path change_tracking;  // DATA_ROOT/change_tracking
  fs::path universe_dir;     // DATA/waypoint-universe

  std::string server_session_id;

  // Shared state of the handlers, guarded by `loop`.
  Json projects = Json::object();                 // in-memory registry: dev_project -> record
  Json logs = Json::object();                     // log name -> [ {message, status, timestamp} ]
  Json pending_dropbox_auth = Json::object();     // state -> pending authorisation
  core::LoopLock loop;

  // Called after a project was created, when an optional component asked to hear of it.
  std::function<void(const std::string& dev_project)> on_project_created;

  int port() const { return settings.port; }
};

// The data root for these settings: the code root when self-contained, else the
// platform's per-user folder (~/.orvex here).
fs::path get_data_root(const Settings& settings, const fs::path& code_root);

// Fills the roots from `code_root` and `data_root` and creates DATA, CHANGE_TRACKING and
// the universe folder.
void init_roots(AppContext& context, const fs::path& code_root, const fs::path& data_root);

}  // namespace orvex::context
