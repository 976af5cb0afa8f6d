#include "tolmeris/read_ahead_file.h"

#include <algorithm>
#include <cstring>

namespace tolmeris {

ReadAheadFile::ReadAheadFile(File& file, size_t window, uint64_t end)
    : file_(file), window_(std::max<size_t>(window, 1)), end_(end), sized_(end != kWholeFile) {}

bool ReadAheadFile::read(uint64_t offset, void* data, size_t size, size_t* got) {
  *got = 0;
  if (sized_) {
    if (offset >= end_) return true;
    size = static_cast<size_t>(std::min<uint64_t>(size, end_ - offset));
  }
  if (size == 0) return true;
  if (size > window_ / 2) return file_.read(offset, data, size, got);
  if (offset < start_ || offset - start_ + size > buffer_.size()) {
    const size_t fill = sized_ ? static_cast<size_t>(std::min<uint64_t>(window_, end_ - offset)) : window_;
    buffer_.resize(fill);
    size_t came = 0;
    if (!file_.read(offset, buffer_.data(), fill, &came)) {
      buffer_.clear();
      return false;
    }
    buffer_.resize(came);
    start_ = offset;
  }
  const uint64_t at = offset - start_;
  if (at >= buffer_.size()) return true;
  *got = std::min(size, buffer_.size() - static_cast<size_t>(at));
  std::memcpy(data, buffer_.data() + at, *got);
  return true;
}

bool ReadAheadFile::write(uint64_t, const void*, size_t) { return false; }

bool ReadAheadFile::size(uint64_t* out) {
  if (!sized_) {
    uint64_t length = 0;
    if (!file_.size(&length)) return false;
    end_ = length;
    sized_ = true;
  }
  *out = end_;
  return true;
}

bool ReadAheadFile::truncate(uint64_t) { return false; }

bool ReadAheadFile::flush() { return true; }

}  // namespace tolmeris
