/*
 * Small helpers for dialogs: they keep a value with the window, move text in and out of controls,
 * fill and read list boxes, and show a dialog over a whole work area. The text readers give an
 * empty string when there is nothing to read. List and combo items go through one routine that
 * ties data to each text, and selectedListData gets that data back for the current selection.
 */
#include "tolmeris/win/dialog.h"

namespace tolmeris::win {

LONG_PTR detail::keptDialogValue(HWND dialog) {
  // DWLP_USER exists only in dialog windows, so both functions need a dialog and not just any
  // window.
  return GetWindowLongPtrA(dialog, DWLP_USER);
}

void detail::keepDialogValue(HWND dialog, LONG_PTR value) {
  SetWindowLongPtrA(dialog, DWLP_USER, value);
}

std::string controlText(HWND control) {
  if (!control) return {};
  const int length = GetWindowTextLengthA(control);
  if (length <= 0) return {};
  std::string text(static_cast<size_t>(length) + 1, '\0');
  const int got = GetWindowTextA(control, text.data(), length + 1);
  // The measured length may be larger than the real one, so the string is cut to what was copied,
  // which also drops the terminator.
  text.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return text;
}

std::string controlText(HWND dialog, int id) {
  return controlText(GetDlgItem(dialog, id));
}

void setControlText(HWND dialog, int id, const std::string& text) {
  SetDlgItemTextA(dialog, id, text.c_str());
}

bool isChecked(HWND dialog, int id) {
  return IsDlgButtonChecked(dialog, id) == BST_CHECKED;
}

void setChecked(HWND dialog, int id, bool on) {
  CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED);
}

namespace {

// Adds an item with its data through the add and set-data messages of a list
// or combo box.
LRESULT addItem(HWND box, UINT add, UINT setData, std::string_view text, LPARAM data) {
  const std::string item(text);
  const LRESULT at = SendMessageA(box, add, 0, reinterpret_cast<LPARAM>(item.c_str()));
  // The messages report errors as -1 or, when space runs out, -2; callers see -1 for both.
  if (at < 0) return -1;
  // A sorted box may insert the text anywhere, so the data goes to the index it returned.
  SendMessageA(box, setData, static_cast<WPARAM>(at), data);
  return at;
}

}  // namespace

LRESULT addListItem(HWND list, std::string_view text, LPARAM data) {
  return addItem(list, LB_ADDSTRING, LB_SETITEMDATA, text, data);
}

LRESULT addComboItem(HWND combo, std::string_view text, LPARAM data) {
  return addItem(combo, CB_ADDSTRING, CB_SETITEMDATA, text, data);
}

std::string listItemText(HWND list, LRESULT index) {
  if (index < 0) return {};
  const LRESULT length = SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
  if (length == LB_ERR || length < 0) return {};
  std::string text(static_cast<size_t>(length) + 1, '\0');
  const LRESULT got = SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
  text.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return text;
}

LPARAM selectedListData(HWND list, LPARAM none) {
  const LRESULT at = SendMessageA(list, LB_GETCURSEL, 0, 0);
  // The caller should pick a value for none that no item carries, or the two cases look alike.
  if (at == LB_ERR) return none;
  return static_cast<LPARAM>(SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(at), 0));
}

void showMaximised(HWND dialog, HWND anchor) {
  MONITORINFO screen{};
  screen.cbSize = sizeof screen;
  if (!GetMonitorInfoA(MonitorFromWindow(anchor, MONITOR_DEFAULTTOPRIMARY), &screen)) {
    ShowWindow(dialog, SW_SHOWMAXIMIZED);
    return;
  }
  const RECT& area = screen.rcWork;
  // This fills the work area even if the placement below cannot be read. SWP_NOZORDER makes the
  // null second argument be ignored.
  SetWindowPos(dialog, nullptr, area.left, area.top, area.right - area.left, area.bottom - area.top,
               SWP_NOZORDER | SWP_SHOWWINDOW);
  WINDOWPLACEMENT place{};
  place.length = sizeof place;
  if (GetWindowPlacement(dialog, &place)) {
    // Workspace coordinates: from the work area's corner.
    place.rcNormalPosition = {0, 0, area.right - area.left, area.bottom - area.top};
    place.showCmd = SW_SHOWMAXIMIZED;
    place.flags = 0;
    SetWindowPlacement(dialog, &place);
  }
}

}  // namespace tolmeris::win
