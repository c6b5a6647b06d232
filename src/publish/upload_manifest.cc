#include "publish/upload_manifest.h"

#include <simdjson.h>

#include <algorithm>

#include "core/json_string.h"
#include "core/mapped_file.h"
#include "core/times.h"
#include "core/utf8.h"
#include "publish/progress.h"

namespace orvex::publish {

namespace dom = simdjson::dom;

namespace {

// The manifest is read on every publish and rewritten after it: a thousand records are
// read with simdjson and written by hand, a few milliseconds instead of tens.
std::optional<dom::object> parse_manifest(dom::parser& parser, const fs::path& file) {
  const auto mapped = core::MappedFile::open(file, simdjson::SIMDJSON_PADDING);
  if (!mapped) return std::nullopt;
  dom::object sections;
  if (parser.parse(mapped->data(), mapped->size(), false).get(sections) != simdjson::SUCCESS) return std::nullopt;
  return sections;
}

// A member by name, the last one when the name repeats (as a JSON parser keeps it).
std::optional<dom::element> member(dom::object object, std::string_view name) {
  std::optional<dom::element> found;
  for (dom::key_value_pair field : object) {
    if (field.key == name) found = field.value;
  }
  return found;
}

ManifestRecord record_of(dom::object fields) {
  ManifestRecord record;
  for (dom::key_value_pair field : fields) {
    if (field.key == "size") {
      std::uint64_t size = 0;
      if (field.value.get(size) == simdjson::SUCCESS) record.size = size;
    } else if (field.key == "sha256") {
      std::string_view hash;
      if (field.value.get(hash) == simdjson::SUCCESS) record.sha256 = hash;
    } else if (field.key == "mtime_ns") {
      std::int64_t mtime = 0;
      if (field.value.get(mtime) == simdjson::SUCCESS) record.mtime_ns = mtime;
    } else if (field.key == "ctime_ns") {
      std::int64_t ctime = 0;
      if (field.value.get(ctime) == simdjson::SUCCESS) record.ctime_ns = ctime;
    } else if (field.key == "remote_mtime") {
      std::string_view stamp;
      if (field.value.get(stamp) == simdjson::SUCCESS) record.remote_mtime = stamp;
    }
  }
  return record;
}

// A JSON string literal; a name that is not UTF-8 goes through the general writer, which
// replaces what cannot be written (such a file is simply sent again next time).
void append_string(std::string& out, std::string_view text) {
  if (core::is_valid_utf8(text)) {
    core::append_json_string(out, text);
  } else {
    out += core::dump_json(Json(std::string(text)));
  }
}

void append_files(std::string& out, const ManifestFiles& files) {
  std::vector<const ManifestFiles::value_type*> sorted;
  sorted.reserve(files.size());
  for (const auto& item : files) sorted.push_back(&item);
  std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->first < b->first; });
  out += "{";
  const char* separator = "\n";
  for (const auto* item : sorted) {
    out += separator;
    separator = ",\n";
    out += "      ";
    append_string(out, item->first);
    out += ": {\"size\": " + std::to_string(item->second.size) + ", \"sha256\": ";
    append_string(out, item->second.sha256);
    out += ", \"mtime_ns\": " + std::to_string(item->second.mtime_ns);
    out += ", \"ctime_ns\": " + std::to_string(item->second.ctime_ns);
    if (!item->second.remote_mtime.empty()) {
      out += ", \"remote_mtime\": ";
      append_string(out, item->second.remote_mtime);
    }
    out += "}";
  }
  out += sorted.empty() ? "}" : "\n    }";
}

}  // namespace

std::string destination_key(const std::string& protocol, const std::string& username, const std::string& host,
                            int port, const std::string& remote_path) {
  return protocol + "://" + username + "@" + host + ":" + std::to_string(port) + remote_path;
}

Manifest load_manifest(const fs::path& project_dir, const std::string& destination) {
  Manifest manifest;
  dom::parser parser;
  const auto sections = parse_manifest(parser, project_dir / kManifestFileName);
  if (!sections) return manifest;
  std::optional<dom::element> section;
  for (dom::key_value_pair field : *sections) {
    if (field.key == destination) {
      section = field.value;
    } else {
      manifest.other_sections.emplace_back(field.key, simdjson::minify(field.value));
    }
  }
  dom::object section_fields, files;
  if (!section || section->get(section_fields) != simdjson::SUCCESS) return manifest;
  const auto listed = member(section_fields, "files");
  if (!listed || listed->get(files) != simdjson::SUCCESS) return manifest;
  for (dom::key_value_pair file : files) {
    dom::object fields;
    if (file.value.get(fields) == simdjson::SUCCESS) manifest.files[std::string(file.key)] = record_of(fields);
  }
  return manifest;
}

UploadRecorder::UploadRecorder(std::string dev_project, Manifest manifest)
    : dev_project_(std::move(dev_project)), manifest_(std::move(manifest)) {}

void UploadRecorder::started(const PlanEntry& entry) { progress_file_started(dev_project_, entry.relative); }

void UploadRecorder::uploaded(const PlanEntry& entry, const std::string& listed_as, bool ticked,
                              const std::string& sent_sha256) {
  files_.push_back(listed_as);
  try {
    const std::string hash = !sent_sha256.empty() ? sent_sha256 : !entry.sha256.empty() ? entry.sha256
                                                                                         : file_sha256(entry.local);
    manifest_.files[entry.relative] = ManifestRecord{entry.size, hash, entry.mtime_ns, entry.ctime_ns, ""};
  } catch (const std::exception&) {
    manifest_.files.erase(entry.relative);
  }
  if (!ticked) progress_file_finished(dev_project_);
}

void UploadRecorder::failed(const PlanEntry& entry, const std::string& reason, bool ticked) {
  left_out(entry, reason);
  if (!ticked) progress_file_finished(dev_project_);
}

void UploadRecorder::left_out(const PlanEntry& entry, const std::string& reason) {
  manifest_.files.erase(entry.relative);
  failed_files_.push_back(Json{{"name", entry.relative}, {"reason", reason}});
}

void UploadRecorder::deleted(const std::string& relative) {
  manifest_.files.erase(relative);
  files_deleted_.push_back(relative);
  progress_file_deleted(dev_project_);
}

void UploadRecorder::not_deleted(const std::string& relative, const std::string& reason) {
  failed_deletions_.push_back(Json{{"name", relative}, {"reason", reason}});
  progress_file_deleted(dev_project_);
}

void UploadRecorder::save(const fs::path& project_dir, const std::string& destination) const {
  std::string out = "{";
  for (const auto& [name, section] : manifest_.other_sections) {
    out += "\n  ";
    append_string(out, name);
    out += ": " + section + ",";
  }
  out += "\n  ";
  append_string(out, destination);
  out += ": {\n    \"updated_at\": ";
  append_string(out, core::now_iso());
  out += ",\n    \"files\": ";
  append_files(out, manifest_.files);
  out += "\n  }\n}";
  core::write_text_file(project_dir / kManifestFileName, out);
}

}  // namespace orvex::publish
