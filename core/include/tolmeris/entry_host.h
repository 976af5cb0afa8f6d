// What the entered-records layer asks of the program around it: messages by
// code, the Yes/No question of a number beyond the next one, and the wait
// for a file that another user holds.
#pragma once

#include <memory>
#include <string>

#include "tolmeris/file_system.h"

namespace tolmeris {

class EntryHost {
 public:
  virtual ~EntryHost() = default;
  // A message by code, with up to two inserts.
  virtual void message(const char* code, const std::string& first = {}, const std::string& second = {}) = 0;
  // A question answered Yes (true) or No; a text that cannot be built counts as Yes.
  virtual bool confirm(const char* code) = 0;
  // `path` is held by another user: true to try again, false when the user gives up.
  virtual bool waitForFile(const std::string& path) = 0;
};

enum class WaitResult { opened, failed, gaveUp };

// Opens a file, asking the host to wait while another user holds it.
std::unique_ptr<File> openWaiting(FileSystem& fs, const std::string& path, OpenMode mode, Share share, EntryHost& host,
                                  WaitResult* result);

}  // namespace tolmeris
