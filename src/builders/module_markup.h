#pragma once
// HTML of the page builder's modules and of a whole page, for the two exports. Module
// values are the user's own HTML and go into the page unchanged.
#include <string>
#include <utility>
#include <vector>

#include "core/json_io.h"

namespace orvex::builders {

using Json = core::Json;

// Downloaded image addresses and the local paths that replace them, in download order.
// A URL downloaded twice keeps its first place and takes the later path.
class UrlMap {
 public:
  void set(const std::string& url, const std::string& local_path);
  // The local path for exactly this URL, or the URL itself.
  std::string local_for(const std::string& url) const;
  // Every occurrence of every mapped URL replaced, URL by URL in order.
  std::string replace_in(std::string text) const;
  bool empty() const { return entries_.empty(); }

 private:
  std::vector<std::pair<std::string, std::string>> entries_;
};

enum class ExportKind {
  kSite,  // every type, layout classes, downloaded URLs replaced
  kPage,  // text, button, image and row only; the rest become placeholders
};

// The markup of one module.
std::string render_module(const Json& module, ExportKind kind, const UrlMap& urls = {});

// The whole HTML5 document of a page around the given modules.
std::string render_page_document(const Json& page, const std::vector<Json>& modules, ExportKind kind,
                                 const UrlMap& urls = {});

// A member as text the way the builder's values are printed: strings as they are, numbers
// in decimal, true/false, null as "None"; `fallback` when the member is absent.
std::string member_text(const Json& object, const std::string& name, const std::string& fallback);

// The two richer modules, kept apart from the simple ones.
std::string render_code_screenshot(const Json& module, const UrlMap& urls);
std::string render_form(const Json& module);

}  // namespace orvex::builders
