#include "buffered_writer.h"

#include <cstring>
#include <new>

namespace tolmeris::sorting {

namespace {

constexpr size_t kSmallCopy = 512;

}  // namespace

bool BufferedWriter::start(File* file, size_t capacity) {
  file_ = file;
  count_ = 0;
  written_ = 0;
  failed_ = false;
  capacity_ = capacity ? capacity : 1;
  // A buffer from an earlier file is used again: fresh memory costs a page
  // fault for every page on its first use.
  if (!buffer_ || allocated_ < capacity_) {
    buffer_.reset(new (std::nothrow) uint8_t[capacity_]);
    allocated_ = buffer_ ? capacity_ : 0;
  }
  if (!buffer_) capacity_ = 0;
  return buffer_ != nullptr;
}

bool BufferedWriter::writeBuffer() {
  if (failed_ || !file_ || !file_->write(written_, buffer_.get(), count_)) {
    failed_ = true;
    return false;
  }
  written_ += count_;
  count_ = 0;
  return true;
}

bool BufferedWriter::append(const void* data, size_t size) {
  if (failed_ || (size && !buffer_)) return false;
  const auto* bytes = static_cast<const uint8_t*>(data);
  // A record at a time: copied here, since a call of the runtime's memcpy
  // costs more than the copy (and much more under some runtimes).
  if (size <= capacity_ - count_ && size <= kSmallCopy) {
    uint8_t* to = buffer_.get() + count_;
    count_ += size;
    for (; size >= 8; size -= 8, to += 8, bytes += 8) std::memcpy(to, bytes, 8);
    for (; size > 0; --size) *to++ = *bytes++;
    return true;
  }
  while (size > 0) {
    if (count_ == capacity_ && !writeBuffer()) return false;
    const size_t n = size < capacity_ - count_ ? size : capacity_ - count_;
    std::memcpy(buffer_.get() + count_, bytes, n);
    count_ += n;
    bytes += n;
    size -= n;
  }
  return true;
}

bool BufferedWriter::drain() {
  if (failed_) return false;
  return count_ == 0 || writeBuffer();
}

}  // namespace tolmeris::sorting
