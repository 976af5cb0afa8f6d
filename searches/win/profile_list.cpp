// List 201 of the saved-search dialogs and the file profile.ini behind it:
// reading, the two views, saving, withdrawing and relabelling. The file is
// opened through the file wait, whose dialog the list's dialog owns.
#include <windows.h>

#include "searches.h"
#include "tolmeris/notelk.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/session_snapshot.h"
#include "tolmeris/win/waiting_file_system.h"

namespace tolmeris::searches {

using profiles::Outcome;
using profiles::SavedSearch;

namespace {

HWND list(HWND dialog) { return GetDlgItem(dialog, IDC_PROFILE_LIST); }

// Each entry carries the raw address of its search as item data, while state.items keeps the
// ownership. The entries are valid only as long as those items live.
void show(HWND dialog, ListState& state, bool labelView) {
  HWND l = list(dialog);
  SendMessageA(l, LB_RESETCONTENT, 0, 0);
  for (const auto& s : state.items)
    win::addListItem(l, profiles::entryText(*s, labelView), reinterpret_cast<LPARAM>(s.get()));
}

}  // namespace

// A local root of "C:\DATI" gives that folder, one backslash and the file's name.
std::string profilePath(HGLOBAL session) {
  return win::readSession(session).localRoot + "\\" + profiles::kProfileFile;
}

// The result is -1 even for `done`, so callers must test for success before they come here.
// `missing` and `gaveUp` are silent but still count as failures.
int reportOutcome(Outcome outcome, const std::string& path, HGLOBAL session) {
  switch (outcome) {
    case Outcome::done:
    case Outcome::missing:
    case Outcome::gaveUp:
      break;
    case Outcome::openFailed:
      messErrore("F002", path.c_str(), session);
      break;
    case Outcome::readFailed:
      messErrore("F003", path.c_str(), session);
      break;
    case Outcome::writeFailed:
    case Outcome::tooLong:
      messErrore("F008", "", session);
      break;
    case Outcome::noMatch:
      messErrore("G001", "", session);
      break;
  }
  return -1;
}

// state.session must be set beforehand, since the path depends on it. Old entries are dropped
// first, so after a failure the list is empty rather than stale.
int leggiProfili(HWND dialog, ListState& state) {
  liberaProfili(dialog, state);
  const std::string path = profilePath(state.session);
  auto fs = win::makeWaitingFileSystem(dialog);
  profiles::Walk walk;
  const Outcome o = profiles::readProfiles(*fs, path, &walk);
  // No file simply means that nothing has been saved yet, so this is an empty list and not an
  // error.
  if (o == Outcome::missing) return 0;
  if (o != Outcome::done) return reportOutcome(o, path, state.session);
  // Each search gets its own heap object, so its address survives the growth of the vector. The
  // list entries and selectedSearch depend on that address.
  for (SavedSearch& s : profiles::listed(walk)) state.items.push_back(std::make_unique<SavedSearch>(std::move(s)));
  show(dialog, state, false);
  return static_cast<int>(state.items.size());
}

int mostraEtichette(HWND dialog, ListState& state) {
  show(dialog, state, true);
  return 1;
}

int mostraQuery(HWND dialog, ListState& state) {
  show(dialog, state, false);
  return 1;
}

void liberaProfili(HWND dialog, ListState& state) {
  // The entries go before the items, because their data points at the items.
  SendMessageA(list(dialog), LB_RESETCONTENT, 0, 0);
  state.items.clear();
}

SavedSearch* selectedSearch(HWND dialog) {
  const LPARAM data = win::selectedListData(list(dialog), 0);
  // LB_ERR stands for no selection and 0 for an entry without a search; neither may be turned into
  // a pointer.
  return data == LB_ERR || data == 0 ? nullptr : reinterpret_cast<SavedSearch*>(data);
}

// The label and the shown text come from the dialog's controls, so the dialog must still be open.
// The caller has already checked that the label is not empty.
int scriviProfilo(HWND dialog, HGLOBAL session, const std::string& engineText) {
  SavedSearch s;
  s.database = win::readSession(session).databaseName;
  s.label = win::controlText(dialog, IDC_PROFILE_LABEL);
  s.shown = win::controlText(dialog, IDC_PROFILE_QUERY);
  s.engine = engineText;
  const std::string path = profilePath(session);
  auto fs = win::makeWaitingFileSystem(dialog);
  const Outcome o = profiles::appendProfile(*fs, path, s);
  return o == Outcome::done ? 1 : reportOutcome(o, path, session);
}

// Changes only the file; the caller removes the list entry and the item after a success.
int cancellaProfilo(HWND dialog, HGLOBAL session, const SavedSearch& s) {
  const std::string path = profilePath(session);
  auto fs = win::makeWaitingFileSystem(dialog);
  const Outcome o = profiles::withdrawProfile(*fs, path, s);
  return o == Outcome::done ? 1 : reportOutcome(o, path, session);
}

// `old` must still hold the values as they were saved, since it identifies the record to withdraw.
// The caller updates its own item only after 1 is returned.
int riscriviProfilo(HWND dialog, HGLOBAL session, const SavedSearch& old, const SavedSearch& changed) {
  const std::string path = profilePath(session);
  auto fs = win::makeWaitingFileSystem(dialog);
  const Outcome o = profiles::relabelProfile(*fs, path, old, changed);
  return o == Outcome::done ? 1 : reportOutcome(o, path, session);
}

}  // namespace tolmeris::searches
