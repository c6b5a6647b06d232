#pragma once
// The media services' endpoints: Dropbox authorisation and files, generation from Dropbox,
// imgbb uploads and image tracking.
#include "context/app_context.h"
#include "http/router.h"

namespace orvex::media {

// Every endpoint below, in this order.
void register_media_routes(http::Router& router, context::AppContext& context);

void register_dropbox_auth_routes(http::Router& router, context::AppContext& context);
void register_dropbox_file_routes(http::Router& router, context::AppContext& context);
void register_imgbb_routes(http::Router& router, context::AppContext& context);

}  // namespace orvex::media
