#pragma once
// Reading and writing the texts the time machine stores: whole files, decoded as UTF-8
// with undecodable bytes dropped, line ends kept exactly as they are.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvex::timemachine {

namespace fs = std::filesystem;

// A file mapped read-only into memory: snapshot files are read whole and only looked at,
// so mapping them spares the copy (and the zero-filling) of tens of megabytes.
class MappedFile {
 public:
  // nullopt (with *error) when the file cannot be opened or mapped.
  static std::optional<MappedFile> open(const fs::path& path, std::string* error = nullptr);
  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();
  std::string_view view() const { return {static_cast<const char*>(data_), size_}; }

 private:
  MappedFile(void* data, std::size_t size) : data_(data), size_(size) {}
  void* data_ = nullptr;
  std::size_t size_ = 0;
};

// The file's bytes in one read, or nullopt (with *error) when it cannot be read.
std::optional<std::string> read_file_bytes(const fs::path& path, std::string* error = nullptr);

// `bytes` without the bytes that are not valid UTF-8; returned unchanged (no copy) when
// all of it is valid, which is nearly always.
std::string drop_invalid_utf8(std::string bytes);

// read_file_bytes + drop_invalid_utf8.
std::optional<std::string> read_text_lossy(const fs::path& path, std::string* error = nullptr);

// Number of line feeds plus one (an empty text has one line).
std::size_t line_count(std::string_view text);

}  // namespace orvex::timemachine
