#include "publish/remote_listing.h"

#include "core/text.h"

namespace orvex::publish {

namespace {

std::optional<std::uintmax_t> number(std::string_view text) {
  if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  return std::stoull(std::string(text));
}

// Splits off `count` fields separated by runs of blanks; the rest of the line (its spaces
// kept, as a name may hold them) is the last element.
std::vector<std::string_view> fields_and_rest(std::string_view line, int count) {
  std::vector<std::string_view> out;
  size_t at = 0;
  for (int i = 0; i < count; ++i) {
    at = line.find_first_not_of(' ', at);
    if (at == std::string_view::npos) return {};
    const size_t end = line.find(' ', at);
    if (end == std::string_view::npos) return {};
    out.push_back(line.substr(at, end - at));
    at = end;
  }
  at = line.find_first_not_of(' ', at);
  if (at == std::string_view::npos) return {};
  out.push_back(line.substr(at));
  return out;
}

std::optional<RemoteFile> named(RemoteFile file) {
  if (file.name.empty() || file.name == "." || file.name == "..") return std::nullopt;
  return file;
}

// "-rw-r--r--  1 owner group  1234 Jan 01 12:00 name"
std::optional<RemoteFile> parse_unix_line(std::string_view line) {
  const auto parts = fields_and_rest(line, 8);
  if (parts.size() != 9 || parts[0].size() < 10) return std::nullopt;
  const char kind = parts[0][0];
  if (kind != '-' && kind != 'd') return std::nullopt;  // links and devices are none of ours
  const auto size = number(parts[4]);
  if (!size) return std::nullopt;
  return named({std::string(parts[8]), kind == 'd', *size,
                std::string(parts[5]) + " " + std::string(parts[6]) + " " + std::string(parts[7])});
}

// "01-01-24  12:00PM       <DIR>          name" or "01-01-24  12:00PM  1234 name"
std::optional<RemoteFile> parse_windows_line(std::string_view line) {
  const auto parts = fields_and_rest(line, 3);
  if (parts.size() != 4 || parts[0].size() < 8 || !std::isdigit(static_cast<unsigned char>(parts[0][0]))) {
    return std::nullopt;
  }
  const std::string stamp = std::string(parts[0]) + " " + std::string(parts[1]);
  if (parts[2] == "<DIR>") return named({std::string(parts[3]), true, 0, stamp});
  const auto size = number(parts[2]);
  if (!size) return std::nullopt;
  return named({std::string(parts[3]), false, *size, stamp});
}

bool is_dot_name(std::string_view name) { return name == "." || name == ".."; }

// Lines that name nothing of ours but are of a form read here: an MLSD line with its
// facts for anything but a file (the folder itself, its parent, links); in a LIST answer
// "total 12", the folder itself and its parent, and links and devices in the Unix form.
// A file or folder line that could not be read is none of these.
bool known_mlsd_form(std::string_view line) {
  const size_t space = line.find(' ');
  if (space == std::string_view::npos) return false;
  for (const std::string& fact : core::split(line.substr(0, space), ';')) {
    const std::string lowered = core::ascii_lower(fact);
    if (core::starts_with(lowered, "type=")) return lowered != "type=file" && lowered != "type=dir";
  }
  return false;
}

bool known_list_form(std::string_view line) {
  if (core::starts_with(line, "total ")) return true;
  const auto unix_parts = fields_and_rest(line, 8);
  if (unix_parts.size() == 9 && unix_parts[0].size() >= 10) {
    const bool other_kind = std::string_view("lbcps").find(unix_parts[0][0]) != std::string_view::npos;
    return other_kind || is_dot_name(unix_parts[8]);
  }
  const auto windows_parts = fields_and_rest(line, 3);
  return windows_parts.size() == 4 && is_dot_name(windows_parts[3]);
}

}  // namespace

std::optional<RemoteFile> parse_mlsd_line(std::string_view line) {
  const size_t space = line.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  RemoteFile file;
  file.name = std::string(line.substr(space + 1));
  std::string type;
  bool sized = false;
  for (const std::string& fact : core::split(line.substr(0, space), ';')) {
    const size_t equals = fact.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = core::ascii_lower(std::string_view(fact).substr(0, equals));
    const std::string_view value = std::string_view(fact).substr(equals + 1);
    if (key == "type") type = core::ascii_lower(value);
    if (key == "modify") file.mtime = value;
    const auto size = key == "size" ? number(value) : std::nullopt;
    if (size) {
      file.size = *size;
      sized = true;
    }
  }
  if (type == "cdir" || type == "pdir") return std::nullopt;
  file.is_dir = type == "dir";
  if (type != "file" && !file.is_dir) return std::nullopt;  // links and the like
  if (!file.is_dir && !sized) return std::nullopt;
  return named(std::move(file));
}

std::optional<RemoteFile> parse_list_line(std::string_view line) {
  if (auto file = parse_unix_line(line)) return file;
  return parse_windows_line(line);
}

std::vector<RemoteFile> parse_listing(std::string_view text, bool mlsd) { return read_listing(text, mlsd).files; }

RemoteListing read_listing(std::string_view text, bool mlsd) {
  RemoteListing listing;
  for (std::string line : core::split(text, '\n')) {
    while (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    auto file = mlsd ? parse_mlsd_line(line) : parse_list_line(line);
    if (file) {
      listing.files.push_back(std::move(*file));
    } else if (listing.listed() && !(mlsd ? known_mlsd_form(line) : known_list_form(line))) {
      listing.state = RemoteListing::State::kFailed;
      listing.error = "the server's listing holds a line of unknown form: " + line.substr(0, 80);
    }
  }
  return listing;
}

}  // namespace orvex::publish
