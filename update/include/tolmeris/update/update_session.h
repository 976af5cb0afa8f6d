// The one way to change a database's record files, indexes and counters
// under the database lock. A road (the save of a modified record, the
// deletion of a record, its restore) describes the open database once,
// opens a session on it and calls the session's operations:
// - opening settles what earlier writers left unfinished, in the order in
//   which it must be read: the journal of an update cut short is replayed,
//   the replacement list of an indexing run that committed is completed, and
//   the restore list of a restore that committed is completed; then the
//   journal is begun (the mark of fdef.def blank);
// - the record's keys are removed or rewritten (record_rewrite.h) under the
//   session's journal;
// - the counters of fdef.def move through the lock handle inside the
//   journal;
// - entries appended to the deletion log flogdb.log are part of the update:
//   the log's length is the journal's first record, so that the replay of an
//   update cut short cuts the log back to it; before it is noted, a log whose
//   last entry an earlier writer left torn is cut back to its last whole
//   entry (walked from the length the update before noted), and a log
//   damaged before its end takes no entry of this update ("F003");
// - closing flushes every journalled file and writes the mark "T"; a session
//   given up leaves the mark blank for the replay of the next opening.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tolmeris/indexing/indexing_host.h"
#include "tolmeris/update/record_rewrite.h"
#include "tolmeris/recovery_journal.h"

namespace tolmeris::update {

// The operations of the journal that the record roads begin.
enum Operation : int16_t {
  kRecordUpdate = 1,   // a record's entry and keys: deletion, a restore's key removal and repointing
  kRecordRewrite = 2,  // a modified record rewritten in place
  kDefinitionRewrite = 3,  // fdef.def rewritten whole (the entry form's layout saved)
};

// Replays the journal of an update that did not finish (the definition's
// mark is not "T"), so that a new one may begin; false (reported) when the
// database could not be repaired.
bool repairIfInterrupted(const Database& db, const Report& report);

// Settles everything an earlier writer left unfinished before this update
// reads an index: the journal replayed, a committed indexing run's
// replacement completed, a committed restore completed. False (reported)
// when any of them cannot be done; nothing else is written then.
bool settleUnfinishedUpdates(const Database& db, indexing::IndexingHost& host, const Report& report);

// The counters of fdef.def (the core's one reader and writer of them).
using definition::Counter;
using definition::readCounter;
using definition::writeCounter;

class Session {
 public:
  // Settles the database and begins a journalled update of `operation`;
  // nullopt (reported: "F002", "F003", "F008") when it cannot begin.
  static std::optional<Session> open(const Database& db, indexing::IndexingHost& host, int16_t operation,
                                     const Report& report);
  // Begins the journal of one more step after an earlier session of the
  // same road closed (the database settled by then).
  static std::optional<Session> begin(const Database& db, indexing::IndexingHost& host, int16_t operation,
                                      const Report& report);

  const Database& database() const { return *db_; }
  journal::Journal& journal() { return *journal_; }

  // Takes `record` out of the keys of its stored values (togliChiaviRecord,
  // with what was prepared before the lock when given).
  int removeKeys(int32_t record, std::span<const std::string> stored, RewriteTimes* times = nullptr,
                 const PreparedRemoval* prepared = nullptr, std::span<const journal::RegionsAhead> alongside = {});
  // Rewrites `record` with `values` (riscriviRecord; `prepared`, when
  // given, saves the analysis where it still holds).
  int rewrite(int32_t record, std::span<const FieldValue> values, RewriteTimes* times = nullptr,
              const PreparedRewrite* prepared = nullptr);

  // Moves the live-record count by `delta` (never below 0), inside the
  // journal: the replay of an update of operation 1 counts it anew. *now
  // gets the new count. False (reported "F003", "F008").
  bool moveLiveRecords(int32_t delta, int32_t* now = nullptr);

  // Appends an entry of `kind` for `record` with its stored text to the
  // deletion log, as part of this update. False (reported "F002", "F003" a
  // damaged log, "F008", naming the log): nothing of it stands once the
  // update is given up.
  bool appendToLog(uint16_t kind, int32_t record, std::string_view stored);

  // Writes `bytes` as the whole new definition over fdef.def, through the
  // lock's handle, as part of this update: the definition as it stands is
  // journalled first (the replay of an update cut short puts it back), then
  // the new one is written with the mark blank, every write checked, and the
  // end of the file set to its length; closing writes "T". False (reported:
  // "F003" a definition that cannot be read, "F008" naming fdef.def); the
  // caller abandons the update then.
  bool rewriteDefinition(std::string_view bytes);

  // Flushes the update's files, the log with them, and writes the mark "T". False (reported
  // "F008"): the mark stays blank and the next opening undoes the update.
  bool close();
  // Gives the update up: the mark stays blank for the replay.
  void abandon();

 private:
  Session(const Database& db, indexing::IndexingHost& host, const Report& report, journal::Journal journal)
      : db_(&db), host_(&host), report_(&report), journal_(std::move(journal)) {}
  static bool settleLog(const Database& db, const Report& report, uint64_t* length, bool* damaged);

  const Database* db_;
  indexing::IndexingHost* host_;
  const Report* report_;
  std::optional<journal::Journal> journal_;
  bool logDamaged_ = false;
  // The deletion log as this update appended to it, flushed when it closes.
  std::unique_ptr<File> log_;
};

}  // namespace tolmeris::update
