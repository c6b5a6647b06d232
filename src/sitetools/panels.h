#pragma once
// Admin panels: ready-made blocks of markup and script that the user drops into a
// project's root page while developing and takes out again. The page text is changed
// here; which page, and the blotter record, are the business of panel_project.h.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace orvex::sitetools {

namespace fs = std::filesystem;

struct AdminPanel {
  const char* id;
  const char* name;
  const char* file;  // address under /static
  const char* description;
};

// The panel table, in the order detection reports panels.
const std::vector<AdminPanel>& admin_panel_templates();
const AdminPanel* find_panel(const std::string& panel_id);

// The panel's file under the static folder of the code root.
fs::path panel_file_path(const fs::path& static_dir, const AdminPanel& panel);

// The managed metadata block the SEO panel brings into the page head (it begins and ends
// with a line feed).
const std::string& managed_meta_block();

// Ids of the panels whose detection marker occurs in the page, in table order.
std::vector<std::string> _detect_active_panels(const std::string& html);

// New page text, and an error text that is empty on success.
using PageEdit = std::pair<std::string, std::string>;
PageEdit _add_panel_to_html(const std::string& html, const std::string& panel_id, const fs::path& static_dir);
PageEdit _remove_panel_from_html(const std::string& html, const std::string& panel_id);

}  // namespace orvex::sitetools
