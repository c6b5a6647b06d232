// A snapshot file as the time machine reads it: every accessor over whatever parsed.
#include <cstddef>
#include <cstdint>
#include <string>

#include "timemachine/snapshot_doc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  orvex::timemachine::SnapshotDoc doc;
  std::string error;
  if (!doc.parse(std::string(reinterpret_cast<const char*>(data), size), &error)) {
    if (error.empty()) __builtin_trap();  // a refusal always says why
    return 0;
  }
  for (const char* name : {"timestamp", "description", "files", "project", "snapshot_id"}) {
    doc.member(name);
    doc.string_member(name, "");
  }
  doc.files_count();
  for (const std::string& path : doc.paths()) {
    if (!doc.has(path)) __builtin_trap();
    doc.hash(path);
    doc.content(path);
  }
  return 0;
}
