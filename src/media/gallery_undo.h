#pragma once
// Generation replaces a gallery record that the user may have curated for a long time
// (titles, order, waypoints, the trip). Before it does, the time machine keeps that record,
// so that one step takes the generation back.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "context/app_context.h"
#include "http/refusal.h"

namespace orvex::media {

namespace fs = std::filesystem;

inline constexpr const char* kBeforeGalleryLabel = "before-gallery";

// Takes a time-machine snapshot that holds the record the gallery shows now, and gives its
// identifier; nullopt when the project has no gallery record yet (nothing to lose). The
// snapshot keeps only files below `source`, while the gallery shows the trip copy first: when
// no copy below `source` holds that record, it is first written over the first of them, as
// any gallery edit spreads the shown record. Throws std::runtime_error, before anything is
// generated, when the snapshot does not hold the record (too large, or left out by
// .snapshotignore).
std::optional<std::string> keep_gallery_for_undo(const context::AppContext& context,
                                                 const std::string& dev_project);

struct UndoneGeneration {
  std::size_t photos_count = 0;
  std::size_t copies_written = 0;
};

// Writes the gallery record that the snapshot holds back into every copy that exists.
// http::Refusal 404 "Snapshot not found", 409 when the snapshot holds no readable gallery record.
UndoneGeneration undo_gallery_generation(const context::AppContext& context, const std::string& dev_project,
                                         const std::string& snapshot_id);

}  // namespace orvex::media
