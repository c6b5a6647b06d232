/*
 * Unit tests for the owner-host check, the edit token hash and its comparison, and the parsing of
 * local ISO times written by core::iso_from.
 */
#include "publish/edit_tokens.h"

#include <gtest/gtest.h>

#include "core/crypto.h"
#include "core/times.h"

namespace orvex::publish {
namespace {

TEST(OwnerHost, WholeNamesOnly) {
  struct Case {
    std::string header;
    bool owner;
  };
  // Each header goes through host_name_of first, so the port and letter case are stripped before
  // is_owner_host sees the name; look-alike names and extra labels must fail.
  const std::vector<Case> cases = {
      {"localhost", true},           {"localhost:9847", true},          {"127.0.0.1:9847", true},
      {"shop.localhost:9847", true}, {"SHOP.LOCALHOST", true},          {"evil-localhost.example", false},
      {"localhost.evil.example", false}, {"127.0.0.1.evil.example", false}, {"a.shop.localhost", false},
      {".localhost", false},         {"my-localhost", false},           {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_owner_host(host_name_of(c.header)), c.owner) << c.header;
}

TEST(EditTokenHash, DigestOfTheThreePartsJoined) {
  EXPECT_EQ(edit_token_hash("tok", "pass", "site"), core::sha256_hex("tokpasssite"));
  EXPECT_TRUE(same_hash(core::sha256_hex("a"), core::sha256_hex("a")));
  EXPECT_FALSE(same_hash(core::sha256_hex("a"), core::sha256_hex("b")));
  // Different lengths are unequal even when one string is a prefix of the other.
  EXPECT_FALSE(same_hash("abc", "abcd"));
}

TEST(ParseLocalIso, ReadsWhatTheWorkbenchWrites) {
  const auto now = std::chrono::system_clock::now();
  const auto parsed = parse_local_iso(core::iso_from(now));
  // The 2 microsecond bound allows for parse_local_iso keeping at most six fraction digits.
  EXPECT_LT(std::chrono::abs(parsed - now), std::chrono::microseconds(2));
  EXPECT_LT(parse_local_iso("2001-02-03T04:05:06"), parse_local_iso("2001-02-03T04:05:06.5"));
  EXPECT_THROW(parse_local_iso("next tuesday"), std::invalid_argument);
  // A trailing zone letter is refused because only a dot may follow the seconds.
  EXPECT_THROW(parse_local_iso("2001-02-03T04:05:06Z"), std::invalid_argument);
}

}  // namespace
}  // namespace orvex::publish
