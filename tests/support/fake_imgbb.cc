/*
 * Serves one upload route on loopback. Each POST is recorded as an Upload before any check, then
 * answered in a fixed order: a wrong key gives 400, then the status set by fail_with, then a
 * success-false body after answer_unsuccessful, and otherwise a success body. Once set, each
 * failure switch stays on for every later upload.
 */
#include "support/fake_imgbb.h"

#include "core/crypto.h"

namespace orvex::testing {

FakeImgbb::FakeImgbb(std::string key) : key_(std::move(key)) {
  server_.Post("/1/upload", [this](const httplib::Request& request, httplib::Response& response) {
    httplib::Params form;
    httplib::detail::parse_query_text(request.body, form);
    // The key is read from the request parameters, while image and name come from the body parsed
    // as a form.
    Upload upload{request.get_param_value("key"), "", "", form.count("name") > 0};
    auto image = form.find("image");
    // An image that is not valid base64 is kept as a marker text, so a test can see it in
    // uploads().
    if (image != form.end()) upload.image = core::base64_decode(image->second).value_or("<not base64>");
    if (upload.has_name) upload.name = form.find("name")->second;
    std::lock_guard lock(mutex_);
    uploads_.push_back(upload);
    if (upload.key != key_) {
      response.status = 400;
      return response.set_content(R"({"status_code":400,"error":{"message":"Invalid API v1 key."}})",
                                  "application/json");
    }
    if (fail_status_) {
      response.status = fail_status_;
      return response.set_content(fail_text_, "text/plain");
    }
    if (unsuccessful_) return response.set_content(R"({"success":false,"status":200})", "application/json");
    // Ids count every recorded upload, rejected ones included: after one refused upload, the first
    // success is img2. A missing name puts "image" in the URL.
    const std::string id = "img" + std::to_string(uploads_.size());
    Json data{
        {"id", id},
        {"url", "https://i.ibb.co/" + id + "/" + (upload.name.empty() ? "image" : upload.name) + ".png"},
        {"thumb", {{"url", "https://i.ibb.co/" + id + "/thumb.png"}}},
        {"delete_url", "https://ibb.co/" + id + "/delete"}};
    response.set_content(Json{{"data", data}, {"success", true}, {"status", 200}}.dump(), "application/json");
  });
  port_ = server_.bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server_.listen_after_bind(); });
}

FakeImgbb::~FakeImgbb() {
  server_.stop();
  if (thread_.joinable()) thread_.join();
}

void FakeImgbb::fail_with(int status, const std::string& text) {
  std::lock_guard lock(mutex_);
  fail_status_ = status;
  fail_text_ = text;
}

void FakeImgbb::answer_unsuccessful() {
  std::lock_guard lock(mutex_);
  unsuccessful_ = true;
}

std::vector<FakeImgbb::Upload> FakeImgbb::uploads() {
  std::lock_guard lock(mutex_);
  return uploads_;
}

}  // namespace orvex::testing
