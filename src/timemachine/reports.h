#pragma once
// The HTML the time machine produces: the side-by-side diff page of one file and the
// saved change report of the last two snapshots.
#include <string>

#include "timemachine/compare.h"

namespace orvex::timemachine {

inline constexpr const char* kReportStylesheet = "/static/css/time-machine-reports.css";

// The diff page of a project's file (an empty style element, then the report stylesheet)
// or, when `system`, of the system's (the stylesheet in place of the style element).
std::string diff_page(const std::string& before_id, const std::string& after_id, const std::string& path,
                      const std::string& before_text, const std::string& after_text, bool system,
                      const std::string& dev_project = "");

// The project report ("Project: {dev_project}") or, when `system`, the system report.
std::string change_report(const LastTwo& last_two, const Comparison& comparison, const std::string& dev_project,
                          bool system);

// "REPORT_<before>_to_<after>.html", or "SYSTEM_REPORT_..." for the system.
std::string report_file_name(const LastTwo& last_two, bool system);

}  // namespace orvex::timemachine
