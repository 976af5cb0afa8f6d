/*
 * An open of the file that shares with nobody is the lock itself, so closing the handle is what
 * lets it go.
 */
#include "database_lock.h"

namespace tolmeris::definer {

bool DefinitionFileLock::take() {
  FileError error = FileError::none;
  file_ = fs_.open(path_, OpenMode::readWrite, Share::none, &error);
  if (file_) return true;
  sink_.show(error == FileError::busy ? "S044" : "F002", path_);
  return false;
}

// The own handle must close first, as it could block the removal.
bool DefinitionFileLock::releaseAndRemove() {
  release();
  return fs_.remove(path_);
}

}  // namespace tolmeris::definer
