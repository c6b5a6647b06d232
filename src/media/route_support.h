#pragma once
// What the media route files share: the old forms' answer, the binding of a handler to the workbench context, and each file's part of
// the route map (register_media_routes calls them in order).
#include <functional>
#include <string>

#include "context/app_context.h"
#include "http/reply.h"
#include "http/request.h"
#include "http/router.h"

namespace orvex::media {

// The key and token saves of the old forms: `save` runs, and the answer (status 200 either
// way) carries `saved` or the failure's text under `message`. That answer is in none of the
// route groups' forms, so these two handlers keep answering it themselves.
inline http::Reply form_save_answer(const std::function<void()>& save, const std::string& saved) {
  try {
    save();
    return http::Reply::json(core::Json{{"success", true}, {"message", saved}});
  } catch (const std::exception& error) {
    return http::Reply::json(core::Json{{"success", false}, {"message", error.what()}});
  }
}

using ContextHandler = http::Reply (*)(context::AppContext&, const http::Request&);

inline http::Handler bound(context::AppContext& context, ContextHandler handler) {
  return [&context, handler](http::Request& request) { return handler(context, request); };
}

void register_dropbox_auth_routes(http::Router& router, context::AppContext& context);
void register_dropbox_file_routes(http::Router& router, context::AppContext& context);
void register_imgbb_routes(http::Router& router, context::AppContext& context);

}  // namespace orvex::media
