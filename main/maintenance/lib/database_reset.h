// The reset of a database: every record text, pointer, image, link, log and
// index file deleted, then the counts start again (next record 1, no live
// record). fdef.def, the layouts and the database's stop-word list stay.
//
// A reset is a redefinition that keeps the fields: under the database lock
// and its journal (the blank consistency mark), every data file present is
// set aside, then the definition with its counts reset is committed and the
// files set aside are removed. Cut short before the commit, the next opening
// gives every file back (the database as it was); after it, the repair
// finishes the reset (an empty database). The counts never disagree with
// the files. What an earlier writer left unfinished (an update's journal, a
// committed indexing run's replacement list) is settled first, so that no
// replacement is completed over the emptied database.
//
// The caller holds the database lock for the whole call.
#pragma once

#include <cstdint>

#include "tolmeris/indexing/indexing_host.h"
#include "tolmeris/update/update_session.h"

namespace tolmeris::maintenance {

struct ResetCounts {
  int32_t nextRecord = 1;
  int32_t liveRecords = 0;
};

// 1 done (*counts the counts fdef.def holds now); -1 failed, nothing
// deleted (reported: "F002" a file another user holds, "F003", "F008").
// A database without records keeps its counts.
int azzeraDatabase(const update::Database& db, indexing::IndexingHost& host, const update::Report& report,
                   ResetCounts* counts = nullptr);

}  // namespace tolmeris::maintenance
