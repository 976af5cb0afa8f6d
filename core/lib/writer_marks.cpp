#include "tolmeris/writer_marks.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "tolmeris/paths.h"

namespace tolmeris {

bool markHeld(FileSystem& fs, const std::string& path) {
  FileError error = FileError::none;
  if (auto left = fs.open(path, OpenMode::read, Share::none, &error)) {
    left.reset();
    fs.remove(path);
    return false;
  }
  return error == FileError::busy;
}

void letWaitingWriterIn(FileSystem& fs, const std::string& folder) {
  using Clock = std::chrono::steady_clock;
  const std::string mark = folder + kWriterWaitingMark;
  const Clock::time_point until = Clock::now() + std::chrono::milliseconds(kWriterFirstWaitMs);
  for (auto pause = std::chrono::milliseconds(1); markHeld(fs, mark) && Clock::now() < until;
       pause = std::min(pause * 2, std::chrono::milliseconds(8))) {
    std::this_thread::sleep_for(pause);
  }
}

PreparingMark::PreparingMark(FileSystem& fs, const std::string& folder)
    : fs_(fs), path_(folder + kWriterPreparingMark) {
  // A writer's test of the mark holds it alone for an instant: the open is
  // tried again.
  for (int attempt = 0; attempt < 5 && !mark_; ++attempt) {
    if (attempt) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    mark_ = fs_.open(path_, OpenMode::openOrCreate, Share::readWrite);
  }
}

void PreparingMark::release() {
  if (!mark_) return;
  mark_.reset();
  // Refused while another preparation holds it: the last one removes it.
  fs_.remove(path_);
}

}  // namespace tolmeris
