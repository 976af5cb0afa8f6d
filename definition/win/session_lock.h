// The session's database lock as the definition program's writers take it:
// the core's lock that every writer of the database takes, with its wait and
// its messages, fdef.def held through it.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "database_lock.h"
#include "plandor.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/win/win32_file_system.h"

namespace tolmeris::plandor {

// The session's database lock as the redefinition takes it: the core's lock
// that every writer of the database takes, with its wait and its messages.
class SessionLock : public definer::DatabaseLock {
 public:
  explicit SessionLock(Plandor& app) : app_(app) {}
  ~SessionLock() override { release(); }

  bool take() override {
    const LONG_PTR handle = testLockLock(app_.window, app_.window, app_.session);
    if (handle <= 0) return false;
    held_ = reinterpret_cast<HANDLE>(handle);
    file_ = win::borrowedFile(held_);
    return true;
  }
  File& definition() override { return *file_; }
  // A new creation time tells the running sessions that the definition is
  // new (where the file system keeps one; elsewhere the write itself does).
  void changed() override {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    SetFileTime(held_, &now, nullptr, nullptr);
  }
  void release() override {
    if (!held_) return;
    file_.reset();
    held_ = nullptr;
    unlockDB(app_.session);
  }
  // The lock is fdef.def held open: it goes the moment the file is closed.
  bool releaseAndRemove() override {
    const std::string path = app_.workspace->folders.databaseFile(app_.currentCode(), "fdef.def");
    release();
    return DeleteFileA(path.c_str()) != 0;
  }

 private:
  Plandor& app_;
  HANDLE held_ = nullptr;
  std::unique_ptr<File> file_;
};

}  // namespace tolmeris::plandor
