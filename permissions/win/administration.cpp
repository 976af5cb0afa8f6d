// The administration of profiles and rights: the profile list, the
// Administrator's password, a profile's databases and rights, the modes of a
// database's fields, and the reset of every permission. Every edit goes to
// the work copy (administration.h); the permissions file changes only when
// the administrator confirms the profile list with OK.
#include <windows.h>
// These need windows.h before them.
#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "administration.h"
#include "gardel.h"
#include "permissions_file.h"
#include "permissions_reader.h"
#include "rights_checks.h"
#include "session_profile.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/ids/permissions_ids.h"
#include "tolmeris/notelk.h"
#include "tolmeris/sessione.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/export_guard.h"
#include "tolmeris/win/field_table_view.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/message_box.h"
#include "tolmeris/win/session_snapshot.h"
#include "tolmeris/win/waiting_file_system.h"
#include "tolmeris/win/win32_file_system.h"

using namespace tolmeris;
using namespace tolmeris::permissions;

namespace {

// One administration: the session, the files as the program opens them
// (waiting for a file another user holds), the work copy and the profile
// being edited. The profile dialogs and the options share it.
struct Administration {
  // The handle comes from the caller of permissionDatabase and is not freed here.
  HGLOBAL session = nullptr;
  std::string path;
  std::unique_ptr<FileSystem> files;
  // Null until startProfileList opens it and again after endProfileList. The handlers in between
  // use it without a check.
  std::unique_ptr<WorkCopy> copy;
  // Filled by loadProfile; changes stay in here until a dialog's OK hands them to writeProfile.
  ProfileEditor editor;
  // The profile dialog's state: its rights unchanged since the last
  // registration, and the database whose fields the options show.
  bool registered = false;
  std::string optionsDatabase;
};

// The module that holds the dialog templates and texts, asked from the session at each call.
HINSTANCE resourcesOf(HGLOBAL session) {
  return win::readSession(session).resources;
}

// The message of a failed step of the work copy; nothing when the user gave
// up waiting.
void report(AdminResult result, const Administration& a) {
  switch (result) {
    case AdminResult::ok:
    case AdminResult::busy:
      break;
    case AdminResult::cannotOpen:
      messErrore("F002", a.path.c_str(), a.session);
      break;
    case AdminResult::cannotOpenWorkCopy:
      // Names the work copy's own file, so that the message does not point to the permissions
      // file.
      messErrore("F002", permissionsWorkFile(a.path).c_str(), a.session);
      break;
    case AdminResult::damaged:
    case AdminResult::readFailed:
      messErrore("F003", a.path.c_str(), a.session);
      break;
    case AdminResult::changed:
      messErrore("S073", a.path.c_str(), a.session);
      break;
    case AdminResult::writeFailed:
    case AdminResult::invalidProfile:
      messErrore("F008", "", a.session);
      break;
  }
}

// The search starts at the top and ignores letter case: "mario" finds "Mario". LB_ERR means not
// listed.
LRESULT findExact(HWND list, const std::string& text) {
  return SendMessageA(list, LB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(text.c_str()));
}

// Without a selection the answer is an empty string, so callers must cope with a text that is no
// entry.
std::string selectedText(HWND list) {
  const LRESULT at = SendMessageA(list, LB_GETCURSEL, 0, 0);
  return at == LB_ERR ? std::string() : win::listItemText(list, at);
}

// ---- The profile list

// Adds the typed name as a new profile: false when its write failed (after
// the message); an empty name or one listed in any letter case does nothing.
// Trailing blanks are no part of a name (the profile is edited and written
// under its name without them), so they are not stored.
bool insertTypedProfile(HWND dialog, Administration& a) {
  HWND list = GetDlgItem(dialog, IDC_PERMDEF_PROFILES);
  std::string name = win::controlText(dialog, IDC_PERMDEF_NEW_NAME);
  // Cut first, blanks off second: with a width of 5, "Anna Maria" becomes "Anna " and then "Anna".
  // The other order would leave the blank in the name.
  if (name.size() > kProfileNameWidth) name.resize(kProfileNameWidth);
  name = withoutTrailingBlanks(name);
  // True, because nothing failed: false makes the caller end the whole administration. This also
  // lets OK go on to save when the box is empty.
  if (name.empty() || findExact(list, name) != LB_ERR) return true;
  // The work copy takes the profile before the list shows it, so a failed write leaves no entry
  // without a record.
  const AdminResult r = a.copy->insertProfile(name);
  if (r != AdminResult::ok) {
    report(r, a);
    return false;
  }
  win::addListItem(list, name);
  // Emptied so that a later OK, which runs this function again, has nothing left to add.
  win::setControlText(dialog, IDC_PERMDEF_NEW_NAME, "");
  return true;
}

// caricaProfiloLavoro: the profile `name` of the work copy into the editor.
bool loadProfile(Administration& a, const std::string& name) {
  // The editor is replaced only after a successful load; on failure it keeps the earlier profile
  // and the caller decides what follows.
  std::optional<ProfileEditor> editor = a.copy->load(name);
  if (!editor) return false;
  a.editor = std::move(*editor);
  return true;
}

// "I&mpostazioni": the selected profile in its dialog. false when the dialog
// could not be made at all.
bool editSelectedProfile(HWND dialog, Administration& a) {
  HWND list = GetDlgItem(dialog, IDC_PERMDEF_PROFILES);
  // Nothing selected is no failure: true keeps the profile list open.
  if (SendMessageA(list, LB_GETCURSEL, 0, 0) == LB_ERR) {
    win::messageBeep();
    return true;
  }
  // The record is found by the entry as listed; the profile is edited, and
  // written, under its name without trailing blanks.
  const std::string entry = selectedText(list);
  // A record that cannot be loaded answers false too, and the caller then closes the profile list
  // with 0.
  if (!loadProfile(a, entry)) return false;
  const std::string name = a.editor.name();
  // An entry made of blanks alone has no name left to be written under.
  if (name.empty()) {
    messErrore("S070", "", a.session);
    return true;
  }
  // The built-in profile gets a dialog with a password and no databases. The comparison is exact,
  // so "administrator" would open the ordinary one.
  const bool administrator = name == kAdministrator;
  const INT_PTR r = DialogBoxParamA(resourcesOf(a.session), administrator ? "INSPERMADMIN" : "INSPERM", dialog,
                                    administrator ? InsPermAdminProc : InsPermProc, reinterpret_cast<LPARAM>(&a));
  // DialogBoxParamA gives -1 when it cannot make the dialog. A 0, for a cancelled edit or a failed
  // write, passes both tests and leaves the list as it was.
  if (r == -1) return false;
  if (r == 1) {
    // Written under the name without blanks: the entry of its old record goes.
    if (entry != name) {
      const LRESULT old = findExact(list, entry);
      if (old != LB_ERR) SendMessageA(list, LB_DELETESTRING, old, 0);
    }
    // With "Anna " and "Anna" both listed, the first has just gone and the second is found here,
    // so no duplicate is added. With "Anna " alone, "Anna" takes its place.
    if (findExact(list, name) == LB_ERR) win::addListItem(list, name);
    // The work copy now holds the profile, and the next edit loads it from there.
    a.editor = ProfileEditor();
  }
  return true;
}

// "&Elimina": the selected profile leaves the list and the work copy; the
// built-in profile stays.
bool deleteSelectedProfile(HWND dialog, Administration& a) {
  HWND list = GetDlgItem(dialog, IDC_PERMDEF_PROFILES);
  const LRESULT at = SendMessageA(list, LB_GETCURSEL, 0, 0);
  // Read before the deletion below, after which the index no longer belongs to this entry.
  const std::string name = at == LB_ERR ? std::string() : win::listItemText(list, at);
  bool ok = true;
  if (at == LB_ERR || name == kAdministrator) {
    win::messageBeep();
  } else {
    // The entry goes before the record is marked. If marking fails, the list is out of step with
    // the work copy, but the false returned makes the caller close it.
    SendMessageA(list, LB_DELETESTRING, at, 0);
    const AdminResult r = a.copy->markDeleted(name);
    if (r != AdminResult::ok) {
      report(r, a);
      ok = false;
    }
  }
  // Runs on each path, so a name typed but not yet inserted is dropped even when the deletion was
  // refused with a beep.
  win::setControlText(dialog, IDC_PERMDEF_NEW_NAME, "");
  SetFocus(GetDlgItem(dialog, IDC_PERMDEF_NEW_NAME));
  return ok;
}

INT_PTR startProfileList(HWND dialog, Administration& a) {
  SendDlgItemMessageA(dialog, IDC_PERMDEF_NEW_NAME, EM_LIMITTEXT, kProfileNameWidth, 0);
  // The work copy must be open before the list can be filled. A failure ends the dialog with 0,
  // which permissionDatabase returns as 0.
  const AdminResult r = WorkCopy::open(*a.files, a.path, &a.copy);
  if (r != AdminResult::ok) {
    report(r, a);
    EndDialog(dialog, 0);
    return TRUE;
  }
  HWND list = GetDlgItem(dialog, IDC_PERMDEF_PROFILES);
  for (const std::string& name : a.copy->liveNames()) win::addListItem(list, name);
  // The built-in profile can be selected even when no live record carries its name.
  if (findExact(list, kAdministrator) == LB_ERR) win::addListItem(list, kAdministrator);
  return TRUE;
}

// Ends the administration: the work copy is emptied and let go.
void endProfileList(HWND dialog, Administration& a, INT_PTR result) {
  // The work copy is closed while the pointer is still valid. The reset after it keeps WM_DESTROY,
  // which follows EndDialog, from closing a second time.
  if (a.copy) a.copy->close();
  a.copy.reset();
  a.editor = ProfileEditor();
  EndDialog(dialog, result);
}

INT_PTR profileList(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  Administration* a = win::dialogParam<Administration>(dialog, message, lParam);
  // The administration arrives in lParam with WM_INITDIALOG. Messages sent earlier, such as
  // WM_SETFONT, find none and are left to Windows.
  if (!a) return FALSE;
  switch (message) {
    case WM_INITDIALOG:
      return startProfileList(dialog, *a);
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDC_PERMDEF_INSERT:
          // A false from a step ends the administration with 0, and the edits made so far are
          // given up with the work copy.
          if (!insertTypedProfile(dialog, *a)) endProfileList(dialog, *a, 0);
          return TRUE;
        case IDC_PERMDEF_PROFILES:
          if (HIWORD(wParam) == LBN_SELCHANGE) {
            // A click on an entry already loads its profile, so a record that cannot be loaded
            // closes the list here and not only when its settings are opened.
            if (!loadProfile(*a, selectedText(GetDlgItem(dialog, IDC_PERMDEF_PROFILES)))) endProfileList(dialog, *a, 0);
          } else if (HIWORD(wParam) == LBN_DBLCLK) {
            if (!editSelectedProfile(dialog, *a)) endProfileList(dialog, *a, 0);
          }
          return TRUE;
        case IDC_PERMDEF_SETTINGS:
          if (!editSelectedProfile(dialog, *a)) endProfileList(dialog, *a, 0);
          return TRUE;
        case IDC_PERMDEF_DELETE:
          if (!deleteSelectedProfile(dialog, *a)) endProfileList(dialog, *a, 0);
          return TRUE;
        case IDOK: {
          // OK first takes a name still standing in the box, as the insert button would. If that
          // write fails, nothing is saved.
          if (!insertTypedProfile(dialog, *a)) {
            endProfileList(dialog, *a, 0);
            return TRUE;
          }
          // The one step that carries the edits into the permissions file. Each result but ok,
          // busy included, ends the list with -1, though busy shows no message.
          const AdminResult r = a->copy->save(*a->files);
          report(r, *a);
          endProfileList(dialog, *a, r == AdminResult::ok ? 1 : -1);
          return TRUE;
        }
        case IDCANCEL:
          endProfileList(dialog, *a, 0);
          return TRUE;
      }
      return FALSE;
    case WM_DESTROY:
      // Lets the work copy go when the window is destroyed without endProfileList; after
      // endProfileList the pointer is null and nothing happens.
      if (a->copy) a->copy->close();
      return FALSE;
  }
  return FALSE;
}

// ---- The Administrator's password

std::string typedPassword(HWND dialog, int id) {
  // Trailing blanks do not count: "rossi " and "rossi" give the same password. The length is cut
  // here as well, because EM_LIMITTEXT holds back typing but not text set by the program.
  std::string typed = withoutTrailingBlanks(win::controlText(dialog, id));
  if (typed.size() > kPasswordWidth) typed.resize(kPasswordWidth);
  return typed;
}

INT_PTR administratorProfile(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  Administration* a = win::dialogParam<Administration>(dialog, message, lParam);
  if (!a) return FALSE;
  switch (message) {
    case WM_INITDIALOG:
      SendDlgItemMessageA(dialog, IDC_PERMADMIN_PASSWORD, EM_LIMITTEXT, kPasswordWidth, 0);
      win::setControlText(dialog, IDC_PERMADMIN_PROFILE, a->editor.name());
      win::setControlText(dialog, IDC_PERMADMIN_PASSWORD, a->editor.password());
      SetFocus(GetDlgItem(dialog, IDC_PERMADMIN_PASSWORD));
      return FALSE;  // the focus is set
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK: {
          // Goes through the editor so that the record below takes its password from there,
          // trimmed and cut.
          a->editor.setPassword(typedPassword(dialog, IDC_PERMADMIN_PASSWORD));
          const AdminResult r =
              a->copy->writeProfile({kAdministrator, a->editor.password(), {}}, a->editor.storedName());
          report(r, *a);
          // A failed write closes this dialog with 0 after its message; the profile list stays
          // open and unchanged.
          EndDialog(dialog, r == AdminResult::ok ? 1 : 0);
          return TRUE;
        }
        case IDCANCEL:
          // Puts the editor back to what the work copy holds. Without a stored name the record is
          // looked up under the built-in one.
          loadProfile(*a, a->editor.storedName().empty() ? std::string(kAdministrator) : a->editor.storedName());
          EndDialog(dialog, 0);
          return TRUE;
      }
      return FALSE;
  }
  return FALSE;
}

// ---- A profile's databases and rights

constexpr int kRightBoxes[kRightCount] = {IDC_PERM_RIGHT_SEARCH, IDC_PERM_RIGHT_UPDATE, IDC_PERM_RIGHT_INDEXING,
                                          IDC_PERM_RIGHT_ENTRY,  IDC_PERM_RIGHT_LINKS,  IDC_PERM_RIGHT_UTILITIES};

// Box k shows right k: 1,0,0,0,0,0 ticks the search box alone. Only the value 1 ticks a box, and
// callers pass {} to clear them all.
void showRights(HWND dialog, const std::array<uint8_t, kRightCount>& rights) {
  for (int k = 0; k < kRightCount; ++k) win::setChecked(dialog, kRightBoxes[k], rights[k] == 1);
}

std::array<uint8_t, kRightCount> checkedRights(HWND dialog) {
  std::array<uint8_t, kRightCount> rights{};
  // Same order as in showRights, with 1 for a ticked box and 0 for an empty one.
  for (int k = 0; k < kRightCount; ++k) rights[k] = win::isChecked(dialog, kRightBoxes[k]) ? 1 : 0;
  return rights;
}

// The catalogue's databases, as the core lists them.
std::vector<std::string> catalogueNames(HWND dialog, HGLOBAL session) {
  // GetDatabases writes into a list box, so an invisible one without size serves as its buffer.
  // The names are copied out before it is destroyed.
  HWND list = CreateWindowExA(0, "LISTBOX", "", WS_CHILD, 0, 0, 0, 0, dialog, nullptr, nullptr, nullptr);
  std::vector<std::string> names;
  if (!list) return names;
  // With no database, or a failed call, the names stay empty and startProfile closes its dialog.
  if (GetDatabases(dialog, list, session) > 0) {
    const LRESULT n = SendMessageA(list, LB_GETCOUNT, 0, 0);
    for (LRESULT k = 0; k < n; ++k) names.push_back(win::listItemText(list, k));
  }
  DestroyWindow(list);
  return names;
}

// The three outcomes matter to OK: after stored and nothing (no node for the selected text) the
// profile is written, after refused the dialog stays open.
enum class Registration { stored, nothing, refused };

// registraDatabase: the boxes into the selected database's node.
Registration registerSelected(HWND dialog, Administration& a) {
  // Taken before the checks below, so the typed password reaches the editor even if no rights are
  // registered.
  a.editor.setPassword(typedPassword(dialog, IDC_PERM_PASSWORD));
  const std::string database = selectedText(GetDlgItem(dialog, IDC_PERM_AUTHORISED));
  const DatabaseNode* node = a.editor.node(database);
  if (!node) return Registration::nothing;
  bool overwrite = false;
  if (node->registered) {
    win::noteMessageCode("S074", database.c_str(), nullptr);
    win::GlobalBlock text(errore("S074", database.c_str(), a.session));
    // Without a text the question cannot be asked, and that counts as a No: the rights registered
    // earlier stay.
    overwrite = text && win::askYesNo(dialog, win::blockText(text.get()).c_str()) == IDYES;
    if (!overwrite) return Registration::refused;
  }
  // The last argument is true only after a Yes; for a node registered for the first time it is
  // false.
  a.editor.registerRights(database, checkedRights(dialog), overwrite);
  messErrore("Q078", "", a.session);
  // OK can now write the profile without registering again. A click on a box, a new choice or a
  // visit to the options takes this back.
  a.registered = true;
  return Registration::stored;
}

INT_PTR startProfile(HWND dialog, Administration& a) {
  SendDlgItemMessageA(dialog, IDC_PERM_PASSWORD, EM_LIMITTEXT, kPasswordWidth, 0);
  HWND available = GetDlgItem(dialog, IDC_PERM_AVAILABLE);
  const std::vector<std::string> catalogue = catalogueNames(dialog, a.session);
  // Without a catalogue there is nothing to grant rights on, so the dialog ends with 0 before it
  // is filled.
  if (catalogue.empty()) {
    EndDialog(dialog, 0);
    return TRUE;
  }
  for (const std::string& name : catalogue) win::addComboItem(available, name);
  win::setControlText(dialog, IDC_PERM_PROFILE, a.editor.name());
  win::setControlText(dialog, IDC_PERM_PASSWORD, a.editor.password());
  HWND authorised = GetDlgItem(dialog, IDC_PERM_AUTHORISED);
  for (const std::string& name : a.editor.listedNames()) win::addListItem(authorised, name);
  if (SendMessageA(authorised, LB_GETCOUNT, 0, 0) > 0) {
    // A selection set by LB_SETCURSEL sends no LBN_SELCHANGE, so selectAuthorised does not run and
    // the rights are shown here.
    SendMessageA(authorised, LB_SETCURSEL, 0, 0);
    if (const DatabaseNode* node = a.editor.node(selectedText(authorised))) showRights(dialog, node->entry.rights);
  }
  // Shows the first database without choosing it, since CB_SETCURSEL sends no CBN_SELCHANGE.
  SendMessageA(available, CB_SETCURSEL, 0, 0);
  // OK pressed straight away therefore runs registerSelected, which asks first if the selected
  // database is already registered.
  a.registered = false;
  return TRUE;
}

void chooseAvailable(HWND dialog, Administration& a) {
  HWND available = GetDlgItem(dialog, IDC_PERM_AVAILABLE);
  const LRESULT at = SendMessageA(available, CB_GETCURSEL, 0, 0);
  if (at == CB_ERR) return;
  char name[64] = {};
  // CB_GETLBTEXT takes no buffer size, so the length is asked first. A name of 63 characters fits
  // with its NUL; one of 64 or more is left alone.
  if (SendMessageA(available, CB_GETLBTEXTLEN, at, 0) >= LRESULT(sizeof name)) return;
  SendMessageA(available, CB_GETLBTEXT, at, reinterpret_cast<LPARAM>(name));
  HWND authorised = GetDlgItem(dialog, IDC_PERM_AUTHORISED);
  // A database with a node is already in the authorised list and must not enter it twice.
  if (a.editor.node(name)) {
    win::messageBeep();
    return;
  }
  // The earlier pending choice leaves the list.
  for (const std::string& listed : a.editor.listedNames()) {
    if (a.editor.isPending(listed)) {
      const LRESULT old = findExact(authorised, listed);
      if (old != LB_ERR) SendMessageA(authorised, LB_DELETESTRING, old, 0);
    }
  }
  // Comes after the loop, which has to see the earlier choice while it is still the pending one.
  a.editor.choose(name);
  const LRESULT added = win::addListItem(authorised, name);
  // registerSelected works on the selected entry, so the new one becomes the selection, with its
  // boxes cleared.
  SendMessageA(authorised, LB_SETCURSEL, added, 0);
  showRights(dialog, {});
  a.registered = false;
}

void selectAuthorised(HWND dialog, Administration& a) {
  const DatabaseNode* node = a.editor.node(selectedText(GetDlgItem(dialog, IDC_PERM_AUTHORISED)));
  // Only a registered node has rights to show. Any other selection clears the boxes and makes OK
  // register it before writing.
  if (node && node->registered) {
    showRights(dialog, node->entry.rights);
  } else {
    showRights(dialog, {});
    a.registered = false;
  }
}

void deleteAuthorised(HWND dialog, Administration& a) {
  HWND authorised = GetDlgItem(dialog, IDC_PERM_AUTHORISED);
  const LRESULT at = SendMessageA(authorised, LB_GETCURSEL, 0, 0);
  if (at == LB_ERR) {
    win::messageBeep();
    return;
  }
  // The text is read before the entry goes, because the editor finds its node by name. The
  // profile's record changes only when OK writes it.
  const std::string name = win::listItemText(authorised, at);
  SendMessageA(authorised, LB_DELETESTRING, at, 0);
  a.editor.remove(name);
  showRights(dialog, {});
}

INT_PTR profileRights(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  Administration* a = win::dialogParam<Administration>(dialog, message, lParam);
  if (!a) return FALSE;
  switch (message) {
    case WM_INITDIALOG:
      return startProfile(dialog, *a);
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      if (std::find(std::begin(kRightBoxes), std::end(kRightBoxes), id) != std::end(kRightBoxes)) {
        // The handler turns the tick over itself. A button style that does so automatically would
        // turn it a second time, and the two would cancel out.
        win::setChecked(dialog, id, !win::isChecked(dialog, id));
        a->registered = false;
        return TRUE;
      }
      switch (id) {
        case IDC_PERM_AVAILABLE:
          if (HIWORD(wParam) == CBN_SELCHANGE) chooseAvailable(dialog, *a);
          return TRUE;
        case IDC_PERM_AUTHORISED:
          if (HIWORD(wParam) == LBN_SELCHANGE) selectAuthorised(dialog, *a);
          return TRUE;
        case IDC_PERM_REGISTER:
          registerSelected(dialog, *a);
          return TRUE;
        case IDC_PERM_DELETE:
          deleteAuthorised(dialog, *a);
          return TRUE;
        case IDC_PERM_OPTIONS: {
          // Set before the dialog opens: startOptions and saveModes find their node through this
          // name.
          a->optionsDatabase = selectedText(GetDlgItem(dialog, IDC_PERM_AUTHORISED));
          DialogBoxParamA(resourcesOf(a->session), "OPZIONIPERM", dialog, OpzioniPermProc, reinterpret_cast<LPARAM>(a));
          // Set back whether or not the options were saved, so OK registers again and, for a node
          // already registered, asks about overwriting first.
          a->registered = false;
          return TRUE;
        }
        case IDOK: {
          // Boxes changed since the last registration are stored first. A refused overwrite writes
          // nothing and keeps the dialog open; with no database selected the step is passed over,
          // so a profile can be written without any.
          if (!a->registered) {
            if (registerSelected(dialog, *a) == Registration::refused) return TRUE;
          }
          // Read again, because registerSelected does not run when the rights are already
          // registered and the password may have been typed after that.
          a->editor.setPassword(typedPassword(dialog, IDC_PERM_PASSWORD));
          const AdminResult r = a->copy->writeProfile(a->editor.toEntry(), a->editor.storedName());
          report(r, *a);
          EndDialog(dialog, r == AdminResult::ok ? 1 : 0);
          return TRUE;
        }
        case IDCANCEL:
          // Loads the profile again from the work copy, which drops the registrations, deletions
          // and field modes made in this dialog. A profile without a stored name is looked up
          // under its present one.
          loadProfile(*a, a->editor.storedName().empty() ? a->editor.name() : a->editor.storedName());
          EndDialog(dialog, 0);
          return TRUE;
      }
      return FALSE;
    }
  }
  return FALSE;
}

// ---- The modes of a database's fields

struct Options {
  HWND list = nullptr;
  HFONT font = nullptr;
  // The texts of modes 0, 1 and 2, in the order of kModeButtons.
  std::string modeTexts[3];
  // The list view goes with the dialog as its child window. The font does not, and is deleted at
  // WM_NCDESTROY, when the list no longer uses it.
  ~Options() {
    if (font) DeleteObject(font);
  }
};

// The mode itself is kept in the item's lParam, and the second column only shows it; both are set
// here so that they stay in step. A mode above 2 keeps its number but appears with the text of
// mode 0.
void setItemMode(const Options& o, int item, uint8_t mode) {
  LVITEMA lv{};
  lv.mask = LVIF_PARAM;
  lv.iItem = item;
  lv.lParam = mode;
  SendMessageA(o.list, LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&lv));
  std::string text = o.modeTexts[mode < 3 ? mode : 0];
  lv = {};
  lv.iSubItem = 1;
  lv.pszText = text.data();
  SendMessageA(o.list, LVM_SETITEMTEXTA, item, reinterpret_cast<LPARAM>(&lv));
}

uint8_t itemMode(const Options& o, int item) {
  // Zeroed, so an item that cannot be read counts as mode 0, active.
  LVITEMA lv{};
  lv.mask = LVIF_PARAM;
  lv.iItem = item;
  SendMessageA(o.list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&lv));
  return static_cast<uint8_t>(lv.lParam);
}

std::string itemName(const Options& o, int item) {
  char text[64] = {};
  LVITEMA lv{};
  // The subitem stays 0, the column of the names. A name longer than 63 characters would come back
  // cut.
  lv.pszText = text;
  lv.cchTextMax = sizeof text;
  SendMessageA(o.list, LVM_GETITEMTEXTA, item, reinterpret_cast<LPARAM>(&lv));
  return text;
}

// Every field of the session's database but the automatic codes, each with
// the mode stored for it, or with `allActive` all at 0.
void fillFields(const Options& o, HGLOBAL session, const DatabaseEntry& entry, bool allActive) {
  SendMessageA(o.list, LVM_DELETEALLITEMS, 0, 0);
  // This is the table of the session's current database, so startOptions must have switched the
  // session and run leggiInfo before this is called.
  HGLOBAL table = win::readSession(session).fieldTable;
  win::FieldTableView fields(table);
  for (const TabellaCampi& field : fields) {
    if (field.type == 16) continue;  // an automatic code: nothing to hide
    std::string name = win::entryText(field.name);
    LVITEMA lv{};
    lv.mask = LVIF_TEXT;
    // An index past the end only means "add". The list sorts by name, so the item's real place is
    // the value returned, and setItemMode needs that one.
    lv.iItem = 0x7FFFFFFF;
    lv.pszText = name.data();
    const int item = static_cast<int>(SendMessageA(o.list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&lv)));
    if (item >= 0) setItemMode(o, item, allActive ? 0 : storedFieldMode(entry, name));
  }
}

int selectedItem(const Options& o) {
  // The search begins before the first item and gives -1 when no field is selected. LVS_SINGLESEL
  // allows one selection at most.
  return static_cast<int>(SendMessageA(o.list, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED));
}

constexpr int kModeButtons[3] = {IDC_PERMOPT_ACTIVE, IDC_PERMOPT_VIEW_ONLY, IDC_PERMOPT_HIDDEN};

INT_PTR startOptions(HWND dialog, Administration& a, Options& o) {
  DatabaseNode* node = a.editor.node(a.optionsDatabase);
  if (!node) {
    win::messageBeep();
    EndDialog(dialog, 0);
    return TRUE;
  }
  win::setControlText(dialog, IDC_PERMOPT_DATABASE, a.optionsDatabase);
  win::setControlText(dialog, IDC_PERMOPT_PROFILE, a.editor.name());
  // The database becomes the session's, so that its field table is read.
  LONG kind = 0;
  const LONG code = GetCodeBD(a.optionsDatabase.c_str(), a.session, &kind);
  // Without a code the session cannot be switched, and it is still untouched at this point.
  if (code == 0) {
    EndDialog(dialog, 0);
    return TRUE;
  }
  {
    // Name and code change together under one lock, and the block ends it before leggiInfo works
    // on the session. permissionDatabase has kept the earlier pair and puts it back after the
    // administration.
    win::Locked<SessioneDB> s(a.session);
    if (!s) {
      EndDialog(dialog, 0);
      return TRUE;
    }
    lstrcpynA(s->databaseName, a.optionsDatabase.c_str(), sizeof s->databaseName);
    s->databaseCode = code;
  }
  // The session stays on the new database even if this fails; permissionDatabase notices that by
  // the code.
  if (leggiInfo(dialog, a.session) <= 0) {
    EndDialog(dialog, 0);
    return TRUE;
  }
  HINSTANCE resources = resourcesOf(a.session);
  const int ids[3] = {IDS_PERMISSION_MODE_ACTIVE, IDS_PERMISSION_MODE_VIEW_ONLY, IDS_PERMISSION_MODE_HIDDEN};
  for (int k = 0; k < 3; ++k) {
    // Zeroed, so a text absent from the resources leaves its mode with an empty one.
    char text[64] = {};
    LoadStringA(resources, ids[k], text, sizeof text);
    o.modeTexts[k] = text;
  }
  // The list in the place of the template's frame.
  HWND place = GetDlgItem(dialog, IDC_PERMOPT_FIELDS);
  RECT r{};
  GetWindowRect(place, &r);
  // Turns screen coordinates into the dialog's own; the 2 counts the rectangle's corners as two
  // points.
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  // The frame is hidden, not destroyed, and the new list takes the same id. The code therefore
  // reaches the list through o.list and not through GetDlgItem.
  ShowWindow(place, SW_HIDE);
  INITCOMMONCONTROLSEX init{sizeof init, ICC_LISTVIEW_CLASSES};
  InitCommonControlsEx(&init);
  o.list = CreateWindowExA(WS_EX_CLIENTEDGE, WC_LISTVIEWA, "",
                           WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS |
                               LVS_SORTASCENDING | LVS_NOCOLUMNHEADER,
                           r.left, r.top, r.right - r.left, r.bottom - r.top, dialog,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_PERMOPT_FIELDS)), nullptr, nullptr);
  if (!o.list) {
    EndDialog(dialog, 0);
    return TRUE;
  }
  HDC dc = GetDC(dialog);
  // A negative height asks for the character height without the internal leading. For 8 points at
  // 96 dots per inch, 8 * 96 / 72 is 10.67, rounded to 11, so the height is -11.
  const int height = -MulDiv(8, GetDeviceCaps(dc, LOGPIXELSY), 72);
  ReleaseDC(dialog, dc);
  o.font = CreateFontA(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, "MS Sans Serif");
  if (o.font) SendMessageA(o.list, WM_SETFONT, reinterpret_cast<WPARAM>(o.font), FALSE);
  RECT client{};
  GetClientRect(o.list, &client);
  // Room for the vertical scroll bar is left out, so that its appearance does not cover the column
  // of the modes.
  const int width = client.right - client.left - GetSystemMetrics(SM_CXVSCROLL);
  LVCOLUMNA column{};
  column.mask = LVCF_WIDTH;
  column.cx = width * 2 / 3;
  SendMessageA(o.list, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&column));
  // The remainder and not a third, so that the division loses no pixel: a width of 301 gives 200
  // and 101.
  column.cx = width - width * 2 / 3;
  SendMessageA(o.list, LVM_INSERTCOLUMNA, 1, reinterpret_cast<LPARAM>(&column));
  fillFields(o, a.session, node->entry, false);
  SetFocus(o.list);
  return FALSE;  // the focus is set
}

// salvaModiCampi: the modes into the node; false ("S071") when no field is
// left active.
bool saveModes(HWND, Administration& a, const Options& o) {
  std::vector<std::pair<std::string, uint8_t>> modes;
  const int n = static_cast<int>(SendMessageA(o.list, LVM_GETITEMCOUNT, 0, 0));
  // Every listed field is read back with its mode, also those at 0, since the test for an active
  // field needs them all.
  for (int k = 0; k < n; ++k) modes.emplace_back(itemName(o, k), itemMode(o, k));
  std::optional<std::vector<FieldEntry>> entries = fieldEntriesFromModes(modes);
  if (!entries) {
    messErrore("S071", "", a.session);
    return false;
  }
  // The modes go only into the editor's node; they reach the work copy when the profile's own
  // dialog is confirmed.
  if (DatabaseNode* node = a.editor.node(a.optionsDatabase)) node->entry.fields = std::move(*entries);
  return true;
}

INT_PTR fieldOptions(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  Administration* a = win::dialogParam<Administration>(dialog, message, lParam);
  if (!a) return FALSE;
  // The options' own state lives in a property of the window.
  Options* o = static_cast<Options*>(GetPropA(dialog, "TolmerisOptions"));
  switch (message) {
    case WM_INITDIALOG: {
      auto made = std::make_unique<Options>();
      // Set before startOptions fills the list: the list notifies the dialog during that work, and
      // this procedure then finds its state through the property.
      SetPropA(dialog, "TolmerisOptions", made.get());
      // From here the window owns the object. WM_NCDESTROY deletes it, also when startOptions ends
      // the dialog early.
      o = made.release();
      return startOptions(dialog, *a, *o);
    }
    case WM_NOTIFY: {
      const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
      if (o && header->hwndFrom == o->list && header->code == LVN_ITEMCHANGED) {
        const NMLISTVIEW* change = reinterpret_cast<const NMLISTVIEW*>(lParam);
        // LVN_ITEMCHANGED also comes for a changed lParam and for an item that loses the
        // selection. Only a field newly selected may move the radio buttons.
        if ((change->uNewState & LVIS_SELECTED) && !(change->uOldState & LVIS_SELECTED)) {
          const uint8_t mode = itemMode(*o, change->iItem);
          CheckRadioButton(dialog, IDC_PERMOPT_ACTIVE, IDC_PERMOPT_HIDDEN, kModeButtons[mode < 3 ? mode : 0]);
        }
      }
      return FALSE;
    }
    case WM_COMMAND: {
      if (!o) return FALSE;
      const int id = LOWORD(wParam);
      for (int mode = 0; mode < 3; ++mode) {
        // A button's place in the array is its mode: the hidden button is at 2 and stores 2. With
        // no field selected only the button itself changes.
        if (id != kModeButtons[mode]) continue;
        CheckRadioButton(dialog, IDC_PERMOPT_ACTIVE, IDC_PERMOPT_HIDDEN, id);
        const int item = selectedItem(*o);
        if (item >= 0) setItemMode(*o, item, static_cast<uint8_t>(mode));
        return TRUE;
      }
      switch (id) {
        case IDC_PERMOPT_ALL_ACTIVE:
          // Only the list is refilled with zeros; the node keeps its modes until OK, so Cancel
          // still undoes this.
          if (DatabaseNode* node = a->editor.node(a->optionsDatabase)) fillFields(*o, a->session, node->entry, true);
          return TRUE;
        case IDOK:
          if (saveModes(dialog, *a, *o)) EndDialog(dialog, 1);
          return TRUE;
        case IDCANCEL:
          EndDialog(dialog, 0);
          return TRUE;
      }
      return FALSE;
    }
    case WM_NCDESTROY:
      // The last message a window gets, so nothing asks for the state afterwards. Before
      // WM_INITDIALOG the pointer is null, and deleting null does nothing.
      RemovePropA(dialog, "TolmerisOptions");
      delete o;
      return FALSE;
  }
  return FALSE;
}

// ---- The reset

INT_PTR resetDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // HGLOBAL is a plain void pointer, so the handle itself serves as the dialog's parameter, with
  // no Administration behind it.
  const HGLOBAL session = win::dialogParam<std::remove_pointer_t<HGLOBAL>>(dialog, message, lParam);
  switch (message) {
    case WM_INITDIALOG:
      SendDlgItemMessageA(dialog, IDC_PERMRESET_PASSWORD, EM_LIMITTEXT, 30, 0);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK: {
          const std::string path = permissionsFilePath(session);
          std::string typed = win::controlText(dialog, IDC_PERMRESET_PASSWORD);
          // Emptied at once, so the password does not stay in the box while the file is read or
          // after a wrong try.
          win::setControlText(dialog, IDC_PERMRESET_PASSWORD, "");
          PermissionsFile file;
          const std::string administrator(kAdministrator);
          const ReadOutcome outcome = readPermissions(dialog, path, &file, &administrator);
          bool matches = false;
          // A file that does not exist is no read failure: the typed password is then checked
          // against the file object as it stands. One that exists but cannot be opened takes the
          // other branch.
          if (outcome == ReadOutcome::ok || (outcome == ReadOutcome::cannotOpen && permissionsFileMissing(path))) {
            matches = administratorPasswordMatches(file, typed);
          } else {
            // A file that cannot be read is not reset on a password it may not hold.
            wipe(typed.data(), typed.size());
            reportReadFailure(outcome, path, session);
            EndDialog(dialog, 0);
            return TRUE;
          }
          // Wiped before any message box, which would otherwise keep the password in memory as
          // long as it stays open.
          wipe(typed.data(), typed.size());
          if (!matches) {
            messErrore("S072", "", session);
            SetFocus(GetDlgItem(dialog, IDC_PERMRESET_PASSWORD));
            return TRUE;
          }
          // An administration open on any machine holds the work copy: the
          // reset waits for it to end, and a wait given up deletes nothing.
          auto files = win::makeWaitingFileSystem(dialog);
          const AdminResult reset = resetPermissions(*files, path);
          // The user gave up the wait, so there is no message, and the open dialog allows another
          // try.
          if (reset == AdminResult::busy) return TRUE;
          if (reset != AdminResult::ok) {
            messErrore("S068", "", session);
            return TRUE;
          }
          messErrore("S069", "", session);
          // Only this path ends the dialog with 1, which resetPermission reports as done.
          EndDialog(dialog, 1);
          return TRUE;
        }
        case IDCANCEL:
          EndDialog(dialog, 0);
          return TRUE;
      }
      return FALSE;
  }
  return FALSE;
}

HGLOBAL sessionOfAdministration(HWND dialog) {
  const Administration* a = win::dialogParam<Administration>(dialog);
  return a ? a->session : nullptr;
}

template <typename Procedure>
INT_PTR guarded(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, Procedure procedure) {
  // At WM_INITDIALOG the window has not stored its parameter yet, so the session is taken from
  // lParam. For other messages it comes from the stored administration, or is null when there is
  // none yet.
  HGLOBAL session = message == WM_INITDIALOG && lParam ? reinterpret_cast<Administration*>(lParam)->session
                                                       : sessionOfAdministration(dialog);
  return win::guardDialog(dialog, session, [&] { return procedure(dialog, message, wParam, lParam); });
}

bool signedInAsAdministrator(HGLOBAL session) {
  // A session that cannot be locked counts as not signed in. The name must match exactly, letter
  // case included.
  win::Locked<SessioneDB> s(session);
  return s && fixedText(s->profileName, sizeof s->profileName) == kAdministrator;
}

}  // namespace

// This and the next three dialogs must be opened with an Administration as their parameter,
// because guarded() reads lParam as one.
INT_PTR CALLBACK PermDefinProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return guarded(dialog, message, wParam, lParam, profileList);
}

INT_PTR CALLBACK InsPermAdminProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return guarded(dialog, message, wParam, lParam, administratorProfile);
}

INT_PTR CALLBACK InsPermProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return guarded(dialog, message, wParam, lParam, profileRights);
}

INT_PTR CALLBACK OpzioniPermProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return guarded(dialog, message, wParam, lParam, fieldOptions);
}

// The parameter here is the session handle and not an Administration, so guarded() cannot be used:
// it would read the handle as that struct.
INT_PTR CALLBACK ResetPermissionProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  const HGLOBAL session = win::dialogParam<std::remove_pointer_t<HGLOBAL>>(dialog, message, lParam);
  return win::guardDialog(dialog, session, [&] { return resetDialog(dialog, message, wParam, lParam); });
}

// Returns 1 when the profiles were saved, and -1 when the save failed or the list's dialog could
// not be made. It returns 0 for a cancelled or broken-off administration, for any other signed-in
// profile, and when the session's own database cannot be read back.
LONG WINAPI permissionDatabase(HWND owner, HGLOBAL session) {
  return win::guardExport(0, session, [&]() -> LONG {
    if (!session || !signedInAsAdministrator(session)) return 0;
    int32_t code = 0;
    char name[sizeof SessioneDB::databaseName] = {};
    {
      // Code and name are copied out and the lock ends with the block, before the dialogs lock the
      // session themselves.
      win::Locked<SessioneDB> s(session);
      if (!s) return 0;
      code = s->databaseCode;
      std::memcpy(name, s->databaseName, sizeof name);
    }
    // The dialogs hold only the address of this local, which works because DialogBoxParamA returns
    // after the dialog has ended.
    Administration a;
    a.session = session;
    a.path = permissionsFilePath(session);
    a.files = win::makeWaitingFileSystem(owner, true);
    const INT_PTR r =
        DialogBoxParamA(resourcesOf(session), "PERMDEFINPROC", owner, PermDefinProc, reinterpret_cast<LPARAM>(&a));
    // The options read another database's definition: the session's own comes back.
    bool moved = false;
    {
      win::Locked<SessioneDB> s(session);
      if (!s) return 0;
      // The code shows whether the options switched databases: a session on 7 whose options showed
      // 9 gets 7 and its name back, while options on 7 itself leave nothing to restore.
      moved = s->databaseCode != code;
      if (moved) {
        s->databaseCode = code;
        std::memcpy(s->databaseName, name, sizeof name);
      }
    }
    // The fields alone are not enough: the definition read for the other database has to be
    // replaced too. A session that had code 0 gets its values back without a read.
    if (moved && code != 0) {
      const HCURSOR old = SetCursor(LoadCursor(nullptr, IDC_WAIT));
      const LONG read = leggiInfo(owner, session);
      SetCursor(old);
      if (read <= 0) return 0;
    }
    return r == 1 ? 1 : r == -1 ? -1 : 0;
  });
}

LONG WINAPI resetPermission(HWND owner, HGLOBAL session) {
  return win::guardExport(0, session, [&]() -> LONG {
    if (!session || !signedInAsAdministrator(session)) return 0;
    const INT_PTR r = DialogBoxParamA(resourcesOf(session), "RESETPERMISSION", owner, ResetPermissionProc,
                                      reinterpret_cast<LPARAM>(session));
    // A dialog that could not be made (-1) counts as a cancelled one: the result is 1 only after a
    // completed reset.
    return r == 1 ? 1 : 0;
  });
}
