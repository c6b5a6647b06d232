#pragma once
// Live editing: an expiring edit token protected by a passphrase. Only the token's hash
// is kept, in the blotter's `edit_config`; the live site's data file
// DATA/<dev_project>/<dev_project>.json is what a save replaces and uploads.
#include <optional>
#include <string>

#include "context/app_context.h"
#include "core/json_io.h"

namespace orvex::publish {

using Json = core::Json;

// SHA-256 (lower-case hex) of token + passphrase + dev_project.
std::string edit_token_hash(const std::string& token, const std::string& passphrase, const std::string& dev_project);

// Equal hashes, compared in time that does not depend on where they differ.
bool same_hash(const std::string& a, const std::string& b);

// Answer of generate-edit-token; http::Refusal for 400/404.
Json generate_edit_token(const context::AppContext& context, const std::string& dev_project, const Json& body);

// The host name of a Host header, without port and brackets, lower-cased.
std::string host_name_of(const std::string& host_header);
// localhost, 127.0.0.1 or <label>.localhost, compared as whole names.
bool is_owner_host(const std::string& host_name);

// Answer of check-edit-access (always 200).
Json check_edit_access(const context::AppContext& context, const std::string& dev_project,
                       const std::string& host_header, const std::optional<std::string>& token);

// Answer of save-and-publish; http::Refusal for 400/403/404. The FTP upload runs with
// the loop lock released.
Json save_and_publish(const context::AppContext& context, const std::string& dev_project, const Json& body);

// For the dashboard: {configured, expires, created_at, expired}; never the hash.
Json edit_token_status(const context::AppContext& context, const std::string& dev_project);

// The trip blotter's edit token, made (and the trip blotter written) when missing.
std::string get_trip_edit_token(const context::AppContext& context, const std::string& dev_project);

// Parses a local ISO 8601 time without zone; throws std::invalid_argument.
std::chrono::system_clock::time_point parse_local_iso(const std::string& text);

}  // namespace orvex::publish
