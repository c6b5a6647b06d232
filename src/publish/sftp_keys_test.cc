#include "publish/sftp_keys.h"

#include <gtest/gtest.h>
#include <libssh/libssh.h>

#include "core/crypto.h"

namespace orvex::publish {
namespace {

// The public line must be the public half of the PEM key, as an SSH server reads both.
TEST(RsaKeyPair, PublicLineMatchesThePrivateKey) {
  const RsaKeyPair pair = make_rsa_key_pair();
  EXPECT_EQ(pair.private_pem.rfind("-----BEGIN RSA PRIVATE KEY-----\n", 0), 0u);
  ASSERT_EQ(pair.public_line.rfind("ssh-rsa ", 0), 0u);
  ssh_key private_key = nullptr;
  ASSERT_EQ(ssh_pki_import_privkey_base64(pair.private_pem.c_str(), nullptr, nullptr, nullptr, &private_key), SSH_OK);
  ssh_key public_key = nullptr;
  ASSERT_EQ(ssh_pki_export_privkey_to_pubkey(private_key, &public_key), SSH_OK);
  char* base64 = nullptr;
  ASSERT_EQ(ssh_pki_export_pubkey_base64(public_key, &base64), SSH_OK);
  EXPECT_EQ(pair.public_line, std::string("ssh-rsa ") + base64);
  // ssh-rsa blob of a 2048-bit key: name (4+7), exponent 65537 (4+3), modulus (4+257).
  EXPECT_EQ(core::base64_decode(pair.public_line.substr(8)).value_or("").size(), 279u);
  ssh_string_free_char(base64);
  ssh_key_free(public_key);
  ssh_key_free(private_key);
}

}  // namespace
}  // namespace orvex::publish
