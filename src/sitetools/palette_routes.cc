// Handlers of the palette: refusals and failures end the request with {"detail": ...}.
#include <iostream>

#include "http/http_error.h"
#include "sitetools/palette.h"
#include "sitetools/refusal.h"
#include "sitetools/routes.h"

namespace orvex::sitetools {

namespace {

using http::HttpError;
using http::Reply;
using http::Request;

// The working directory the workbench was started in; paths stay relative to it.
const fs::path kWorkingDir;

Reply post_update_palette(const Request& request) {
  const Json body = request.json_object();
  const std::string css = http::json_string(body, "css");
  const std::string filename = http::json_string(body, "filename");
  try {
    const std::string timestamp = update_palette(kWorkingDir, css, filename);
    return Reply::json(Json{{"success", true}, {"message", "Palette file updated successfully"}, {"timestamp", timestamp}});
  } catch (const Refusal& refusal) {
    throw HttpError(refusal.status(), refusal.what());
  } catch (const std::exception& error) {
    std::cout << "Error updating palette file: " << error.what() << std::endl;
    throw HttpError(500, "Server error updating file");
  }
}

Reply post_restore_palette() {
  try {
    restore_palette(kWorkingDir);
    return Reply::json(Json{{"success", true}, {"message", "Palette restored from backup"}});
  } catch (const Refusal& refusal) {
    throw HttpError(refusal.status(), refusal.what());
  } catch (const std::exception& error) {
    std::cout << "Error restoring palette: " << error.what() << std::endl;
    throw HttpError(500, "Server error restoring file");
  }
}

Reply get_palette_info() {
  try {
    return Reply::json(palette_info(kWorkingDir));
  } catch (const std::exception& error) {
    std::cout << "Error getting palette info: " << error.what() << std::endl;
    throw HttpError(500, "Server error getting palette info");
  }
}

// The saved palette for the workbench's pages, wherever the working directory is; an
// empty stylesheet until one is saved, so pages keep their built-in colours.
Reply get_palette_stylesheet() {
  auto css = core::read_text_file(palette_file(kWorkingDir));
  Reply reply = Reply::text(css.value_or(""), 200, "text/css; charset=utf-8");
  reply.set_header("Cache-Control", "no-cache");
  return reply;
}

}  // namespace

void register_palette_routes(http::Router& router) {
  router.post("/update-palette", [](Request& r) { return post_update_palette(r); });
  router.post("/restore-palette", [](Request&) { return post_restore_palette(); });
  router.get("/palette-info", [](Request&) { return get_palette_info(); });
  router.get("/palette.css", [](Request&) { return get_palette_stylesheet(); });
}

}  // namespace orvex::sitetools
