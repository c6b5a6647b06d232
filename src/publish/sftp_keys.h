#pragma once
// One SFTP key pair per project and environment in DATA_ROOT/.ssh, made with OpenSSL:
// RSA 2048, traditional PEM private key (0600), one-line ssh-rsa public key (0644).
#include <filesystem>
#include <optional>
#include <string>

#include "context/app_context.h"
#include "core/json_io.h"

namespace orvex::publish {

namespace fs = std::filesystem;
using Json = core::Json;

// DATA_ROOT/.ssh, as a path (nothing is made).
fs::path ssh_key_folder(const context::AppContext& context);
// DATA_ROOT/.ssh, created when missing and set to 0700 (a failure to set it is ignored).
fs::path ensure_ssh_directory(const context::AppContext& context);

// "<dev_project>_<env>_sftp"
std::string sftp_key_name(const std::string& dev_project, const std::string& env);
fs::path sftp_private_key_path(const context::AppContext& context, const std::string& dev_project,
                               const std::string& env);
// The private key's path with ".pub" added.
fs::path sftp_public_key_path(const context::AppContext& context, const std::string& dev_project,
                              const std::string& env);

// The product's known-hosts file for SFTP servers (trust on first use).
fs::path sftp_known_hosts_path(const context::AppContext& context);

// Makes a new pair (overwriting one that exists): {public_key, private_key_path, key_name}.
Json generate_sftp_key(const context::AppContext& context, const std::string& dev_project,
                       const std::string& env = "prod");

// The public line of the pair that exists; nothing when none was made (nothing is written).
std::optional<std::string> find_sftp_public_key(const context::AppContext& context, const std::string& dev_project,
                                                const std::string& env);

// The public line, generating the pair when the public file is missing.
std::string get_sftp_public_key(const context::AppContext& context, const std::string& dev_project,
                                const std::string& env);

// RSA key material as the files hold it (exposed for tests).
struct RsaKeyPair {
  std::string private_pem;
  std::string public_line;
};
RsaKeyPair make_rsa_key_pair(int bits = 2048);

}  // namespace orvex::publish
