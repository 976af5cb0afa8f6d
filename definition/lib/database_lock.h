// The database lock that the definition program's writers take: fdef.def
// held open by one session, so that no other session reads or writes the
// database meanwhile.
#pragma once

#include <memory>
#include <string>

#include "field_list.h"
#include "tolmeris/file_system.h"

namespace tolmeris::definer {

class DatabaseLock {
 public:
  virtual ~DatabaseLock() = default;
  // Takes the lock; false when it cannot be had (the lock has told the user
  // why, or the user gave up waiting for it).
  virtual bool take() = 0;
  // fdef.def as the lock holds it, open for reading and writing. Only while held.
  virtual File& definition() = 0;
  // fdef.def was rewritten through the lock: the sessions that run on the
  // database are to read it again.
  virtual void changed() = 0;
  virtual void release() = 0;
  // Lets the lock go and removes fdef.def at once: a deletion's commit.
  // False when it stays (another user opened it in between).
  virtual bool releaseAndRemove() = 0;
};

// The lock as an exclusive open of fdef.def through the file interface, with
// no wait: another user who has the file open makes it "S044".
class DefinitionFileLock : public DatabaseLock {
 public:
  DefinitionFileLock(FileSystem& fs, std::string path, MessageSink& sink)
      : fs_(fs), path_(std::move(path)), sink_(sink) {}
  ~DefinitionFileLock() override { release(); }

  bool take() override;
  File& definition() override { return *file_; }
  void changed() override {}
  void release() override { file_.reset(); }
  bool releaseAndRemove() override;

 private:
  FileSystem& fs_;
  std::string path_;
  MessageSink& sink_;
  std::unique_ptr<File> file_;
};

}  // namespace tolmeris::definer
