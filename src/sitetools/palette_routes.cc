// Handlers of the palette: refusals and failures end the request with {"detail": ...}.
#include "sitetools/palette.h"
#include "sitetools/routes.h"

namespace orvex::sitetools {

namespace {

using http::Reply;
using http::Request;

// The working directory the workbench was started in; paths stay relative to it.
const fs::path kWorkingDir;

Reply post_update_palette(const Request& request) {
  const Json body = request.json_object();
  const std::string css = http::json_string(body, "css");
  const std::string filename = http::json_string(body, "filename");
  const std::string timestamp = update_palette(kWorkingDir, css, filename);
  return Reply::json(Json{{"success", true}, {"message", "Palette file updated successfully"}, {"timestamp", timestamp}});
}

Reply post_restore_palette() {
  restore_palette(kWorkingDir);
  return Reply::json(Json{{"success", true}, {"message", "Palette restored from backup"}});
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
  // A failure is logged and answered with a fixed sentence.
  http::RouteGroup group(router, http::AnswerForm::kDetail);
  group.post("/update-palette", [](Request& r) { return post_update_palette(r); },
             http::OnFailure::fixed("Server error updating file").logged("Error updating palette file: "));
  group.post("/restore-palette", [](Request&) { return post_restore_palette(); },
             http::OnFailure::fixed("Server error restoring file").logged("Error restoring palette: "));
  group.get("/palette-info", [](Request&) { return Reply::json(palette_info(kWorkingDir)); },
            http::OnFailure::fixed("Server error getting palette info").logged("Error getting palette info: "));
  group.get("/palette.css", [](Request&) { return get_palette_stylesheet(); });
}

}  // namespace orvex::sitetools
