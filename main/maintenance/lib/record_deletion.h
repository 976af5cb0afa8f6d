// The deletion of a stored record: its fpnt.pnt entry marked deleted, its
// keys taken out of every index, the live-record count of fdef.def lowered,
// all inside one journalled update (operation 1), and its stored text
// appended to the deletion log before the database lock is given back.
//
// The caller holds the database lock (the definition file opened through
// it) for the whole call and releases it afterwards.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "indexing_host.h"
#include "record_rewrite.h"
#include "tolmeris/definition_file.h"
#include "tolmeris/file_system.h"
#include "tolmeris/recovery_journal.h"

namespace tolmeris::maintenance {

using modify::Report;

// A database being maintained. `folder` ends with the path separator; `lock`
// is fdef.def as the database lock holds it.
struct Database {
  FileSystem& fs;
  std::string folder;
  const definition::Definition& definition;
  File& lock;
  int16_t code = 0;
  int codePage = 1252;

  modify::Database keys() const { return {fs, folder, definition, codePage}; }
};

// Replays the journal of an update that did not finish, so that a new one
// may begin; false (reported) when the database could not be repaired.
bool repairIfInterrupted(const Database& db, const Report& report);

// Settles what an earlier update left unfinished before this one reads an
// index: the journal of one cut short is replayed, and the replacement list
// of an indexing run that committed but was cut off is completed (its moves
// and in-place writes), so that the run never later writes over this update.
// False (reported) when either cannot be done; nothing else is written then.
bool settleUnfinishedUpdates(const Database& db, indexing::IndexingHost& host, const Report& report);

// Begins a journalled update of operation 1 (a record's entry and keys),
// after the repair of one that did not finish; nullopt (reported) when it
// cannot begin.
std::optional<journal::Journal> beginRecordUpdate(const Database& db, const Report& report);

// The fpnt.pnt entry's text and the live count after a deletion.
struct Deleted {
  int32_t textOffset = -1;
  int32_t textLength = 0;
  int32_t liveRecords = 0;
};

// Deletes record `record` (records are 1 .. nextRecord - 1):
// 1 deleted (its log entry written, or its failure reported: the deletion
//   stands);
// 0 not deleted: "Q074" for a number outside the database or a record
//   deleted already (then only a journal was opened and closed);
// -1 failed (reported: "F002", "F003", "F008", "G001"). From the entry's
//   mark on, the journal is left without its mark "T", so that the next
//   opening gives the record back whole.
// A key that an index no longer holds is told ("D014") and the deletion
// goes on.
int cancellaRecord(const Database& db, indexing::IndexingHost& host, int32_t record, int32_t nextRecord,
                   const Report& report, Deleted* out = nullptr, modify::RewriteTimes* times = nullptr);

// The live-record count of the definition (the long at offset 546).
bool readLiveRecords(File& definition, int32_t* count);
bool writeLiveRecords(File& definition, int32_t count);

}  // namespace tolmeris::maintenance
