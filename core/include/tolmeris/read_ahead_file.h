// A read-only view of a file through a window that follows the reads: the
// many small reads of a walk through nearby places (record entries and
// texts, link chains, adjacency blocks) become one read of the file a
// window, since each read of the file is a call into the system. A read
// longer than half the window goes to the file itself. The view may end
// before the file does (`end`), so that a walk sees the file as it stood
// when it began while the caller appends to it.
//
// A walk that comes back to places it left (chains that cross each other's
// blocks) keeps several windows, the one used longest ago given up first.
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
#include <memory>
#include <vector>

#include "tolmeris/file_system.h"

namespace tolmeris {

class ReadAheadFile final : public File {
 public:
  static constexpr uint64_t kWholeFile = std::numeric_limits<uint64_t>::max();

  // `window` bytes are read at a time (at least 1); `end`, when given, is
  // where the view ends; `windows` are kept at once (at least 1).
  ReadAheadFile(File& file, size_t window, uint64_t end = kWholeFile, size_t windows = 1);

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
  struct Window {
    uint64_t start = 0;                // where the bytes begin in the file
    std::unique_ptr<uint8_t[]> bytes;  // `window_` of them, never cleared first
    size_t size = 0;                   // how many the last read gave
    uint64_t used = 0;                 // the read that last used it
  };
  std::vector<Window> windows_;
  uint64_t reads_ = 0;
};

}  // namespace tolmeris
