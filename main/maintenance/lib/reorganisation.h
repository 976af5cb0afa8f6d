// The reorganisation of a database's files: the postings pools, the key
// indexes (their dead keys), the adjacency files and the record texts are
// rewritten compactly, without changing any record or any query's answer.
//
// An analysis reads the files (others may go on reading and writing) and
// says how much of them is in use. A run, under the database lock:
// - settles what an earlier writer left unfinished (an update's journal, a
//   cut-off indexing run's replacement list, a committed restore), so that
//   nothing is read before it is complete;
// - writes every new file beside the live one under its n-name
//   (fstrbin1.pnt -> nstrbin1.pnt, find3.ind -> nind3.ind), checking every
//   offset and length it follows against the file it points into: a damaged
//   pool, index, chain or text stops the run with "F003" naming the file,
//   the live files untouched and the n-files removed;
// - commits under the recovery journal (operations 11 pools, 12 adjacency,
//   13 texts, 14 key indexes): for each file the step is journalled first,
//   then the live file moves to its o-name, the n-file takes the live name
//   and the o-name goes. A crash anywhere in the commit is finished by the
//   replay of the next opening, which swaps in every n-file present;
// - after the texts run's commit, deletes the deletion log (the texts of
//   deleted records are gone from ftext.ind).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tolmeris/indexing/indexing_host.h"
#include "tolmeris/update/update_session.h"

namespace tolmeris::maintenance {

// The four runs, by their journal operation.
enum class Reorganisation : int16_t { pools = 11, adjacency = 12, texts = 13, keys = 14 };

// A key index of the database as the runs visit it: field by field in
// field-table order, a structure field's sub-fields in order up to the
// first without a name, the value index (.ind) before the word index (.ftx).
struct IndexFile {
  std::string name;       // live name in the database folder
  std::string label;      // the field's or sub-field's name, for the dialog
  std::string adjacency;  // the adjacency file of its keys ("" when they keep none)
  size_t keyLength = 0;
  int16_t field = 0;
  int16_t level = 0;  // the sub-field number, 0 for a field
  int16_t kind = 0;   // journal kind: 5 a value index, 11 a word index
};
// Every possible key index (existing or not), in visiting order.
std::vector<IndexFile> keyIndexFiles(const definition::Definition& definition);

// The figures of an analysis: the bytes of the files and the bytes that
// something reaches.
struct Figures {
  int64_t total = 0;
  int64_t used = 0;
  int64_t reclaimable() const { return total - used; }
};

// The dialog's side of an analysis and a run. Every member may be left
// empty.
struct ReorganisationHost {
  std::function<void(const std::string& label)> label;  // the field being examined
  std::function<void(int64_t max)> range;               // of the progress bar
  std::function<void(int64_t position)> position;
  // The abort test of an analysis (after each key record or text entry).
  std::function<bool()> stopped;
  // Whether the file was written after the analysis.
  std::function<bool(const std::string& path)> writtenSinceAnalysis;
  // The question when it was: true to go on.
  std::function<bool()> continueChanged;
  // Whether the disk of the database has room for `bytes` more.
  std::function<bool(uint64_t bytes)> roomFor;
};

// A database folder as an analysis reads it (no lock).
struct DatabaseFolder {
  FileSystem& fs;
  std::string folder;  // ends with the separator
  const definition::Definition& definition;
  std::string path(const std::string& name) const { return folder + name; }
};

// 1 the figures in *out; 0 failed (reported: "F002" a file that cannot be
// opened, "F003" a damaged one, "G001") or stopped by the user ("Q070").
int analizza(Reorganisation run, const DatabaseFolder& db, ReorganisationHost& host, const update::Report& report,
             Figures* out);

// What a run did.
struct RunFigures {
  int files = 0;          // files rewritten and swapped in
  uint64_t before = 0;    // their bytes before
  uint64_t after = 0;     // and after
  bool declined = false;  // the user stopped it at the question on changed files
};

// The caller holds the database lock (`db.lock`). 1 done, or declined at
// the question on changed files (nothing changed); 0 failed before the
// commit (reported; the live files as they were) or the journal could not
// be begun; -1 the commit stopped part-way (reported "F008"; the mark stays
// blank and the next opening finishes the commit).
int ristruttura(Reorganisation run, const update::Database& db, indexing::IndexingHost& indexingHost,
                ReorganisationHost& host, const update::Report& report, RunFigures* out = nullptr);

}  // namespace tolmeris::maintenance
