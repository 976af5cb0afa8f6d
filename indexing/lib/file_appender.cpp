/*
 * Gathers small appends in memory and writes them to the file in larger pieces, one after another
 * from written_. Once closed, appends and flushes fail, while closing again succeeds.
 */
#include "tolmeris/indexing/file_appender.h"

namespace tolmeris::indexing {

bool FileAppender::append(std::string_view bytes) {
  if (!file_) return false;
  if (buffer_.size() + bytes.size() > bufferSize_) {
    if (!flush()) return false;
    // A piece larger than the buffer goes to the file by itself.
    if (bytes.size() > bufferSize_) {
      if (!file_->write(written_, bytes.data(), bytes.size())) return false;
      written_ += bytes.size();
      return true;
    }
  }
  buffer_.append(bytes);
  return true;
}

bool FileAppender::flush() {
  if (!file_) return false;
  if (buffer_.empty()) return true;
  // A failed write leaves buffer_ and written_ as they were, so another flush puts the same bytes
  // at the same offset.
  if (!file_->write(written_, buffer_.data(), buffer_.size())) return false;
  written_ += buffer_.size();
  buffer_.clear();
  return true;
}

bool FileAppender::close() {
  if (!file_) return true;
  const bool ok = flush();
  file_.reset();
  return ok;
}

bool FileAppender::closeDurably() {
  if (!file_) return true;
  const bool ok = flush() && file_->flush();
  file_.reset();
  return ok;
}

}  // namespace tolmeris::indexing
