#include "record_deletion.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "indexing_run.h"
#include "record_save.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/deletion_log.h"
#include "tolmeris/journalled_file.h"
#include "tolmeris/record_store.h"
#include "tolmeris/recovery_journal.h"
#include "tolmeris/recovery_replay.h"

namespace tolmeris::maintenance {

bool readLiveRecords(File& definition, int32_t* count) {
  uint8_t bytes[4];
  if (!definition.readExact(definition::kLiveRecords, bytes, sizeof bytes)) return false;
  *count = unpackLong(bytes);
  return true;
}

bool writeLiveRecords(File& definition, int32_t count) {
  uint8_t bytes[4];
  packLong(count, bytes);
  return definition.write(definition::kLiveRecords, bytes, sizeof bytes) && definition.flush();
}

bool repairIfInterrupted(const Database& db, const Report& report) {
  return modify::repairIfInterrupted(db.fs, db.folder, db.lock, db.code, db.codePage, report);
}

bool settleUnfinishedUpdates(const Database& db, indexing::IndexingHost& host, const Report& report) {
  if (!repairIfInterrupted(db, report)) return false;
  return indexing::completePendingReplacement(db.fs, db.folder, db.lock, host) >= 0;
}

std::optional<journal::Journal> beginRecordUpdate(const Database& db, const Report& report) {
  if (!repairIfInterrupted(db, report)) return std::nullopt;
  journal::JournalError error;
  auto journal = journal::Journal::begin(db.fs, db.folder + journal::kFileName, db.lock, db.code,
                                         static_cast<int16_t>(recovery::kRecordDeletion), &error);
  if (!journal)
    report(error == journal::JournalError::cannotCreate ? "F002" : "F008", db.folder + journal::kFileName, {});
  return journal;
}

int cancellaRecord(const Database& db, indexing::IndexingHost& host, int32_t record, int32_t nextRecord,
                   const Report& report, Deleted* out, modify::RewriteTimes* times) {
  if (record < 1 || record >= nextRecord) {
    report("Q074", {}, {});
    return 0;
  }
  if (!settleUnfinishedUpdates(db, host, report)) return -1;
  auto journal = beginRecordUpdate(db, report);
  if (!journal) return -1;

  // The entry, journalled whole before its text offset is marked.
  const std::string pntPath = db.folder + records::kPntFile;
  auto inner = db.fs.open(pntPath, OpenMode::readWrite, Share::none);
  if (!inner) {
    report("F002", pntPath, {});
    return -1;
  }
  journal::JournalledFile pnt(std::move(inner), *journal, journal::Target::recordPointers());
  records::RecordPnt entry;
  const auto status = records::readEntry(pnt, record, &entry);
  if (status == records::TextStatus::deleted) {
    report("Q074", {}, {});
    return journal->close() ? 0 : -1;
  }
  if (status != records::TextStatus::ok) {
    report("F003", pntPath, {});
    return -1;
  }
  const uint64_t at = static_cast<uint64_t>(record - 1) * records::kPntEntrySize;
  const std::pair<uint64_t, uint64_t> whole[] = {{at, at + records::kPntEntrySize}};
  uint8_t deleted[4];
  packLong(records::kNone, deleted);
  if (!pnt.journalAhead(whole) || !pnt.write(at, deleted, sizeof deleted) || !pnt.flush()) {
    report("F008", pntPath, {});
    return -1;
  }

  // The stored text: the log keeps it as stored, the keys come from its values.
  const std::string textPath = db.folder + records::kTextFile;
  auto texts = db.fs.open(textPath, OpenMode::read, Share::read);
  if (!texts) {
    report("F002", textPath, {});
    return -1;
  }
  std::string stored;
  if (records::readStoredText(*texts, entry, &stored) != records::TextStatus::ok) {
    report("F003", textPath, {});
    return -1;
  }
  texts.reset();
  std::string text = stored;
  const bool coded = db.definition.optionByte(definition::kTextsCoded) != 0;
  auto values = records::finishText(&text, coded) == records::TextStatus::ok
                    ? records::splitRecordText(text, db.definition.fields.size())
                    : std::nullopt;
  if (!values) {
    report("F003", textPath, {});
    return -1;
  }
  if (modify::togliChiaviRecord(db.keys(), *journal, host, record, *values, report, times) < 0) return -1;

  // The live count, inside the update: the replay of an update cut short counts it anew.
  int32_t live = 0;
  if (!readLiveRecords(db.lock, &live)) {
    report("F003", db.folder + "fdef.def", {});
    return -1;
  }
  live = std::max(0, live - 1);
  if (!writeLiveRecords(db.lock, live)) {
    report("F008", db.folder + "fdef.def", {});
    return -1;
  }
  if (!journal->close()) {
    report("F008", db.folder + journal::kFileName, {});
    return -1;
  }
  if (out) *out = {entry.textOffset, entry.textLength, live};

  // The log entry, from the bytes read above and under the lock: no other
  // user can have moved the texts meanwhile. A failure here leaves the
  // deletion standing.
  const std::string logPath = db.folder + deletion_log::kFileName;
  auto log = db.fs.open(logPath, OpenMode::openOrCreate, Share::none);
  if (!log) {
    report("F002", logPath, {});
    return 1;
  }
  if (deletion_log::appendStoredText(*log, deletion_log::kDeleted, record, stored, deletion_log::localStamp()) !=
      deletion_log::Append::ok)
    report("F008", logPath, {});
  return 1;
}

}  // namespace tolmeris::maintenance
