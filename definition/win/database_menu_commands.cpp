// The database commands of the menu: a new database, its redefinition, an
// added, renamed or deleted database, each through its dialogs. A
// redefinition and a deletion run under the database lock.
#include <memory>
#include <string>

#include "definition_checks.h"
#include "plandor.h"
#include "session_lock.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/win/win32_file_system.h"

namespace tolmeris::plandor {

bool newDatabase(Plandor& app) {
  if (runDialog(app, "NOMEPROC", nullptr, NomeProc, &app) != 1) return false;
  const int code = app.currentCode();
  const std::string name = app.currentName();
  DialogSink sink(app);
  Composition c;
  c.app = &app;
  c.list.renumber();
  if (runDialog(app, "COMPOSIZIONE", nullptr, ComposizioneProc, &c) != 1) {
    definer::cancelNewDatabase(*app.catalogue, code, sink);
    app.setCurrentDatabase(0, "", 0);
    return false;
  }
  definer::Workspace& w = *app.workspace;
  const bool localExisted = w.fs.exists(w.folders.localFolder(code));
  HCURSOR old = SetCursor(LoadCursorA(nullptr, MAKEINTRESOURCEA(32514)));
  const bool written = definer::writeNewDatabase(w, code, name, c.list, app.creationContext(), sink);
  SetCursor(old);
  if (written) return true;
  // Nothing of a database that could not be written stays behind.
  definer::RecordingSink quiet;
  definer::deleteDatabaseFiles(w, code, quiet);
  definer::discardWorkCopy(w, code);
  if (!localExisted && w.fs.exists(w.folders.localFolder(code))) w.removeFolder(w.folders.localFolder(code));
  definer::cancelNewDatabase(*app.catalogue, code, sink);
  app.setCurrentDatabase(0, "", 0);
  return false;
}

bool redefineDatabase(Plandor& app) {
  if (app.catalogue->databases().empty()) {
    app.messages.show("A047");
    return false;
  }
  if (runDialog(app, "SELECT", nullptr, SelDatabaseProc, &app) != 1) return false;
  const int code = app.currentCode();
  definer::Workspace& w = *app.workspace;
  DialogSink sink(app);
  Composition c;
  c.app = &app;
  c.redefinition = true;
  // An added database has no definition yet: its first one is composed here.
  const std::string live = w.folders.databaseFile(code, "fdef.def");
  if (w.fs.exists(live)) {
    const std::string links = w.folders.databaseFile(code, "dblink.inf");
    definer::ListReadResult read = definer::readDefinitionFile(w.fs, live, links, sink);
    // A database whose last update was cut short is repaired before its
    // definition is read (the user may decline the rebuild it can need).
    if (read.status == definer::ListReadStatus::needsRecovery && recoveryDatabase(app.window, app.session) == 1) {
      read = definer::readDefinitionFile(w.fs, live, links, sink);
    }
    if (!read.list) return false;
    c.list = std::move(*read.list);
  } else {
    c.list.renumber();
  }
  if (runDialog(app, "COMPOSIZIONE", nullptr, ComposizioneProc, &c) != 1) {
    definer::discardWorkCopy(w, code);
    return false;
  }
  HCURSOR old = SetCursor(LoadCursorA(nullptr, MAKEINTRESOURCEA(32514)));
  SessionLock lock(app);
  const bool written = definer::redefineDatabase(w, code, app.currentName(), c.list, app.creationContext(), lock, sink);
  SetCursor(old);
  return written;
}

bool addDatabase(Plandor& app) {
  if (runDialog(app, "NOMEPROC", nullptr, NomeProc, &app) != 1) return false;
  DialogSink sink(app);
  return definer::addDatabaseFolder(*app.workspace, app.currentCode(), sink);
}

bool renameDatabase(Plandor& app) {
  if (app.catalogue->databases().empty()) {
    app.messages.show("A047");
    return false;
  }
  if (runDialog(app, "RENDATABASE", nullptr, SelDatabaseProc, &app) != 1) return false;
  return runDialog(app, "NOMEDB", nullptr, NomeDBProc, &app) == 1;
}

bool deleteDatabase(Plandor& app) {
  if (app.catalogue->databases().empty()) {
    app.messages.show("A047");
    return false;
  }
  if (runDialog(app, "DELETEDATABASE", nullptr, SelDatabaseProc, &app) != 1) return false;
  if (runDialog(app, "CONFERMA", nullptr, ConfermaProc, nullptr) != 1) return false;
  return deleteCurrentDatabase(app);
}

bool deleteCurrentDatabase(Plandor& app) {
  DialogSink sink(app);
  HCURSOR old = SetCursor(LoadCursorA(nullptr, MAKEINTRESOURCEA(32514)));
  // The guards of a redefinition: the database lock, the files set aside first.
  SessionLock lock(app);
  const bool deleted = definer::deleteDatabase(*app.workspace, *app.catalogue, app.currentCode(), lock, sink);
  SetCursor(old);
  app.setCurrentDatabase(0, "", 0);
  return deleted;
}

}  // namespace tolmeris::plandor
