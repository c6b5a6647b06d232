#include "timemachine/snapshot_format.h"

#include "core/crypto.h"
#include "core/json_io.h"
#include "core/text.h"
#include "core/times.h"
#include "timemachine/json_string.h"
#include "timemachine/text_files.h"

namespace orvex::timemachine {

TrackedFile tracked_file(std::string key, std::string content) {
  TrackedFile file;
  file.key = std::move(key);
  file.hash = core::md5_hex(content);
  file.size = core::utf8_length(content);
  file.lines = line_count(content);
  file.content = std::move(content);
  return file;
}

namespace {

void append_member(std::string& out, const char* indent, const std::string& name, const std::string& value,
                   bool ensure_ascii) {
  out += indent;
  append_json_string(out, name, ensure_ascii);
  out += ": ";
  append_json_string(out, value, ensure_ascii);
}

void append_file(std::string& out, const TrackedFile& file, bool ensure_ascii) {
  out += "    ";
  append_json_string(out, file.key, ensure_ascii);
  out += ": {\n      \"hash\": ";
  append_json_string(out, file.hash, ensure_ascii);
  out += ",\n      \"size\": " + std::to_string(file.size);
  out += ",\n      \"lines\": " + std::to_string(file.lines);
  out += ",\n      \"content\": ";
  append_json_string(out, file.content, ensure_ascii);
  out += "\n    }";
}

}  // namespace

std::string snapshot_text(const SnapshotHeader& header, const std::vector<TrackedFile>& files, bool ensure_ascii) {
  std::size_t estimate = 256;
  for (const TrackedFile& file : files) estimate += file.content.size() + file.content.size() / 16 + file.key.size() + 128;
  std::string out;
  out.reserve(estimate);
  out += "{\n";
  append_member(out, "  ", "id", header.id, ensure_ascii);
  out += ",\n";
  append_member(out, "  ", "timestamp", header.timestamp, ensure_ascii);
  out += ",\n";
  append_member(out, "  ", "session", header.session, ensure_ascii);
  out += ",\n  \"files\": {";
  for (std::size_t i = 0; i < files.size(); ++i) {
    out += i == 0 ? "\n" : ",\n";
    append_file(out, files[i], ensure_ascii);
  }
  out += files.empty() ? "}" : "\n  }";
  if (header.type) {
    out += ",\n";
    append_member(out, "  ", "type", *header.type, ensure_ascii);
  }
  out += "\n}";
  return out;
}

void write_snapshot(const fs::path& path, const SnapshotHeader& header, const std::vector<TrackedFile>& files,
                    bool ensure_ascii) {
  core::write_text_file(path, snapshot_text(header, files, ensure_ascii));
}

std::string snapshot_id(const std::string& label) {
  return label + "_" + core::stamp();
}

}  // namespace orvex::timemachine
