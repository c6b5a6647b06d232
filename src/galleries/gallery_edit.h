#pragma once
// The shared steps of every gallery endpoint that names a project: the project check, and
// the read-change-write of the gallery copies (first copy found is the master; after the
// change every existing copy gets the whole record with a fresh `last_modified`).
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "context/app_context.h"
#include "galleries/gallery_record.h"

namespace orvex::galleries {

// Loads the registry afresh; throws http::HttpError 404 "Project not found", or 400 with
// `wrong_type_text` when the project's type is not one of `types`. Returns the record. Like
// the pipeline's own project check it answers {"detail": ...} whatever the route's form.
Json check_gallery_project(const context::AppContext& context, const std::string& dev_project,
                           const std::vector<std::string>& types = {"gallery"},
                           const std::string& wrong_type_text = "Not a Gallery project");

// Finds and reads the master copy, applies `change`, stamps `last_modified` and writes
// every existing copy. Throws GalleryError "gallery-data.json not found in project" when no
// copy exists, and GalleryError with the reason when the copy is not JSON; `change` may
// throw GalleryError too. Nothing is written unless `change` returns.
std::vector<CopyWrite> edit_gallery(const context::AppContext& context, const std::string& dev_project,
                                    const std::function<void(Json&)>& change);

// The master copy's record for the read endpoints; nullopt when no copy exists. Throws
// std::runtime_error when the copy is not JSON.
std::optional<Json> read_master_record(const context::AppContext& context, const std::string& dev_project);

}  // namespace orvex::galleries
