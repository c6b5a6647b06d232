#pragma once
// A request as the engine read it off the connection: the method, the target and its
// percent-decoded path, header values exactly as sent (never decoded), the body, and
// the parts of a multipart form.
#include <map>
#include <string>
#include <string_view>

namespace orvex::http {

// Header names compare without regard to letter case.
struct CaseInsensitiveLess {
  bool operator()(std::string_view a, std::string_view b) const;
};

struct FormPart {
  std::string name;
  std::string content;
  std::string filename;      // empty for a text field
  std::string content_type;
};

using Headers = std::multimap<std::string, std::string, CaseInsensitiveLess>;

struct RawRequest {
  std::string method;
  std::string target;  // as sent: path and query, still encoded
  std::string path;    // the target's path, percent-decoded
  Headers headers;
  std::string body;
  std::multimap<std::string, FormPart> files;  // multipart parts by field name

  bool has_header(std::string_view name) const;
  std::string header(std::string_view name) const;  // the first value, "" when absent
  bool is_multipart_form_data() const;
};

// `%XX` decoding of a URL path ('+' stays a plus, a malformed escape stays as sent).
std::string percent_decode_path(std::string_view text);

// Splits a multipart/form-data body into `files`; false when it is not well formed.
bool parse_multipart(const std::string& content_type, const std::string& body,
                     std::multimap<std::string, FormPart>& parts);

}  // namespace orvex::http
