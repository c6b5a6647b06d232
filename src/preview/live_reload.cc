/*
 * Stores a project's live-reload switch as a small JSON file and adds the client script tag to
 * HTML pages.
 */
#include "preview/live_reload.h"

#include "core/json_io.h"
#include "core/text.h"

namespace orvex::preview {

bool live_reload_enabled(const fs::path& data, const std::string& dev_project) {
  auto flag = core::read_json_file(data / dev_project / kLiveReloadFile);
  // Only a JSON boolean true switches it on; a missing file, another shape or the string "true"
  // all read as off.
  if (!flag || !flag->is_object() || !flag->contains("enabled")) return false;
  const core::Json& enabled = (*flag)["enabled"];
  return enabled.is_boolean() && enabled.get<bool>();
}

void set_live_reload(const fs::path& data, const std::string& dev_project, bool enabled) {
  core::Json flag = core::Json::object();
  flag["enabled"] = enabled;
  core::write_json_file(data / dev_project / kLiveReloadFile, flag);
}

std::string with_live_reload(std::string page, const std::string& dev_project) {
  const std::string tag = std::string("<script src=\"") + kLiveReloadScript + "\" data-dev-project=\"" +
                          core::html_escape(dev_project) + "\"></script>";
  // Searching a lower-cased copy finds "</BODY>" as well.
  const std::size_t body_end = core::ascii_lower(page).rfind("</body>");
  if (body_end == std::string::npos) return page + tag;
  page.insert(body_end, tag);
  return page;
}

}  // namespace orvex::preview
