/*
 * Builds the day, month and year edits inside a date field's frame, paints the slashes between
 * them and moves the focus from part to part. The parts and the slashes share one fixed layout, so
 * a change to one set of positions needs a change to the other.
 */
#include "tolmeris/entry/date_editor.h"

namespace tolmeris::entry {

bool makeDateParts(HWND frame, const char* partClass, HFONT font, const RECT& narrow) {
  struct Part {
    int id, x, width, limit;
  };
  // Day covers x 0 to 26 and month 36 to 62; drawDateSlashes starts its slashes at 29 and 62.
  const Part parts[] = {{kDayPart, 0, 27, 2}, {kMonthPart, 36, 27, 2}, {kYearPart, 69, 50, 4}};
  const auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(frame, GWLP_HINSTANCE));
  for (const Part& p : parts) {
    HWND part = CreateWindowExA(0, partClass, "", WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_AUTOHSCROLL, p.x, 0,
                                p.width, 16, frame, reinterpret_cast<HMENU>(static_cast<INT_PTR>(p.id)), instance,
                                nullptr);
    // Parts made before the failure stay children of the frame and are destroyed with it.
    if (!part) return false;
    if (font) SendMessageA(part, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    // The part's only margins are `narrow`: the margins an edit takes from
    // its font (which a new rectangle adds again) would leave a 27-unit part
    // too narrow for two digits of a bold font.
    SendMessageA(part, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, 0);
    SendMessageA(part, EM_LIMITTEXT, static_cast<WPARAM>(p.limit), 0);
    RECT r{};
    SendMessageA(part, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&r));
    r.left += narrow.left;
    r.top += narrow.top;
    r.right -= narrow.right;
    r.bottom -= narrow.bottom;
    // Only a multiline edit obeys EM_SETRECT, hence ES_MULTILINE on parts of one line.
    SendMessageA(part, EM_SETRECT, 0, reinterpret_cast<LPARAM>(&r));
  }
  return true;
}

void drawDateSlashes(HDC dc, HFONT font) {
  HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  const int mode = SetBkMode(dc, TRANSPARENT);
  TextOutA(dc, 29, 2, "/", 1);
  TextOutA(dc, 62, 2, "/", 1);
  SetBkMode(dc, mode);
  if (old) SelectObject(dc, old);
}

void paintDateSlashes(HWND frame, HFONT font) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(frame, &ps);
  drawDateSlashes(dc, font);
  EndPaint(frame, &ps);
}

bool tabDatePart(HWND frame, int from, bool shift) {
  // Zero means the part that has the focus, if it is a child of this frame.
  if (!from) {
    HWND focus = GetFocus();
    from = focus && GetParent(focus) == frame ? GetDlgCtrlID(focus) : 0;
  }
  const int to = datePartAfterTab(from, shift);
  if (!to) return false;
  SetFocus(GetDlgItem(frame, to));
  return true;
}

}  // namespace tolmeris::entry
