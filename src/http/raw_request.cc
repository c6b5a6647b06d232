/*
 * Parses pieces of a request read off the connection: case-insensitive header lookup,
 * percent-decoding of the path, and splitting of multipart/form-data bodies. parse_multipart finds
 * each part between boundary delimiters and hands it to parse_part, which reads the part's headers
 * and takes the name and filename from its Content-Disposition through header_parameter.
 */
#include "http/raw_request.h"

#include "core/text.h"

namespace orvex::http {

namespace {

// Lowers ASCII letters only, so comparisons do not depend on the locale.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The value of `key=value` or `key="value"` inside a header such as Content-Disposition.
std::string header_parameter(std::string_view header, std::string_view key) {
  std::size_t at = 0;
  while (at < header.size()) {
    std::size_t end = header.find(';', at);
    if (end == std::string_view::npos) end = header.size();
    std::string item = core::trim(std::string(header.substr(at, end - at)));
    // Steps past the semicolon; after the last item this lands one beyond the end and ends the
    // loop.
    at = end + 1;
    const auto equals = item.find('=');
    if (equals == std::string::npos) continue;
    // Only the found name is lowered, so key must be passed in lower case; for form-data;
    // name="photo"; filename="a b.png" and key filename the result is a b.png.
    if (core::ascii_lower(core::trim(item.substr(0, equals))) != key) continue;
    std::string value = core::trim(item.substr(equals + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    return value;
  }
  return "";
}

bool parse_part(std::string_view part, FormPart& out) {
  const auto blank = part.find("\r\n\r\n");
  if (blank == std::string_view::npos) return false;
  std::string disposition;
  for (const std::string& line : core::split(std::string(part.substr(0, blank)), '\n')) {
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string name = core::ascii_lower(core::trim(line.substr(0, colon)));
    const std::string value = core::trim(line.substr(colon + 1));
    if (name == "content-disposition") disposition = value;
    if (name == "content-type") out.content_type = value;
  }
  out.name = header_parameter(disposition, "name");
  out.filename = header_parameter(disposition, "filename");
  out.content = std::string(part.substr(blank + 4));
  // A part is accepted only with a Content-Disposition header; its content is everything after the
  // blank line.
  return !disposition.empty();
}

}  // namespace

bool CaseInsensitiveLess::operator()(std::string_view a, std::string_view b) const {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const char x = lower(a[i]), y = lower(b[i]);
    if (x != y) return x < y;
  }
  // With equal leading letters the shorter name sorts first, so Host sorts before Hosts.
  return a.size() < b.size();
}

bool RawRequest::has_header(std::string_view name) const { return headers.find(std::string(name)) != headers.end(); }

std::string RawRequest::header(std::string_view name) const {
  auto found = headers.find(std::string(name));
  return found == headers.end() ? "" : found->second;
}

bool RawRequest::is_multipart_form_data() const {
  return core::starts_with(core::ascii_lower(header("Content-Type")), "multipart/form-data");
}

std::string percent_decode_path(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A '%' counts as an escape only with two more characters after it, both hex digits: in /x%2
    // the escape is cut short and stays, while %2e becomes a dot.
    const int high = i + 2 < text.size() && text[i] == '%' ? hex_digit(text[i + 1]) : -1;
    const int low = high >= 0 ? hex_digit(text[i + 2]) : -1;
    if (low < 0) {
      out += text[i];  // a stray '%' stays as it is
      continue;
    }
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

bool parse_multipart(const std::string& content_type, const std::string& body,
                     std::multimap<std::string, FormPart>& parts) {
  const std::string boundary = header_parameter(content_type, "boundary");
  if (boundary.empty()) return false;
  const std::string delimiter = "--" + boundary;
  std::size_t at = body.find(delimiter);
  if (at == std::string::npos) return false;
  while (true) {
    at += delimiter.size();
    // Right after a delimiter, -- marks the end and CRLF starts a part; anything else is
    // malformed.
    if (body.compare(at, 2, "--") == 0) return true;  // the closing delimiter
    if (body.compare(at, 2, "\r\n") != 0) return false;
    at += 2;
    // A delimiter counts only at the start of a line, so text such as --not-the-end inside a
    // part's content is kept.
    const std::size_t next = body.find("\r\n" + delimiter, at);
    if (next == std::string::npos) return false;
    FormPart part;
    if (!parse_part(std::string_view(body).substr(at, next - at), part)) return false;
    // Parts with the same field name are all kept; on a false return the parts already parsed stay
    // in the map.
    parts.emplace(part.name, std::move(part));
    // Moves to the delimiter itself, which the next pass then skips.
    at = next + 2;
  }
}

}  // namespace orvex::http
