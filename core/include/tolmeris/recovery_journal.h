// The recovery journal of a database, recovery.tmp: every change to the
// database's shared files is noted here before it is made, so that an update
// cut short can be repaired. While an update runs, byte 0 of fdef.def (the
// consistency mark) is a blank; closing the journal writes "T" back.
//
// Record: word database code, word field number, word file kind, word
// sub-field (the writer's argument + 1), word operation, long offset, long
// data length n, then n data bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tolmeris/file_system.h"

namespace tolmeris::journal {

inline constexpr size_t kHeadSize = 18;
inline constexpr char kFileName[] = "recovery.tmp";

// File kinds of a journal record.
enum Kind : int16_t {
  kPostingLists = 1,
  kPostingBitmaps = 2,
  kRecordPointers = 4,
  kKeyIndex = 5,
  kDeletionLog = 6,
  kReindexRecord = 10,
  kWordIndex = 11,
  kRecordTexts = 12,
  kLinks = 13,  // pntlink.pnt, the records' link chains
  // fdef.def before an update rewrote it whole (offset 0, the whole file):
  // the replay puts it back, its length with it, before anything else.
  kDefinition = 14,
};

struct RecordRecovery {
  int16_t database = 0;
  int16_t field = 0;
  int16_t kind = 0;
  int16_t subField = 0;  // as stored: the writer's argument + 1
  int16_t operation = 0;
  int32_t offset = 0;
  std::string data;
  bool operator==(const RecordRecovery&) const = default;
};

std::string encodeRecord(const RecordRecovery& record);

// The records of a journal file in order. A record cut off by the end of the
// file (a write that never finished) ends the list and sets *torn.
std::vector<RecordRecovery> decodeJournal(std::span<const uint8_t> file, bool* torn = nullptr);

enum class JournalError { none, cannotCreate, writeFailed, markFailed };

// The one writer of a journal file and of the mark, over the open files:
// Journal below, and the core's exported journal functions, which keep the
// journal's handle in their caller's context between calls. Each step
// flushes what it wrote before it returns, so that it is on disk before the
// change that it covers.
//
// A record as the writers pass it: the sub-field as their argument (the
// sub-field number - 1).
RecordRecovery journalRecord(int16_t database, int16_t operation, int16_t field, int16_t kind, int16_t subFieldArgument,
                             int32_t offset, std::span<const uint8_t> data);
// Starts an update: empties the journal (open for writing) and flushes it,
// then writes the blank mark. cannotCreate or markFailed on failure.
// `first`, encoded records, takes the journal's place with the same flush
// (writeFailed when they could not be written): a journal that holds only
// them under the mark "T" is never replayed.
JournalError startJournal(File& journal, File& definition, std::string_view first = {});
// Writes encoded records at `offset` of the journal (0: over the first
// record) and flushes them.
bool writeJournalAt(File& journal, uint64_t offset, std::string_view records);
// The same at the journal's end as the file stands.
bool appendToJournal(File& journal, std::string_view records);
// Ends an update: the mark "T". The caller has flushed every change first.
bool finishJournal(File& definition);

// One journalled update of a database. The caller holds the database lock and
// passes the definition file opened through it; the mark is written there.
// Every record and every mark is flushed before the call returns, so that it
// is on disk before the change that it covers.
class JournalledFile;

class Journal {
 public:
  // Empties the journal and writes the blank mark (in that order: a journal
  // that still holds an unreplayed update must be replayed before this).
  // `first` (stamped with the journal's database and operation, as append
  // stamps them) is the journal's opening records, flushed with its
  // emptying: an update waits for the disk once before its mark.
  static std::optional<Journal> begin(FileSystem& fs, const std::string& journalPath, File& definition,
                                      int16_t database, int16_t operation, JournalError* error,
                                      std::span<const RecordRecovery> first = {});

  // Appends a record (the before-image of a change, or a note of a step).
  bool append(int16_t field, int16_t kind, int16_t subFieldArgument, int32_t offset, std::span<const uint8_t> data);
  // Writes a record over the first one: the current step of a long operation.
  bool overwriteFirst(int16_t field, int16_t kind, int16_t subFieldArgument, int32_t offset,
                      std::span<const uint8_t> data);
  // Appends records under another operation than the journal's, with one
  // flush: the key records that an update inserts into a key index are noted
  // with operation 6.
  bool appendAs(int16_t operation, std::span<const RecordRecovery> records);
  // Appends several records with one flush.
  bool append(std::span<const RecordRecovery> records);
  // Flushes every journalled file open on this journal, and `alsoFlush`
  // (files the update wrote beside them, such as the deletion log), all
  // together; closes the journal and writes the mark "T": the mark never
  // stands before the changes that it vouches for are on disk. The journal
  // stays on disk. When a flush fails the mark stays blank, and the next
  // open repairs the database.
  bool close(std::span<File* const> alsoFlush = {});
  // Closes the journal's file without writing the mark: an update that
  // failed part-way stays marked for the replay of the next opening, and
  // its journal can be opened by that replay (in this process too).
  void abandon();
  // The definition file that the database lock holds, for the counters that
  // the update moves on.
  File& definition() { return *definition_; }

  Journal(Journal&& other) noexcept;
  Journal& operator=(Journal&& other) noexcept;
  ~Journal();

 private:
  friend class JournalledFile;
  Journal(std::unique_ptr<File> file, File& definition, int16_t database, int16_t operation)
      : file_(std::move(file)), definition_(&definition), database_(database), operation_(operation) {}
  RecordRecovery record(int16_t field, int16_t kind, int16_t subFieldArgument, int32_t offset,
                        std::span<const uint8_t> data) const;
  static std::string encodeAs(int16_t database, int16_t operation, std::span<const RecordRecovery> records);
  bool appendBytes(const std::string& bytes);
  void detachFiles();

  std::unique_ptr<File> file_;
  File* definition_;
  int16_t database_;
  int16_t operation_;
  uint64_t end_ = 0;
  std::vector<JournalledFile*> files_;  // open on this journal, flushed by close()
};

// Writes the consistency mark (' ' or 'T') at byte 0 of the definition and flushes it.
bool writeMark(File& definition, char mark);
// Reads the consistency mark; nullopt when it cannot be read.
std::optional<char> readMark(File& definition);
// Writes the mark again as it stands (no byte changes), so that the
// definition's write time moves. The query library keeps the stamps of a
// database's files while fdef.def's stamp stands; a writer that changes those
// files without a journal (an indexing run putting its files in place) does
// this under the lock before its first change, so that a run stopped half-way
// is seen as well as one that ended.
bool touchDefinition(File& definition);

// The note that an update appends before its first entry of the deletion
// log: the log's length, so that a replay cuts the log back to it. Its data
// is two zero bytes. The log is only ever appended to under a journal (a
// restore marks its entry through the restore list), so no before-image of
// the log stands in a journal beside it.
RecordRecovery logLengthRecord(int16_t database, int32_t logLength);
bool isLogLengthNote(const RecordRecovery& record);

}  // namespace tolmeris::journal
