#pragma once
#include "context/app_context.h"
#include "http/router.h"

namespace orvex::sitetools {

// Admin panels, SEO analysis and page metadata, and the palette.
void register_sitetools_routes(http::Router& router, context::AppContext& context);

// The palette endpoints (palette_routes.cc).
void register_palette_routes(http::Router& router);

}  // namespace orvex::sitetools
