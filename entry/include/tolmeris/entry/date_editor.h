// The date editor that data entry and the modification form share: a frame
// window holding three edits for day, month and year, "/" painted between
// them. Each program registers its own frame and part classes; these are
// the pieces their procedures have in common.
#pragma once

#include <windows.h>

#include "tolmeris/entry/date_parts.h"

namespace tolmeris::entry {

// The three parts of the date editor `frame`, of class `partClass` (an
// edit) in `font`, 16 units high: the day at x 0 and the month at x 36,
// 27 wide, 2 characters; the year at x 69, 50 wide, 4 characters. Each
// part's text rectangle is its client area narrowed by `narrow` (left, top,
// right, bottom), with no margins of the font's besides.
// False when a part cannot be made.
bool makeDateParts(HWND frame, const char* partClass, HFONT font, const RECT& narrow);

// The frame's own drawing into `dc`: "/" at x 29 and x 62 in `font`.
void drawDateSlashes(HDC dc, HFONT font);
// WM_PAINT of the frame: drawDateSlashes on the frame's update; its
// WM_PRINTCLIENT (a picture of the window) is drawDateSlashes on the given
// context.
void paintDateSlashes(HWND frame, HFONT font);

// Tab in part `from` of `frame` (0: the part with the focus), backward with
// `shift`: the focus moves to the next part; false when Tab leaves the date.
bool tabDatePart(HWND frame, int from, bool shift);

}  // namespace tolmeris::entry
