#include "publish/sftp_keys.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <iostream>
#include <memory>
#include <stdexcept>

#include "core/crypto.h"
#include "core/text.h"

namespace orvex::publish {

namespace {

using PkeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

void append_u32(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xff);
}

void append_string(std::string& out, const std::string& data) {
  append_u32(out, static_cast<std::uint32_t>(data.size()));
  out += data;
}

// An SSH mpint: big-endian, with a leading zero byte when the top bit is set.
std::string mpint(EVP_PKEY* key, const char* param) {
  BIGNUM* number = nullptr;
  if (!EVP_PKEY_get_bn_param(key, param, &number)) throw std::runtime_error("cannot read the RSA key");
  std::string bytes(BN_num_bytes(number), '\0');
  BN_bn2bin(number, reinterpret_cast<unsigned char*>(bytes.data()));
  BN_free(number);
  if (!bytes.empty() && (static_cast<unsigned char>(bytes[0]) & 0x80)) bytes.insert(bytes.begin(), '\0');
  return bytes;
}

std::string traditional_pem(EVP_PKEY* key) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
  if (!PEM_write_bio_PrivateKey_traditional(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr)) {
    throw std::runtime_error("cannot encode the private key");
  }
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<size_t>(size));
}

}  // namespace

RsaKeyPair make_rsa_key_pair(int bits) {
  PkeyPtr key(EVP_RSA_gen(static_cast<unsigned int>(bits)), EVP_PKEY_free);
  if (!key) throw std::runtime_error("cannot generate an RSA key");
  std::string blob;
  append_string(blob, "ssh-rsa");
  append_string(blob, mpint(key.get(), OSSL_PKEY_PARAM_RSA_E));
  append_string(blob, mpint(key.get(), OSSL_PKEY_PARAM_RSA_N));
  return RsaKeyPair{traditional_pem(key.get()), "ssh-rsa " + core::base64_encode(blob)};
}

fs::path ssh_key_folder(const context::AppContext& context) { return context.data_root / ".ssh"; }

fs::path ensure_ssh_directory(const context::AppContext& context) {
  const fs::path folder = ssh_key_folder(context);
  fs::create_directories(folder);
  std::error_code ec;
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
  return folder;
}

std::string sftp_key_name(const std::string& dev_project, const std::string& env) {
  return dev_project + "_" + env + "_sftp";
}

fs::path sftp_private_key_path(const context::AppContext& context, const std::string& dev_project,
                               const std::string& env) {
  return ssh_key_folder(context) / (sftp_key_name(dev_project, env) + "_id_rsa");
}

fs::path sftp_public_key_path(const context::AppContext& context, const std::string& dev_project,
                              const std::string& env) {
  fs::path path = sftp_private_key_path(context, dev_project, env);
  path += ".pub";
  return path;
}

fs::path sftp_known_hosts_path(const context::AppContext& context) {
  return ssh_key_folder(context) / "orvex_sftp_known_hosts";
}

Json generate_sftp_key(const context::AppContext& context, const std::string& dev_project, const std::string& env) {
  ensure_ssh_directory(context);
  const std::string name = sftp_key_name(dev_project, env);
  const RsaKeyPair pair = make_rsa_key_pair();
  const fs::path private_path = sftp_private_key_path(context, dev_project, env);
  core::write_text_file(private_path, pair.private_pem, 0600);
  core::write_text_file(sftp_public_key_path(context, dev_project, env), pair.public_line, 0644);
  std::cout << " Generated SSH key pair: " << name << std::endl;
  return Json{{"public_key", pair.public_line}, {"private_key_path", private_path.string()}, {"key_name", name}};
}

std::optional<std::string> find_sftp_public_key(const context::AppContext& context, const std::string& dev_project,
                                                const std::string& env) {
  const fs::path public_path = sftp_public_key_path(context, dev_project, env);
  if (auto text = core::read_text_file(public_path)) return core::trim(*text);
  return std::nullopt;
}

std::string get_sftp_public_key(const context::AppContext& context, const std::string& dev_project,
                                const std::string& env) {
  ensure_ssh_directory(context);
  if (auto line = find_sftp_public_key(context, dev_project, env)) return *line;
  return generate_sftp_key(context, dev_project, env)["public_key"].get<std::string>();
}

}  // namespace orvex::publish
