// The table dictionaries: "SceltaTabBox2" (SceltaTabProc) chooses a
// database and one of its table fields, "DizioBox" (DizioDlgProc) edits,
// deletes and prints that field's value list ft%d.tab.
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "lexara.h"
#include "library_state.h"
#include "print_jobs.h"
#include "table_dictionary.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/field_types.h"
#include "tolmeris/notelk.h"
#include "tolmeris/paths.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/sessione.h"
#include "tolmeris/value_list.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/field_table_view.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/message_box.h"
#include "tolmeris/win/session_snapshot.h"

using namespace tolmeris;
using namespace tolmeris::lexara;
using tolmeris::lexara::stampaTabella;

namespace {

// The field types whose values come from a list. tableFields filters with it, so a type missing
// here would show up neither in the chooser nor in the editor.
bool isTableField(int32_t type) {
  return type == kTable || type == kTableMulti || type == kTableSpan || type == kTableMultiSpan;
}

// A table field of the session's current database.
struct TableField {
  int32_t number = 0;
  int32_t length = 0;
  std::string name;
};

// Reads the session afresh at each call, so the result follows the database that loadFields last
// made current; a list kept from before such a change would hold another database's fields.
std::vector<TableField> tableFields() {
  std::vector<TableField> fields;
  win::FieldTableView table(win::readSession(state().session).fieldTable);
  for (const TabellaCampi& f : table) {
    if (isTableField(f.type)) fields.push_back({f.number, f.length, win::entryText(f.name)});
  }
  return fields;
}

// The path is built from the session's current root and code, so the database must be current
// before this is called; the same field number in another database gives another file.
std::string tablePath(int32_t fieldNumber) {
  const win::SessionSnapshot s = win::readSession(state().session);
  return databaseFileName(s.databaseRoot, s.databaseCode, value_list::fileName(fieldNumber));
}

// ---- SceltaTabBox2

struct Chooser {
  // At -1 no item counts as loaded, since list box items are numbered from 0.
  LRESULT loaded = -1;  // the database of 527 whose fields 108 shows
};

// caricaCampiTabella: the database at `item` of 527 becomes the session's
// current one (its code and its name together) and 108 lists its table
// fields. False when the dialog cannot go on.
bool loadFields(HWND dialog, Chooser& chooser, LRESULT item) {
  HWND databases = GetDlgItem(dialog, IDC_TAB_DATABASES);
  // The item's text is cut to 20 characters and then loses its trailing blanks, because GetCodeBD
  // looks the database up by this name alone.
  std::string name = win::listItemText(databases, item).substr(0, 20);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  LONG kind = 0;
  const LONG code = GetCodeBD(name.c_str(), state().session, &kind);
  if (code <= 0) return false;
  {
    // The inner block ends the lock on the session before leggiInfo is handed the same session.
    win::Locked<SessioneDB> s(state().session);
    if (!s) return false;
    s->databaseCode = code;
    // lstrcpynA cuts to the size of the member and ends the text with a null, so a long name
    // cannot run into what follows it.
    lstrcpynA(s->databaseName, name.c_str(), sizeof s->databaseName);
  }
  // Runs after the new code is written and before tableFields, which takes its fields from the
  // session.
  if (leggiInfo(state().owner, state().session) <= 0) return false;
  HWND fields = GetDlgItem(dialog, IDC_TAB_FIELDS);
  SendMessageA(fields, LB_RESETCONTENT, 0, 0);
  // The field's number travels as the item's data; editChosen reads it back from there, so the
  // order of the list carries no meaning.
  for (const TableField& f : tableFields()) win::addListItem(fields, f.name, f.number);
  SendMessageA(fields, LB_SETCURSEL, 0, 0);
  // Selecting from code sends no selection notice, so this does not bring loadFields in again.
  SendMessageA(databases, LB_SETCURSEL, item, 0);
  chooser.loaded = item;
  return true;
}

// Modifica: the chosen field's list, created empty when missing, edited in
// "DizioBox". False when no field is chosen.
bool editChosen(HWND dialog) {
  HWND fields = GetDlgItem(dialog, IDC_TAB_FIELDS);
  const LRESULT item = SendMessageA(fields, LB_GETCURSEL, 0, 0);
  // A database without table fields leaves the list empty and nothing selected, so OK ends up here
  // and the caller beeps and closes the chooser.
  if (item == LB_ERR) return false;
  // `param` may live on the stack because DialogBoxParamA returns after the editor has closed. The
  // editor's result is not looked at, so the chooser stays open whichever way the edit ended.
  DizioParam param{2, static_cast<int32_t>(SendMessageA(fields, LB_GETITEMDATA, item, 0))};
  DialogBoxParamA(resources(), "DizioBox", dialog, DizioDlgProc, reinterpret_cast<LPARAM>(&param));
  return true;
}

// ---- DizioBox

struct TableEditor {
  // Declared before `edit`, and members are destroyed in reverse order, so the edit opened on
  // these files goes first. Keep this order.
  std::unique_ptr<FileSystem> fs;  // the files the edit holds, for as long as it lives
  // Number 0 means that no field was found; startEditor tests for it.
  TableField field;
  thesauri::TableEdit edit;
};

// The list box is the working copy of the edit: adding and removing change it alone, and OK saves
// what this returns, in the order shown.
std::vector<std::string> listedValues(HWND dialog) {
  HWND list = GetDlgItem(dialog, IDC_DIZ_VALUES);
  std::vector<std::string> values;
  const LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) values.push_back(win::listItemText(list, i));
  return values;
}

// Finds the field, opens its list and fills the controls. On false the caller closes the dialog,
// and whatever was opened goes with the dialog's state.
bool startEditor(HWND dialog, TableEditor& editor, const DizioParam* param) {
  if (!param) return false;
  for (const TableField& f : tableFields()) {
    if (f.number == param->field) editor.field = f;
  }
  // The length must be positive: it is cast to size_t for the open below, and as an edit limit 0
  // would mean no limit of this size at all.
  if (!editor.field.number || editor.field.length <= 0) return false;
  SetDlgItemTextA(dialog, IDC_DIZ_FIELD, editor.field.name.c_str());
  // A move refused while data entry holds the list must come back to the
  // editor, which then waits in its open, reads the list again and keeps
  // what was appended; a move that waited itself would replace it.
  editor.fs = files(dialog, false);
  if (!reported(thesauri::TableEdit::open(*editor.fs, tablePath(editor.field.number),
                                          static_cast<size_t>(editor.field.length), &editor.edit)))
    return false;
  HWND list = GetDlgItem(dialog, IDC_DIZ_VALUES);
  // Redrawing is held back while the list fills, so that a long one does not repaint at each
  // value.
  SendMessageA(list, WM_SETREDRAW, FALSE, 0);
  for (const std::string& v : editor.edit.values()) win::addListItem(list, v);
  SendMessageA(list, WM_SETREDRAW, TRUE, 0);
  // GetNameBD writes the current database's name into the session too.
  char name[24] = {};
  LONG kind = 0;
  if (GetNameBD(name, win::readSession(state().session).databaseCode, state().session, &kind) <= 0) return false;
  SetDlgItemTextA(dialog, IDC_DIZ_DATABASE, name);
  SendDlgItemMessageA(dialog, IDC_DIZ_VALUE, EM_LIMITTEXT, static_cast<WPARAM>(editor.field.length), 0);
  // A list box does not work out its own scroll width; 3000 pixels let long values be scrolled
  // into view.
  SendMessageA(list, LB_SETHORIZONTALEXTENT, 3000, 0);
  SetFocus(GetDlgItem(dialog, IDC_DIZ_VALUE));
  return true;
}

// The text is judged against the field's length and the values now listed, including those added
// since the opening. When it is refused the text stays in the edit to be corrected.
void addValue(HWND dialog, TableEditor& editor) {
  const auto value = thesauri::valueToAdd(win::controlText(dialog, IDC_DIZ_VALUE),
                                          static_cast<size_t>(editor.field.length), listedValues(dialog));
  if (!value) {
    win::messageBeep();
    return;
  }
  HWND list = GetDlgItem(dialog, IDC_DIZ_VALUES);
  win::addListItem(list, *value);
  // -1 clears the selection, so a Remove pressed straight afterwards beeps until a value is
  // chosen.
  SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  SetDlgItemTextA(dialog, IDC_DIZ_VALUE, "");
}

// Takes the value out of the list box; the file changes when OK saves.
void removeValue(HWND dialog) {
  HWND list = GetDlgItem(dialog, IDC_DIZ_VALUES);
  const LRESULT item = SendMessageA(list, LB_GETCURSEL, 0, 0);
  if (item == LB_ERR)
    win::messageBeep();
  else
    SendMessageA(list, LB_DELETESTRING, item, 0);
}

// Elimina: the list file deleted after "S024"; the dialog stays.
void deleteList(HWND dialog, TableEditor& editor) {
  const std::string text = messageText("S024", editor.edit.path());
  // Without the question's text nothing is asked and nothing is deleted.
  if (text.empty()) return;
  if (win::showMessageBox(dialog, text.c_str(), "Dizionario Tabella", MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  if (!editor.edit.removeFile()) {
    win::messageBeep();
    EndDialog(dialog, 0);
    return;
  }
  // The edit is still open after the deletion, so OK then saves the values listed at that moment,
  // those typed since included.
  SendDlgItemMessageA(dialog, IDC_DIZ_VALUES, LB_RESETCONTENT, 0, 0);
}

}  // namespace

INT_PTR CALLBACK SceltaTabProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // The session comes as the dialog's creation parameter. beginCall gets it before the next line
  // reads state().session.
  if (message == WM_INITDIALOG) beginCall(GetWindow(dialog, GW_OWNER), reinterpret_cast<HGLOBAL>(lParam));
  return win::guardDialog(dialog, state().session, [&]() -> INT_PTR {
    win::DialogState<Chooser> chooser(dialog, message);
    switch (message) {
      case WM_INITDIALOG: {
        HWND databases = GetDlgItem(dialog, IDC_TAB_DATABASES);
        if (GetDatabases(state().owner, databases, state().session) <= 0) {
          EndDialog(dialog, 0);
          return TRUE;
        }
        if (SendMessageA(databases, LB_GETCOUNT, 0, 0) <= 0) {
          messErrore("Q095", "", state().session);
          EndDialog(dialog, 0);
          return TRUE;
        }
        // The first database is loaded at once, so the two lists and the session agree from the
        // start.
        if (!loadFields(dialog, *chooser, 0)) EndDialog(dialog, 0);
        return TRUE;
      }
      case WM_COMMAND:
        if (!chooser) return FALSE;
        switch (LOWORD(wParam)) {
          case IDC_TAB_DATABASES: {
            const LRESULT item = SendDlgItemMessageA(dialog, IDC_TAB_DATABASES, LB_GETCURSEL, 0, 0);
            // The list sends several kinds of notice for one click. Comparing with `loaded` makes
            // the reload depend on a real change: with 0 loaded, choosing 2 loads it, and a second
            // notice for 2 does nothing.
            if (item != LB_ERR && item != chooser->loaded && !loadFields(dialog, *chooser, item)) EndDialog(dialog, 0);
            return TRUE;
          }
          case IDC_TAB_FIELDS:
            // A double click falls through and acts as OK; a mere change of selection is left
            // alone.
            if (HIWORD(wParam) != LBN_DBLCLK) return FALSE;
            [[fallthrough]];
          case IDOK:
            if (!editChosen(dialog)) {
              win::messageBeep();
              EndDialog(dialog, 0);
            }
            return TRUE;
          case IDCANCEL:
            EndDialog(dialog, 0);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
  });
}

// Ends with 1 when the list was saved, 2 when cancelled, and 0 when the start, the save or the
// deletion of the file failed.
INT_PTR CALLBACK DizioDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return win::guardDialog(dialog, state().session, [&]() -> INT_PTR {
    win::DialogState<TableEditor> editor(dialog, message);
    switch (message) {
      case WM_INITDIALOG:
        if (!startEditor(dialog, *editor, reinterpret_cast<const DizioParam*>(lParam))) {
          EndDialog(dialog, 0);
          return TRUE;
        }
        return FALSE;  // the focus is on the value's edit
      case WM_COMMAND:
        if (!editor) return FALSE;
        switch (LOWORD(wParam)) {
          case IDC_DIZ_ADD:
            addValue(dialog, *editor);
            return TRUE;
          case IDC_DIZ_REMOVE:
            removeValue(dialog);
            return TRUE;
          case IDOK: {
            SetCursor(LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_WAIT)));
            // Saves the list box's contents, not the values read at the opening. The dialog closes
            // whatever the outcome, after `reported` has dealt with it.
            const thesauri::StoreResult saved = editor->edit.save(listedValues(dialog));
            SetCursor(LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW)));
            EndDialog(dialog, reported(saved) ? 1 : 0);
            return TRUE;
          }
          case IDCANCEL:
            editor->edit.release();
            EndDialog(dialog, 2);
            return TRUE;
          case IDC_DIZ_DELETE:
            deleteList(dialog, *editor);
            return TRUE;
          case IDC_DIZ_PRINT:
            stampaTabella(dialog);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
  });
}
