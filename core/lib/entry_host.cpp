/*
 * Opens a file that another program may hold: on a busy error the host decides between another try
 * and giving up, while any other error ends the loop at once.
 */
#include "tolmeris/entry_host.h"

namespace tolmeris {

std::unique_ptr<File> openWaiting(FileSystem& fs, const std::string& path, OpenMode mode, Share share, EntryHost& host,
                                  WaitResult* result) {
  for (;;) {
    FileError error = FileError::none;
    auto file = fs.open(path, mode, share, &error);
    if (file) {
      *result = WaitResult::opened;
      return file;
    }
    if (error != FileError::busy) {
      *result = WaitResult::failed;
      return nullptr;
    }
    if (!host.waitForFile(path)) {
      *result = WaitResult::gaveUp;
      return nullptr;
    }
  }
}

}  // namespace tolmeris
