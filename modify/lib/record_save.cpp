#include "record_save.h"

#include "record_analysis.h"
#include "tolmeris/definition_file.h"
#include "tolmeris/field_types.h"
#include "tolmeris/recovery_journal.h"
#include "tolmeris/recovery_replay.h"

namespace tolmeris::modify {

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

bool repairIfInterrupted(FileSystem& fs, const std::string& folder, File& lock, int16_t code, int codePage,
                         const Report& report) {
  const auto mark = journal::readMark(lock);
  if (!mark) {
    report("F003", folder + "fdef.def", {});
    return false;
  }
  if (*mark == static_cast<char>(definition::kMarkConsistent)) return true;
  recovery::Database rdb{fs, folder, lock, code, codePage};
  const auto outcome = recovery::replay(rdb, [&](const char* c, const std::string& insert) { report(c, insert, {}); });
  return outcome != recovery::Outcome::failed;
}

namespace {

std::string recordFileForm(int type, const SlotValue& value) {
  if (value.kind == SlotValue::Kind::text) return value.text;
  if (value.kind == SlotValue::Kind::none) return {};
  const bool bars = indexing::isValueList(static_cast<uint16_t>(type)) || type == kImage || type == kOleObject;
  std::string joined;
  for (size_t i = 0; i < value.items.size(); ++i) {
    if (i > 0) joined += bars ? "|" : "\r\n";
    joined += value.items[i];
  }
  return joined;
}

}  // namespace

std::vector<FieldValue> valoriDaSalvare(const std::vector<FormField>& fields, const std::vector<FieldSlot>& slots,
                                        std::vector<FieldValue> stored) {
  for (size_t i = 0; i < fields.size() && i < stored.size(); ++i) {
    for (const FieldSlot& slot : slots) {
      if (slot.type == kCaptionSlot || slot.name != fields[i].name) continue;
      const SlotValue& now = currentValue(slot);
      if (!(now == slot.loaded)) {
        stored[i].edited = recordFileForm(slot.type, now);
        stored[i].modified = true;
      }
      break;
    }
  }
  return stored;
}

int salvaRecordModificato(const LockedDatabase& db, indexing::IndexingHost& host, int32_t record,
                          const records::RecordPnt& loaded, std::span<const FieldValue> values, const Report& report,
                          RewriteTimes* times) {
  FileSystem& fs = db.keys.fs;
  const std::string& folder = db.keys.folder;
  // Read again under the lock: between the form's loading and the lock
  // another user may have deleted or rewritten the record.
  records::RecordPnt now;
  const int present = leggiPntRecord(fs, folder, record, &now, report);
  if (present < 0) return kSaveFailed;
  if (present == 0) {
    report("Q037", {}, {});
    return kSaveDeleted;
  }
  if (now.textOffset != loaded.textOffset || now.textLength != loaded.textLength) {
    report("S015", {}, {});
    return kSaveFailed;
  }
  if (!repairIfInterrupted(fs, folder, db.lock, db.code, db.keys.codePage, report)) return kSaveFailed;
  journal::JournalError error;
  auto journal = journal::Journal::begin(fs, folder + journal::kFileName, db.lock, db.code, 2, &error);
  if (!journal) {
    report(error == journal::JournalError::cannotCreate ? "F002" : "F008", folder + journal::kFileName, {});
    return kSaveFailed;
  }
  const int result = riscriviRecord(db.keys, *journal, host, record, values, report, times);
  if (result < 0) {
    report("S015", {}, {});
    journal->abandon();
    return kSaveFailed;
  }
  if (!journal->close()) {
    report("F008", folder + "fdef.def", {});
    report("S015", {}, {});
    journal->abandon();
    return kSaveFailed;
  }
  return result > 0 ? kSaveDone : kSaveNothing;
}

}  // namespace tolmeris::modify
