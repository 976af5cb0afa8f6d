#include "set_aside_update.h"

#include "tolmeris/definition_file.h"
#include "tolmeris/recovery_journal.h"

namespace tolmeris::definer {

SetAsideUpdate::SetAsideUpdate(Workspace& w, int code, File& definition, int16_t operation)
    : w_(w),
      folder_(w.folders.databaseFolder(code) + w.folders.separator),
      code_(static_cast<int16_t>(code)),
      definition_(&definition),
      operation_(operation) {}

bool SetAsideUpdate::begin(const setaside::Plan& plan, MessageSink& sink) {
  plan_ = plan;
  // What an earlier redefinition or deletion could not remove goes first:
  // its journal is about to be emptied.
  setaside::sweepFinished(w_.fs, folder_);
  const std::string journalPath = path(journal::kFileName);
  journal_ = w_.fs.open(journalPath, OpenMode::createAlways, Share::none);
  const journal::JournalError started =
      journal_ ? journal::startJournal(*journal_, *definition_) : journal::JournalError::cannotCreate;
  const std::string records = setaside::encodePlan(code_, operation_, plan_);
  const bool planned = started == journal::JournalError::none && journal::writeJournalAt(*journal_, 0, records);
  if (planned) {
    planEnd_ = records.size();
    begun_ = true;
    return true;
  }
  // Nothing moved: the mark goes back where it went blank, and the journal goes.
  if (started != journal::JournalError::cannotCreate) {
    const auto mark = journal::readMark(*definition_);
    const bool blank = !mark || static_cast<uint8_t>(*mark) != definition::kMarkConsistent;
    if (blank && !journal::finishJournal(*definition_)) {
      sink.show("F008", path("fdef.def"));
      return false;
    }
  }
  journal_.reset();
  if (w_.fs.exists(journalPath)) w_.fs.remove(journalPath);
  sink.show("F002", started == journal::JournalError::markFailed ? path("fdef.def") : journalPath);
  return false;
}

bool SetAsideUpdate::moveAside(MessageSink& sink) {
  for (const std::string& name : plan_.aside) {
    if (!w_.fs.rename(path(name), path(setaside::asideName(name)), true)) {
      undo(sink);
      sink.show("F002", path(name));
      return false;
    }
  }
  return true;
}

void SetAsideUpdate::undo(MessageSink& sink) {
  if (!begun_) return;
  // A committed definition that may have reached the journal is taken out
  // of it first: the repair would otherwise finish what is being undone.
  uint64_t size = 0;
  if (!journal_ || !journal_->size(&size) ||
      (size > planEnd_ && (!journal_->truncate(planEnd_) || !journal_->flush()))) {
    sink.show("F008", path(journal::kFileName));
    return;
  }
  const bool whole = setaside::undo(w_.fs, folder_, plan_,
                                    [&](const char* code, const std::string& insert) { sink.show(code, insert); });
  // Whatever stayed aside is the repair's to give back.
  if (!whole || !journal::finishJournal(*definition_)) return;
  begun_ = false;
  journal_.reset();
  if (w_.fs.exists(path(journal::kFileName))) w_.fs.remove(path(journal::kFileName));
}

bool SetAsideUpdate::finishCommitted(const std::string& bytes) {
  const setaside::Journalled journalled{setaside::kRedefinition, plan_, bytes};
  const LockedDatabase db{w_.fs, folder_, *definition_, code_, w_.codePage};
  return setaside::repair(db, journalled, [](const char*, const std::string&) {}) &&
         journal::finishJournal(*definition_);
}

bool SetAsideUpdate::commitDefinition(const std::string& bytes, MessageSink& sink) {
  if (!journal::appendToJournal(*journal_, setaside::encodeCommitted(code_, bytes))) {
    undo(sink);
    sink.show("F008", path(journal::kFileName));
    return false;
  }
  // Committed. A step that fails is done again at once, as the repair
  // would do it.
  if (!finishCommitted(bytes) && !finishCommitted(bytes)) {
    sink.show("F008", path("fdef.def"));
    return false;
  }
  begun_ = false;
  removeAside();
  return true;
}

bool SetAsideUpdate::commitDeletion(DatabaseLock& lock, MessageSink& sink) {
  journal_.reset();
  if (lock.releaseAndRemove()) {
    begun_ = false;
    removeAside();
    return true;
  }
  // The definition stays, under its blank mark: undone here when the lock
  // can be had again, else by the next user's repair.
  if (lock.take()) {
    definition_ = &lock.definition();
    journal_ = w_.fs.open(path(journal::kFileName), OpenMode::readWrite, Share::none);
    undo(sink);
    lock.release();
  }
  sink.show("F002", path("fdef.def"));
  return false;
}

void SetAsideUpdate::removeAside() {
  journal_.reset();
  if (setaside::removeAside(w_.fs, folder_, plan_) && w_.fs.exists(path(journal::kFileName))) {
    w_.fs.remove(path(journal::kFileName));
  }
}

}  // namespace tolmeris::definer
