#pragma once
// The tutorial's Dropbox side: background limits, the background upload, and the status
// and disconnect of the two token members that a tutorial blotter may carry.
#include <string>

#include "context/app_context.h"
#include "core/json_io.h"

namespace orvex::builders {

using Json = core::Json;

constexpr int kMaxTutorialBackgrounds = 999;

Json tutorial_key_info(const context::AppContext& context, const std::string& dev_project);

struct BackgroundFile {
  std::string filename;  // as the browser sent it
  std::string content;
};
// 401 refusal "Dropbox not connected" without a token; a failed upload throws.
Json upload_tutorial_background(const context::AppContext& context, const std::string& dev_project,
                                const BackgroundFile& file);

// Whether the blotter has a non-empty dropbox_access_token; 404 refusal without blotter.
bool tutorial_dropbox_connected(const context::AppContext& context, const std::string& dev_project);
// Removes both token members from the blotter; 404 refusal without blotter.
void disconnect_tutorial_dropbox(const context::AppContext& context, const std::string& dev_project);

}  // namespace orvex::builders
