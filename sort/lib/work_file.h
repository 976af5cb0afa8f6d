// The sort's work file, into which a producer writes its records before the
// sort: created anew, written through a buffer of the producer's size.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "buffered_writer.h"
#include "tolmeris/sort/sort_problem.h"
#include "tolmeris/file_system.h"

namespace tolmeris::sorting {

class SortWorkFile {
 public:
  // Creates `path` anew, not shared, with a write buffer of `bufferBytes`.
  // Null with `failure` set when the file or the buffer cannot be had (the
  // file is then closed again).
  static std::unique_ptr<SortWorkFile> create(FileSystem& fs, const std::string& path, uint64_t bufferBytes,
                                              SortFailure* failure);

  // Appends bytes. After a failed write every later write fails too, so a
  // producer that goes on writing adds nothing to a file already incomplete.
  bool write(const void* data, size_t size);
  // Writes what is buffered, releases the buffer and closes the file.
  bool close();
  bool failed() const { return failed_; }
  uint64_t size() const { return writer_.position(); }

 private:
  std::unique_ptr<File> file_;
  BufferedWriter writer_;
  bool failed_ = false;
};

}  // namespace tolmeris::sorting
