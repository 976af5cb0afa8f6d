// The save of a modified record, once the database lock is held: the
// record's entry read again under the lock, an update session opened (what
// earlier writers left unfinished settled, the journal begun with operation
// 2), the record rewritten in place and the text before and after the change
// appended to the deletion log inside the same update, then the journal
// closed or, after a failure, left without its mark "T" so that the next
// opening replays it (and cuts the log back).
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "form_slots.h"
#include "tolmeris/update/update_session.h"
#include "tolmeris/record_store.h"

namespace tolmeris::modify {

using update::Database;
using update::FieldValue;
using update::Report;
using update::RewriteTimes;

// Reads record `record`'s fpnt.pnt entry: 1 present, 0 deleted, -1 failed
// (reported: "F002" the file cannot be opened, "F003" no whole entry).
int leggiPntRecord(FileSystem& fs, const std::string& folder, int32_t record, records::RecordPnt* entry,
                   const Report& report);

// The values to save, one a field of `fields`: `stored` as
// loadRecordValues read them, each field whose slot the user changed taking
// the slot's value in the form of record files (value lists, images and OLE
// objects joined by "|", structure rows and dictionary values by CR LF). A
// field without a slot keeps its stored value.
std::vector<FieldValue> valoriDaSalvare(const std::vector<FormField>& fields, const std::vector<FieldSlot>& slots,
                                        std::vector<FieldValue> stored);

// The end codes of a save.
enum SaveResult : int {
  kSaveDeleted = -2,  // the record was deleted meanwhile ("Q037"); nothing written
  kSaveFailed = -1,   // reported; a rewrite cut short leaves the mark blank for the replay
  kSaveNothing = 0,   // refused with its message, nothing written, the journal closed
  kSaveDone = 1,      // rewritten and logged, the journal closed; the caller unlocks
};

// Saves record `record` with `values`. `loaded` is the entry read when the
// form was loaded: an entry that another user changed meanwhile refuses the
// save ("S015", nothing written), since the form's old values would no
// longer be the stored ones. A failed rewrite reports "S015" after its own
// message. `prepared` (update::prepareRewrite before the lock) saves the
// analysis of the values where it still holds.
int salvaRecordModificato(const Database& db, indexing::IndexingHost& host, int32_t record,
                          const records::RecordPnt& loaded, std::span<const FieldValue> values, const Report& report,
                          RewriteTimes* times = nullptr, const update::PreparedRewrite* prepared = nullptr);

}  // namespace tolmeris::modify
