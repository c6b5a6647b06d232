#pragma once
// Every route that names a project in its path acts only on a project, a folder of the data
// folder that is not one of the system's own (a trip folder, the waypoint universe, a hidden
// folder): any other name is answered 404 "Project not found" before the handler runs, so
// no handler creates folders for it.
#include <filesystem>
#include <optional>
#include <string>

#include "http/reply.h"
#include "http/request.h"

namespace orvex::app {

// nullopt to let the handler run; a 404 answer when the route's project is not one.
std::optional<http::Reply> project_route_check(const std::filesystem::path& data, const http::Request& request,
                                               const std::string& pattern);

}  // namespace orvex::app
