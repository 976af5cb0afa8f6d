// Sequential output through one buffer, for the sort's work file, its runs and
// its output: the buffer is written whole whenever it is full and another
// byte is to be stored, and what is left when the writer finishes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "tolmeris/file_system.h"

namespace tolmeris::sorting {

class BufferedWriter {
 public:
  BufferedWriter() = default;
  BufferedWriter(const BufferedWriter&) = delete;
  BufferedWriter& operator=(const BufferedWriter&) = delete;

  // Writes to `file` from offset 0 through a buffer of `capacity` bytes (at
  // least 1); false when the buffer cannot be had. A writer can be started
  // again on another file once the last one is drained.
  bool start(File* file, size_t capacity);

  // False when a write of the buffer failed or came short: the file is then
  // incomplete and the writer writes nothing more.
  bool append(const void* data, size_t size);
  // Writes what the buffer holds.
  bool drain();
  // Bytes handed to the writer so far (written or buffered).
  uint64_t position() const { return written_ + count_; }
  // Releases the buffer.
  void release() {
    buffer_.reset();
    capacity_ = count_ = 0;
  }

 private:
  bool writeBuffer();

  File* file_ = nullptr;
  std::unique_ptr<uint8_t[]> buffer_;
  size_t capacity_ = 0;
  size_t allocated_ = 0;
  size_t count_ = 0;
  uint64_t written_ = 0;
  bool failed_ = false;
};

}  // namespace tolmeris::sorting
