#pragma once
// Live progress of the publishes that are running, for the page to poll. Uploads run with
// the loop lock released, so this board has a lock of its own.
#include <string>

#include "core/json_io.h"

namespace orvex::publish {

using Json = core::Json;

// Marks a publish of the project as started; false when one is already running.
bool progress_begin(const std::string& dev_project);
void progress_set_total(const std::string& dev_project, int total);
void progress_phase(const std::string& dev_project, const std::string& phase);
void progress_file_started(const std::string& dev_project, const std::string& name);
void progress_file_finished(const std::string& dev_project);
void progress_end(const std::string& dev_project, const std::string& error = "");

// {running, phase, done, total, current, started_at, finished_at, error}; an idle record
// for a project that never published in this session.
Json progress_snapshot(const std::string& dev_project);

}  // namespace orvex::publish
