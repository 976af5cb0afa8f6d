// The one way the suite shows a message box or asks a Yes/No question.
//
// A test sets TOLMERIS_MESSAGE_LOG to a file name: every box, message code and
// beep is then written to that file, one line each, instead of being shown,
// and the answer of each box is taken in turn from TOLMERIS_MESSAGE_ANSWERS
// (a comma-separated list of button ids such as 6,7 for Yes then No; a box
// without a scripted answer gets IDOK, a question IDNO).
#pragma once

#include <windows.h>

namespace tolmeris::win {

inline constexpr char kProductCaption[] = "Tolmeris";

// A box with `text` and `caption`, in `style`; returns the button pressed.
int showMessageBox(HWND owner, const char* text, const char* caption, UINT style);

// The suite's plain message: no owner, caption "Tolmeris", OK, task-modal.
int mostraMessaggio(const char* text);

// A Yes/No question captioned "Tolmeris"; IDYES or IDNO.
int askYesNo(HWND owner, const char* text);

// The beep of a message that cannot be shown.
void messageBeep();

// Notes a message code and its inserts in the test log (nothing otherwise).
void noteMessageCode(const char* code, const char* first, const char* second);

}  // namespace tolmeris::win
