// The restore of a record from the deletion log: the text of a deleted
// record, or the text a record had before a modification, brought back.
//
// Under the database lock the version's head is read again and checked; the
// text is appended to ftext.ind (dead bytes until the entry points at it);
// a live record's present keys leave the indexes in place, under a
// journalled update (operation 1); the restored text's keys go to the sort
// work file and the indexing library merges them into new copies of the
// indexes; each copy is moved over its live index; then the record's entry
// is pointed at the text, the log entry is marked restored and, for a record
// that was deleted, the live count raised. Cut short anywhere, no live index
// is missing, and the version stays in the log to be restored again.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "log_versions.h"
#include "record_deletion.h"

namespace tolmeris::maintenance {

// The indexing library's part: the sort of the work file in place and the
// merge of its keys (records `record` .. as the library's positional order
// takes them) into new copies. 1 merged, 0 nothing merged, -1 failed
// (reported, "G007" when a library is missing).
using SortAndMerge = std::function<int(const std::string& sortPath, int32_t record, int32_t nextRecord)>;

struct Restored {
  bool wasLive = false;  // an older version of a live record
  int32_t liveRecords = 0;
};

// Restores `version` of record `record`. 1 restored ("Q076" is the
// caller's); 0 nothing done ("Q063" the version is no longer in the log as
// found, "Q046" a unique value held by another record, "Q074" a number
// outside the database); -1 failed (reported: "F002", "F003", "F008").
int ripristinaRecord(const Database& db, indexing::IndexingHost& host, int32_t record, int32_t nextRecord,
                     const VersioneLog& version, const std::string& sortPath, const SortAndMerge& merge,
                     const Report& report, Restored* out = nullptr);

// Moves every new index copy that exists over its live file (a replacing
// move: the live file is never missing). False (reported "F008") at the
// first move refused.
bool confermaIndiciNuovi(const Database& db, const Report& report);

// The version's stored text read from the log (its head checked again): 1,
// 0 after "Q063", -1 after "F002"/"F003".
int readVersionText(const Database& db, const VersioneLog& version, std::string* stored, const Report& report);

}  // namespace tolmeris::maintenance
