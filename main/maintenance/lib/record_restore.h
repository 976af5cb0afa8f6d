// The restore of a record from the deletion log: the text of a deleted
// record, or the text a record had before a modification, brought back.
//
// Under the database lock the version's head is read again and checked; the
// text is appended to ftext.ind (dead bytes until the entry points at it);
// a live record's present keys leave the indexes in place, under a
// journalled update (operation 1); the restored text's keys go to the sort
// work file and the indexing library merges them into new copies of the
// indexes. Then the rest is committed as one step (restore_list.h): the
// copies moved over the live indexes, the record's entry pointed at the
// text, the live count set and the log entry marked restored. Cut short
// before the commit, no live index holds the restored keys and the version
// stays in the log to be restored again; after it, the next writer of the
// database completes the restore before it reads an index.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "log_versions.h"
#include "record_deletion.h"

namespace tolmeris::maintenance {

// What the indexing library merges: the sort work file, and the restored
// record with the database's next record number (named, since the library
// takes them in its own positional order and a swap would drop every
// posting at or above the record).
struct MergeRequest {
  std::string sortPath;
  int32_t record = 0;
  int32_t nextRecord = 0;
};

// The indexing library's part: the sort of the work file in place and the
// merge of its keys into new copies. 1 merged, 0 nothing merged, -1 failed
// (reported, "G007" when a library is missing).
using SortAndMerge = std::function<int(const MergeRequest& request)>;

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

// The version's stored text read from the log (its head checked again): 1,
// 0 after "Q063", -1 after "F002"/"F003".
int readVersionText(const Database& db, const VersioneLog& version, std::string* stored, const Report& report);

}  // namespace tolmeris::maintenance
