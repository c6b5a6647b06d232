/*
 * Checks percent-decoding of paths, case-insensitive header lookup with values left as sent, and
 * multipart parsing of good and broken bodies.
 */
#include "http/raw_request.h"

#include <gtest/gtest.h>

namespace orvex::http {
namespace {

TEST(RawRequest, PathDecodingKeepsWhatIsNotAnEscape) {
  // Plus signs, a lone %, bad hex and a cut-short escape stay as sent; mixed-case hex decodes, and
  // %00 becomes a real zero byte.
  for (const auto& [sent, decoded] : std::vector<std::pair<std::string, std::string>>{
           {"/a%20b", "/a b"}, {"/c+d", "/c+d"}, {"/100%", "/100%"}, {"/%zz", "/%zz"},
           {"/x%2", "/x%2"}, {"/%2e%2E/", "/../"}, {"/n%00", std::string("/n\0", 3)}}) {
    EXPECT_EQ(percent_decode_path(sent), decoded) << sent;
  }
}

TEST(RawRequest, HeadersKeepTheirValuesAndIgnoreNameCase) {
  RawRequest raw;
  // The %00 in a header value is not decoded.
  raw.headers.emplace("Host", "localhost%00.evil.com");
  raw.headers.emplace("content-type", "Multipart/Form-Data; boundary=b");
  EXPECT_EQ(raw.header("HOST"), "localhost%00.evil.com");
  // Both the header name and the media type match regardless of case.
  EXPECT_TRUE(raw.is_multipart_form_data());
  EXPECT_FALSE(raw.has_header("Origin"));
  EXPECT_EQ(raw.header("Origin"), "");
}

TEST(RawRequest, MultipartPartsByName) {
  const std::string body =
      "--XyZ\r\nContent-Disposition: form-data; name=\"label\"\r\n\r\nHoliday\r\n"
      "--XyZ\r\nContent-Disposition: form-data; name=\"photo\"; filename=\"a b.png\"\r\n"
      "Content-Type: image/png\r\n\r\n\x89PNG\r\n--not-the-end\r\n"
      "--XyZ\r\nContent-Disposition: form-data; name=\"empty\"\r\n\r\n\r\n"
      "--XyZ--\r\n";
  std::multimap<std::string, FormPart> parts;
  // The quotes around the boundary are stripped before it is used.
  ASSERT_TRUE(parse_multipart("multipart/form-data; boundary=\"XyZ\"", body, parts));
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts.find("label")->second.content, "Holiday");
  EXPECT_EQ(parts.find("label")->second.filename, "");
  const FormPart& photo = parts.find("photo")->second;
  EXPECT_EQ(photo.filename, "a b.png");
  EXPECT_EQ(photo.content_type, "image/png");
  // The --not-the-end line is not the boundary, so it stays in the photo's content.
  EXPECT_EQ(photo.content, "\x89PNG\r\n--not-the-end");
  EXPECT_EQ(parts.find("empty")->second.content, "");

  // No delimiter, a part with no blank line after its headers, and a part never closed by another
  // delimiter each fail.
  for (const std::string broken : {"no delimiter at all", "--XyZ\r\nno blank line\r\n--XyZ--",
                                   "--XyZ\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nnever closed"}) {
    std::multimap<std::string, FormPart> none;
    EXPECT_FALSE(parse_multipart("multipart/form-data; boundary=XyZ", broken, none)) << broken;
  }
}

}  // namespace
}  // namespace orvex::http
