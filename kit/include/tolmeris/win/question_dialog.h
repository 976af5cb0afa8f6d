// Question dialogs whose buttons each end the dialog with their own answer:
// the stock Yes/No (OK and Cancel) and questions of more buttons.
#pragma once

#include <windows.h>

#include <span>

namespace tolmeris::win {

// A button of a question and the answer the dialog ends with.
struct DialogAnswer {
  int button;
  INT_PTR result;
};

// The procedure of a question: WM_INITDIALOG leaves the focus to the
// template; a click on one of `answers`' buttons ends the dialog with its
// answer; closing the window (the close box, Alt+F4) answers as IDCANCEL
// does when it is among them. Throws nothing.
INT_PTR answerDialog(HWND dialog, UINT message, WPARAM wParam, std::span<const DialogAnswer> answers) noexcept;

// The stock Yes/No question: OK ends it with 1, Cancel (Escape, the close
// box) with 0. A DLGPROC, and the body of every named Yes/No procedure.
INT_PTR CALLBACK yesNoProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) noexcept;

}  // namespace tolmeris::win
