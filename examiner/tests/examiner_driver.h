// Driving the examiner's dialog from a test thread as a user does: its
// lists read, a line chosen as a click chooses it, a button pressed.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tolmeris::test::examiner {

inline std::vector<std::string> lines(HWND dialog, int id) {
  HWND list = GetDlgItem(dialog, id);
  std::vector<std::string> out;
  const LRESULT n = SendMessageA(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    char line[512] = {};
    SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(line));
    out.push_back(line);
  }
  return out;
}

inline std::string text(HWND dialog, int id) {
  char t[256] = {};
  GetDlgItemTextA(dialog, id, t, sizeof t);
  return t;
}

// Chooses a line of a list as a click does.
inline void choose(HWND dialog, int id, const std::string& line, WORD notification = LBN_SELCHANGE) {
  HWND list = GetDlgItem(dialog, id);
  const LRESULT at =
      SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(line.c_str()));
  ASSERT_NE(at, LB_ERR) << line;
  SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(at), 0);
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, notification), reinterpret_cast<LPARAM>(list));
}

inline void click(HWND dialog, int id) {
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

inline bool has(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

}  // namespace tolmeris::test::examiner
