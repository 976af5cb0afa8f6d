// The checks that an incremental addition makes of an indexed database's
// files before it changes any of them: the files it reads (the key indexes
// and, through them, the postings pools and adjacency files; the stop-word
// list) and the files it extends (ftext.ind, fpnt.pnt, fimg.ind), each
// against what the definition and the other files say.
// An addition built on a damaged file would make the damage permanent (a
// hole in fpnt.pnt filled with empty records, texts appended behind a cut,
// new postings at a cut pool's end that old keys point into); the full
// rebuild from the records is the road that repairs.
//
// What is checked:
// - fpnt.pnt holds exactly one 30-byte entry for each record number below
//   the definition's next record number; each live entry names a text of at
//   least one byte, its image names and link heads are -1 or places;
// - every live text lies inside ftext.ind, every record's image names start
//   inside fimg.ind;
// - each key index is whole records of its key length, its keys in the key
//   order, each entry's postings starting inside the pool it names, its
//   record count between 0 and the records there are, and its adjacency
//   head (where the index keeps adjacency) -1 or a place in the adjacency
//   file where a block fits;
// - the stop-word list, when the definition uses it, is whole 20-byte entries.
// A place past the end of a file is blamed on that file when it is a cut:
// when every place past its end lies at or above every place inside it and
// the lowest of them no further than the file's end or the end of what the
// places inside name (texts, postings, blocks and image names are laid one
// after the other); otherwise on the file that names the place.
//
// No stored file holds a count of its keys, blocks or postings: a key index
// cut at a record boundary, or a pool or adjacency file cut past every place
// that a key names, cannot be told from a sound one. The deletion log, which
// the run only appends to, is not walked here: a walk reads a page of it for
// every record the database ever took (the update session walks it from the
// length its last journal noted).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tolmeris/definition_file.h"
#include "tolmeris/file_system.h"
#include "tolmeris/indexing/indexing_host.h"

namespace tolmeris::indexing {

// True when the files pass; otherwise "F003" (or "F002" for a file that
// cannot be opened) naming the damaged file was told through `host`.
bool checkOldFiles(FileSystem& fs, const std::string& databaseFolder, char separator,
                   const definition::Definition& definition, IndexingHost& host);

// The same check in two steps, for a run that reads its records and merges
// their keys while the check reads the old files: `prepare` takes the sizes
// that the places are checked against (the pools and adjacency files that the
// merge appends to among them), `walk` reads the files and may run on another
// thread, beside work that changes none of the files it reads before the
// commit. The message of a failed step is kept until `tell`; the file system
// must allow calls from two threads at once.
class OldFilesCheck {
 public:
  OldFilesCheck(FileSystem& fs, const std::string& databaseFolder, char separator,
                const definition::Definition& definition);
  ~OldFilesCheck();
  OldFilesCheck(const OldFilesCheck&) = delete;
  OldFilesCheck& operator=(const OldFilesCheck&) = delete;
  bool prepare();
  bool walk();
  // Tells the kept message, if a step failed.
  void tell(IndexingHost& host) const;

 private:
  class Kept;
  class Checker;
  std::unique_ptr<Kept> kept_;
  std::unique_ptr<Checker> checker_;
};

}  // namespace tolmeris::indexing
