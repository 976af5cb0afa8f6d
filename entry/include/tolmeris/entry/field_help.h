// A field's help text, kept in the database's entry settings (TolmData.ind),
// shown in a small box when the user clicks the field's caption.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string_view>

namespace tolmeris::entry {

// The box's private message: a new client size, the width in the low and
// the height in the high word of lParam.
inline constexpr UINT kHelpBoxSize = WM_USER + 2336;

// Shows the help text of the field with code `code` (among the first
// `fieldCount` entries) from TolmData.ind in the folder of the session's
// database, in the modal box "MsgDlgProc" of the session's resource library
// owned by `owner`. 1 when the box was shown. Without the file, or without
// a help text for the field (a beep), nothing is shown; a file that cannot
// be read gives "F002" or "F003" with its name.
int mostraTestoAiuto(HWND owner, HGLOBAL session, size_t fieldCount, std::string_view code);

// The help box; the creation parameter points to the text (a std::string),
// which the box keeps for its lifetime (win::dialogParam).
INT_PTR CALLBACK MsgDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

}  // namespace tolmeris::entry
