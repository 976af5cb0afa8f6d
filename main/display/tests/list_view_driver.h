// What the record display's Wine tests share: reading and working a report
// list view of a dialog as a user would (its column texts in the list's
// order, a click on a column header, a row selected) and a list box's lines.
#pragma once

#include <windows.h>
// This needs windows.h before it.
#include <commctrl.h>

#include <string>
#include <vector>

namespace tolmeris::test {

// The texts of column `column` of list view `id`, in the list's order.
inline std::vector<std::string> listViewColumn(HWND dialog, int id, int column) {
  HWND view = GetDlgItem(dialog, id);
  std::vector<std::string> texts;
  const auto count = static_cast<int>(SendMessageA(view, LVM_GETITEMCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    char text[256] = {};
    LVITEMA item{};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    SendMessageA(view, LVM_GETITEMTEXTA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    texts.push_back(text);
  }
  return texts;
}

// A click on the header of column `column`, as the list tells its dialog.
inline void clickListViewColumn(HWND dialog, int id, int column) {
  NMLISTVIEW click{};
  click.hdr.hwndFrom = GetDlgItem(dialog, id);
  click.hdr.idFrom = static_cast<UINT_PTR>(id);
  click.hdr.code = LVN_COLUMNCLICK;
  click.iItem = -1;
  click.iSubItem = column;
  SendMessageA(dialog, WM_NOTIFY, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&click));
}

inline void selectListViewRow(HWND dialog, int id, int index) {
  LVITEMA item{};
  item.stateMask = LVIS_SELECTED;
  item.state = LVIS_SELECTED;
  SendMessageA(GetDlgItem(dialog, id), LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
}

// The lines of a list box.
inline std::vector<std::string> listBoxLines(HWND list) {
  std::vector<std::string> lines;
  for (LRESULT i = 0; i < SendMessageA(list, LB_GETCOUNT, 0, 0); ++i) {
    char line[256] = {};
    SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(line));
    lines.push_back(line);
  }
  return lines;
}

}  // namespace tolmeris::test
