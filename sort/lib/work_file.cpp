/*
 * Passes a producer's bytes through a buffered writer into a newly created file. Once a write or
 * the final drain fails, the failure flag stays set, so the result of close answers for every
 * write before it.
 */
#include "work_file.h"

namespace tolmeris::sorting {

std::unique_ptr<SortWorkFile> SortWorkFile::create(FileSystem& fs, const std::string& path, uint64_t bufferBytes,
                                                   SortFailure* failure) {
  auto work = std::unique_ptr<SortWorkFile>(new SortWorkFile);
  work->file_ = fs.open(path, OpenMode::createAlways, Share::none);
  if (!work->file_) {
    *failure = {SortProblem::cannotOpen, path};
    return nullptr;
  }
  // The range check precedes the cast, which would cut off high bits where size_t has 32.
  if (bufferBytes > SIZE_MAX || !work->writer_.start(work->file_.get(), static_cast<size_t>(bufferBytes))) {
    *failure = {SortProblem::noMemory, ""};
    return nullptr;
  }
  return work;
}

bool SortWorkFile::write(const void* data, size_t size) {
  if (failed_) return false;
  if (!writer_.append(data, size)) failed_ = true;
  return !failed_;
}

bool SortWorkFile::close() {
  if (!failed_ && !writer_.drain()) failed_ = true;
  writer_.release();
  file_.reset();
  return !failed_;
}

}  // namespace tolmeris::sorting
