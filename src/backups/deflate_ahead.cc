#include "backups/deflate_ahead.h"

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <memory>

#include "core/json_io.h"

namespace orvex::backups {

namespace {

// What deflate may still hold back (its pending block and the look-ahead window) and what
// it may add to input that does not compress (stored blocks: 5 bytes per 64 KiB, rounded up
// generously), used to end the measuring pass early without guessing.
constexpr std::uint64_t kHeldBack = 256 << 10;
std::uint64_t worst_output(std::uint64_t input) { return input + (input >> 10) + 1024; }

struct StreamEnd {
  void operator()(z_stream* stream) const { deflateEnd(stream); }
};

}  // namespace

bool deflate_shrinks(const fs::path& path, int level) {
  std::ifstream in(path, std::ios::binary);
  std::error_code error;
  const std::uint64_t size = fs::file_size(path, error);
  if (!in || error) return false;
  z_stream stream{};
  // libzip's own deflate settings, so the figure is the one it will reach.
  if (deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  const std::unique_ptr<z_stream, StreamEnd> end(&stream);
  std::string input(1 << 20, '\0'), output(1 << 16, '\0');
  int flush = Z_NO_FLUSH;
  while (flush != Z_FINISH) {
    in.read(input.data(), static_cast<std::streamsize>(input.size()));
    if (in.bad()) return false;
    flush = in.eof() ? Z_FINISH : Z_NO_FLUSH;
    stream.next_in = reinterpret_cast<Bytef*>(input.data());
    stream.avail_in = static_cast<uInt>(in.gcount());
    int status = Z_OK;
    do {
      stream.next_out = reinterpret_cast<Bytef*>(output.data());
      stream.avail_out = static_cast<uInt>(output.size());
      status = deflate(&stream, flush);
    } while (stream.avail_out == 0 || (flush == Z_FINISH && status == Z_OK));
    if (status == Z_STREAM_ERROR) return false;
    const std::uint64_t rest = stream.total_in < size ? size - stream.total_in : 0;
    if (flush != Z_FINISH && stream.total_out + kHeldBack + worst_output(rest) < size) return true;
  }
  return stream.total_out < stream.total_in;
}

DeflateAhead::DeflateAhead(std::vector<std::string> files, int level, int workers, std::uint64_t largest_ahead,
                           std::uint64_t budget, std::size_t window, fs::path base)
    : base_(std::move(base)),
      files_(std::move(files)),
      results_(files_.size()),
      input_sizes_(files_.size()),
      held_(files_.size()),
      ahead_(files_.size()),
      mtimes_(files_.size()),
      modes_(files_.size()),
      level_(level),
      budget_(budget),
      window_(std::max<std::size_t>(window, 1)) {
  for (std::size_t i = 0; i < files_.size(); ++i) {
    struct stat info {};
    const bool listed = ::stat(path(i).c_str(), &info) == 0 && S_ISREG(info.st_mode);
    input_sizes_[i] = listed ? static_cast<std::uint64_t>(info.st_size) : 0;
    mtimes_[i] = listed ? info.st_mtime : 0;
    modes_[i] = listed ? static_cast<std::uint32_t>(info.st_mode) : 0;
    ahead_[i] = listed && input_sizes_[i] <= largest_ahead && input_sizes_[i] <= budget_;
  }
  for (int i = 0; i < std::max(workers, 1); ++i) workers_.emplace_back([this] { work(); });
}

DeflateAhead::~DeflateAhead() {
  {
    const std::lock_guard<std::mutex> hold(lock_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

// While it is compressed a file holds its input and deflate's output buffer.
std::uint64_t DeflateAhead::compressing_share(std::uint64_t size) { return 2 * size + 1024; }

// Files are taken in order and their budget reserved as they are taken, so the file the
// writer waits for is always either being compressed or next in line.
void DeflateAhead::work() {
  z_stream stream{};
  const bool usable = deflateInit2(&stream, level_, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
  for (;;) {
    std::size_t index = 0;
    {
      std::unique_lock<std::mutex> hold(lock_);
      changed_.wait(hold, [&] {
        while (next_ < files_.size() && !ahead_[next_]) ++next_;  // the writer's own files
        if (stopping_ || next_ >= files_.size()) return true;
        if (next_ >= writer_at_ + window_) return false;
        return in_flight_ == 0 || in_flight_ + compressing_share(input_sizes_[next_]) <= budget_;
      });
      if (stopping_ || next_ >= files_.size()) break;
      index = next_++;
      held_[index] = compressing_share(input_sizes_[index]);
      in_flight_ += held_[index];
    }
    deflate_one(index, usable ? &stream : nullptr);
  }
  if (usable) deflateEnd(&stream);
}

// One file read whole and deflated in one call into a buffer of deflate's own bound.
void DeflateAhead::deflate_one(std::size_t index, z_stream* stream) {
  DeflatedFile done;
  done.mtime = mtimes_[index];
  std::optional<std::string> read;
  if (!stream) {
    done.error = "the compressor could not be started";
  } else if ((read = core::read_text_file(path(index), &done.error))) {
    std::string& input = *read;
    done.size = input.size();
    done.crc = static_cast<std::uint32_t>(
        crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(input.data()), static_cast<uInt>(input.size())));
    deflateReset(stream);
    done.data.resize(deflateBound(stream, static_cast<uLong>(input.size())));
    stream->next_in = reinterpret_cast<Bytef*>(input.data());
    stream->avail_in = static_cast<uInt>(input.size());
    stream->next_out = reinterpret_cast<Bytef*>(done.data.data());
    stream->avail_out = static_cast<uInt>(done.data.size());
    if (deflate(stream, Z_FINISH) != Z_STREAM_END) {
      done.error = "compression failed";
      done.data.clear();
    } else if (stream->total_out >= input.size()) {
      // Deflate did not shrink it (photos, archives): the entry is stored instead.
      done.data = std::move(input);
      done.compressed_size = done.size;
      done.stored = true;
    } else {
      // Held exactly: deflate's buffer was sized for the worst case.
      done.data = std::string(done.data.data(), stream->total_out);
      done.compressed_size = done.data.size();
    }
  }
  {
    const std::lock_guard<std::mutex> hold(lock_);
    done.ready = true;
    // What the file holds from now on is its result.
    in_flight_ = in_flight_ - held_[index] + done.data.size();
    held_[index] = done.data.size();
    results_[index] = std::move(done);
  }
  changed_.notify_all();
}

const DeflatedFile& DeflateAhead::wait(std::size_t index) {
  std::unique_lock<std::mutex> hold(lock_);
  if (index > writer_at_) {
    writer_at_ = index;
    changed_.notify_all();
  }
  changed_.wait(hold, [&] { return results_[index].ready; });
  return results_[index];
}

void DeflateAhead::release(std::size_t index) {
  {
    const std::lock_guard<std::mutex> hold(lock_);
    DeflatedFile& result = results_[index];
    if (!ahead_[index] || !result.ready || result.released) return;
    result.released = true;
    std::string().swap(result.data);
    in_flight_ -= held_[index];
    held_[index] = 0;
  }
  changed_.notify_all();
}

}  // namespace orvex::backups
