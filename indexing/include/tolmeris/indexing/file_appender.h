// Appends to a file through a buffer and keeps the file's running length,
// which the writers store as offsets.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "tolmeris/file_system.h"

namespace tolmeris::indexing {

class FileAppender {
 public:
  FileAppender() = default;
  FileAppender(std::unique_ptr<File> file, uint64_t length, size_t bufferSize = size_t{1} << 16)
      : file_(std::move(file)), written_(length), bufferSize_(bufferSize) {}

  bool isOpen() const { return file_ != nullptr; }
  // The file's length once everything appended so far is written.
  uint64_t length() const { return written_ + buffer_.size(); }

  bool append(std::string_view bytes);
  bool flush();
  // Flushes and closes the file.
  bool close();
  // Writes what is buffered, makes the file durable and closes it: a file
  // that is moved over a live one afterwards.
  bool closeDurably();

 private:
  std::unique_ptr<File> file_;
  uint64_t written_ = 0;
  size_t bufferSize_ = size_t{1} << 16;
  std::string buffer_;
};

}  // namespace tolmeris::indexing
