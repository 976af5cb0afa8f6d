#include "record_deletion.h"

#include <chrono>
#include <memory>
#include <vector>

#include "tolmeris/byte_order.h"
#include "tolmeris/deletion_log.h"
#include "tolmeris/journalled_file.h"
#include "tolmeris/record_store.h"
#include "tolmeris/recovery_journal.h"

namespace tolmeris::maintenance {

int cancellaRecord(const Database& db, indexing::IndexingHost& host, int32_t record, int32_t nextRecord,
                   const Report& report, Deleted* out, update::RewriteTimes* times,
                   const update::PreparedRemoval* prepared) {
  if (record < 1 || record >= nextRecord) {
    report("Q074", {}, {});
    return 0;
  }
  using Clock = std::chrono::steady_clock;
  const auto addTime = [&](std::chrono::nanoseconds update::RewriteTimes::*part, Clock::time_point since) {
    if (times) times->*part += Clock::now() - since;
  };
  auto t0 = Clock::now();
  auto session = update::Session::open(db, host, update::kRecordUpdate, report);
  addTime(&update::RewriteTimes::opening, t0);
  if (!session) return -1;

  const std::string pntPath = db.folder + records::kPntFile;
  auto inner = db.fs.open(pntPath, OpenMode::readWrite, Share::none);
  if (!inner) {
    report("F002", pntPath, {});
    return -1;
  }
  journal::JournalledFile pnt(std::move(inner), session->journal(), journal::Target::recordPointers());
  records::RecordPnt entry;
  const auto status = records::readEntry(pnt, record, &entry);
  if (status == records::TextStatus::deleted) {
    report("Q074", {}, {});
    return session->close() ? 0 : -1;
  }
  if (status != records::TextStatus::ok) {
    report("F003", pntPath, {});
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
  const bool coded = db.definition.textsCoded();
  auto values = records::finishText(&text, coded) == records::TextStatus::ok
                    ? records::splitRecordText(text, db.definition.fields.size())
                    : std::nullopt;
  if (!values) {
    report("F003", textPath, {});
    return -1;
  }
  // The entry is journalled whole with the indexes' before-images (one
  // flush for them all), and marked once the keys are out.
  const uint64_t at = static_cast<uint64_t>(record - 1) * records::kPntEntrySize;
  const journal::RegionsAhead entryAhead{&pnt, {{at, at + records::kPntEntrySize}}};
  if (session->removeKeys(record, *values, times, prepared, std::span(&entryAhead, 1)) < 0) return -1;
  t0 = Clock::now();
  uint8_t deleted[4];
  packLong(records::kNone, deleted);
  // Flushed with the update's other journalled files when it closes.
  if (!pnt.write(at, deleted, sizeof deleted)) {
    report("F008", pntPath, {});
    return -1;
  }

  // The live count and the log entry, inside the update: the replay of an
  // update cut short counts the live records anew and cuts the log back.
  int32_t live = 0;
  if (!session->moveLiveRecords(-1, &live)) return -1;
  if (!session->appendToLog(deletion_log::kDeleted, record, stored)) return -1;
  addTime(&update::RewriteTimes::log, t0);
  t0 = Clock::now();
  if (!session->close()) return -1;
  addTime(&update::RewriteTimes::closing, t0);
  if (out) *out = {entry.textOffset, entry.textLength, live};
  return 1;
}

}  // namespace tolmeris::maintenance
