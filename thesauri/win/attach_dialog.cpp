// The thesauri attached to each database, "ImpThesProc" (the main program's
// command 278): every catalogued database with its synonym dictionary and
// its hierarchical thesaurus; OK writes each database's locths.ths (deleted
// when both names are empty), Annulla writes nothing.
#include <windows.h>

#include <string>
#include <vector>

#include "attached_thesauri.h"
#include "dictionary_list.h"
#include "lexara.h"
#include "library_state.h"
#include "tolmeris/catalogue.h"
#include "tolmeris/notelk.h"
#include "tolmeris/paths.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/message_box.h"
#include "tolmeris/win/session_snapshot.h"
#include "tolmeris/win/whole_file.h"

using namespace tolmeris;
using namespace tolmeris::lexara;
using thesauri::AttachedThesauri;

namespace {

// One row of the database list. The names are a working copy: attach and clearSettings change them
// in memory, and only save writes them out.
struct AttachedDatabase {
  std::string name;
  int32_t code = 0;
  AttachedThesauri names;
};

// The item data of both list boxes are indices into these vectors, so neither may be reordered or
// shortened while the dialog is open.
struct Attachments {
  std::vector<AttachedDatabase> databases;
  std::vector<thesauri::DictionaryEntry> dictionaries;
};

std::string attachedPath(int32_t code) {
  return databaseFileName(win::readSession(state().session).databaseRoot, code, thesaurus::kAttachedFile);
}

// The radio buttons are the only record of the kind on show; anything but a checked hierarchy
// button counts as synonyms.
uint8_t kindShown(HWND dialog) {
  return win::isChecked(dialog, IDC_ATT_HIERARCHY) ? thesaurus::kKindThesaurus : thesaurus::kKindSynonyms;
}

// Goes by the item data, not the position in the list, and gives null when that is negative or
// past the end. The pointer leads into the vector, so it must not be kept across a push_back.
AttachedDatabase* selectedDatabase(HWND dialog, Attachments& a) {
  const LPARAM at = win::selectedListData(GetDlgItem(dialog, IDC_ATT_DATABASES));
  if (at < 0 || static_cast<size_t>(at) >= a.databases.size()) return nullptr;
  return &a.databases[static_cast<size_t>(at)];
}

// The chosen database's attachment of the kind shown, selected in 527.
void showAttachment(HWND dialog, Attachments& a) {
  HWND list = GetDlgItem(dialog, IDC_ATT_THESAURI);
  // Cleared first, so that a database with no attachment of this kind, or with a name that is not
  // in the list, shows no selection instead of the previous database's.
  SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  const AttachedDatabase* db = selectedDatabase(dialog, a);
  if (!db) return;
  const std::string& name = kindShown(dialog) == thesaurus::kKindSynonyms ? db->names.synonyms : db->names.hierarchy;
  if (name.empty()) return;
  const LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    // The whole text must match, case included; LB_FINDSTRINGEXACT would ignore case.
    if (win::listItemText(list, i) == name) {
      SendMessageA(list, LB_SETCURSEL, i, 0);
      return;
    }
  }
}

// Rebuilds the list for the kind shown. Each item carries its index in the unfiltered vector: with
// a thesaurus, a synonym dictionary and another thesaurus, the hierarchy list holds two items with
// data 0 and 2.
void fillThesauri(HWND dialog, Attachments& a) {
  HWND list = GetDlgItem(dialog, IDC_ATT_THESAURI);
  SendMessageA(list, LB_RESETCONTENT, 0, 0);
  const uint8_t kind = kindShown(dialog);
  for (size_t i = 0; i < a.dictionaries.size(); ++i) {
    if (a.dictionaries[i].kind == kind) win::addListItem(list, a.dictionaries[i].name, static_cast<LPARAM>(i));
  }
  showAttachment(dialog, a);
}

// The catalogue's databases with their attachments, and the dictionaries.
bool load(HWND dialog, Attachments& a) {
  const win::SessionSnapshot s = win::readSession(state().session);
  std::string root = s.databaseRoot;
  // The root may end in a backslash; dropping it keeps the joined path from getting two.
  if (!root.empty() && root.back() == '\\') root.pop_back();
  const win::WholeFile catalogueFile =
      win::readWholeFile(dialog, root + "\\tolm_000\\" + catalogue::kFileName, state().session);
  if (!catalogueFile) return false;
  const auto bytes = [](const std::string& b) {
    return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(b.data()), b.size());
  };
  auto fs = files(dialog);
  HWND databases = GetDlgItem(dialog, IDC_ATT_DATABASES);
  for (const catalogue::RecordCatalogo& r : catalogue::readCatalogue(bytes(catalogueFile.bytes))) {
    AttachedDatabase db{r.name, r.code, {}};
    std::string attached;
    // A file that cannot be read counts as no attachment.
    if (readWholeFile(*fs, attachedPath(r.code), &attached, 4096)) db.names = thesauri::readAttached(attached);
    // The size before the push_back is the index the new database will have, 0 for the first, so
    // this line has to come before it.
    win::addListItem(databases, db.name, static_cast<LPARAM>(a.databases.size()));
    a.databases.push_back(std::move(db));
  }
  bool readable = true;
  a.dictionaries = readList(dialog, &readable);
  if (!readable) return false;
  // LB_SETCURSEL sends no LBN_SELCHANGE, so the attachment has to be shown by an explicit call.
  // That call needs the selected database and the dictionaries, hence its place at the end.
  SendMessageA(databases, LB_SETCURSEL, 0, 0);
  fillThesauri(dialog, a);
  return true;
}

// Replaces the name of the kind shown, in memory only. The dictionary is recorded by name, not by
// number. Nothing happens, without a message, unless both lists have a selection.
void attach(HWND dialog, Attachments& a) {
  AttachedDatabase* db = selectedDatabase(dialog, a);
  const LPARAM at = win::selectedListData(GetDlgItem(dialog, IDC_ATT_THESAURI));
  if (!db || at < 0 || static_cast<size_t>(at) >= a.dictionaries.size()) return;
  const std::string& name = a.dictionaries[static_cast<size_t>(at)].name;
  (kindShown(dialog) == thesaurus::kKindSynonyms ? db->names.synonyms : db->names.hierarchy) = name;
  messErrore2("Q040", name.c_str(), db->name.c_str(), state().session);
}

// Empties both names of the database, not just the kind shown. If the question's text cannot be
// built, ask answers IDNO and the names stay.
void clearSettings(HWND dialog, Attachments& a) {
  AttachedDatabase* db = selectedDatabase(dialog, a);
  if (!db) return;
  if (ask(dialog, "S084", db->name, MB_YESNO | MB_ICONQUESTION, IDNO) != IDYES) return;
  db->names = {};
  SendDlgItemMessageA(dialog, IDC_ATT_THESAURI, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
}

// scriviThesauriDatabase: each database's file in list order; the first that
// cannot be written stops the saving (the later ones keep their files).
bool save(HWND dialog, Attachments& a) {
  auto fs = files(dialog);
  for (const AttachedDatabase& db : a.databases) {
    // Every listed database is saved, changed or not. Files written before a failure stay written.
    if (!reported(thesauri::saveAttached(*fs, attachedPath(db.code), db.names))) return false;
  }
  return true;
}

}  // namespace

// The dialog must be created with the session handle as its init parameter. It ends with 1 once
// everything is saved, and with 0 on Annulla or when loading or saving fails.
INT_PTR CALLBACK ImpThesProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // Has to run before guardDialog, whose session argument is read from the state that beginCall
  // sets.
  if (message == WM_INITDIALOG) beginCall(GetWindow(dialog, GW_OWNER), reinterpret_cast<HGLOBAL>(lParam));
  return win::guardDialog(dialog, state().session, [&]() -> INT_PTR {
    win::DialogState<Attachments> attachments(dialog, message);
    switch (message) {
      case WM_INITDIALOG: {
        // Set before load, which fills the dictionary list by the button that is checked.
        CheckRadioButton(dialog, IDC_ATT_SYNONYMS, IDC_ATT_HIERARCHY, IDC_ATT_SYNONYMS);
        HCURSOR old = SetCursor(LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_WAIT)));
        const bool loaded = load(dialog, *attachments);
        SetCursor(old);
        // Ending the dialog while it is still initialising means it is never shown.
        if (!loaded) EndDialog(dialog, 0);
        return TRUE;
      }
      case WM_COMMAND:
        // A command that arrives while the dialog has no state attached is left unhandled.
        if (!attachments) return FALSE;
        switch (LOWORD(wParam)) {
          case IDC_ATT_DATABASES:
            if (HIWORD(wParam) == LBN_SELCHANGE) showAttachment(dialog, *attachments);
            return TRUE;
          case IDC_ATT_SYNONYMS:
          case IDC_ATT_HIERARCHY:
            if (HIWORD(wParam) != BN_CLICKED) return FALSE;
            // Checked before the refill, because fillThesauri reads the kind back from the
            // buttons.
            CheckRadioButton(dialog, IDC_ATT_SYNONYMS, IDC_ATT_HIERARCHY, LOWORD(wParam));
            fillThesauri(dialog, *attachments);
            return TRUE;
          case IDC_ATT_ATTACH:
            attach(dialog, *attachments);
            return TRUE;
          case IDC_ATT_CLEAR:
            clearSettings(dialog, *attachments);
            return TRUE;
          case IDOK: {
            HCURSOR old = SetCursor(LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_WAIT)));
            const bool saved = save(dialog, *attachments);
            SetCursor(old);
            // The dialog closes even when a file could not be written; reported has dealt with the
            // failure by then, and the caller gets 0.
            EndDialog(dialog, saved ? 1 : 0);
            return TRUE;
          }
          case IDCANCEL:
            EndDialog(dialog, 0);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
  });
}
