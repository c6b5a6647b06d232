#pragma once
// Server-made gallery pages: the template page in its four styles, and the export page
// that sends the browser to a gallery view where the standalone export is built.
#include <array>
#include <string>

#include "core/json_io.h"

namespace orvex::galleries {

using Json = core::Json;

struct GridOptions {
  std::string layout = "even";
  std::string ratio = "auto";
  int gutter = 20;
  std::array<int, 5> columns{5, 4, 3, 2, 1};  // xl, lg, md, sm, xs
};

// Reads the query values of the grid page (`gutter` already known to be an integer).
GridOptions grid_options(const std::string& layout, const std::string& ratio, long long gutter,
                         const std::string& cols);

// The names the template page accepts for this record.
Json available_templates(const Json& record);
// "Invalid template type. Available: ['timeline', 'mystery-dots', 'grid-gallery']".
std::string invalid_template_text(const Json& available);

// Where the page's images are found: the photo's own address, else its local path on the
// project's preview host.
struct PageContext {
  std::string dev_project;
  std::string preview_base;  // "http://<dev_project>.localhost:<port>/"
};

std::string timeline_page(const PageContext& page, const Json& project, const Json& record);
std::string mystery_dots_page(const PageContext& page, const Json& project, const Json& record);
std::string grid_page(const PageContext& page, const Json& project, const Json& record, const GridOptions& options);
std::string default_page(const PageContext& page, const Json& project, const Json& record,
                         const std::string& template_type);

// The gallery view an export is made from: "timeline", "mystery", or "grid" for any other name.
std::string export_view(const std::string& template_name);
// The address of the gallery view the export page sends the browser to.
std::string export_target(const std::string& dev_project, int port, const std::string& template_name);
// The page that says what the export of `view` gives (one standalone HTML file of that view,
// made by the browser on the gallery page) and then sends the browser to `target`.
std::string export_page(const std::string& dev_project, const std::string& view, const std::string& target);

}  // namespace orvex::galleries
