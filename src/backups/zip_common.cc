/*
 * Helpers shared by the ZIP writer and reader. They give libzip's error texts, and they build and
 * parse the Info-ZIP extended timestamp as one flag byte plus four little-endian seconds. They
 * read the Unix mode from the external attributes and check that a symlink's target stays under
 * the folder it unpacks into.
 */
#include "backups/zip_common.h"

#include "backups/zip_archive.h"

namespace orvex::backups {

std::string archive_error(zip_t* archive) { return zip_strerror(archive); }

// libzip turns a code into text only through an error struct, so the code is wrapped in one and
// released once the text is copied.
std::string open_error(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

std::string extended_timestamp_field(std::time_t mtime) {
  // Seconds are narrowed to 32 bits, then appended low byte first after the flags byte, five bytes
  // in all.
  const auto seconds = static_cast<std::uint32_t>(static_cast<std::int32_t>(mtime));
  std::string field(1, '\x01');  // flags: modification time present
  for (int shift = 0; shift < 32; shift += 8) field += static_cast<char>((seconds >> shift) & 0xff);
  return field;
}

std::optional<std::time_t> read_extended_timestamp(const zip_uint8_t* data, zip_uint16_t length) {
  // Five bytes is the least that holds the flags and the time, and without flag bit 0 the field
  // carries no modification time.
  if (!data || length < 5 || !(data[0] & 0x01)) return std::nullopt;
  std::uint32_t seconds = 0;
  for (int i = 0; i < 4; ++i) seconds |= static_cast<std::uint32_t>(data[1 + i]) << (8 * i);
  return static_cast<std::time_t>(static_cast<std::int32_t>(seconds));
}

std::optional<std::uint32_t> entry_unix_mode(zip_t* archive, zip_uint64_t index) {
  zip_uint8_t opsys = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(archive, index, 0, &opsys, &attributes) != 0) return std::nullopt;
  if (opsys != ZIP_OPSYS_UNIX) return std::nullopt;
  // Unix writers keep st_mode in the upper 16 bits of the external attributes.
  return attributes >> 16;
}

bool link_stays_inside(const std::string& name, const std::string& target) {
  if (target.empty() || target.front() == '/' || target.find('\0') != std::string::npos) return false;
  // Each leading ".." spends one folder of room, and any ".." after a named part is refused. For
  // "a/b/l", "../../x" passes with room 0, while "../../../x" and "x/../y" fail.
  long room = 0;  // how many folders the link lies below the top
  for (const auto& part : fs::path(name).parent_path()) {
    if (!part.empty() && part != ".") ++room;
  }
  bool descending = false;
  for (const auto& part : fs::path(target)) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (descending || --room < 0) return false;
      continue;
    }
    descending = true;
  }
  return true;
}

std::string link_left_out(const std::string& name, const std::string& target) {
  return "The link " + name + " was left out: its target " + target +
         " lies outside the folder it belongs to";
}

}  // namespace orvex::backups
