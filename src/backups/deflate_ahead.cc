#include "backups/deflate_ahead.h"

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>

#include "core/json_io.h"

namespace orvex::backups {

DeflateAhead::DeflateAhead(std::vector<fs::path> files, int level, int workers, std::uint64_t largest_ahead,
                           std::uint64_t budget)
    : files_(std::move(files)),
      results_(files_.size()),
      input_sizes_(files_.size()),
      ahead_(files_.size()),
      mtimes_(files_.size()),
      level_(level),
      budget_(budget) {
  for (std::size_t i = 0; i < files_.size(); ++i) {
    struct stat info {};
    const bool listed = ::stat(files_[i].c_str(), &info) == 0;
    input_sizes_[i] = listed ? static_cast<std::uint64_t>(info.st_size) : 0;
    mtimes_[i] = listed ? info.st_mtime : 0;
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
        return stopping_ || next_ >= files_.size() || in_flight_ + input_sizes_[next_] <= budget_;
      });
      if (stopping_ || next_ >= files_.size()) break;
      index = next_++;
      in_flight_ += input_sizes_[index];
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
  } else if ((read = core::read_text_file(files_[index], &done.error))) {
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
    if (deflate(stream, Z_FINISH) == Z_STREAM_END) {
      done.data.resize(stream->total_out);
      done.compressed_size = done.data.size();
    } else {
      done.error = "compression failed";
      done.data.clear();
    }
  }
  {
    const std::lock_guard<std::mutex> hold(lock_);
    done.ready = true;
    results_[index] = std::move(done);
  }
  changed_.notify_all();
}

const DeflatedFile& DeflateAhead::wait(std::size_t index) {
  std::unique_lock<std::mutex> hold(lock_);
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
    in_flight_ -= input_sizes_[index];
  }
  changed_.notify_all();
}

}  // namespace orvex::backups
