#pragma once
// The owner-only store of FTP passwords: DATA_ROOT/security/ftp_credentials.json (0600,
// folder 0700). It sits outside DATA, so neither /files nor a preview can reach it, and
// nothing copies it into a blotter, the registry, an export or a backup.
#include <filesystem>
#include <optional>
#include <string>

namespace orvex::publish {

namespace fs = std::filesystem;

fs::path credential_store_path(const fs::path& data_root);

// Stores the password, or removes it when `password` is empty or absent. Throws on failure.
void store_ftp_password(const fs::path& data_root, const std::string& dev_project, const std::string& env,
                        const std::optional<std::string>& password);

std::optional<std::string> load_ftp_password(const fs::path& data_root, const std::string& dev_project,
                                             const std::string& env);

}  // namespace orvex::publish
