// The save of a modified record, once the database lock is held: the
// record's entry read again under the lock, an update that an earlier
// writer left unfinished repaired, the journal begun (operation 2), the
// record rewritten in place, and the journal closed or, after a failure,
// left without its mark "T" so that the next opening replays it.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "form_slots.h"
#include "record_rewrite.h"
#include "tolmeris/record_store.h"

namespace tolmeris::modify {

// A database as the lock holds it: `lock` is fdef.def opened through it.
struct LockedDatabase {
  Database keys;
  File& lock;
  int16_t code = 0;
};

// Reads record `record`'s fpnt.pnt entry: 1 present, 0 deleted, -1 failed
// (reported: "F002" the file cannot be opened, "F003" no whole entry).
int leggiPntRecord(FileSystem& fs, const std::string& folder, int32_t record, records::RecordPnt* entry,
                   const Report& report);

// Replays the journal of an update that did not finish (the definition's
// mark is not "T"), so that a new one may begin; false (reported) when the
// database could not be repaired.
bool repairIfInterrupted(FileSystem& fs, const std::string& folder, File& lock, int16_t code, int codePage,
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
  kSaveDone = 1,      // rewritten, the journal closed; the caller logs the change and unlocks
};

// Saves record `record` with `values`. `loaded` is the entry read when the
// form was loaded: an entry that another user changed meanwhile refuses the
// save ("S015", nothing written), since the form's old values would no
// longer be the stored ones. A failed rewrite reports "S015" after its own
// message.
int salvaRecordModificato(const LockedDatabase& db, indexing::IndexingHost& host, int32_t record,
                          const records::RecordPnt& loaded, std::span<const FieldValue> values, const Report& report,
                          RewriteTimes* times = nullptr);

}  // namespace tolmeris::modify
