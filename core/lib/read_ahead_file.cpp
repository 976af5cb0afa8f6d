/*
 * Serves small reads of another file from buffered windows, so that neighbouring reads can share
 * one read of that file. Large reads bypass the windows, and calls that would change the file are
 * refused. Buffered bytes are not refreshed when the file underneath changes.
 */
#include "tolmeris/read_ahead_file.h"

#include <algorithm>
#include <cstring>

namespace tolmeris {

ReadAheadFile::ReadAheadFile(File& file, size_t window, uint64_t end, size_t windows)
    : file_(file), window_(std::max<size_t>(window, 1)), end_(end), sized_(end != kWholeFile),
      windows_(std::max<size_t>(windows, 1)) {}

bool ReadAheadFile::read(uint64_t offset, void* data, size_t size, size_t* got) {
  *got = 0;
  if (sized_) {
    if (offset >= end_) return true;
    size = static_cast<size_t>(std::min<uint64_t>(size, end_ - offset));
  }
  if (size == 0) return true;
  if (size > window_ / 2) return file_.read(offset, data, size, got);
  ++reads_;
  Window* w = nullptr;
  for (Window& k : windows_) {
    // Only a request lying wholly in one window hits. With 4096 bytes held from 0, a request for
    // 100 bytes at 4000 ends at 4100, so a window is refilled from 4000.
    if (offset >= k.start && offset - k.start + size <= k.size) {
      w = &k;
      break;
    }
  }
  if (!w) {
    // The one used longest ago (one never used first) takes the bytes from
    // `offset` on.
    w = &*std::min_element(windows_.begin(), windows_.end(),
                           [](const Window& a, const Window& b) { return a.used < b.used; });
    const size_t fill = sized_ ? static_cast<size_t>(std::min<uint64_t>(window_, end_ - offset)) : window_;
    if (!w->bytes) w->bytes.reset(new uint8_t[window_]);
    // Emptied before the read, so that after a failure the window matches no request and ranks as
    // never used.
    w->size = 0;
    w->used = 0;
    size_t came = 0;
    if (!file_.read(offset, w->bytes.get(), fill, &came)) return false;
    w->size = came;
    w->start = offset;
  }
  w->used = reads_;
  const uint64_t at = offset - w->start;
  if (at >= w->size) return true;
  *got = std::min(size, w->size - static_cast<size_t>(at));
  std::memcpy(data, w->bytes.get() + at, *got);
  return true;
}

bool ReadAheadFile::write(uint64_t, const void*, size_t) { return false; }

bool ReadAheadFile::size(uint64_t* out) {
  if (!sized_) {
    uint64_t length = 0;
    if (!file_.size(&length)) return false;
    // The length found here also bounds later reads.
    end_ = length;
    sized_ = true;
  }
  *out = end_;
  return true;
}

bool ReadAheadFile::truncate(uint64_t) { return false; }

bool ReadAheadFile::flush() { return true; }

}  // namespace tolmeris
