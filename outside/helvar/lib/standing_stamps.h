// The stamps of a database's files, answered again while the database's
// definition stands.
//
// Every writer of the files that a query reads (the key indexes, the
// postings pools, the adjacency files, fpnt.pnt, stopword.ths) writes
// fdef.def in the same hold of the database lock, before its first change to
// them: an update's journal marks it when the update begins (and when it
// ends); an indexing run, a restore's completion, a recovery replay and a
// database rebuild write its mark again as it stands (journal::
// touchDefinition), so that one that stops half-way is seen too. So while
// fdef.def's stamp is settled and is the one it had when a file was stamped,
// that file's settled stamp holds too, and a query takes one stamp
// (fdef.def's, while it holds fdef.def as a reader) in place of one for each
// file it reads.
//
// An indexing run's preparation appends past the live files' ends before it
// takes the lock, and may cut those appends off again, without writing
// fdef.def: no key names what it appended until its commit, which writes
// fdef.def, and a file read within a stamp's size reads the same bytes
// whether or not they followed.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <unordered_map>

#include "query_engine.h"

namespace tolmeris::query {

class StandingStamps {
 public:
  using Take = std::function<bool(const std::string& path, FileStamp* out)>;
  // Kept for at most this many database folders; past that it starts over.
  static constexpr size_t kFolders = 8;

  // A query of the database in `folder` (its path ends with the separator)
  // begins, holding fdef.def as a reader; `definition` is fdef.def's stamp
  // taken under that hold, null when there is none (a session that holds the
  // lock itself may write between its own queries).
  void begin(const std::string& folder, const FileStamp* definition);
  // Whether the stamps of `folder` stand under `definition` (settled), as
  // kept by an earlier query.
  bool stands(const std::string& folder, const FileStamp& definition) const;
  // The stamp of `path`: the one kept for it while the definition stands,
  // else the one `take` gives, kept when it is settled and not recent (and
  // so stays so). Only files directly in the folder are kept.
  bool stamp(const std::string& path, FileStamp* out, const Take& take);

 private:
  struct Folder {
    FileStamp definition;
    std::unordered_map<std::string, FileStamp> files;
  };
  bool inFolder(const std::string& path) const;

  std::map<std::string, Folder> folders_;
  std::string folder_;
  Folder* current_ = nullptr;  // the folder of the query running, when its definition stands
};

}  // namespace tolmeris::query
