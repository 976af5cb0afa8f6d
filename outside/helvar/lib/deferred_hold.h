// A query's hold on the database as a reader, taken when the query first
// needs the database's files rather than when it starts.
//
// Every writer writes fdef.def in its hold of the lock before its first
// change to the files (standing_stamps.h). So while fdef.def's stamp is
// settled and is the one under which the library's kept stamps stand, the
// files are as those stamps say: a query that finds all it needs among the
// kept stamps and reads answers as the database stood when fdef.def was
// stamped, and needs no hold. It keeps no writer out, and pays none of the
// hold's calls (an open and a close of fdef.def: under Wine each a round trip
// to the server, which is most of what a query kept in memory costs).
//
// The first time such a query needs the files (a stamp that is not kept, a
// read that is not, any open), it takes the hold, as a query that held from
// its start would have, and stamps fdef.def again. The same stamp: no writer
// came in meanwhile, none can now, and the query goes on. Another: what it
// used so far may be of files changed since, so it stops (HoldNeeded, thrown
// through the engine before the files are touched; the engine keeps nothing
// of a step that did not end) and runs again from the start, under the hold.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "query_engine.h"
#include "tolmeris/file_system.h"

namespace tolmeris::query {

// Thrown through the engine when a deferred query needs the files and may
// not go on as it is (DeferredHold says why).
struct HoldNeeded {};

class DeferredHold {
 public:
  // Takes the hold, waiting for a writer as any reader does; false when it
  // was not taken (given up, or failed: reported by it).
  using Take = std::function<bool()>;
  // fdef.def's stamp; false when there is none.
  using StampDefinition = std::function<bool(FileStamp*)>;

  // Deferred while fdef.def's stamp is `*standing`; held from the start
  // (taken by the caller) when `standing` is null.
  DeferredHold(Take take, StampDefinition stampDefinition, const FileStamp* standing);

  // Before any use of the files: returns once the hold is taken and the files
  // are still as the query found them; throws HoldNeeded otherwise.
  void ensure();
  bool held() const { return held_; }
  // The hold could not be taken: the query ends (it was reported).
  bool failed() const { return failed_; }

 private:
  Take take_;
  StampDefinition stampDefinition_;
  FileStamp standing_;
  bool held_ = false;
  bool failed_ = false;
};

// Runs `run` (one whole query, from the stamps on) until it ends without
// HoldNeeded: as `hold` stands, then again under the hold where the
// definition had moved. `run` learns from hold.held() whether it holds.
// False when the hold could not be taken.
bool runHolding(DeferredHold& hold, const std::function<void()>& run);

// The database's files for a query whose hold may be deferred: every use
// makes sure of the hold first.
class HoldingFileSystem final : public FileSystem {
 public:
  HoldingFileSystem(FileSystem& inner, DeferredHold& hold) : inner_(inner), hold_(hold) {}
  std::unique_ptr<File> open(const std::string& path, OpenMode mode, Share share, FileError* error) override {
    hold_.ensure();
    return inner_.open(path, mode, share, error);
  }
  bool rename(const std::string& from, const std::string& to, bool replace) override {
    hold_.ensure();
    return inner_.rename(from, to, replace);
  }
  bool remove(const std::string& path) override {
    hold_.ensure();
    return inner_.remove(path);
  }
  bool exists(const std::string& path) override {
    hold_.ensure();
    return inner_.exists(path);
  }
  bool makeDirectory(const std::string& path) override {
    hold_.ensure();
    return inner_.makeDirectory(path);
  }

 private:
  FileSystem& inner_;
  DeferredHold& hold_;
};

}  // namespace tolmeris::query
