// An indexing run on the files of one database: the full build of an empty
// database or the incremental addition to an indexed one, from the reading
// of the input file to the replacement of the live files and the bookkeeping
// in fdef.def. Everything a person sees or answers goes through the run's
// host: the progress dialog is one host, the headless runner another.
//
// Full run: the index files are created empty (after the host confirmed
// that the database's files may be deleted), the records are read, their
// keys sorted and every index built; then ftext.new and fpnt.new are moved
// over the live text files.
// Incremental run: the records are read (their texts into ftext.new and
// fpnt.new), their keys sorted and merged (index_merge.h): new blocks are
// appended to the live adjacency files, indexes that receive new keys are
// copied, and the overwrites of live key records and chain links are kept
// as patches; then the texts are added, the patches written and the copies
// moved over the live files.
//
// The replacement is one step that is either done whole or completed later:
// once every new file is complete and durable, the list of what is to be
// replaced (freplace.lst) is written and flushed. From then on the run is
// committed: the texts are written at the places the new entries expect,
// the patches (which the list holds) are written, each copy is moved over
// its live file, fdef.def receives the new counters
// and dates, the input file is deleted and the list last. A run that stops
// in the middle leaves the list, and the next run of the database completes
// the replacement before anything else; a run that stops before the list was
// written leaves the live files as they were, and the input file in place.
//
// The database lock (fdef.def held exclusively) is the one-writer-at-a-time
// rule of every update. A run given `openWaiting` holds it only for its end:
// it prepares an addition holding fdef.def as a reader does (for reading,
// sharing reading), which keeps every writer out and lets every reader in,
// while it reads the records, sorts their keys and merges them (new blocks
// past the ends of the live files, copies, the patches kept in memory).
// Then it lets the definition go and takes the lock; when the definition
// with its counters and the sizes of the texts, pointers, images, input and
// index files are as it left them, it commits and puts its files in place,
// otherwise (a writer came in between) it takes back what it appended and
// makes the addition anew under the lock, so that the outcome is always that
// of a run that held the lock throughout. Runs exclude each other from start
// to end through kRunFile.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tolmeris/indexing/index_merge.h"
#include "tolmeris/indexing/indexing_host.h"
#include "tolmeris/definition_file.h"
#include "tolmeris/deletion_log.h"
#include "tolmeris/file_system.h"
#include "tolmeris/machine_memory.h"

namespace tolmeris::indexing {

enum class Phase { analysis = 0, sort = 1, indexes = 2, texts = 3 };

class RunHost : public IndexingHost {
 public:
  // The phase has started ("in progress" beside it).
  virtual void phaseRunning(Phase phase) { (void)phase; }
  // The phase has ended (its check box; the texts phase: "Updated texts").
  virtual void phaseDone(Phase phase) { (void)phase; }
  // A full run over a folder that holds record texts: whether all files of
  // the database may be created anew.
  virtual bool confirmCreate() { return true; }
  // Sorts the key work file in place: 1 sorted, 0 interrupted, -1 failure
  // (both reported by the sort).
  virtual int sortKeyFile(const std::string& path) = 0;
  // Sorts the key work file for one reading, in place of sortKeyFile, where
  // the host can: the build or the merge then reads the records from the
  // sort's last merge as it makes them, and no sorted file is written. 1
  // with `*keys` set (null: sort with sortKeyFile), 0 interrupted, -1
  // failure (both reported by the sort).
  virtual int sortKeyFileForReading(const std::string& path, std::unique_ptr<SortedSource>* keys) {
    (void)path, (void)keys;
    return 1;
  }
};

// The memory of the sort in memory that every machine gets: 1 GB in a 64-bit
// process, 256 MB in a 32-bit one.
inline constexpr uint64_t kLeastSortMemory = sizeof(void*) == 8 ? uint64_t{1} << 30 : uint64_t{256} << 20;

// The memory of the sort in memory on a machine of `memory`: a quarter of its
// memory and at most half of what is free now, never less than the least. A
// 32-bit process (`wide` false) keeps the least: its address space is the
// bound, not the machine.
uint64_t sortMemoryFor(const MachineMemory& memory, bool wide = sizeof(void*) == 8);

struct RunSettings {
  std::string databaseFolder;  // the database's folder (tolm_NNN under the database root)
  std::string systemFolder;    // tolm_000 under the database root (stopword.ths)
  std::string localFolder;     // where the sort work file fsortind.ind is written
  char separator = '\\';
  std::string inputPath;
  int codePage = 1252;
  int day = 1, month = 1, year = 2000;  // the date of the run
  // fdef.def, open for reading and writing (the database lock's handle in
  // the product); null: opened by name in the database folder.
  File* definitionFile = nullptr;
  // An incremental run overwrites the live index and adjacency files in
  // place where it can; false: every file that gets keys is copied whole
  // (the same files, written the slow way).
  bool mergeInPlace = true;
  // Key records that take at most this much memory with their table are
  // sorted in memory and read by the build or the merge from there; more go
  // through the key work file and the sort library. The programs set it by
  // the machine's memory (sortMemoryFor); this is its least.
  uint64_t sortMemory = kLeastSortMemory;
  // Threads for the sort in memory; 0: as the machine has cores (at most 8).
  unsigned sortThreads = 0;
  // A small addition (an input of at most 256 KB) walks the old files for
  // their check on a thread of its own while it merges its keys, and waits
  // for it before the commit. The file system must allow calls from two
  // threads at once (the programs' does); false: the check comes first, alone.
  bool checkBeside = false;
  // Opens a file of the database, waiting while another user holds it as the
  // caller's waits do; null when it stays busy (*error FileError::busy) or
  // cannot be opened. Given (and `definitionFile` null), an incremental run
  // takes the database lock through it only for the commit and the
  // replacement; without it the run holds the lock from start to end.
  std::function<std::unique_ptr<File>(const std::string& path, OpenMode mode, Share share, FileError* error)>
      openWaiting;
  // Moves a file of the run over a live one (replacing it) as the caller's
  // waits do: while another user holds either file open the user waits for
  // it or gives up, and both files stay as they are then; false when the
  // move did not happen. Without it a refused move is tried again for two
  // seconds. A committed run that could not move a file is completed by the
  // next run, or by the next update that opens the database.
  std::function<bool(const std::string& from, const std::string& to)> moveWaiting;
};

struct RunResult {
  int result = 0;  // 1 the run ended, 0 nothing done or interrupted, -1 failure (reported)
  bool full = false;
  int32_t nextRecord = 0;  // the database's next record number after the run
  int64_t stored = 0;
  int64_t rejects = 0;
  uint64_t bytesCopied = 0;  // index records and adjacency files copied by the merge
  uint64_t bytesPatched = 0;  // the pages that the commit's patches write into (patchedPageBytes)
  int32_t liveRecords = 0;   // the database's live records after a run that stored records
  bool refusedCreate = false;  // the host refused to create the database anew
  bool busy = false;           // another user held the database for the whole wait ("S044"), nothing done
  // The addition was prepared beside the readers and the lock taken only to
  // put it in place; false also when a writer that came in between made the
  // run prepare it anew under the lock.
  bool readUnlocked = false;
};

inline constexpr const char* kReplacementList = "freplace.lst";
inline constexpr const char* kSortWorkFile = "fsortind.ind";
inline constexpr const char* kLogFile = deletion_log::kFileName;
// Held open exclusively by a run from its start to its end: the working
// files of a run (ftext.new, fpnt.new, error.txt, the sort work file) belong
// to one run at a time.
inline constexpr const char* kRunFile = "findex.run";

// Reads a whole definition file fdef.def (field table and options).
std::optional<definition::Definition> readDefinitionFile(File& file);

RunResult runIndexing(FileSystem& fs, const RunSettings& settings, RunHost& host);

// Completes a replacement that a run committed and did not finish. 1 done
// or nothing to do, -1 failure (reported).
int completeReplacement(FileSystem& fs, const RunSettings& settings, IndexingHost& host);

// The same for every other update of a database, before its first read of
// the indexes: `folder` is the database's folder ending with its separator,
// `definition` its fdef.def as the database lock holds it open. 1 done or
// nothing pending, -1 failure (reported through `host`).
int completePendingReplacement(FileSystem& fs, const std::string& folder, File& definition, IndexingHost& host);

// Deletes the copies that an earlier merge left behind, so that only the
// copies of the next merge exist beside the live files.
void removeLeftoverCopies(FileSystem& fs, const std::string& databaseFolder, char separator,
                          const std::vector<definition::FieldEntry>& fields);

// The file work of `shortGenKey`: leftover copies are deleted, then the keys
// of the sorted file merged into new copies, which the caller moves over the
// live files.
MergeResult mergeNewKeys(FileSystem& fs, const std::string& sortedPath, const MergeSettings& settings,
                         IndexingHost& host);

}  // namespace tolmeris::indexing
