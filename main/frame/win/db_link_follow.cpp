// A click on a line of a link to another database: the line's key searched
// in the linked database through the query engine, that database made
// current, and the first record found shown in the same record window. Every
// road that does not end with a record shown puts the previous database back.
#include <windows.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "db_link.h"
#include "display_list.h"
#include "frame.h"
#include "gardel.h"
#include "record_display.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/helvar.h"
#include "tolmeris/notelk.h"
#include "tolmeris/result_bitmap.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/library_loader.h"

namespace tolmeris::frame {

using win::Locked;

namespace {

constexpr std::array<int32_t, 2> kDbLinkKinds{display::kKindDbLink, display::kKindDbLinkSpan};

struct Hourglass {
  Hourglass() { SetCursor(LoadCursorA(nullptr, IDC_WAIT)); }
  ~Hourglass() { SetCursor(LoadCursorA(nullptr, IDC_ARROW)); }
};

// The session's current database, and putting it back with its definition.
class PreviousDatabase {
 public:
  PreviousDatabase() {
    Locked<SessioneDB> s(program.session);
    if (!s) return;
    code_ = s->databaseCode;
    kind_ = s->catalogueKind;
    std::memcpy(name_, s->databaseName, sizeof name_);
  }
  void restore() const {
    Hourglass wait;
    // The name comes from the catalogue when it still lists the number.
    char name[sizeof(SessioneDB::databaseName)] = {};
    LONG kind = 0;
    if (code_ == 0 || !GetNameBD(name, code_, program.session, &kind)) std::memcpy(name, name_, sizeof name);
    {
      Locked<SessioneDB> s(program.session);
      if (!s) return;
      s->databaseCode = code_;
      s->catalogueKind = kind_;
      std::memcpy(s->databaseName, name, sizeof name);
    }
    if (code_ != 0) leggiInfo(program.frame, program.session);
  }

 private:
  int32_t code_ = 0;
  int32_t kind_ = 0;
  char name_[sizeof(SessioneDB::databaseName)] = {};
};

// The code of the field of the session's (new) field table with `code`.
bool fieldWithCode(const std::string& code) {
  for (const display::Campo& f : display::campiSessione(program.session)) {
    if (f.code == code) return true;
  }
  return false;
}

int64_t currentCount() {
  Locked<SessioneDB> s(program.session);
  if (!s || !s->currentResult) return 0;
  return results::countRecords({s->currentResult, results::bitmapSize(s->nextRecord)}, s->nextRecord - 1);
}

// The query run in the linked database, now current: 1 run, 0 failed (said why).
LONG runQuery(const std::string& text) {
  Hourglass wait;
  const SavedQueryLog log = salvaLogQuery();
  scriviLogQuery(text.c_str(), 0);
  win::LoadedLibrary helvar("helvar.dll", program.session);
  auto search = helvar ? helvar.get<PFN_search>("search") : nullptr;
  if (!search) {
    ripristinaLogQuery(log);
    return 0;
  }
  search(text.c_str(), program.session, program.frame, 1);
  if (searchFailed(helvar.module())) {
    ripristinaLogQuery(log);
    return 0;
  }
  return 1;
}

}  // namespace

LONG seguiDbLink(HWND window, int x, int y) {
  const auto node = nodoCliccato(window, x, y, kDbLinkKinds);
  if (!node) return 1;
  const std::string& linked = node->linkedDatabase;

  {
    win::LoadedLibrary gardel(kGardelFile, program.session);
    auto allowed = gardel ? gardel.get<PFN_filtroDatabasePermission>("filtroDatabasePermission") : nullptr;
    if (!allowed) return 0;
    if (allowed(linked.c_str(), program.session) != 1) {
      messErrore("Q027", linked.c_str(), program.session);
      return 0;
    }
  }

  const PreviousDatabase previous;
  LONG kind = 0;
  const LONG code = GetCodeBD(linked.c_str(), program.session, &kind);
  if (code < 1) {
    messErrore("Q027", linked.c_str(), program.session);
    previous.restore();
    return 0;
  }
  {
    Locked<SessioneDB> s(program.session);
    if (!s) return 0;
    lstrcpynA(s->databaseName, linked.c_str(), sizeof s->databaseName);
    s->databaseCode = code;
    s->catalogueKind = kind;
  }
  if (leggiInfo(program.frame, program.session) < 1) {
    previous.restore();
    return 0;
  }
  if (!fieldWithCode(node->fieldCode)) {
    messErrore("Q065", linked.c_str(), program.session);
    previous.restore();
    return 0;
  }
  const std::string text = display::testoQueryDbLink(node->fieldCode, node->linkKey);
  const LONG lock = testLock(program.frame, program.frame, program.session);
  if (lock == -1 || lock == 0 || GetTotDoc(program.frame, program.session) == 0) {
    previous.restore();
    return 0;
  }
  if (!runQuery(text)) {
    previous.restore();
    return 0;
  }
  if (currentCount() == 0) {
    MessageBeep(0);
    messErrore("Q053", "", program.session);
    // The window still shows a record of the previous database: it stays current.
    previous.restore();
    return 1;
  }
  // The session window browses the linked database from now on, so that its
  // next activation does not switch back to the previous one.
  {
    Locked<DatiSessione> d(datiFinestra(GetParent(window)));
    if (d) d->database = code;
  }
  mostraRisultatoDbLink(window);
  return 1;
}

LONG mostraRisultatoDbLink(HWND window) {
  // The toolbar's database list, the case setting of the database's query
  // options and the menus, as for any database made current.
  databaseBecameCurrent();
  mostraRisultatoCorrente(window);
  abilitaMenuFinestra(window);
  return 1;
}

}  // namespace tolmeris::frame
