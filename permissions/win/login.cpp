// Login: the main program's profile and password, the definition program's
// Administrator password, and the loading of the profile's rights into the
// session.
#include <windows.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "gardel.h"
#include "permissions_file.h"
#include "permissions_reader.h"
#include "session_profile.h"
#include "tolmeris/notelk.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/export_guard.h"
#include "tolmeris/win/session_snapshot.h"

using namespace tolmeris;
using namespace tolmeris::permissions;

namespace {

// controllaPassword: checks the password of a profile against the file and,
// when right, signs the profile in. 1 signed in; 0 wrong password; -1 the
// check could not be made (the user gave up waiting, the file cannot be read
// or is damaged, out of memory): the dialog then ends.
LONG controllaPassword(HWND owner, HGLOBAL session, std::string_view name, std::string_view password) {
  const std::string path = permissionsFilePath(session);
  PermissionsFile file;
  const std::string wanted(name);
  const ReadOutcome outcome = readPermissions(owner, path, &file, &wanted);
  if (outcome == ReadOutcome::cancelled) return -1;
  const bool administrator = name == kAdministrator;
  const StoredPassword builtIn(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(kBuiltInPassword), sizeof kBuiltInPassword - 1));
  if (outcome == ReadOutcome::cannotOpen && permissionsFileMissing(path)) {
    // Gone since the dialog opened: only the built-in password signs in.
    if (!administrator || !builtIn.matches(password)) return 0;
    setProfileWithoutRights(session, kAdministrator);
    return 1;
  }
  if (outcome != ReadOutcome::ok) {
    // A file that is there but cannot be read, or is damaged, grants nothing.
    reportReadFailure(outcome, path, session);
    return -1;
  }
  if (const ProfileRecord* record = file.find(name)) {
    if (!record->password.matches(password)) return 0;
    return caricaPermessi(session, *record);
  }
  if (administrator) {
    if (!builtIn.matches(password)) return 0;
    setProfileWithoutRights(session, kAdministrator);
    return 1;
  }
  // The profile was removed since the list was filled: signed in without a
  // profile, so that every right is refused.
  setProfileWithoutRights(session, "");
  return 1;
}

// The typed password, at most one character more than the field holds (so
// that a longer one is seen as longer), wiped when it goes.
class TypedPassword {
 public:
  explicit TypedPassword(HWND edit) {
    const int length = GetWindowTextLengthA(edit);
    GetWindowTextA(edit, text_, sizeof text_);
    length_ = std::min<size_t>(static_cast<size_t>(std::max(length, 0)), kPasswordWidth + 1);
  }
  ~TypedPassword() { wipe(text_, sizeof text_); }
  TypedPassword(const TypedPassword&) = delete;
  TypedPassword& operator=(const TypedPassword&) = delete;
  std::string_view text() const { return {text_, length_}; }

 private:
  char text_[kPasswordWidth + 2] = {};
  size_t length_ = 0;
};

// OK of either dialog: checks the password and ends the dialog, or shows
// "S072" and clears the password for another try.
void checkAndEnd(HWND dialog, HGLOBAL session, const std::string& name) {
  LONG result;
  {
    TypedPassword typed(GetDlgItem(dialog, IDC_PERMISSION_PASSWORD));
    SetDlgItemTextA(dialog, IDC_PERMISSION_PASSWORD, "");
    result = controllaPassword(dialog, session, name, typed.text());
  }
  if (result == 0) {
    messErrore("S072", "", session);
    SetFocus(GetDlgItem(dialog, IDC_PERMISSION_PASSWORD));
    return;
  }
  EndDialog(dialog, result == 1 ? 1 : 0);
}

// The live profiles of the file, or nothing after the message of a failed
// read (the dialog then ends with 0).
bool readProfiles(HWND dialog, HGLOBAL session, PermissionsFile* file) {
  const std::string path = permissionsFilePath(session);
  const std::string noProfile;  // the names alone are listed
  const ReadOutcome outcome = readPermissions(dialog, path, file, &noProfile);
  if (outcome == ReadOutcome::ok) return true;
  reportReadFailure(outcome, path, session);
  return false;
}

// The two logins: the main program's, which lists the profiles to choose
// from, and the definition program's, which signs the Administrator in.
enum class Login { profile, administrator };

// WM_INITDIALOG of either login: ends the dialog at once, signed in without
// rights, when the file lists no live profile; with 0 when it cannot be read.
INT_PTR startLogin(HWND dialog, HGLOBAL session, Login login) {
  SendDlgItemMessageA(dialog, IDC_PERMISSION_PASSWORD, EM_LIMITTEXT, kPasswordWidth, 0);
  PermissionsFile file;
  if (!readProfiles(dialog, session, &file)) {
    EndDialog(dialog, 0);
    return TRUE;
  }
  const std::vector<std::string> names = file.liveNames();
  if (names.empty()) {
    setProfileWithoutRights(session, kAdministrator);
    EndDialog(dialog, 1);
    return TRUE;
  }
  if (login == Login::administrator) {
    SetDlgItemTextA(dialog, IDC_PERMISSION_PROFILE, kAdministrator);
    SetFocus(GetDlgItem(dialog, IDC_PERMISSION_PASSWORD));
    return FALSE;  // the focus is set
  }
  HWND combo = GetDlgItem(dialog, IDC_PERMISSION_PROFILE);
  std::set<std::string> listed;  // a name twice in the file is one profile: the first
  for (const std::string& name : names) {
    if (listed.insert(name).second) SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
  }
  // The built-in profile is offered unless a profile of that name in any
  // letter case is listed.
  if (SendMessageA(combo, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(kAdministrator)) == CB_ERR) {
    SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kAdministrator));
  }
  SendMessageA(combo, CB_SETCURSEL, 0, 0);
  return TRUE;
}

// The profile chosen in the list, or nothing without a choice.
std::optional<std::string> chosenProfile(HWND dialog) {
  HWND combo = GetDlgItem(dialog, IDC_PERMISSION_PROFILE);
  const LRESULT selected = SendMessageA(combo, CB_GETCURSEL, 0, 0);
  if (selected == CB_ERR) return std::nullopt;
  const LRESULT length = SendMessageA(combo, CB_GETLBTEXTLEN, selected, 0);
  if (length == CB_ERR || length > LRESULT(kProfileNameWidth)) return std::nullopt;
  char name[kProfileNameWidth + 1] = {};
  SendMessageA(combo, CB_GETLBTEXT, selected, reinterpret_cast<LPARAM>(name));
  return std::string(name);
}

// The procedure of both logins; the parameter is the session. A failure
// ends the dialog with -1 after "G001".
INT_PTR loginDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, Login login) {
  const HGLOBAL session = win::dialogParam<std::remove_pointer_t<HGLOBAL>>(dialog, message, lParam);
  return win::guardDialog(
      dialog, session,
      [&]() -> INT_PTR {
        switch (message) {
          case WM_INITDIALOG:
            return startLogin(dialog, session, login);
          case WM_COMMAND:
            switch (LOWORD(wParam)) {
              case IDOK: {
                const std::optional<std::string> name =
                    login == Login::profile ? chosenProfile(dialog) : std::optional<std::string>(kAdministrator);
                if (name) checkAndEnd(dialog, session, *name);
                return TRUE;
              }
              case IDCANCEL:
                EndDialog(dialog, 0);
                return TRUE;
            }
            return FALSE;
        }
        return FALSE;
      },
      -1);
}

// Runs one of the login dialogs, or signs in at once without a file.
LONG runLogin(HWND owner, HGLOBAL session, const char* templateName, DLGPROC procedure, bool signInWithoutFile) {
  if (!session) return 0;
  const std::string path = permissionsFilePath(session);
  if (win::readSession(session).databaseRoot.empty()) {
    // No shared folder to look in is no proof that the file is missing.
    messErrore("F002", path.c_str(), session);
    return 0;
  }
  if (permissionsFileMissing(path)) {
    if (signInWithoutFile) setProfileWithoutRights(session, kAdministrator);
    return 1;
  }
  const INT_PTR r = DialogBoxParamA(win::readSession(session).resources, templateName, owner, procedure,
                                    reinterpret_cast<LPARAM>(session));
  return r == 1 ? 1 : r == -1 ? -1 : 0;
}

}  // namespace

INT_PTR CALLBACK PasswordProfiloProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return loginDialog(dialog, message, wParam, lParam, Login::profile);
}

INT_PTR CALLBACK PasswordDefinProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return loginDialog(dialog, message, wParam, lParam, Login::administrator);
}

LONG WINAPI testPassword(HWND owner, HGLOBAL session) {
  return win::guardExport(
      -1, session, [&] { return runLogin(owner, session, kPasswordProfiloTemplate, PasswordProfiloProc, true); });
}

LONG WINAPI testPasswordDefin(HWND owner, HGLOBAL session) {
  return win::guardExport(-1, session,
                          [&] { return runLogin(owner, session, kPasswordDefinTemplate, PasswordDefinProc, false); });
}
