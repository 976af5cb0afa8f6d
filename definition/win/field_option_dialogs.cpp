// The option dialogs that some field types ask for while a field is stored:
// the name of an automatic code, the label and start of an autonumber, and
// the database that a link field points to.
#include <string>
#include <utility>

#include "plandor.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/message_box.h"

namespace tolmeris::plandor {

// The caller's string is written only on Ok, so after Cancel it keeps its former value. An empty
// name is passed on as it is.
INT_PTR CALLBACK CodAutomProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* out = win::dialogParam<std::string>(dialog, message, lParam);
  return guardedDialog(dialog, nullptr, [&]() -> INT_PTR {
    if (message == WM_INITDIALOG) {
      SendDlgItemMessageA(dialog, IDC_DEF_OPTION_TEXT, EM_LIMITTEXT, definer::kMaxNameLength, 0);
      return TRUE;
    }
    if (message != WM_COMMAND) return FALSE;
    if (LOWORD(wParam) == IDCANCEL) {
      EndDialog(dialog, 0);
      return TRUE;
    }
    if (LOWORD(wParam) != IDOK) return FALSE;
    if (out) *out = win::controlText(dialog, IDC_DEF_OPTION_TEXT);
    EndDialog(dialog, 1);
    return TRUE;
  });
}

// The pair receives the label first and the start second. The start stays a text, so leading zeros
// typed by the user, as in "00042", reach the caller.
INT_PTR CALLBACK AutoIncProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* out = win::dialogParam<std::pair<std::string, std::string>>(dialog, message, lParam);
  return guardedDialog(dialog, nullptr, [&]() -> INT_PTR {
    if (message == WM_INITDIALOG) {
      // These limits bind what the user types: up to 6 characters for the label and 11 for the
      // start.
      SendDlgItemMessageA(dialog, IDC_DEF_OPTION_LABEL, EM_LIMITTEXT, 6, 0);
      SendDlgItemMessageA(dialog, IDC_DEF_OPTION_TEXT, EM_LIMITTEXT, 11, 0);
      return TRUE;
    }
    if (message != WM_COMMAND) return FALSE;
    if (LOWORD(wParam) == IDCANCEL) {
      EndDialog(dialog, 0);
      return TRUE;
    }
    if (LOWORD(wParam) != IDOK) return FALSE;
    if (out) {
      out->first = win::controlText(dialog, IDC_DEF_OPTION_LABEL);
      out->second = win::controlText(dialog, IDC_DEF_OPTION_TEXT);
    }
    EndDialog(dialog, 1);
    return TRUE;
  });
}

// The edit box alone decides the answer. Picking from the list merely copies a name into it, and a
// name typed by hand is taken as well.
INT_PTR CALLBACK DBLinkProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* choice = win::dialogParam<LinkChoice>(dialog, message, lParam);
  return guardedDialog(dialog, choice ? choice->app : nullptr, [&]() -> INT_PTR {
    if (message == WM_INITDIALOG) {
      SetDlgItemTextA(dialog, IDC_DEF_OPTION_LABEL, choice->fieldName.c_str());
      // The limit does not cut a text set by the program, so a longer name already held would
      // still be shown whole.
      SendDlgItemMessageA(dialog, IDC_DEF_COMPOSED_DATABASE, EM_LIMITTEXT, definer::kMaxDatabaseName, 0);
      SetDlgItemTextA(dialog, IDC_DEF_COMPOSED_DATABASE, choice->database.c_str());
      fillCatalogue(GetDlgItem(dialog, IDC_DEF_LINK_DATABASES), *choice->app, choice->app->currentCode());
      return TRUE;
    }
    if (message != WM_COMMAND) return FALSE;
    const int id = LOWORD(wParam);
    if (id == IDC_DEF_LINK_DATABASES && HIWORD(wParam) == LBN_SELCHANGE) {
      HWND list = GetDlgItem(dialog, id);
      const LRESULT at = SendMessageA(list, LB_GETCURSEL, 0, 0);
      // Without a selection the name already in the box is kept.
      if (at != LB_ERR) SetDlgItemTextA(dialog, IDC_DEF_COMPOSED_DATABASE, win::listItemText(list, at).c_str());
      return TRUE;
    }
    if (id == IDCANCEL) {
      EndDialog(dialog, 0);
      return TRUE;
    }
    if (id != IDOK || !choice) return FALSE;
    const std::string name = win::controlText(dialog, IDC_DEF_COMPOSED_DATABASE);
    // An empty name only beeps and leaves the dialog open, so a result of 1 means that
    // choice->database holds a name.
    if (name.empty()) {
      win::messageBeep();
      return TRUE;
    }
    choice->database = name;
    EndDialog(dialog, 1);
    return TRUE;
  });
}

}  // namespace tolmeris::plandor
