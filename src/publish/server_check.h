#pragma once
// Keeping the server equal to the site: what a listing of the server says about the files
// the manifest lists as ours, and the removal of ours that the site no longer has. Only
// files the manifest lists are ever removed; anything else found there is only reported.
#include <string>
#include <vector>

#include "publish/remote_site.h"
#include "publish/upload_manifest.h"
#include "publish/upload_plan.h"

namespace orvex::publish {

// Paths inside the site (unknown ones: the remote files' paths below the destination).
struct Drift {
  std::vector<std::string> missing;  // ours, not on the server
  std::vector<std::string> changed;  // ours, of another size or time there
  std::vector<std::string> unknown;  // on the server, neither ours nor the site's
};

// Lists the folders that hold the manifest's files below `remote_base` ("" for the
// root). Files missing there or changed leave `manifest`, so that a plan made against it
// sends them again; the listed time of the others is recorded for the next check.
// Remote files the manifest does not know are gathered in `unknown`.
Drift check_server(RemoteSite& site, const std::string& remote_base, ManifestFiles& manifest);

// Drops from `drift.unknown` the files the site has (the publish is about to send them).
void forget_site_files(Drift& drift, const UploadPlan& plan);

// Sorted paths of the manifest's files that the site no longer has.
std::vector<std::string> removed_from_site(const ManifestFiles& manifest, const UploadPlan& plan);

// Removes those files (recorded as deleted, or not), then the folders below the
// destination that this left empty, deepest first.
void delete_removed_files(RemoteSite& site, const std::string& remote_base, const std::vector<std::string>& removed,
                          UploadRecorder& recorder);

// Records the server's time of the files sent (as listed now), for the next check.
void record_remote_times(RemoteSite& site, const std::string& remote_base, const std::vector<std::string>& sent,
                         ManifestFiles& manifest);

// Whether the server's listings show that the absolute `path` is not there: its folder
// lists without it, or (when the folder itself cannot be listed) the folder is known to be
// gone. A listing that failed or could not be read tells nothing, so the answer is false.
bool known_gone(RemoteSite& site, const std::string& path);

// "3 files missing on the server were sent again; 1 file changed on the server was sent
// again; 2 unknown files on the server were left alone", or that nothing drifted.
std::string drift_message(const Drift& drift, bool dry_run);

}  // namespace orvex::publish
