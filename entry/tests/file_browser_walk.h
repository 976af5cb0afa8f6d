// Driving a file browser panel from a test thread as a user does: the
// listed items, a double click on one (a drive, a folder, ".."), a file type
// chosen, a file of the list dropped with the cursor over a point of another
// window. Shared by the data-entry and the modification window's tests.
#pragma once

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

namespace tolmeris::test::browser {

inline std::string itemText(HWND list, LRESULT i) {
  const LRESULT length = SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
  if (length == LB_ERR) return {};
  std::string text(static_cast<size_t>(length) + 1, '\0');
  SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(length));
  return text;
}

// The shown list's items: text and data (1 folder, 2 file, 3 drive).
inline std::vector<std::pair<std::string, LPARAM>> items(HWND panel, int listId) {
  HWND list = GetDlgItem(panel, listId);
  std::vector<std::pair<std::string, LPARAM>> out;
  const LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i)
    out.emplace_back(itemText(list, i), SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(i), 0));
  return out;
}

// The names of the items of `data`, in list order.
inline std::vector<std::string> namesOf(HWND panel, int listId, LPARAM data) {
  std::vector<std::string> out;
  for (const auto& [text, d] : items(panel, listId))
    if (d == data) out.push_back(text);
  return out;
}

// Selects the item `text` of `data` (false when none is listed).
inline bool select(HWND panel, int listId, const std::string& text, LPARAM data) {
  HWND list = GetDlgItem(panel, listId);
  const auto all = items(panel, listId);
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i].second != data || lstrcmpiA(all[i].first.c_str(), text.c_str()) != 0) continue;
    SendMessageA(list, LB_SETCURSEL, i, 0);
    return true;
  }
  return false;
}

// A double click on the item `text` of `data`.
inline bool open(HWND panel, int listId, const std::string& text, LPARAM data) {
  if (!select(panel, listId, text, data)) return false;
  SendMessageA(panel, WM_COMMAND, MAKEWPARAM(listId, LBN_DBLCLK),
               reinterpret_cast<LPARAM>(GetDlgItem(panel, listId)));
  return true;
}

// From wherever the panel is to `folder` (a full path "X:\a\b"): its drive,
// then each folder by double click. False when a step is not listed.
inline bool walkTo(HWND panel, int listId, const std::string& folder) {
  if (folder.size() < 2 || folder[1] != ':') return false;
  if (!open(panel, listId, std::string("-") + static_cast<char>(toupper(folder[0])) + "-", 3)) return false;
  size_t at = 3;
  while (at < folder.size()) {
    const size_t end = folder.find('\\', at);
    const std::string part = folder.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (!part.empty() && !open(panel, listId, part, 1)) return false;
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return true;
}

inline std::string mask(HWND panel) {
  char text[600] = {};
  GetDlgItemTextA(panel, 540, text, sizeof text);
  return text;
}

// Chooses the line `type` of the type list, as a click does.
inline bool chooseType(HWND panel, int typesId, const char* type) {
  HWND types = GetDlgItem(panel, typesId);
  const LRESULT at = SendMessageA(types, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(type));
  if (at == LB_ERR) return false;
  SendMessageA(types, LB_SETCURSEL, static_cast<WPARAM>(at), 0);
  SendMessageA(panel, WM_COMMAND, MAKEWPARAM(typesId, LBN_SELCHANGE), reinterpret_cast<LPARAM>(types));
  return true;
}

// The item `text` of `data` selected and released with the cursor at `point`
// of `target`'s client area: the drop message the list sends its panel.
inline bool drop(HWND panel, int listId, UINT dropMessage, const std::string& text, LPARAM data, HWND target,
                 POINT point) {
  if (!select(panel, listId, text, data)) return false;
  ClientToScreen(target, &point);
  SetCursorPos(point.x, point.y);
  SendMessageA(panel, dropMessage, 0, 0);
  return true;
}

}  // namespace tolmeris::test::browser
