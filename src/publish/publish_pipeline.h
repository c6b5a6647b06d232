#pragma once
// The publish of a project's finished site to its web host, by FTP or SFTP.
#include <string>

#include "context/app_context.h"
#include "core/json_io.h"

namespace orvex::publish {

using Json = core::Json;

struct PublishOptions {
  bool consolidate_images = false;
  bool only_changed = false;  // send only files that differ from the last publish's manifest
  bool dry_run = false;       // list what would be sent, connect to nothing
};

// The success answer; refusals and failures throw PublishRefusal with status and text.
// The loop lock is released while the site travels.
Json publish_project(context::AppContext& context, const std::string& dev_project, const std::string& env,
                     const PublishOptions& options);

}  // namespace orvex::publish
