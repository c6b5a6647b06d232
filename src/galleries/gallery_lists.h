#pragma once
// The two lists of all gallery projects: the index (with thumbnails, for the galleries
// page) and the plain list (with preview addresses).
#include "context/app_context.h"
#include "core/json_io.h"

namespace orvex::galleries {

using Json = core::Json;

// Entries of every gallery project that is not trashed, newest `last_modified` first.
Json gallery_index(const context::AppContext& context);

// Entries read from the source copies only, newest `created_at` first.
Json gallery_list(const context::AppContext& context);

}  // namespace orvex::galleries
