// Choosing the database to work on, the list of the databases opened in this
// run (shown in the File menu and the toolbar's combo box) and closing them.
#include <windows.h>
// These need windows.h before them.
#include <commctrl.h>

#include <cstring>

#include "frame.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/notelk.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/global_memory.h"

namespace tolmeris::frame {

using win::Locked;

namespace {

// The catalogue's databases as the dialog lists them, kept with the dialog.
struct ChoiceList {
  HGLOBAL entries = nullptr;
  LONG count = 0;
  ChoiceList() = default;
  // Copying is deleted because two copies would each free the same block in the destructor.
  ChoiceList(const ChoiceList&) = delete;
  ChoiceList& operator=(const ChoiceList&) = delete;
  ~ChoiceList() {
    if (entries) GlobalFree(entries);
  }
};

// Fills the list box with the catalogue's databases, the first chosen;
// false after "Q095" when the catalogue cannot be read.
bool listDatabases(HWND dialog, ChoiceList& list) {
  list.entries = leggiListaDatabase(program.session, dialog, &list.count);
  if (!list.entries) {
    messErrore("Q095", "", program.session);
    return false;
  }
  const HWND box = GetDlgItem(dialog, IDC_DATABASE_LIST);
  Locked<VoceListaDatabase> entries(list.entries);
  const LONG room = static_cast<LONG>(GlobalSize(list.entries) / sizeof(VoceListaDatabase));
  // The count is cut to what the block can hold, so the loops over the entries stay inside it: a
  // count of 5 with room for 3 becomes 3.
  if (list.count > room) list.count = room;
  for (LONG i = 0; entries && i < list.count; ++i) {
    // One byte longer than the field and zeroed, so a name that fills its field still ends in a
    // null.
    char name[sizeof(VoceListaDatabase::name) + 1] = {};
    std::memcpy(name, entries.get()[i].name, sizeof(entries.get()[i].name));
    SendMessageA(box, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
  }
  SendMessageA(box, LB_SETCURSEL, 0, 0);
  return true;
}

// Turns the selected line into the session's current database. The entry is found by its text, not
// by its position in the list box, so the two orders need not agree; of entries with equal names,
// the first wins. Ending with 1 is what apriDatabaseMenu takes as a choice made.
void chooseSelected(HWND dialog, const ChoiceList& list) {
  HGLOBAL session = program.session;
  const HWND box = GetDlgItem(dialog, IDC_DATABASE_LIST);
  const LRESULT selected = SendMessageA(box, LB_GETCURSEL, 0, 0);
  if (selected == LB_ERR) {
    messErrore("A047", "", session);
    return;
  }
  char name[64] = {};
  // The length leaves out the terminating null: 63 characters still fit in the buffer, while 64
  // end the call with the dialog still open.
  if (SendMessageA(box, LB_GETTEXTLEN, selected, 0) >= static_cast<LRESULT>(sizeof(name))) return;
  SendMessageA(box, LB_GETTEXT, selected, reinterpret_cast<LPARAM>(name));
  {
    Locked<VoceListaDatabase> entries(list.entries);
    Locked<SessioneDB> s(session);
    if (!entries || !s) return;
    for (LONG i = 0; i < list.count; ++i) {
      const VoceListaDatabase& e = entries.get()[i];
      if (std::strncmp(e.name, name, sizeof(e.name)) != 0) continue;
      s->databaseCode = e.code;
      s->catalogueKind = e.kind;
      // The limit of 21 counts the null, so at most 20 characters are kept. The other copies of a
      // name here use the same limit, which lets them be compared as equals.
      lstrcpynA(s->databaseName, e.name, 21);
      break;
    }
  }
  EndDialog(dialog, 1);
}

HMENU fileMenu() {
  return program.menu ? GetSubMenu(program.menu, 0) : nullptr;
}

// Goes by position, so the items are reached without knowing the database codes behind their
// command ids.
void uncheckFileMenu() {
  HMENU file = fileMenu();
  if (!file) return;
  const int count = GetMenuItemCount(file);
  for (int i = 0; i < count; ++i) CheckMenuItem(file, i, MF_BYPOSITION | MF_UNCHECKED);
}

}  // namespace

INT_PTR CALLBACK DatabaseProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  return win::guardDialog(dialog, program.session, [&]() -> INT_PTR {
    win::DialogState<ChoiceList> list(dialog, message);
    switch (message) {
      case WM_INITDIALOG:
        if (!listDatabases(dialog, *list)) EndDialog(dialog, 0);
        return TRUE;
      case WM_COMMAND:
        // A command that comes while the dialog has no list is left unhandled, since the cases
        // below dereference it.
        if (!list) return FALSE;
        switch (LOWORD(wParam)) {
          case IDOK:
            chooseSelected(dialog, *list);
            return TRUE;
          case IDCANCEL:
            EndDialog(dialog, 0);
            return TRUE;
          case IDC_DATABASE_LIST:
            if (HIWORD(wParam) == LBN_DBLCLK) chooseSelected(dialog, *list);
            return TRUE;
        }
        break;
    }
    return FALSE;
  });
}

// Puts a database at the front of the list of opened ones. Code and kind are taken from the
// session, so the session must already describe the database that the name belongs to. After A and
// then B, the list runs B, A.
void aggiungiDatabaseAperto(HGLOBAL session, const char* name) {
  Locked<SessioneDB> s(session);
  if (!s || !s->databaseList) return;
  {
    Locked<DatabaseAperto> first(s->databaseList);
    if (!first) return;
    // An empty name marks the head as free: it is filled in place and no node is allocated. That
    // is the state in which both closing functions leave a list with nothing open.
    if (first->name[0] == '\0') {
      lstrcpynA(first->name, name, 21);
      first->code = s->databaseCode;
      first->kind = s->catalogueKind;
      return;
    }
  }
  HGLOBAL node = win::allocBlock(sizeof(DatabaseAperto));
  if (!node) {
    messErrore("G001", "", session);
    return;
  }
  {
    Locked<DatabaseAperto> n(node);
    lstrcpynA(n->name, name, 21);
    n->code = s->databaseCode;
    n->kind = s->catalogueKind;
    n->previous = nullptr;
    n->next = s->databaseList;
  }
  {
    // The old head is reached through databaseList, so its back link has to be set before
    // databaseList moves to the new node.
    Locked<DatabaseAperto> old(s->databaseList);
    if (old) old->previous = node;
  }
  s->databaseList = node;
}

// Returns the node's handle, unlocked again, or nullptr when no node has the code. An emptied head
// has code 0, so a search for 0 would find it.
HGLOBAL cercaDatabaseId(HGLOBAL first, int32_t code) {
  for (HGLOBAL node = first; node;) {
    Locked<DatabaseAperto> n(node);
    if (!n) return nullptr;
    if (n->code == code) return node;
    node = n->next;
  }
  return nullptr;
}

HGLOBAL cercaDatabaseNome(HGLOBAL first, const char* name) {
  for (HGLOBAL node = first; node;) {
    Locked<DatabaseAperto> n(node);
    if (!n) return nullptr;
    // An exact, case-sensitive match against the stored name, so the caller has to pass a name cut
    // to the same 20 characters.
    if (std::strcmp(n->name, name) == 0) return node;
    node = n->next;
  }
  return nullptr;
}

// Lists the current database and gives it the check mark in the File menu. Calling it again for a
// listed database just moves the mark, so apriDatabaseMenu and databaseBecameCurrent can both call
// it. The menu id is the base command plus the code, which is how the closing functions find the
// item again.
void recordOpenedDatabase() {
  HGLOBAL session = program.session;
  char name[24] = {};
  int32_t code = 0;
  HGLOBAL first = nullptr;
  {
    Locked<SessioneDB> s(session);
    if (!s || s->databaseCode == 0) return;
    lstrcpynA(name, s->databaseName, 21);
    code = s->databaseCode;
    first = s->databaseList;
  }
  uncheckFileMenu();
  HMENU file = fileMenu();
  if (!cercaDatabaseNome(first, name)) {
    aggiungiDatabaseAperto(session, name);
    if (file) AppendMenuA(file, MF_STRING | MF_CHECKED, CMD_FIRST_OPENED_DATABASE + code, name);
  } else if (file) {
    CheckMenuItem(file, CMD_FIRST_OPENED_DATABASE + code, MF_BYCOMMAND | MF_CHECKED);
  }
}

// Returns 1 when the database is open, 0 when the dialog ended without a choice, and -1 when a
// later step failed. The dialog has by then written the chosen code to the session, and the steps
// after it work from there.
LONG apriDatabaseMenu() {
  HGLOBAL session = program.session;
  if (DialogBoxParamA(program.resources, "Database", program.frame, DatabaseProc, 2) != 1) return 0;
  if (leggiInfo(program.frame, session) <= 0) return -1;
  recordOpenedDatabase();
  Locked<SessioneDB> s(session);
  if (!s) return -1;
  // Looked up by code here, whereas recordOpenedDatabase looks by name: a name already listed
  // under another code is not added again, so it ends in the beep and -1.
  HGLOBAL node = cercaDatabaseId(s->databaseList, s->databaseCode);
  if (!node) {
    MessageBeep(static_cast<UINT>(-1));
    return -1;
  }
  Locked<DatabaseAperto> n(node);
  lstrcpynA(s->databaseName, n->name, 21);
  s->catalogueKind = n->kind;
  return 1;
}

void chiudiTuttiDatabase() {
  const HWND frame = program.frame;
  // Session windows destroy themselves from the frame's list; the count bounds the walk.
  for (LONG_PTR guard = GetWindowLongPtrA(frame, kFrameSessionCount) + 1; guard > 0; --guard) {
    const HWND active = reinterpret_cast<HWND>(GetWindowLongPtrA(frame, kFrameActiveSession));
    if (!active || !IsWindow(active)) break;
    DestroyWindow(active);
  }
  HGLOBAL session = program.session;
  Locked<SessioneDB> s(session);
  if (!s || !s->databaseList) return;
  HMENU file = fileMenu();
  HGLOBAL first = s->databaseList;
  HGLOBAL node = nullptr;
  {
    Locked<DatabaseAperto> f(first);
    if (!f) return;
    // The list runs from the newest: the head is the only node that stays.
    node = f->next;
  }
  while (node) {
    HGLOBAL next = nullptr;
    {
      Locked<DatabaseAperto> n(node);
      if (n) {
        if (file) DeleteMenu(file, CMD_FIRST_OPENED_DATABASE + n->code, MF_BYCOMMAND);
        next = n->next;
      }
    }
    // The next handle was read and the lock released in the block above, because the node can't be
    // used once it is freed.
    GlobalFree(node);
    node = next;
  }
  {
    Locked<DatabaseAperto> f(first);
    if (file) DeleteMenu(file, CMD_FIRST_OPENED_DATABASE + f->code, MF_BYCOMMAND);
    // Emptied, not freed: aggiungiDatabaseAperto does nothing without a head, and the empty name
    // lets it fill this one again.
    f->code = 0;
    f->kind = 0;
    f->previous = nullptr;
    f->next = nullptr;
    f->name[0] = '\0';
  }
  if (program.combo) SendMessageA(program.combo, CB_RESETCONTENT, 0, 0);
}

// Brings the combo box, the opened list, the search option and the menus in line with the
// session's current database. What it needs is copied out first, so the session isn't kept locked
// during these calls.
void databaseBecameCurrent() {
  HGLOBAL session = program.session;
  char name[24] = {};
  int32_t code = 0;
  HGLOBAL options = nullptr;
  {
    Locked<SessioneDB> s(session);
    if (!s) return;
    lstrcpynA(name, s->databaseName, 21);
    code = s->databaseCode;
    options = s->optionChain;
  }
  if (program.combo) {
    // The start index -1 searches from the top, and the whole text must match, so a name that
    // merely begins another isn't taken for it.
    LRESULT item =
        SendMessageA(program.combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(name));
    if (item == CB_ERR) {
      item = SendMessageA(program.combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
      SendMessageA(program.combo, CB_SETITEMDATA, item, code);
    }
    SendMessageA(program.combo, CB_SETCURSEL, item, 0);
  }
  recordOpenedDatabase();
  HGLOBAL descriptor = cercaDatabase(name, options);
  if (descriptor) {
    int32_t flag = 0;
    {
      Locked<DescrittoreOpzioni> d(descriptor);
      if (d) flag = d->caseFlag;
    }
    // A flag of zero leaves the session's setting as it was; this step can set it but not clear
    // it.
    if (flag) {
      Locked<SessioneDB> s(session);
      if (s) s->caseInsensitiveSearch = flag;
    }
  }
  aggiornaMenu(program.frame);
}

// Closes the current database. Code and name are copied first, because the lock is let go while
// the sessions are dealt with, and saving is offered before they are closed. With no current
// database (code 0) nothing happens.
void closeCurrentDatabase() {
  HGLOBAL session = program.session;
  int32_t code = 0;
  char name[24] = {};
  {
    Locked<SessioneDB> s(session);
    if (!s) return;
    code = s->databaseCode;
    lstrcpynA(name, s->databaseName, 21);
    if (code == 0) return;
  }
  offriSalvataggioSessioni(code);
  chiudiSessioniDatabase(code);
  if (program.combo) {
    const LRESULT item =
        SendMessageA(program.combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(name));
    if (item != CB_ERR) SendMessageA(program.combo, CB_DELETESTRING, item, 0);
    SendMessageA(program.combo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  }
  {
    Locked<SessioneDB> s(session);
    HMENU file = fileMenu();
    if (file) DeleteMenu(file, CMD_FIRST_OPENED_DATABASE + code, MF_BYCOMMAND);
    // Unlink the database's node; the head, when it is the one, is emptied instead.
    HGLOBAL node = cercaDatabaseId(s->databaseList, code);
    if (node) {
      HGLOBAL previous = nullptr, next = nullptr;
      {
        Locked<DatabaseAperto> n(node);
        previous = n->previous;
        next = n->next;
      }
      // A sole node is emptied so that the list keeps a head. Otherwise the neighbours are joined:
      // in C, B, A, closing B links C to A both ways, while closing C makes B the head with no
      // previous node.
      if (node == s->databaseList && !next) {
        Locked<DatabaseAperto> n(node);
        n->code = 0;
        n->kind = 0;
        n->name[0] = '\0';
      } else {
        if (previous) {
          Locked<DatabaseAperto> p(previous);
          p->next = next;
        } else {
          s->databaseList = next;
        }
        if (next) {
          Locked<DatabaseAperto> x(next);
          x->previous = previous;
        }
        GlobalFree(node);
      }
    }
    // Code 0 is what recordOpenedDatabase and this function read as no current database, so a
    // second call returns early.
    s->databaseCode = 0;
    s->databaseName[0] = '\0';
  }
  menuSenzaDatabase();
}

}  // namespace tolmeris::frame
