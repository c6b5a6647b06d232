/*
 * Stores the session as one JSON object in the data root's .micro-dot file. Each update reads the
 * whole state, changes one field and writes it all back, so fields this code does not know about
 * are carried along. Reading never fails: missing, empty or damaged text yields the defaults, and
 * the older plain-text form is converted. Before a write, a file that cannot be parsed as a state
 * is moved aside.
 */
#include "projects/session_state.h"

#include <iostream>
#include <stdexcept>

#include "core/text.h"
#include "core/times.h"

namespace orvex::projects {

namespace {

// Yields an empty array when the key is absent or is not an array, so callers can iterate without
// checks.
Json array_field(const Json& state, const char* key) {
  const auto it = state.find(key);
  return it != state.end() && it->is_array() ? *it : Json::array();
}

Json without_project(const Json& entries, const std::string& dev_project) {
  Json kept = Json::array();
  for (const Json& entry : entries) {
    const bool same = entry.is_object() && entry.contains("dev_project") && entry["dev_project"] == dev_project;
    if (!same) kept.push_back(entry);
  }
  return kept;
}

// A damaged file is moved aside before the fresh one is written; when it cannot be, the
// write stops rather than destroy it.
void keep_damaged_file(const fs::path& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return;
  const std::optional<std::string> text = core::read_text_file(path);
  // A readable file counts as damaged only when parse_session_text reports an error; the
  // plain-text form parses without one and is overwritten directly.
  if (text && !parse_session_text(*text).error) return;
  // The throw lands in write_micro_dot's catch, which returns false before anything is written
  // over the damaged file.
  if (!core::keep_damaged_file(path)) throw std::runtime_error("the unreadable file could not be kept aside");
}

}  // namespace

fs::path micro_dot_path(const fs::path& data_root) { return data_root / kMicroDotFileName; }

Json default_session_state() {
  return Json{{"current_project", nullptr},
              {"trashed_projects", Json::array()},
              {"user_preferences", {{"default_project_type", "react"}, {"auto_preview", true}, {"show_debug_logs", false}}},
              {"recent_projects", Json::array()},
              {"project_favorites", Json::array()},
              {"last_cleanup", nullptr},
              {"orvex_version", "1.0.0"}};
}

SessionText parse_session_text(const std::string& raw) {
  SessionText result{default_session_state(), std::nullopt};
  if (!core::is_valid_utf8(raw)) {
    result.error = "the file is not valid UTF-8 text";
    return result;
  }
  const std::string text = core::trim(raw);
  if (text.empty()) return result;
  if (text[0] != '{') {
    // The older form held just the current project's identifier.
    result.state["current_project"] = text;
    result.state["recent_projects"] = Json::array({text});
    return result;
  }
  std::string error;
  std::optional<Json> parsed = core::parse_json(text, &error);
  if (!parsed || !parsed->is_object()) {
    result.error = parsed ? "the file is not a JSON object" : error;
    return result;
  }
  // Only missing top-level keys are filled, and they are appended after the file's own keys; a
  // partial user_preferences object is kept as is, not merged with the default one.
  for (const auto& [key, value] : result.state.items()) {
    if (!parsed->contains(key)) (*parsed)[key] = value;
  }
  result.state = std::move(*parsed);
  return result;
}

Json read_micro_dot(const fs::path& data_root) {
  const fs::path path = micro_dot_path(data_root);
  std::error_code ec;
  if (!fs::exists(path, ec)) return default_session_state();
  const std::optional<std::string> text = core::read_text_file(path);
  SessionText read = text ? parse_session_text(*text) : SessionText{default_session_state(), "cannot read " + path.string()};
  if (read.error) std::cout << " Error reading .micro-dot: " << *read.error << std::endl;
  return read.state;
}

bool write_micro_dot(const fs::path& data_root, const Json& state) {
  const fs::path path = micro_dot_path(data_root);
  try {
    keep_damaged_file(path);
    core::write_json_file(path, state);
    return true;
  } catch (const std::exception& e) {
    std::cout << " Error writing .micro-dot: " << e.what() << std::endl;
    return false;
  }
}

bool add_to_recent_projects(const fs::path& data_root, const std::string& dev_project, int max_recent) {
  Json state = read_micro_dot(data_root);
  Json recent = Json::array({dev_project});
  for (const Json& item : array_field(state, "recent_projects")) {
    // The new project goes first, then older entries other than itself until max_recent is
    // reached: with p11 down to p2 held and p5 added, the result is p5, p11 to p6, p4, p3, p2.
    if (item != dev_project && static_cast<int>(recent.size()) < max_recent) recent.push_back(item);
  }
  // The list always starts with one item whatever the limit, so a limit of zero or less needs this
  // reset.
  if (max_recent <= 0) recent = Json::array();
  state["recent_projects"] = std::move(recent);
  return write_micro_dot(data_root, state);
}

bool add_trashed_project(const fs::path& data_root, const std::string& dev_project, const std::string& display_name,
                         const fs::path& trash_path) {
  Json state = read_micro_dot(data_root);
  // Dropping the project's old entry before appending moves a re-trashed project to the end with a
  // fresh timestamp.
  Json entries = without_project(array_field(state, "trashed_projects"), dev_project);
  entries.push_back(Json{{"dev_project", dev_project},
                         {"name", display_name},
                         {"trashed_at", core::now_iso()},
                         {"trash_path", trash_path.string()}});
  state["trashed_projects"] = std::move(entries);
  return write_micro_dot(data_root, state);
}

bool remove_trashed_project(const fs::path& data_root, const std::string& dev_project) {
  Json state = read_micro_dot(data_root);
  state["trashed_projects"] = without_project(array_field(state, "trashed_projects"), dev_project);
  return write_micro_dot(data_root, state);
}

std::string current_project_text(const Json& state) {
  const auto it = state.find("current_project");
  if (it == state.end() || it->is_null()) return "NONE";
  const std::string text = it->is_string() ? it->get<std::string>() : it->dump();
  return text.empty() ? "NONE" : text;
}

bool set_current_project(const fs::path& data_root, const std::string& text) {
  Json state = read_micro_dot(data_root);
  state["current_project"] = text == "NONE" ? Json(nullptr) : Json(text);
  if (!write_micro_dot(data_root, state)) return false;
  // The recent list is changed by a second read and write, so a failure there returns false even
  // though the current project is already saved; NONE, NEW and empty text never enter the list.
  if (!text.empty() && text != "NONE" && text != "NEW") return add_to_recent_projects(data_root, text);
  return true;
}

}  // namespace orvex::projects
