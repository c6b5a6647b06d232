#pragma once
// The tester data bundle: final snapshots, a folder of logs, diagnostics and time-machine
// data with its manifest, one ZIP file of it in the data root, and its upload.
#include <string>

#include "context/app_context.h"

namespace orvex::tester {

namespace fs = std::filesystem;
using Json = core::Json;

struct BundleResult {
  std::string zip_file;  // the ZIP's file name in the data root
  Json files_count;      // the manifest's files_bundled
};

// Fills DATA_ROOT/tester_bundle afresh (removing a leftover first) and writes its manifest;
// gives the number of files and folders copied. No secret file is copied.
int fill_bundle_folder(const context::AppContext& context, const fs::path& bundle_dir);

// The whole bundle and upload. Snapshot and upload failures are printed only; anything else
// throws.
BundleResult bundle_and_upload(const context::AppContext& context);

}  // namespace orvex::tester
