// Deleting every link of the session's database (eliminaTuttiLegami), after
// the user's yes. Under the database lock, with what an earlier writer left
// unfinished settled first, both chain heads of every fpnt.pnt entry become
// -1 in place and the link file is emptied: cut short, some heads are -1 and
// their links unreachable, and every other head still leads to its chain.
#include <windows.h>

#include "tethra.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/notelk.h"
#include "tolmeris/record_store.h"
#include "tolmeris/sessione.h"
#include "tolmeris/win/export_guard.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/message_box.h"
#include "tolmeris/win/session_snapshot.h"
#include "tolmeris/win/waiting_file_system.h"

namespace tolmeris::tethra {

namespace {

class Hourglass {
 public:
  Hourglass() : previous_(SetCursor(LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_WAIT)))) {}
  ~Hourglass() { SetCursor(previous_ ? previous_ : LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW))); }
  Hourglass(const Hourglass&) = delete;
  Hourglass& operator=(const Hourglass&) = delete;

 private:
  HCURSOR previous_;
};

LONG deleteAll(HWND owner, HGLOBAL session) {
  const win::SessionSnapshot snapshot = win::readSession(session);
  if (!snapshot.valid || snapshot.databaseCode < 1) return 0;
  {
    win::GlobalBlock question(errore("S064", snapshot.databaseName.c_str(), session));
    if (!question) return 0;
    const std::string text = win::blockText(question.get());
    if (win::askYesNo(owner, text.c_str()) != IDYES) return 1;
  }
  Hourglass hourglass;
  LinkUpdateLock lock(owner, session);
  if (!lock.ready()) return 0;
  const std::string pointersName = databaseFile(session, records::kPntFile);
  const std::string linksName = databaseFile(session, links::kLinkFile);
  if (pointersName.empty() || linksName.empty()) return 0;
  const std::unique_ptr<FileSystem> files = win::makeWaitingFileSystem(owner);
  FileError error = FileError::none;
  auto pointers = files->open(pointersName, OpenMode::readWrite, Share::read, &error);
  if (!pointers) {
    if (error != FileError::busy) messErrore("F002", "FPNT.PNT", session);
    return 0;
  }
  // The link file is missing after a reset until the next full indexing:
  // an empty one is the same.
  auto links = files->open(linksName, OpenMode::openOrCreate, Share::none, &error);
  if (!links) {
    if (error != FileError::busy) messErrore("F002", "PNTLINK.PNT", session);
    return 0;
  }
  links::ClearFailure failure;
  if (links::clearAllLinks(*pointers, *links, &failure) == links::WriteResult::done)
    return lock.session().close() ? 1 : 0;
  messErrore(failure.writing ? "F008" : "F003", (failure.inLinkFile ? linksName : pointersName).c_str(), session);
  return 0;
}

}  // namespace

}  // namespace tolmeris::tethra

extern "C" LONG WINAPI eliminaTuttiLegami(HWND owner, HGLOBAL session) {
  using namespace tolmeris;
  return win::guardExport(LONG{0}, session, [&] { return tethra::deleteAll(owner, session); });
}
