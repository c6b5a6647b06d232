#pragma once
// The media services' endpoints: Dropbox authorisation and files, generation from Dropbox,
// imgbb uploads and image tracking.
#include "context/app_context.h"
#include "http/router.h"

namespace orvex::media {

// Every endpoint of the media services: authorisation, files and generation, imgbb.
void register_media_routes(http::Router& router, context::AppContext& context);

}  // namespace orvex::media
