// A redefinition or a deletion of a database as it changes the database
// folder: under the database lock, journalled, every data file set aside
// before the commit (the journal and its repair: tolmeris/set_aside.h).
#pragma once

#include <memory>
#include <string>

#include "database_commands.h"
#include "tolmeris/set_aside.h"

namespace tolmeris::definer {

class SetAsideUpdate {
 public:
  // `definition` is fdef.def as the lock holds it, its mark "T".
  SetAsideUpdate(Workspace& w, int code, File& definition, int16_t operation);
  SetAsideUpdate(const SetAsideUpdate&) = delete;
  SetAsideUpdate& operator=(const SetAsideUpdate&) = delete;

  // Journals the plan under the blank mark. False with nothing changed
  // ("F002" naming the journal or the definition).
  bool begin(const setaside::Plan& plan, MessageSink& sink);
  // Moves every file of the plan aside. A file that cannot be moved (another
  // user holds it open) is named ("F002") once the update is undone.
  bool moveAside(MessageSink& sink);
  // Undoes the update before its commit: the created files removed, the
  // files set aside back, the mark "T" and the journal removed. What cannot
  // go back is named ("F008") and the mark stays blank, so that the next
  // user's repair tries again.
  void undo(MessageSink& sink);

  // A redefinition's commit: the new definition journalled whole (from here
  // on the redefinition is finished, never undone), written over fdef.def
  // through the lock under the blank mark, the files set aside removed, the
  // mark "T", the journal removed. A failure after the journal holds the
  // definition finishes the redefinition as the repair does; when even that
  // fails, "F008" and the next user's repair finishes it.
  bool commitDefinition(const std::string& bytes, MessageSink& sink);
  // A deletion's commit: the journal closed, the lock let go with fdef.def
  // removed, then the files set aside and the journal. False when fdef.def
  // stays: the update is then undone under the lock taken again, or left to
  // the repair of the next user.
  bool commitDeletion(DatabaseLock& lock, MessageSink& sink);

 private:
  std::string path(const std::string& name) const { return folder_ + name; }
  bool finishCommitted(const std::string& bytes);
  // The files set aside removed and, when none is left, the journal; a file
  // that stays belongs to no database (a later redefinition or deletion
  // removes it by the journal).
  void removeAside();

  Workspace& w_;
  std::string folder_;
  int16_t code_;
  File* definition_;
  int16_t operation_;
  setaside::Plan plan_;
  std::unique_ptr<File> journal_;
  uint64_t planEnd_ = 0;  // the journal's length with the plan alone
  bool begun_ = false;    // the journal and the blank mark stand
};

}  // namespace tolmeris::definer
