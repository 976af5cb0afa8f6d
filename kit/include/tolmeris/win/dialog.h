// Dialog procedures: the parameter that a dialog is started with, kept in
// DWLP_USER and handed back typed; the guard that lets no exception out of a
// procedure; the text of a control and the filling of a list.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace tolmeris::win {

// The dialog's parameter as a T*: on WM_INITDIALOG `lParam` is kept in
// DWLP_USER and given back; on every later message the kept value; nullptr
// for messages that come before WM_INITDIALOG.
template <typename T>
T* dialogParam(HWND dialog, UINT message, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrA(dialog, DWLP_USER, static_cast<LONG_PTR>(lParam));
    return reinterpret_cast<T*>(lParam);
  }
  return reinterpret_cast<T*>(GetWindowLongPtrA(dialog, DWLP_USER));
}

// The kept parameter of a dialog whose WM_INITDIALOG has passed.
template <typename T>
T* dialogParam(HWND dialog) {
  return reinterpret_cast<T*>(GetWindowLongPtrA(dialog, DWLP_USER));
}

// Runs `handler` (an INT_PTR() callable) for a dialog procedure and lets no
// exception cross the procedure: a failure calls `reportFailure` (which shows
// "G001" in the program's way), ends the dialog with `failed` and answers TRUE.
template <typename Report, typename Handler>
INT_PTR guardDialogWith(HWND dialog, Report&& reportFailure, Handler&& handler, INT_PTR failed = 0) noexcept {
  try {
    return handler();
  } catch (...) {
    try {
      reportFailure();
    } catch (...) {
    }
    EndDialog(dialog, failed);
    return TRUE;
  }
}

// Shows "G001" through the message service, in the language of `session`
// (which may be 0).
void showDialogFailure(HGLOBAL session) noexcept;

// guardDialogWith for the programs and libraries that show their messages
// through the message service.
template <typename Handler>
INT_PTR guardDialog(HWND dialog, HGLOBAL session, Handler&& handler, INT_PTR failed = 0) noexcept {
  return guardDialogWith(dialog, [session] { showDialogFailure(session); }, handler, failed);
}

// The whole text of a control, however long.
std::string controlText(HWND control);
std::string controlText(HWND dialog, int id);
void setControlText(HWND dialog, int id, const std::string& text);

bool isChecked(HWND dialog, int id);
void setChecked(HWND dialog, int id, bool on);

// Adds `text` to a list box with `data` as the item's data; the item's index,
// or -1.
LRESULT addListItem(HWND list, std::string_view text, LPARAM data = 0);
// The same for a combo box.
LRESULT addComboItem(HWND combo, std::string_view text, LPARAM data = 0);

// Fills a list box with one item for each element of `items`: `text(e)` as
// the item's text, `data(e)` as its data.
template <typename Range, typename Text, typename Data>
void fillList(HWND list, const Range& items, Text&& text, Data&& data) {
  for (const auto& e : items) addListItem(list, text(e), static_cast<LPARAM>(data(e)));
}

// The text of a list box's item (LB_ERR or a bad index: "").
std::string listItemText(HWND list, LRESULT index);
// The data of the selected item of a list box, or `none` without a selection.
LPARAM selectedListData(HWND list, LPARAM none = -1);

}  // namespace tolmeris::win
