/*
 * Checks the digests against fixed vectors, Base64 in both directions together with its acceptance
 * rules, and the size and shape of random values and UUIDs.
 */
#include "core/crypto.h"

#include <gtest/gtest.h>

#include <set>

#include "core/regex.h"

namespace orvex::core {
namespace {

TEST(CryptoTest, DigestKnownVectors) {
  EXPECT_EQ(md5_hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(md5_hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  const std::string raw = sha256_raw("abc");
  ASSERT_EQ(raw.size(), 32u);
  EXPECT_EQ(static_cast<unsigned char>(raw[0]), 0xBA);
  EXPECT_EQ(static_cast<unsigned char>(raw[31]), 0xAD);
}

TEST(CryptoTest, Base64Rfc4648Vectors) {
  const std::pair<std::string, std::string> vectors[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, encoded] : vectors) {
    EXPECT_EQ(base64_encode(plain), encoded);
    EXPECT_EQ(base64_decode(encoded), plain) << encoded;
    // The URL-safe decoder also takes these padded texts, because none of them uses '+' or '/' and
    // padding is optional for it.
    EXPECT_EQ(base64url_decode(encoded), plain) << encoded;
  }
}

TEST(CryptoTest, UrlSafeAlphabetAndOptionalPadding) {
  // These bytes make every six-bit group 62 or 63, which are exactly the two letters in which the
  // alphabets differ.
  const std::string bytes("\xfb\xff\xbf", 3);
  EXPECT_EQ(base64_encode(bytes), "+/+/");
  EXPECT_EQ(base64url_encode(bytes), "-_-_");
  EXPECT_EQ(base64url_encode("f"), "Zg==");
  EXPECT_EQ(base64url_encode("f", false), "Zg");
  EXPECT_EQ(base64url_decode("Zg"), "f");
  EXPECT_EQ(base64url_decode("Zm8"), "fo");
  EXPECT_EQ(base64url_decode("-_-_"), bytes);
}

TEST(CryptoTest, DecodeRejectsMalformedText) {
  EXPECT_EQ(base64_decode("Zg"), std::nullopt);      // standard form needs its padding
  EXPECT_EQ(base64_decode("-_-_"), std::nullopt);    // URL-safe letters in the standard form
  EXPECT_EQ(base64url_decode("+/+/"), std::nullopt);
  EXPECT_EQ(base64_decode("Zg=a"), std::nullopt);    // data after padding
  EXPECT_EQ(base64_decode("Z"), std::nullopt);       // a lone character holds no byte
  // Three "=" after two symbols, where two are expected, is refused.
  EXPECT_EQ(base64_decode("Zg==="), std::nullopt);
  EXPECT_EQ(base64_decode("Zm9v\nYmFy"), "foobar");  // wrapped lines are fine
}

TEST(CryptoTest, RandomValues) {
  EXPECT_EQ(random_bytes(0), "");
  EXPECT_EQ(random_bytes(33).size(), 33u);
  const Regex hex("[0-9a-f]{32}");
  EXPECT_TRUE(hex.full_match(random_hex(16)));
  const std::string token = token_urlsafe(32);
  // 30 bytes give 40 characters and the last 2 bytes give three more, with no "=" appended.
  EXPECT_EQ(token.size(), 43u);  // 32 bytes, no padding
  EXPECT_TRUE(Regex("[A-Za-z0-9_-]+").full_match(token)) << token;
  // Two draws of 32 random bytes matching is so unlikely that equality would mean the generator
  // repeats.
  EXPECT_NE(token_urlsafe(32), token);
}

TEST(CryptoTest, Uuid4ShapeAndBits) {
  // The pattern pins the version digit to 4 and the variant digit to 8, 9, a or b, the bits uuid4
  // forces.
  const Regex shape("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const std::string id = uuid4();
    ASSERT_TRUE(shape.full_match(id)) << id;
    seen.insert(id);
  }
  // All 200 identifiers must differ.
  EXPECT_EQ(seen.size(), 200u);
}

}  // namespace
}  // namespace orvex::core
