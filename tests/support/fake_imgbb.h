#pragma once
// A local stand-in for the imgbb upload API: checks the key and the form it is sent and
// answers as imgbb does, or with the failure a test asks for.
#include <httplib.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/json_io.h"

namespace orvex::testing {

using core::Json;

class FakeImgbb {
 public:
  struct Upload {
    std::string key;
    std::string image;  // decoded bytes
    std::string name;   // empty when not sent
    bool has_name = false;
  };

  explicit FakeImgbb(std::string key);
  ~FakeImgbb();

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // Next answers: an HTTP status other than 200 with this text, or 200 with success false.
  void fail_with(int status, const std::string& text);
  void answer_unsuccessful();
  std::vector<Upload> uploads();

 private:
  std::string key_;
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  std::vector<Upload> uploads_;
  int fail_status_ = 0;
  std::string fail_text_;
  bool unsuccessful_ = false;
};

}  // namespace orvex::testing
