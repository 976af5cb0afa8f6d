// A saved search chosen in the saved-search library's recall dialog, run
// directly: its database made current, its engine text handed to the query
// engine, and its result opened in a new session window.
#include <windows.h>

#include <cstring>
#include <string>

#include "frame.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/helvar.h"
#include "tolmeris/profile_file.h"
#include "tolmeris/result_bitmap.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/library_loader.h"

namespace tolmeris::frame {

using win::Locked;

namespace {

struct CurrentDatabase {
  int32_t code = 0;
  int32_t kind = 0;
  char name[sizeof(SessioneDB::databaseName)] = {};
};

CurrentDatabase currentDatabase() {
  CurrentDatabase d;
  Locked<SessioneDB> s(program.session);
  if (!s) return d;
  d.code = s->databaseCode;
  d.kind = s->catalogueKind;
  std::memcpy(d.name, s->databaseName, sizeof d.name);
  return d;
}

void makeCurrent(const CurrentDatabase& d) {
  Locked<SessioneDB> s(program.session);
  if (!s) return;
  s->databaseCode = d.code;
  s->catalogueKind = d.kind;
  std::memcpy(s->databaseName, d.name, sizeof d.name);
}

// Puts the remembered database back, its definition read again.
void restore(const CurrentDatabase& previous) {
  makeCurrent(previous);
  if (previous.code != 0) leggiInfo(nullptr, program.session);
}

}  // namespace

LONG eseguiProfilo(HWND window, HGLOBAL recall) {
  // Both blocks are ours from here on, whatever happens.
  win::GlobalBlock owned(recall);
  win::GlobalBlock engineBlock;
  std::string database, engine;
  {
    Locked<profiles::ProfiloRicerca> r(recall);
    if (!r) return 0;
    database.assign(r->nomeDB, strnlen(r->nomeDB, sizeof r->nomeDB));
    engineBlock.reset(static_cast<HGLOBAL>(r->testoQuery));
  }
  // The engine text is read within its block's size, whatever its NUL.
  engine = win::blockText(engineBlock.get());

  LONG kind = 0;
  const LONG code = GetCodeBD(database.c_str(), program.session, &kind);
  if (code <= 0) return 0;
  const CurrentDatabase previous = currentDatabase();
  const bool same = previous.code == code;
  if (!same) {
    CurrentDatabase next;
    next.code = code;
    next.kind = kind;
    lstrcpynA(next.name, database.c_str(), 21);
    makeCurrent(next);
    if (leggiInfo(nullptr, program.session) <= 0) {
      restore(previous);
      return 0;
    }
  }
  if (testAutorizzazioneComando(1, TRUE) <= 0) {
    if (!same) restore(previous);
    return 0;
  }
  databaseBecameCurrent();
  const LONG lock = testLock(window, window, program.session);
  if (lock <= 0 || GetTotDoc(window, program.session) == 0) return 0;

  SetCursor(LoadCursorA(nullptr, IDC_WAIT));
  LONG found = 0;
  {
    win::LoadedLibrary helvar("helvar.dll", program.session);
    auto search = helvar ? helvar.get<PFN_search>("search") : nullptr;
    if (search) {
      {
        Locked<SessioneDB> s(program.session);
        if (s && s->previousResult) std::memset(s->previousResult, 0, results::bitmapSize(s->nextRecord));
      }
      const std::string text = engine + "#";
      if (scriviLogQuery(text.c_str(), 0)) found = search(text.c_str(), program.session, window, 1);
    }
  }
  SetCursor(LoadCursorA(nullptr, IDC_ARROW));
  if (found) {
    PostMessageA(window, MSG_RISULTATO_QUERY, static_cast<WPARAM>(raffinaRicerca), 0);
    SetWindowLongPtrA(program.frame, kFrameActiveSession, 0);
  }
  return found;
}

}  // namespace tolmeris::frame
