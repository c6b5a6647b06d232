#pragma once
// The session state file DATA_ROOT/.micro-dot: the current project, the recent projects and
// the trash entries, kept across restarts.
#include <filesystem>
#include <optional>
#include <string>

#include "core/json_io.h"

namespace orvex::projects {

using Json = core::Json;
namespace fs = std::filesystem;

inline constexpr const char* kMicroDotFileName = ".micro-dot";
inline constexpr int kMaxRecentProjects = 10;

fs::path micro_dot_path(const fs::path& data_root);

// current_project null, trashed_projects [], user_preferences {...}, recent_projects [],
// project_favorites [], last_cleanup null, orvex_version "1.0.0".
Json default_session_state();

// What a file's text means: the state (defaults filled per top-level field, the older
// plain-text form read as its project), or the reason it cannot be read.
struct SessionText {
  Json state;
  std::optional<std::string> error;  // set when the text is damaged; `state` is then the default
};
SessionText parse_session_text(const std::string& text);

// Never fails: a missing, empty or damaged file reads as the default state (damage is
// printed as " Error reading .micro-dot: ...").
Json read_micro_dot(const fs::path& data_root);

// Writes the whole state. A file that cannot be read as a state is first kept beside
// itself as ".micro-dot.damaged-<stamp>" (and the place printed), so a write never throws
// away what the user may still recover. False (and printed) on failure.
bool write_micro_dot(const fs::path& data_root, const Json& state);

// Moves `dev_project` to the front of recent_projects, keeping at most `max_recent`.
bool add_to_recent_projects(const fs::path& data_root, const std::string& dev_project,
                            int max_recent = kMaxRecentProjects);

// One trash entry per project: {dev_project, name, trashed_at, trash_path}.
bool add_trashed_project(const fs::path& data_root, const std::string& dev_project, const std::string& display_name,
                         const fs::path& trash_path);
bool remove_trashed_project(const fs::path& data_root, const std::string& dev_project);

// The text GET /.micro-dot answers: current_project, or "NONE" when null or empty.
std::string current_project_text(const Json& state);

// What POST /.micro-dot does with its (UTF-8, trimmed) body: "NONE" clears the current
// project, anything else becomes it; a real project also goes first in the recent list.
// False when the state could not be written.
bool set_current_project(const fs::path& data_root, const std::string& text);

}  // namespace orvex::projects
