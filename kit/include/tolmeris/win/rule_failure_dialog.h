// The list of the rules a record breaks, shown before its save is refused:
// one line a failure, the field's name, a tab and the rule's text, under a
// summary of their count ("E050").
#pragma once

#include <windows.h>

#include <span>
#include <string>
#include <vector>

namespace tolmeris::win {

struct RuleFailureLine {
  std::string field;    // the field's name
  const char* message;  // the message code of the rule's text
};

// What the dialog shows; its creation parameter.
struct RuleFailureList {
  std::string title;  // the dialog's caption
  std::vector<RuleFailureLine> failures;
};

// The controls of a template of the dialog: the summary, the list box and
// the button that closes it (as OK and Cancel do).
struct RuleFailureControls {
  int summary;
  int list;
  int close;
};

// The list box's tab stop (in its quarters of an average character) that
// lines every text up past the widest of `names` in the list box's font.
INT ruleFailureTabStop(HWND list, std::span<const std::string> names);

// The procedure of the dialog; lParam of WM_INITDIALOG points to the
// RuleFailureList, which lives while the dialog is up. The texts come from
// the message service in the language of `session`, the rules' texts first.
// Guarded as guardDialog guards.
INT_PTR ruleFailureDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, HGLOBAL session,
                          const RuleFailureControls& controls) noexcept;

}  // namespace tolmeris::win
