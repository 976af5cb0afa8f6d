#include "database_reset.h"

#include <memory>
#include <string>

#include "tolmeris/database_files.h"
#include "tolmeris/recovery_journal.h"
#include "tolmeris/set_aside.h"

namespace tolmeris::maintenance {

namespace {

constexpr size_t kDefinitionLimit = 64u << 20;

// The definition as the lock holds it, with its counts reset when it has
// records.
bool resetDefinition(File& lock, std::string* bytes, ResetCounts* counts) {
  uint64_t size = 0;
  if (!lock.size(&size) || size > kDefinitionLimit) return false;
  bytes->resize(static_cast<size_t>(size));
  if (!lock.readExact(0, bytes->data(), bytes->size())) return false;
  auto parsed = definition::readDefinition(
      {reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()}, false);
  if (!parsed.definition) return false;
  definition::Definition& d = *parsed.definition;
  counts->nextRecord = d.optionLong(definition::kNextRecord);
  counts->liveRecords = d.optionLong(definition::kLiveRecords);
  if (counts->nextRecord > 1) {
    *counts = ResetCounts{};
    d.setOptionLong(definition::kNextRecord, 1);
    d.setOptionLong(definition::kLiveRecords, 0);
    std::copy(d.options.begin(), d.options.end(), bytes->begin() + definition::kBlockSize);
  }
  (*bytes)[definition::kMark] = static_cast<char>(definition::kMarkConsistent);
  return true;
}

}  // namespace

int azzeraDatabase(const update::Database& db, indexing::IndexingHost& host, const update::Report& report,
                   ResetCounts* counts) {
  if (!update::settleUnfinishedUpdates(db, host, report)) return -1;
  const std::string definitionPath = db.path("fdef.def");
  std::string bytes;
  ResetCounts after;
  if (!resetDefinition(db.lock, &bytes, &after)) {
    report("F003", definitionPath, {});
    return -1;
  }
  // What an earlier reset or redefinition set aside and could not remove
  // goes first: its journal is about to be replaced.
  setaside::sweepFinished(db.fs, db.folder);
  setaside::Plan plan;
  for (const std::string& name : databasefiles::dataFileNames(db.definition.fields)) {
    // The journal is the reset's own.
    if (name != journal::kFileName && db.fs.exists(db.path(name))) plan.aside.push_back(name);
  }

  const std::string journalPath = db.path(journal::kFileName);
  std::unique_ptr<File> journalFile = db.fs.open(journalPath, OpenMode::createAlways, Share::none);
  const journal::JournalError started =
      journalFile ? journal::startJournal(*journalFile, db.lock) : journal::JournalError::cannotCreate;
  const auto giveUp = [&](const char* code, const std::string& name) {
    const bool back = setaside::undo(db.fs, db.folder, plan, [&](const char* c, const std::string& insert) {
      report(c, insert, {});
    });
    // Whatever could not come back is the next opening's to give back.
    if (back && journal::finishJournal(db.lock)) {
      journalFile.reset();
      db.fs.remove(journalPath);
    }
    report(code, name, {});
    return -1;
  };
  if (started != journal::JournalError::none) {
    if (started == journal::JournalError::cannotCreate) {
      report("F002", journalPath, {});
      return -1;
    }
    return giveUp("F002", started == journal::JournalError::markFailed ? definitionPath : journalPath);
  }
  if (!journal::writeJournalAt(*journalFile, 0, setaside::encodePlan(db.code, setaside::kRedefinition, plan)))
    return giveUp("F008", journalPath);
  for (const std::string& name : plan.aside) {
    // A file another user holds open cannot be moved: nothing is reset.
    if (!db.fs.rename(db.path(name), db.path(setaside::asideName(name)), true)) return giveUp("F002", db.path(name));
  }
  // The commit: from here on the reset is finished, never undone.
  if (!journal::appendToJournal(*journalFile, setaside::encodeCommitted(db.code, bytes)))
    return giveUp("F008", journalPath);
  const setaside::Journalled committed{setaside::kRedefinition, plan, bytes};
  const auto finish = [&] {
    return setaside::repair(db.locked(), committed, [](const char*, const std::string&) {}) &&
           journal::finishJournal(db.lock);
  };
  if (!finish() && !finish()) {
    // The next opening's repair finishes it.
    report("F008", definitionPath, {});
    return -1;
  }
  journalFile.reset();
  if (setaside::removeAside(db.fs, db.folder, plan)) db.fs.remove(journalPath);
  if (counts) *counts = after;
  return 1;
}

}  // namespace tolmeris::maintenance
