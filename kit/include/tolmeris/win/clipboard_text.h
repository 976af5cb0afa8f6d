// Text on the desktop's clipboard (CF_TEXT, the ANSI code page). Another
// program may hold the clipboard open for a moment: both calls try a few
// times, briefly, before they give up.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace tolmeris::win {

// Replaces the clipboard's content with `text`; false when the clipboard
// stayed held or the memory could not be had.
bool putClipboardText(const std::string& text, HWND owner = nullptr);

// The clipboard's text up to its terminator; nothing when the clipboard
// stayed held or holds no text.
std::optional<std::string> clipboardText(HWND owner = nullptr);

}  // namespace tolmeris::win
