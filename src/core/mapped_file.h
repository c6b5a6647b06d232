#pragma once
// A file mapped read-only into memory without copying it, followed by a number of zero
// bytes that may be read too (parsers that read ahead in blocks need them).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace orvex::core {

class MappedFile {
 public:
  // Nothing when the file cannot be opened, measured or mapped.
  static std::optional<MappedFile> open(const std::filesystem::path& path, std::size_t padding);

  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();

  const std::uint8_t* data() const { return static_cast<const std::uint8_t*>(base_); }
  std::size_t size() const { return size_; }

 private:
  MappedFile(void* base, std::size_t mapped, std::size_t size) : base_(base), mapped_(mapped), size_(size) {}

  void* base_ = nullptr;
  std::size_t mapped_ = 0;  // bytes of address space reserved, padding included
  std::size_t size_ = 0;
};

}  // namespace orvex::core
