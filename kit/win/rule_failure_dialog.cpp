#include "tolmeris/win/rule_failure_dialog.h"

#include <algorithm>

#include "tolmeris/notelk.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/global_memory.h"

namespace tolmeris::win {

namespace {

// A message's text with its insert, or "" when it cannot be had.
std::string messageText(const char* code, const std::string& insert, HGLOBAL session) {
  GlobalBlock text(errore(code, insert.c_str(), session));
  return text ? blockText(text.get()) : std::string();
}

void fill(HWND dialog, const RuleFailureList& list, HGLOBAL session, const RuleFailureControls& controls) {
  SetWindowTextA(dialog, list.title.substr(0, 254).c_str());
  std::vector<std::string> lines, names;
  for (const RuleFailureLine& f : list.failures) {
    lines.push_back(f.field + "\t- " + messageText(f.message, "", session));
    names.push_back(f.field);
  }
  // Without the summary's text the template's stays; the list is shown all the same.
  const std::string summary = messageText("E050", std::to_string(list.failures.size()), session);
  if (!summary.empty()) setControlText(dialog, controls.summary, summary);
  HWND box = GetDlgItem(dialog, controls.list);
  INT stop = ruleFailureTabStop(box, names);
  SendMessageA(box, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&stop));
  for (const std::string& line : lines) addListItem(box, line);
}

}  // namespace

INT ruleFailureTabStop(HWND list, std::span<const std::string> names) {
  int widest = 0;
  int average = 0;
  if (HDC dc = GetDC(list)) {
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(list, WM_GETFONT, 0, 0)));
    for (const std::string& name : names) {
      SIZE size{};
      GetTextExtentPoint32A(dc, name.c_str(), static_cast<int>(name.size()), &size);
      widest = std::max(widest, static_cast<int>(size.cx));
    }
    // The average character as a list box measures it for its tab stops.
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    SIZE letters{};
    GetTextExtentPoint32A(dc, kLetters, 52, &letters);
    average = (letters.cx / 26 + 1) / 2;
    SelectObject(dc, old);
    ReleaseDC(list, dc);
  }
  // A little room past the widest name; one stop for every line, never
  // before 20, so that a short name's text stays in line with the others'.
  return std::max<INT>(20, (average > 0 ? widest * 4 / average : widest) + 10);
}

INT_PTR ruleFailureDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, HGLOBAL session,
                          const RuleFailureControls& controls) noexcept {
  return guardDialog(dialog, session, [&]() -> INT_PTR {
    switch (message) {
      case WM_INITDIALOG:
        if (const auto* list = reinterpret_cast<const RuleFailureList*>(lParam)) fill(dialog, *list, session, controls);
        return TRUE;
      case WM_COMMAND: {
        const int id = LOWORD(wParam);
        if (id != controls.close && id != IDOK && id != IDCANCEL) return FALSE;
        EndDialog(dialog, 0);
        return TRUE;
      }
    }
    return FALSE;
  });
}

}  // namespace tolmeris::win
