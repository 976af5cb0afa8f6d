/*
 * Ends a dialog with the result that a table of answers gives for the button pressed.
 */
#include "tolmeris/win/question_dialog.h"

namespace tolmeris::win {

INT_PTR answerDialog(HWND dialog, UINT message, WPARAM wParam, std::span<const DialogAnswer> answers) noexcept {
  if (message == WM_INITDIALOG) return TRUE;
  int button = 0;
  if (message == WM_COMMAND) {
    button = LOWORD(wParam);
  } else if (message == WM_CLOSE) {
    // The close box counts as Cancel; if the table has no IDCANCEL row, the dialog stays open.
    button = IDCANCEL;
  } else {
    return FALSE;
  }
  for (const DialogAnswer& a : answers) {
    if (a.button != button) continue;
    EndDialog(dialog, a.result);
    return TRUE;
  }
  return FALSE;
}

INT_PTR CALLBACK yesNoProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) noexcept {
  static constexpr DialogAnswer kYesNo[] = {{IDOK, 1}, {IDCANCEL, 0}};
  return answerDialog(dialog, message, wParam, kYesNo);
}

}  // namespace tolmeris::win
