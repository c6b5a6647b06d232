/*
 * Tests Request built from httplib requests through the test-only constructor: percent and '+'
 * decoding in query and form values, boolean and integer parsing, multipart text parts against
 * file parts, JSON members, and name_param's refusals. Refusals are checked by the HTTP status of
 * the HttpError thrown.
 */
#include "http/request.h"

#include <gtest/gtest.h>

#include "http/http_error.h"

namespace orvex::http {
namespace {

// The path is the target up to '?', or the whole target when there is none; Content-Type is set
// only when given, so a body without it is not read as a form.
httplib::Request make_raw(const std::string& target, const std::string& content_type = "",
                          const std::string& body = "") {
  httplib::Request raw;
  raw.method = "POST";
  raw.target = target;
  raw.path = target.substr(0, target.find('?'));
  if (!content_type.empty()) raw.headers.emplace("Content-Type", content_type);
  raw.body = body;
  return raw;
}

// Gives 0 when nothing is thrown, so an expected 0 means the value was accepted; exceptions other
// than HttpError escape and fail the test.
int status_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const HttpError& error) {
    return error.status();
  }
  return 0;
}

TEST(Request, QueryValuesAndBooleans) {
  // Covers "%20" and '+' both decoding to a blank, "YES" checking case, "maybe" as an unreadable
  // boolean, and "a b" as text that is no integer.
  auto raw = make_raw("/x?name=a%20b&flag=YES&off=0&bad=maybe&n=12&plus=c+d");
  Request request(raw);
  EXPECT_EQ(request.query("name"), "a b");
  EXPECT_EQ(request.query("plus"), "c d");
  EXPECT_TRUE(request.query_bool("flag", false));
  EXPECT_FALSE(request.query_bool("off", true));
  // An absent boolean falls back rather than throwing.
  EXPECT_TRUE(request.query_bool("absent", true));
  EXPECT_EQ(request.query_int("n", 0), 12);
  EXPECT_EQ(status_of([&] { request.query_bool("bad", false); }), 422);
  EXPECT_EQ(status_of([&] { request.query("absent"); }), 422);
  EXPECT_EQ(status_of([&] { request.query_int("name", 0); }), 422);
}

TEST(Request, UrlEncodedFormWithCharset) {
  auto raw = make_raw("/create", "application/x-www-form-urlencoded; charset=UTF-8",
                      "projectName=Caf%C3%A9+Site&devProject=&projectType=html");
  Request request(raw);
  EXPECT_EQ(request.form("projectName"), "Café Site");
  EXPECT_EQ(request.form("devProject"), "");
  EXPECT_FALSE(request.has_form("ownerEmail"));
  EXPECT_EQ(request.form_fields().dump(), R"({"projectName":"Café Site","devProject":"","projectType":"html"})");
  try {
    request.form("ownerEmail");
    FAIL() << "a missing required field must be refused";
  } catch (const HttpError& error) {
    EXPECT_EQ(error.status(), 422);
    // The second element of the error's location names the field.
    EXPECT_EQ(error.detail()[0]["loc"][1], "ownerEmail");
  }
}

TEST(Request, MultipartTextFieldsAndFiles) {
  auto raw = make_raw("/upload", "multipart/form-data; boundary=x");
  // An empty filename makes "label" a text field, while "photo" with a filename is an upload.
  raw.files.emplace("label", httplib::MultipartFormData{"label", "Holiday", "", ""});
  raw.files.emplace("photo", httplib::MultipartFormData{"photo", "\x89PNG", "a.png", "image/png"});
  Request request(raw);
  EXPECT_EQ(request.form("label"), "Holiday");
  EXPECT_FALSE(request.has_form("photo"));  // a file part is not a text field
  ASSERT_TRUE(request.file("photo"));
  EXPECT_EQ(request.file("photo")->filename, "a.png");
  // Only the text part is counted among the form fields.
  EXPECT_EQ(request.form_fields().size(), 1u);
}

TEST(Request, JsonBodyAndMembers) {
  // "count" is a string, so json_int_or must refuse it rather than convert it.
  auto good = make_raw("/j", "application/json", R"({"label":"v1","keep":true,"count":"x"})");
  Request request(good);
  Json body = request.json_object();
  EXPECT_EQ(json_string(body, "label"), "v1");
  EXPECT_TRUE(json_bool_or(body, "keep", false));
  EXPECT_EQ(json_string_or(body, "absent", "d"), "d");
  EXPECT_EQ(status_of([&] { json_string(body, "absent"); }), 422);
  EXPECT_EQ(status_of([&] { json_int_or(body, "count", 0); }), 422);

  // Invalid syntax, an empty body and a non-object array must each give 422.
  for (const std::string text : {"{not json", "", "[1,2]"}) {
    auto bad = make_raw("/j", "application/json", text);
    Request bad_request(bad);
    EXPECT_EQ(status_of([&] { bad_request.json_object(); }), 422) << text;
  }
}

TEST(Request, NameParameterMustBeOnePlainName) {
  auto raw = make_raw("/p");
  for (const auto& [value, status] : std::vector<std::pair<std::string, int>>{
           {"site", 0}, {"my-site_2", 0}, {"..", 400}, {".", 400}, {"a\\b", 400}, {std::string("a\0b", 3), 400}}) {
    Request request(raw);
    request.set_params({{"dev_project", value}});
    EXPECT_EQ(status_of([&] { request.name_param("dev_project"); }), status) << value;
  }
}

}  // namespace
}  // namespace orvex::http
