#pragma once
// One folder of the server as a listing tells it: names, kinds, sizes and times. FTP
// servers answer MLSD in a fixed form; LIST, for servers without it, has no standard form,
// so the two common ones (Unix "ls -l" and the Windows form) are read.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvex::publish {

struct RemoteFile {
  std::string name;
  bool is_dir = false;
  std::uintmax_t size = 0;
  std::string mtime;  // as the server gave it; "" when it gave none
};

// A folder as a listing of the server told it. kFailed: the server refused or broke off
// the listing, or answered lines of a form this client cannot read, so the listing cannot
// tell that a name is not there. kMissing: the server said the folder does not exist.
struct RemoteListing {
  enum class State { kListed, kMissing, kFailed };
  State state = State::kListed;
  std::vector<RemoteFile> files;
  std::string error;  // kFailed and kMissing: why, as the server or the client put it

  bool listed() const { return state == State::kListed; }
  static RemoteListing failed(std::string why) { return {State::kFailed, {}, std::move(why)}; }
  static RemoteListing missing(std::string why) { return {State::kMissing, {}, std::move(why)}; }
};

// One line of an MLSD answer ("type=file;size=12;modify=20240101120000; name"); nothing
// for the folder itself, its parent, or a line that is not of that form.
std::optional<RemoteFile> parse_mlsd_line(std::string_view line);
// One line of a LIST answer; nothing for "total 12", "." and "..", and unknown forms.
std::optional<RemoteFile> parse_list_line(std::string_view line);

// A whole answer, one entry a line (CR LF or LF).
std::vector<RemoteFile> parse_listing(std::string_view text, bool mlsd);
// The same, kFailed when a line is of no form known here (a line for the folder itself, a
// "total", a link or a device is known and only left out).
RemoteListing read_listing(std::string_view text, bool mlsd);

}  // namespace orvex::publish
