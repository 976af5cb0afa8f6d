// The deletion of a stored record: its fpnt.pnt entry marked deleted, its
// keys taken out of every index, the live-record count of fdef.def lowered
// and its stored text appended to the deletion log, all inside one
// journalled update (operation 1): cut short anywhere, the next opening gives
// the record back whole, with no entry of it left in the log.
//
// The caller holds the database lock (the definition file opened through
// it) for the whole call and releases it afterwards.
#pragma once

#include <cstdint>
#include <string>

#include "tolmeris/indexing/indexing_host.h"
#include "tolmeris/update/update_session.h"
#include "tolmeris/definition_file.h"
#include "tolmeris/file_system.h"

namespace tolmeris::maintenance {

using update::Database;
using update::Report;

// The fpnt.pnt entry's text and the live count after a deletion.
struct Deleted {
  int32_t textOffset = -1;
  int32_t textLength = 0;
  int32_t liveRecords = 0;
};

// Deletes record `record` (records are 1 .. nextRecord - 1):
// 1 deleted, its log entry written;
// 0 not deleted: "Q074" for a number outside the database or a record
//   deleted already (then only a journal was opened and closed);
// -1 failed (reported: "F002", "F003", "F008", "G001"), a failed log
//   write included. From the entry's mark on, the journal is left without
//   its mark "T", so that the next opening gives the record back whole.
// A key that an index no longer holds is told ("D014") and the deletion
// goes on. `prepared` (update::prepareRemoval before the lock) saves the
// analysis of the record's keys under the lock where it still holds.
int cancellaRecord(const Database& db, indexing::IndexingHost& host, int32_t record, int32_t nextRecord,
                   const Report& report, Deleted* out = nullptr, update::RewriteTimes* times = nullptr,
                   const update::PreparedRemoval* prepared = nullptr);

}  // namespace tolmeris::maintenance
