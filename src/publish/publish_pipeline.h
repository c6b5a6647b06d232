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
  bool dry_run = false;       // list what would be sent (and removed); connects only to verify
  // List the server first: files of the manifest missing or changed there are sent again,
  // others found there are reported. Implies only_changed.
  bool verify = false;
  // Remove from the server the files an earlier publish sent that the site no longer has,
  // and the folders that leaves empty; never anything the manifest does not list.
  bool delete_removed = false;
};

// The success answer; refusals and failures throw http::Refusal with status and text.
// The loop lock is released while the site travels.
Json publish_project(context::AppContext& context, const std::string& dev_project, const std::string& env,
                     const PublishOptions& options);

}  // namespace orvex::publish
