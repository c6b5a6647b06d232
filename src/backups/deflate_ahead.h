#pragma once
// Deflates the files of an archive ahead of the writer, on worker threads, so that a
// backup compresses on every core while libzip writes one entry after another. Results
// come back in file order; memory stays bounded: a worker starts a file only when the
// bytes compressed but not yet taken stay within a budget, and files too large for it
// are left to the writer to compress as it goes. The budget counts the bytes held: a file's
// input and deflate's buffer while it is compressed, its result after that.
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct z_stream_s;

namespace orvex::backups {

namespace fs = std::filesystem;

struct DeflatedFile {
  bool ready = false;
  std::string error;        // set when the file could not be read
  std::string data;         // raw deflate stream (no zlib header); the bytes as they are when stored
  std::uint64_t size = 0;   // bytes before compression
  std::uint64_t compressed_size = 0;
  bool stored = false;      // deflate did not shrink the file
  std::uint32_t crc = 0;
  std::time_t mtime = 0;
  bool released = false;    // the writer has taken the bytes
};

// Whether deflate at `level` makes the file at `path` smaller, read as a stream; it stops as
// soon as the bytes saved so far cover what the rest could possibly add. False when the file
// cannot be read (the writer then finds out for itself).
bool deflate_shrinks(const fs::path& path, int level);

class DeflateAhead {
 public:
  // Starts the workers (at least one) at once. `files` are paths; `level` as zlib's; files
  // over `largest_ahead` bytes are not compressed ahead; at most `budget` bytes are held at
  // once (one file is always let through, however large its share).
  // Workers also stay within `window` files of the one the writer waits for, so that a
  // writer slowed down (a busy machine, a slow disk) holds them back rather than letting
  // results pile up to the budget.
  // Files are named relative to `base` when one is given (a short name each: the list of a
  // large tree stays small).
  DeflateAhead(std::vector<std::string> files, int level, int workers, std::uint64_t largest_ahead,
               std::uint64_t budget, std::size_t window = 64, fs::path base = {});
  ~DeflateAhead();  // stops the workers (what they have not started is dropped)
  DeflateAhead(const DeflateAhead&) = delete;
  DeflateAhead& operator=(const DeflateAhead&) = delete;

  // False for a file too large (or not readable when listed): the writer compresses it.
  bool is_ahead(std::size_t index) const { return ahead_[index] != 0; }
  const std::string& file(std::size_t index) const { return files_[index]; }
  fs::path path(std::size_t index) const { return base_.empty() ? fs::path(files_[index]) : base_ / files_[index]; }
  std::size_t size() const { return files_.size(); }
  // As listed when the workers started: whether the file was there, its mode and time.
  bool listed(std::size_t index) const { return modes_[index] != 0; }
  std::uint32_t mode(std::size_t index) const { return modes_[index]; }
  std::time_t mtime(std::size_t index) const { return mtimes_[index]; }
  // Blocks until file `index` is done; the answer stays until `release(index)`, and its
  // size, CRC and time after that too.
  const DeflatedFile& wait(std::size_t index);
  void release(std::size_t index);  // frees the compressed bytes

 private:
  static std::uint64_t compressing_share(std::uint64_t size);
  void work();
  void deflate_one(std::size_t index, z_stream_s* stream);  // null: no compressor

  fs::path base_;
  std::vector<std::string> files_;
  std::vector<DeflatedFile> results_;
  std::vector<std::uint64_t> input_sizes_;
  std::vector<std::uint64_t> held_;  // bytes each file holds of the budget
  // Fixed before the workers start: which files go ahead, and their times as the archive
  // records them (taken when the files are listed, as libzip does for its own).
  std::vector<char> ahead_;
  std::vector<std::time_t> mtimes_;
  std::vector<std::uint32_t> modes_;  // 0 when the file was not there
  int level_;
  std::uint64_t budget_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::size_t next_ = 0;            // the next file a worker takes
  std::size_t writer_at_ = 0;       // the file the writer waited for last
  std::size_t window_;
  std::uint64_t in_flight_ = 0;     // bytes held by files taken and not yet released
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace orvex::backups
