#pragma once
// A request as handlers see it: path parameters and typed access to query, form and JSON,
// answering 422 for what is required and missing or ill-typed.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/json_io.h"
#include "http/raw_request.h"

// Unit tests build requests from httplib's request type, their HTTP test client.
#ifdef ORVEX_HTTPLIB_TEST_REQUESTS
#include <httplib.h>
#endif

namespace orvex::http {

using Json = core::Json;
using PathParams = std::map<std::string, std::string>;

struct UploadedFile {
  std::string filename;
  std::string content_type;
  std::string content;
};

class Request {
 public:
  explicit Request(RawRequest raw) : raw_(std::move(raw)) {}
#ifdef ORVEX_HTTPLIB_TEST_REQUESTS
  explicit Request(const httplib::Request& raw) : raw_(from_httplib(raw)) {}
  static RawRequest from_httplib(const httplib::Request& raw) {
    RawRequest out{raw.method, raw.target, raw.path, {}, raw.body, {}};
    for (const auto& [name, value] : raw.headers) out.headers.emplace(name, value);
    for (const auto& [name, part] : raw.files) {
      out.files.emplace(name, FormPart{part.name, part.content, part.filename, part.content_type});
    }
    return out;
  }
#endif

  const RawRequest& raw() const { return raw_; }
  const std::string& method() const { return raw_.method; }
  const std::string& path() const { return raw_.path; }  // percent-decoded
  const std::string& body() const { return raw_.body; }
  std::string header(const std::string& name) const;
  std::string host() const { return header("Host"); }

  // Path parameters filled in by the router.
  void set_params(PathParams params) { params_ = std::move(params); }
  const std::string& param(const std::string& name) const;
  // A path parameter that names one directory: refused with 400 unless it is a plain name.
  const std::string& name_param(const std::string& name) const;

  // Query string.
  bool has_query(const std::string& name) const;
  std::string query(const std::string& name) const;                          // required
  std::string query_or(const std::string& name, const std::string& fallback) const;
  std::optional<std::string> query_opt(const std::string& name) const;
  bool query_bool(const std::string& name, bool fallback) const;              // true/false/1/0/yes/no/on/off
  std::optional<bool> query_bool_opt(const std::string& name) const;
  long long query_int(const std::string& name, long long fallback) const;

  // URL-encoded or multipart form fields (text parts only).
  bool has_form(const std::string& name) const;
  std::string form(const std::string& name) const;                           // required
  std::string form_or(const std::string& name, const std::string& fallback) const;
  std::optional<std::string> form_opt(const std::string& name) const;
  Json form_fields() const;  // every text field as an object, in the order sent
  std::vector<UploadedFile> files(const std::string& name) const;
  std::optional<UploadedFile> file(const std::string& name) const;

  // JSON body: 422 when it is not JSON (or, for json_object, not an object).
  Json json_body() const;
  Json json_object() const;

 private:
  RawRequest raw_;
  PathParams params_;
  mutable std::optional<std::vector<std::pair<std::string, std::string>>> urlencoded_;
  const std::vector<std::pair<std::string, std::string>>& urlencoded_fields() const;
};

// Typed members of a JSON object, 422 when required and missing or of the wrong kind.
std::string json_string(const Json& object, const std::string& name);
std::string json_string_or(const Json& object, const std::string& name, const std::string& fallback);
bool json_bool_or(const Json& object, const std::string& name, bool fallback);
long long json_int_or(const Json& object, const std::string& name, long long fallback);

}  // namespace orvex::http
