// The ZIP reader of a backup restore: the input is written as the backup file and
// extracted into a fresh folder. A refusal (std::runtime_error) is the expected answer to a
// damaged archive; nothing may ever be written beside the destination.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "backups/zip_archive.h"

namespace fs = std::filesystem;

namespace {

const fs::path& work_folder() {
  // Never destroyed: the exit handler below reads it after static destructors ran.
  static const fs::path* folder = [] {
    auto* path = new fs::path(fs::temp_directory_path() / ("orvex-restore-zip-fuzz-" + std::to_string(::getpid())));
    fs::create_directories(*path);
    // libFuzzer ends a bounded run with exit(), so the folder goes with the process.
    std::atexit([] {
      std::error_code error;
      fs::remove_all(work_folder(), error);
    });
    return path;
  }();
  return *folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path folder = work_folder();
  const fs::path zip = folder / "backup.zip", destination = folder / "restored";
  std::ofstream(zip, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), size);
  try {
    orvex::backups::extract_zip(zip, destination);
  } catch (const std::runtime_error&) {
  }
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    if (entry.path() != zip && entry.path() != destination) __builtin_trap();
  }
  fs::remove_all(destination);
  return 0;
}
