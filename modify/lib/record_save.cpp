/*
 * Merges the user's edits into a record's stored values, then rewrites the record in an update
 * session and logs its text before and after. `valoriDaSalvare` prepares the values;
 * `salvaRecordModificato` writes them and expects the caller to hold the database lock. A rewrite
 * or a log entry that fails abandons the session, so the two stand or fall together.
 */
#include "record_save.h"

#include "tolmeris/indexing/record_analysis.h"
#include "tolmeris/definition_file.h"
#include "tolmeris/field_types.h"
#include "tolmeris/deletion_log.h"

namespace tolmeris::modify {

// The file is opened anew at each call. The save depends on this: it reads the entry once before
// the rewrite and, through `logChange`, once after it.
int leggiPntRecord(FileSystem& fs, const std::string& folder, int32_t record, records::RecordPnt* entry,
                   const Report& report) {
  const std::string path = folder + records::kPntFile;
  auto pnt = fs.open(path, OpenMode::read, Share::read);
  if (!pnt) {
    report("F002", path, {});
    return -1;
  }
  switch (records::readEntry(*pnt, record, entry)) {
    case records::TextStatus::ok:
      return 1;
    case records::TextStatus::deleted:
      return 0;
    default:
      report("F003", path, {});
      return -1;
  }
}

namespace {

std::string recordFileForm(int type, const SlotValue& value) {
  if (value.kind == SlotValue::Kind::text) return value.text;
  // A slot left without a value is saved as an empty text, just as an empty list is.
  if (value.kind == SlotValue::Kind::none) return {};
  const bool bars = indexing::isValueList(static_cast<uint16_t>(type)) || type == kImage || type == kOleObject;
  std::string joined;
  for (size_t i = 0; i < value.items.size(); ++i) {
    if (i > 0) joined += bars ? "|" : "\r\n";
    joined += value.items[i];
  }
  return joined;
}

// The text before and after the change appended to the deletion log inside
// the save's update (kinds 4 and 2), read as ftext.ind holds them.
bool logChange(const Database& db, update::Session& session, int32_t record, const records::RecordPnt& before,
               const Report& report) {
  records::RecordPnt after;
  // Runs after the rewrite, so this is the new entry. A record found deleted (0) also fails here,
  // without a message of its own; the caller reports "S015".
  if (leggiPntRecord(db.fs, db.folder, record, &after, report) <= 0) return false;
  const std::string textPath = db.folder + records::kTextFile;
  auto texts = db.fs.open(textPath, OpenMode::read, Share::read);
  if (!texts) {
    report("F002", textPath, {});
    return false;
  }
  std::string old, changed;
  // The old text is read through the old entry although the rewrite is done, so the rewrite must
  // leave those bytes of ftext.ind as they were.
  if (records::readStoredText(*texts, before, &old) != records::TextStatus::ok ||
      records::readStoredText(*texts, after, &changed) != records::TextStatus::ok) {
    report("F003", textPath, {});
    return false;
  }
  texts.reset();
  return session.appendToLog(deletion_log::kOldText, record, old) &&
         session.appendToLog(deletion_log::kNewText, record, changed);
}

}  // namespace

std::vector<FieldValue> valoriDaSalvare(const std::vector<FormField>& fields, const std::vector<FieldSlot>& slots,
                                        std::vector<FieldValue> stored) {
  // `fields` and `stored` are paired by position; stored values beyond the shorter of the two are
  // returned unchanged.
  for (size_t i = 0; i < fields.size() && i < stored.size(); ++i) {
    for (const FieldSlot& slot : slots) {
      if (slot.type == kCaptionSlot || slot.name != fields[i].name) continue;
      const SlotValue& now = currentValue(slot);
      // Compared with the loaded value, so an edit that the user typed back to the original is not
      // marked as modified.
      if (!(now == slot.loaded)) {
        stored[i].edited = slot.type == kTextFile && slot.droppedFile ? slot.fileText : recordFileForm(slot.type, now);
        stored[i].modified = true;
      }
      break;
    }
  }
  return stored;
}

int salvaRecordModificato(const Database& db, indexing::IndexingHost& host, int32_t record,
                          const records::RecordPnt& loaded, std::span<const FieldValue> values, const Report& report,
                          RewriteTimes* times, const update::PreparedRewrite* prepared) {
  // Read again under the lock: between the form's loading and the lock
  // another user may have deleted or rewritten the record.
  records::RecordPnt now;
  const int present = leggiPntRecord(db.fs, db.folder, record, &now, report);
  if (present < 0) return kSaveFailed;
  if (present == 0) {
    report("Q037", {}, {});
    return kSaveDeleted;
  }
  // Checked before the session opens, so a refusal here leaves no journal begun.
  if (now.textOffset != loaded.textOffset || now.textLength != loaded.textLength) {
    report("S015", {}, {});
    return kSaveFailed;
  }
  auto session = update::Session::open(db, host, update::kRecordRewrite, report);
  if (!session) return kSaveFailed;
  const int result = session->rewrite(record, values, times, prepared);
  if (result < 0) {
    report("S015", {}, {});
    session->abandon();
    return kSaveFailed;
  }
  // `now` was read before the rewrite and so serves as the old entry. A result of 0 changed
  // nothing and skips the log, but still goes on to close the journal.
  if (result > 0 && !logChange(db, *session, record, now, report)) {
    report("S015", {}, {});
    // The record is already rewritten at this point; abandoning leaves the journal to be replayed,
    // so no change stays without its log entry.
    session->abandon();
    return kSaveFailed;
  }
  if (!session->close()) {
    report("S015", {}, {});
    return kSaveFailed;
  }
  return result > 0 ? kSaveDone : kSaveNothing;
}

}  // namespace tolmeris::modify
