// Deleting every link of the session's database (eliminaTuttiLegami), after
// the user's yes: one update session under the database lock
// (clearDatabaseLinks), every chain head or none cleared after a cut.
#include <windows.h>

#include "link_update.h"
#include "tethra.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/notelk.h"
#include "tolmeris/sessione.h"
#include "tolmeris/win/export_guard.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/message_box.h"
#include "tolmeris/win/session_snapshot.h"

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
  return links::clearDatabaseLinks(lock.session(), lock.report()) == links::WriteResult::done ? 1 : 0;
}

}  // namespace

}  // namespace tolmeris::tethra

extern "C" LONG WINAPI eliminaTuttiLegami(HWND owner, HGLOBAL session) {
  using namespace tolmeris;
  return win::guardExport(LONG{0}, session, [&] { return tethra::deleteAll(owner, session); });
}
