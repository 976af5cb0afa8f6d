// A read-only view of a file through a window that follows the reads: the
// many small reads of a walk through nearby places (record entries and
// texts, link chains, adjacency blocks) become one read of the file a
// window, since each read of the file is a call into the system. A read
// longer than half the window goes to the file itself. The view may end
// before the file does (`end`), so that a walk sees the file as it stood
// when it began while the caller appends to it.
//
// The file must not change below the view's end while the view is in use.
// A read of the file that fails fails the view's read, with nothing kept,
// so that the caller tells the file's name as it would for the file itself;
// a read at or past the end gets no bytes, and one across it the bytes
// before it. The view is never written: writes and cuts are refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "tolmeris/file_system.h"

namespace tolmeris {

class ReadAheadFile final : public File {
 public:
  static constexpr uint64_t kWholeFile = std::numeric_limits<uint64_t>::max();

  // `window` bytes are read at a time (at least 1); `end`, when given, is
  // where the view ends.
  ReadAheadFile(File& file, size_t window, uint64_t end = kWholeFile);

  bool read(uint64_t offset, void* data, size_t size, size_t* got) override;
  bool write(uint64_t offset, const void* data, size_t size) override;
  // The view's end, or the file's length (asked once) when it has none.
  bool size(uint64_t* out) override;
  bool truncate(uint64_t size) override;
  bool flush() override;  // nothing to flush: true

 private:
  File& file_;
  size_t window_;
  uint64_t end_;
  bool sized_ = false;
  uint64_t start_ = 0;  // where `buffer_` begins in the file
  std::vector<uint8_t> buffer_;
};

}  // namespace tolmeris
