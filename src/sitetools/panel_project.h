#pragma once
// Admin panels applied to a project: its root page and the module records of its blotter.
#include <string>
#include <vector>

#include "context/app_context.h"

namespace orvex::sitetools {

// Ids of the panels the root page holds; empty when there is no root page.
std::vector<std::string> active_panels(const context::AppContext& context, const std::string& dev_project);

// Put a panel into the root page and register it in the blotter's `admin_modules` (an
// existing record is left as it is). Refusal 404 "index.html not found" or
// 400 with the page edit's error, before anything is written; other failures throw.
void add_panel(const context::AppContext& context, const std::string& dev_project, const std::string& panel_type);

// Take a panel out of the root page; its module record stays in the blotter.
void remove_panel(const context::AppContext& context, const std::string& dev_project, const std::string& panel_type);

// The module record a newly added panel gets ("folder-size" is named "Folder Size").
core::Json panel_module_record(const std::string& panel_id);

// The text of static/admin-panels/export-dialog.html; Refusal 404 without it.
std::string read_export_dialog(const context::AppContext& context);

}  // namespace orvex::sitetools
