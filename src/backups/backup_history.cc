#include "backups/backup_history.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "core/text.h"
#include "core/times.h"
#include "projects/project_config.h"

namespace orvex::backups {

namespace {

const core::JsonWriteOptions kAsciiFile{.ensure_ascii = true, .mode = std::nullopt};

std::optional<double> version_of(const std::string& name, const std::string& prefix) {
  if (!core::starts_with(name, prefix)) return std::nullopt;
  return read_decimal(name.substr(prefix.size()));
}

std::vector<double> folder_versions(const fs::path& backup_dir, const std::string& prefix) {
  std::vector<double> found;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(backup_dir, error)) {
    if (!entry.is_directory()) continue;
    if (auto number = version_of(entry.path().filename().string(), prefix)) found.push_back(*number);
  }
  return found;
}

std::vector<double> history_versions(const fs::path& project_dir, const std::string& prefix) {
  std::vector<double> found;
  auto history = core::read_json_file(project_dir / kHistoryFileName);
  if (!history || !history->is_object() || !(*history)["backups"].is_array()) return found;
  for (const Json& entry : (*history)["backups"]) {
    if (!entry.is_object() || !entry.contains("version") || !entry["version"].is_string()) continue;
    if (auto number = version_of(entry["version"].get<std::string>(), prefix)) found.push_back(*number);
  }
  return found;
}

}  // namespace

std::optional<double> read_decimal(const std::string& text) {
  const std::string trimmed = core::trim(text);
  if (trimmed.empty()) return std::nullopt;
  char* end = nullptr;
  const double value = std::strtod(trimmed.c_str(), &end);
  if (end != trimmed.c_str() + trimmed.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::string version_folder_name(const std::string& date, double version) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.1f", version);
  return date + "_v" + buffer;
}

std::string today_date() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buffer[16];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%d", &local);
  return buffer;
}

double next_backup_version(const fs::path& backup_dir, const std::string& date, double base_version) {
  const std::string prefix = date + "_v";
  std::vector<double> found = folder_versions(backup_dir, prefix);
  if (fs::is_directory(backup_dir)) {
    for (double number : history_versions(backup_dir.parent_path(), prefix)) found.push_back(number);
  }
  if (found.empty()) return base_version;
  double largest = found.front();
  for (double number : found) largest = std::max(largest, number);
  return std::round((largest + 0.1) * 10.0) / 10.0;
}

Json read_backup_history(const fs::path& project_dir) {
  const fs::path path = project_dir / kHistoryFileName;
  if (!fs::exists(path)) return Json{{"backups", Json::array()}};
  std::string error;
  auto history = core::read_json_file(path, &error);
  if (!history) throw std::runtime_error(error);
  if (!history->is_object()) throw std::runtime_error("the history is not a JSON object");
  if (!history->contains("backups")) (*history)["backups"] = Json::array();
  return *history;
}

bool history_records_version(const fs::path& project_dir, const std::string& version) {
  try {
    return history_records_version(read_backup_history(project_dir), version);
  } catch (const std::exception&) {
    return false;
  }
}

bool history_records_version(const Json& history, const std::string& version) {
  if (!history.is_object() || !history.contains("backups") || !history["backups"].is_array()) return false;
  for (const Json& entry : history["backups"]) {
    if (entry.is_object() && entry.contains("version") && entry["version"] == version) return true;
  }
  return false;
}

void add_backup_history_entry(const fs::path& project_dir, const Json& entry) {
  Json history;
  try {
    history = read_backup_history(project_dir);
  } catch (const std::exception&) {
    history = Json{{"backups", Json::array()}};
  }
  if (!history["backups"].is_array()) history["backups"] = Json::array();
  history["backups"].insert(history["backups"].begin(), entry);
  core::write_json_file(project_dir / kHistoryFileName, history, kAsciiFile);
}

void write_blotter_backup_fields(const fs::path& project_dir, const Json& record) {
  const fs::path path = project_dir / projects::kBlotterFileName;
  std::string error;
  auto blotter = core::read_json_file(path, &error);
  if (!blotter) throw std::runtime_error(error);
  if (!blotter->is_object()) throw std::runtime_error("the blotter is not a JSON object");
  for (const auto& [name, value] : record.items()) (*blotter)["backup_" + name] = value;
  (*blotter)["last_modified"] = core::now_iso();
  core::write_json_file(path, *blotter, kAsciiFile);
}

Json read_blotter_or_empty(const fs::path& project_dir) {
  auto blotter = core::read_json_file(project_dir / projects::kBlotterFileName);
  return blotter && blotter->is_object() ? *blotter : Json::object();
}

}  // namespace orvex::backups
