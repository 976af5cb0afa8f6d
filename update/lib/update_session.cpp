#include "update_session.h"

#include <algorithm>

#include "indexing_run.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/deletion_log.h"
#include "tolmeris/recovery_replay.h"
#include "tolmeris/restore_list.h"

namespace tolmeris::update {

bool repairIfInterrupted(const Database& db, const Report& report) {
  const auto mark = journal::readMark(db.lock);
  if (!mark) {
    report("F003", db.folder + "fdef.def", {});
    return false;
  }
  if (*mark == static_cast<char>(definition::kMarkConsistent)) return true;
  recovery::Database rdb{db.fs, db.folder, db.lock, db.code, db.codePage};
  const auto outcome = recovery::replay(rdb, [&](const char* c, const std::string& insert) { report(c, insert, {}); });
  return outcome != recovery::Outcome::failed;
}

bool settleUnfinishedUpdates(const Database& db, indexing::IndexingHost& host, const Report& report) {
  if (!repairIfInterrupted(db, report)) return false;
  if (indexing::completePendingReplacement(db.fs, db.folder, db.lock, host) < 0) return false;
  return restore_list::completePending(db.fs, db.folder, db.lock,
                                       [&](const char* code, const std::string& insert) { report(code, insert, {}); }) >= 0;
}

bool readCounter(File& lock, Counter counter, int32_t* value) {
  uint8_t bytes[4];
  if (!lock.readExact(static_cast<size_t>(counter), bytes, sizeof bytes)) return false;
  *value = unpackLong(bytes);
  return true;
}

bool writeCounter(File& lock, Counter counter, int32_t value) {
  uint8_t bytes[4];
  packLong(value, bytes);
  return lock.write(static_cast<size_t>(counter), bytes, sizeof bytes) && lock.flush();
}

std::optional<Session> Session::begin(const Database& db, indexing::IndexingHost& host, int16_t operation,
                                      const Report& report) {
  if (!repairIfInterrupted(db, report)) return std::nullopt;
  journal::JournalError error;
  auto journal = journal::Journal::begin(db.fs, db.folder + journal::kFileName, db.lock, db.code, operation, &error);
  if (!journal) {
    report(error == journal::JournalError::cannotCreate ? "F002" : "F008", db.folder + journal::kFileName, {});
    return std::nullopt;
  }
  return Session(db, host, report, std::move(*journal));
}

std::optional<Session> Session::open(const Database& db, indexing::IndexingHost& host, int16_t operation,
                                     const Report& report) {
  if (!settleUnfinishedUpdates(db, host, report)) return std::nullopt;
  return begin(db, host, operation, report);
}

int Session::removeKeys(int32_t record, std::span<const std::string> stored, RewriteTimes* times) {
  return togliChiaviRecord(*db_, *journal_, *host_, record, stored, *report_, times);
}

int Session::rewrite(int32_t record, std::span<const FieldValue> values, RewriteTimes* times) {
  return riscriviRecord(*db_, *journal_, *host_, record, values, *report_, times);
}

bool Session::moveLiveRecords(int32_t delta, int32_t* now) {
  int32_t live = 0;
  if (!readCounter(db_->lock, Counter::liveRecords, &live)) {
    (*report_)("F003", db_->folder + "fdef.def", {});
    return false;
  }
  live = std::max(0, live + delta);
  if (!writeCounter(db_->lock, Counter::liveRecords, live)) {
    (*report_)("F008", db_->folder + "fdef.def", {});
    return false;
  }
  if (now) *now = live;
  return true;
}

bool Session::appendToLog(uint16_t kind, int32_t record, std::string_view stored) {
  const std::string logPath = db_->folder + deletion_log::kFileName;
  auto log = db_->fs.open(logPath, OpenMode::openOrCreate, Share::none);
  if (!log) {
    (*report_)("F002", logPath, {});
    return false;
  }
  uint64_t size = 0;
  if (!log->size(&size)) {
    (*report_)("F003", logPath, {});
    return false;
  }
  if (!logNoted_) {
    // An entry torn by an earlier writer would hide every entry appended
    // after it: the log is cut back to its last whole entry first (the torn
    // bytes are no entry), then its length is noted in the journal, so that
    // the replay of this update cut short cuts the log back to it.
    uint64_t whole = 0;
    if (!deletion_log::wholeLength(*log, size, &whole) || whole > INT32_MAX) {
      (*report_)("F003", logPath, {});
      return false;
    }
    if (whole < size) {
      if (!log->truncate(whole) || !log->flush()) {
        (*report_)("F008", logPath, {});
        return false;
      }
    }
    const journal::RecordRecovery note = journal::logLengthRecord(db_->code, static_cast<int32_t>(whole));
    if (!journal_->append(std::span(&note, 1))) {
      (*report_)("F008", db_->folder + journal::kFileName, {});
      return false;
    }
    logNoted_ = true;
  }
  if (deletion_log::appendStoredText(*log, kind, record, stored, deletion_log::localStamp()) !=
      deletion_log::Append::ok) {
    (*report_)("F008", logPath, {});
    return false;
  }
  return true;
}

bool Session::close() {
  if (!journal_->close()) {
    (*report_)("F008", db_->folder + journal::kFileName, {});
    journal_->abandon();
    return false;
  }
  return true;
}

void Session::abandon() { journal_->abandon(); }

}  // namespace tolmeris::update
