#include "tolmeris/update/update_session.h"

#include <algorithm>
#include <climits>

#include "tolmeris/indexing/indexing_run.h"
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
  const auto outcome = recovery::replay(db.locked(), [&](const char* c, const std::string& insert) { report(c, insert, {}); });
  return outcome != recovery::Outcome::failed;
}

bool settleUnfinishedUpdates(const Database& db, indexing::IndexingHost& host, const Report& report) {
  if (!repairIfInterrupted(db, report)) return false;
  if (indexing::completePendingReplacement(db.fs, db.folder, db.lock, host) < 0) return false;
  return restore_list::completePending(db.fs, db.folder, db.lock,
                                       [&](const char* code, const std::string& insert) { report(code, insert, {}); }) >= 0;
}

namespace {

// No definition is larger (the replay reads no larger image).
constexpr uint64_t kDefinitionLimit = 64u << 20;

// The log's length that the update before this one noted as the first record
// of its journal (recovery.tmp stays on disk after an update): a length at
// which a whole entry ended then; nullopt when there is none.
std::optional<uint64_t> previousLogNote(const Database& db) {
  auto journal = db.fs.open(db.folder + journal::kFileName, OpenMode::read, Share::readWrite);
  uint8_t first[journal::kHeadSize + 2];
  size_t got = 0;
  if (!journal || !journal->read(0, first, sizeof first, &got) || got != sizeof first) return std::nullopt;
  const auto records = journal::decodeJournal(first);
  if (records.empty() || !journal::isLogLengthNote(records[0])) return std::nullopt;
  return static_cast<uint64_t>(records[0].offset);
}

}  // namespace

// Where the deletion log's last whole entry ends, walked from the previous
// update's note (the entries appended since then: one or two, or an
// indexing run's), or from the start when there is none or the walk from it
// does not fit; a torn last entry is cut off here, under the lock and before
// the journal begins (its bytes are no entry). *damaged for a log damaged
// before its end: it is left as it is, and this update appends nothing to it.
bool Session::settleLog(const Database& db, const Report& report, uint64_t* length, bool* damaged) {
  *length = 0;
  *damaged = false;
  const std::string logPath = db.folder + deletion_log::kFileName;
  if (!db.fs.exists(logPath)) return true;
  auto log = db.fs.open(logPath, OpenMode::readWrite, Share::none);
  uint64_t size = 0;
  if (!log || !log->size(&size)) {
    report("F002", logPath, {});
    return false;
  }
  uint64_t whole = 0;
  const std::optional<uint64_t> noted = previousLogNote(db);
  const bool walked = (noted && *noted <= size && deletion_log::wholeLength(*log, size, &whole, *noted)) ||
                      deletion_log::wholeLength(*log, size, &whole);
  if (!walked || whole > INT32_MAX) {
    *damaged = true;
    *length = size;
    return true;
  }
  if (whole < size && (!log->truncate(whole) || !log->flush())) {
    report("F008", logPath, {});
    return false;
  }
  *length = whole;
  return true;
}

std::optional<Session> Session::begin(const Database& db, indexing::IndexingHost& host, int16_t operation,
                                      const Report& report) {
  if (!repairIfInterrupted(db, report)) return std::nullopt;
  uint64_t logLength = 0;
  bool logDamaged = false;
  if (!settleLog(db, report, &logLength, &logDamaged)) return std::nullopt;
  // The log's length first, written with the journal's emptying: the replay
  // of this update cut short cuts the log back to it, and the next update
  // walks the log from it.
  const journal::RecordRecovery note =
      journal::logLengthRecord(db.code, static_cast<int32_t>(std::min<uint64_t>(logLength, INT32_MAX)));
  journal::JournalError error;
  auto journal = journal::Journal::begin(db.fs, db.folder + journal::kFileName, db.lock, db.code, operation, &error,
                                         std::span(&note, 1));
  if (!journal) {
    report(error == journal::JournalError::cannotCreate ? "F002" : "F008", db.folder + journal::kFileName, {});
    return std::nullopt;
  }
  Session session(db, host, report, std::move(*journal));
  session.logDamaged_ = logDamaged;
  return session;
}

std::optional<Session> Session::open(const Database& db, indexing::IndexingHost& host, int16_t operation,
                                     const Report& report) {
  if (!settleUnfinishedUpdates(db, host, report)) return std::nullopt;
  return begin(db, host, operation, report);
}

int Session::removeKeys(int32_t record, std::span<const std::string> stored, RewriteTimes* times,
                        const PreparedRemoval* prepared, std::span<const journal::RegionsAhead> alongside) {
  return togliChiaviRecord(*db_, *journal_, *host_, record, stored, *report_, times, prepared, alongside);
}

int Session::rewrite(int32_t record, std::span<const FieldValue> values, RewriteTimes* times,
                     const PreparedRewrite* prepared) {
  return riscriviRecord(*db_, *journal_, *host_, record, values, *report_, times, prepared);
}

bool Session::moveLiveRecords(int32_t delta, int32_t* now) {
  int32_t live = 0;
  if (!readCounter(db_->lock, Counter::liveRecords, &live)) {
    (*report_)("F003", db_->folder + "fdef.def", {});
    return false;
  }
  live = std::max(0, live + delta);
  // Made durable with the closing mark, which goes through the same handle.
  if (!writeCounter(db_->lock, Counter::liveRecords, live, false)) {
    (*report_)("F008", db_->folder + "fdef.def", {});
    return false;
  }
  if (now) *now = live;
  return true;
}

bool Session::appendToLog(uint16_t kind, int32_t record, std::string_view stored) {
  const std::string logPath = db_->folder + deletion_log::kFileName;
  if (logDamaged_) {
    (*report_)("F003", logPath, {});
    return false;
  }
  if (!log_) log_ = db_->fs.open(logPath, OpenMode::openOrCreate, Share::none);
  if (!log_) {
    (*report_)("F002", logPath, {});
    return false;
  }
  // Flushed when the update closes, with its other files.
  if (deletion_log::appendStoredText(*log_, kind, record, stored, deletion_log::localStamp(), false) !=
      deletion_log::Append::ok) {
    (*report_)("F008", logPath, {});
    return false;
  }
  return true;
}

bool Session::rewriteDefinition(std::string_view bytes) {
  const std::string path = db_->folder + "fdef.def";
  File& lock = db_->lock;
  uint64_t size = 0;
  std::string before;
  if (!lock.size(&size) || size > kDefinitionLimit) {
    (*report_)("F003", path, {});
    return false;
  }
  before.resize(static_cast<size_t>(size));
  if (!lock.readExact(0, before.data(), before.size())) {
    (*report_)("F003", path, {});
    return false;
  }
  // The image keeps the mark that stood before this update began.
  if (!before.empty()) before[definition::kMark] = static_cast<char>(definition::kMarkConsistent);
  const auto image = std::span(reinterpret_cast<const uint8_t*>(before.data()), before.size());
  if (!journal_->append(0, journal::kDefinition, -1, 0, image)) {
    (*report_)("F008", db_->folder + journal::kFileName, {});
    return false;
  }
  std::string written(bytes);
  if (!written.empty()) written[definition::kMark] = static_cast<char>(definition::kMarkUpdating);
  if (written.empty() || !lock.write(0, written.data(), written.size()) || !lock.truncate(written.size()) ||
      !lock.flush()) {
    (*report_)("F008", path, {});
    return false;
  }
  return true;
}

bool Session::close() {
  File* log = log_.get();
  const bool closed = journal_->close(std::span(&log, log ? 1 : 0));
  log_.reset();
  if (!closed) {
    (*report_)("F008", db_->folder + journal::kFileName, {});
    journal_->abandon();
    return false;
  }
  return true;
}

void Session::abandon() {
  log_.reset();
  journal_->abandon();
}

}  // namespace tolmeris::update
