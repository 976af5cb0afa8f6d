// dataEntryPos and the form designer "DataEntryPosProc": the dialog over the
// screen's work area with its toolbar and the surface "PosEntryClass", where
// the user selects, drags, resizes and aligns the boxes of the entry form;
// the properties of a box ("ProprietaCasella") and, as the designer closes,
// the question "SalvaPos" and the save of the new positions into fdef.def.
#include <windows.h>
// These need windows.h before them.
#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "designer_state.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/field_table.h"
#include "tolmeris/field_types.h"
#include "tolmeris/indexing/indexing_run.h"
#include "tolmeris/notelk.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/sessione.h"
#include "tolmeris/win/database_code_page.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/export_guard.h"
#include "tolmeris/win/field_table_view.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/message_box.h"
#include "tolmeris/win/session_snapshot.h"
#include "tolmeris/win/waiting_file_system.h"
#include "tolmeris/win/whole_file.h"
#include "tolmeris/win/window_guard.h"
#include "tolmeris/win/win32_file_system.h"
#include "vessin.h"

namespace tolmeris::entry {

using designer::DesignSlot;
using designer::Rect;
using win::Locked;

namespace {

// The trailing space separates the text from the database name that caricaCaselle appends to it.
constexpr char kTitle[] = "Tolmeris - Data-Entry ";
// Private messages, above WM_USER, that surface() answers. handleDesigner sends the font, colour
// and grid ones to the surface when their toolbar buttons are pressed.
constexpr UINT kFontMessage = 3341;
constexpr UINT kSaveNowMessage = 3342;
constexpr UINT kCloseMessage = 3343;
constexpr UINT kColourMessage = 3348;
constexpr UINT kGridMessage = 3355;
constexpr int kGridStep = 30;
constexpr int kLineStep = 30;
// The area a box's frame and handles take beyond it.
constexpr int kMargin = 6;
// TBSTYLE_TOOLTIPS is what makes the toolbar ask for tip texts; the requests reach handleDesigner
// as TTN_NEEDTEXTA.
constexpr DWORD kToolbarStyle = WS_CHILD | WS_VISIBLE | WS_BORDER | TBSTYLE_TOOLTIPS;

// State of the one open designer. dataEntryPos creates it before the dialog and resets it after,
// and the window procedures reach it through this pointer instead of window data, so two designers
// can't be open at once.
std::unique_ptr<Designer> designerOpen;

// The area of a box with its frame, handles and list button.
void invalidateBox(HWND surface, const DesignSlot& s) {
  // The 20 extra pixels on the right make room for the list image that disegnaCaselle draws just
  // past the edge. A box at 100,50 of 80 by 24 gives the area 94,44 to 206,80.
  const RECT area{s.x - kMargin, s.y - kMargin, s.x + s.width + 20 + kMargin, s.y + s.height + kMargin};
  // Erasing is requested because painting draws only grid, boxes and handles: without it old
  // handles and frames would stay on the background.
  InvalidateRect(surface, &area, TRUE);
}

void invalidateSelection(Designer& d) {
  for (size_t i = 0; i < d.slots.size(); ++i)
    if (d.selected[i]) invalidateBox(d.surface, d.slots[i]);
}

void clearSelection(Designer& d) {
  // The areas must be invalidated while the flags still stand, since invalidateSelection reads
  // them. Neither current nor mode changes here; callers set those themselves.
  invalidateSelection(d);
  std::fill(d.selected.begin(), d.selected.end(), false);
}

int selectedCount(const Designer& d) { return static_cast<int>(std::count(d.selected.begin(), d.selected.end(), true)); }

// A frame drawn inverted: drawing it again removes it.
void invertFrame(HWND surface, const Rect& r) {
  HDC dc = GetDC(surface);
  // R2_NOT flips the pixels under the pen, so a second call with the same rectangle restores them.
  // Callers must therefore keep the exact rectangle they drew last until they have removed it.
  const int previous = SetROP2(dc, R2_NOT);
  // With a real brush the inside of the rectangle would be inverted too, not only its outline.
  HGDIOBJ brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  HGDIOBJ pen = SelectObject(dc, GetStockObject(BLACK_PEN));
  Rectangle(dc, r.left, r.top, r.right, r.bottom);
  SelectObject(dc, pen);
  SelectObject(dc, brush);
  SetROP2(dc, previous);
  ReleaseDC(surface, dc);
}

// The frame one pixel outside a selected box and its eight handles.
void drawHandles(HDC dc, const Rect& r) {
  // A dotted pen works only at width 1, and the transparent mode below keeps its gaps from being
  // filled with the background colour.
  HPEN dotted = CreatePen(PS_DOT, 1, RGB(0, 0, 0));
  HGDIOBJ oldPen = SelectObject(dc, dotted);
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  // Rectangle leaves out its right and bottom coordinates, so adding 1 there puts the line exactly
  // one pixel beyond the box.
  Rectangle(dc, r.left - 1, r.top - 1, r.right + 1, r.bottom + 1);
  SetBkMode(dc, oldMode);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(dotted);
  // The middles place the four edge handles. For a box from 100,50 to 200,80 they are 150 and 65:
  // the top handle spans 147 to 153 across and 44 to 48 down. Nothing reaches further than kMargin
  // from the box, which is what invalidateBox relies on.
  const int cx = r.left + (r.right - r.left) / 2, cy = r.top + (r.bottom - r.top) / 2;
  const RECT squares[] = {
      {r.left - 6, r.top - 6, r.left, r.top},          {r.right, r.top - 6, r.right + 6, r.top},
      {r.right, r.bottom, r.right + 6, r.bottom + 6},  {r.left - 6, r.bottom, r.left, r.bottom + 6},
      {cx - 3, r.top - 6, cx + 3, r.top - 2},          {cx - 3, r.bottom + 2, cx + 3, r.bottom + 6},
      {r.left - 6, cy - 3, r.left - 2, cy + 3},        {r.right + 2, cy - 3, r.right + 6, cy + 3},
  };
  for (const RECT& sq : squares) FillRect(dc, &sq, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
}

// Lines are counted from the client area's corner and take no account of d.scroll, so the grid
// stands still while the boxes scroll over it.
void disegnaGriglia(HWND surface, HDC dc) {
  RECT client{};
  GetClientRect(surface, &client);
  HGDIOBJ pen = SelectObject(dc, GetStockObject(BLACK_PEN));
  // Starting at 1 leaves out a line on the border itself. A client width of 800 gives 26 lines,
  // from 30 to 780.
  for (int i = 1; i <= client.right / kGridStep; ++i) {
    MoveToEx(dc, i * kGridStep, 0, nullptr);
    LineTo(dc, i * kGridStep, client.bottom);
  }
  for (int i = 1; i <= client.bottom / kGridStep; ++i) {
    MoveToEx(dc, 0, i * kGridStep, nullptr);
    LineTo(dc, client.right, i * kGridStep);
  }
  SelectObject(dc, pen);
}

void disegnaCaselle(Designer& d, HDC dc) {
  HFONT font = nullptr;
  COLORREF colour = RGB(255, 255, 255);
  {
    // Font and colour are copied out so that the session is not kept locked during the drawing.
    // The font still belongs to the session and must not be deleted here.
    Locked<EntrySession> e(library.entrySession);
    if (e) font = e->formFont, colour = e->background;
  }
  HGDIOBJ oldFont = SelectObject(dc, font ? font : GetStockObject(DEFAULT_GUI_FONT));
  SetBkColor(dc, colour);
  HBRUSH formBrush = CreateSolidBrush(colour);
  // Loaded anew for each paint and deleted at the end; the loop tests it, so a failed load only
  // leaves out the list images.
  HBITMAP list = LoadBitmapA(library.instance, "LIST");
  for (size_t i = 0; i < d.slots.size(); ++i) {
    const DesignSlot& s = d.slots[i];
    // Captions are filled with the form's colour so that they blend into it, while other boxes
    // stay white like input fields. The colour set with SetBkColor does the same for the caption's
    // text.
    HGDIOBJ oldBrush = SelectObject(dc, s.type == kCaptionSlot ? formBrush : GetStockObject(WHITE_BRUSH));
    Rectangle(dc, s.x, s.y, s.x + s.width, s.y + s.height);
    SelectObject(dc, oldBrush);
    if (s.type == kCaptionSlot) {
      RECT text{s.x + 1, s.y + 2, s.x + s.width - 2, s.y + s.height - 2};
      DrawTextA(dc, s.name.c_str(), -1, &text, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_END_ELLIPSIS);
    }
    if (s.type == kNormativeLink && list) {
      // A bitmap can be copied only from a memory DC. It is deselected again before that DC goes,
      // so that the next box can select it and DeleteObject can free it at the end.
      HDC memory = CreateCompatibleDC(dc);
      HGDIOBJ old = SelectObject(memory, list);
      BITMAP b{};
      GetObjectA(list, sizeof b, &b);
      BitBlt(dc, s.x + s.width + 1, s.y + 4, b.bmWidth, b.bmHeight, memory, 0, 0, SRCCOPY);
      SelectObject(memory, old);
      DeleteDC(memory);
    }
    // The current box also gets handles while it is pressed or about to move, whatever its
    // selection flag says.
    const bool framed = d.selected[i] || (static_cast<int>(i) == d.current && (d.mode == kPressed ||
                                                                              d.mode == kAboutToMove));
    if (framed) drawHandles(dc, s.box);
  }
  if (list) DeleteObject(list);
  DeleteObject(formBrush);
  // Putting the old font back frees the form font from this DC, which sceltaFont needs before it
  // can delete it.
  SelectObject(dc, oldFont);
}

// ---- Scrolling

void aggiornaScorrimento(Designer& d) {
  RECT client{};
  GetClientRect(d.surface, &client);
  // The extent comes from the boxes' present y values, which scorri has already shifted by the
  // scroll position.
  int lowest = 0, highest = 0;
  bool first = true;
  for (const DesignSlot& s : d.slots) {
    lowest = first ? s.y + s.height : std::max(lowest, s.y + s.height);
    highest = first ? s.y : std::min(highest, s.y);
    first = false;
  }
  // 20 pixels stay free below the lowest box. When a box lies above the top edge, the distance
  // already scrolled is added back, because the y values no longer contain it. With a client
  // height of 400, scroll 60, lowest edge 450 and highest box at -50, the range is 450 + 20 + 60 -
  // 400 = 130.
  const int range = std::max(0, lowest + 20 + (highest < 0 ? d.scroll : 0) - static_cast<int>(client.bottom));
  SetScrollRange(d.surface, SB_VERT, 0, range, FALSE);
  d.scroll = std::min(d.scroll, range);
  SetScrollPos(d.surface, SB_VERT, d.scroll, TRUE);
}

// Scrolling changes the stored y of each box instead of a drawing origin, so hit tests, dragging
// and painting work in plain client coordinates. Whoever needs a position independent of scrolling
// must take d.scroll into account.
void scorri(Designer& d, WPARAM request) {
  RECT client{};
  GetClientRect(d.surface, &client);
  int low = 0, high = 0;
  GetScrollRange(d.surface, SB_VERT, &low, &high);
  int target = d.scroll;
  switch (LOWORD(request)) {
    case SB_LINEUP: target -= kLineStep; break;
    case SB_LINEDOWN: target += kLineStep; break;
    case SB_PAGEUP: target -= client.bottom; break;
    case SB_PAGEDOWN: target += client.bottom; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: target = static_cast<short>(HIWORD(request)); break;
    // Other requests, such as the end of a scroll, carry no new position.
    default: return;
  }
  target = std::clamp(target, 0, std::max(0, high));
  // At scroll 60 a line down gives target 90 and delta 30, so a box at y = 100 goes to 70. At
  // either end of the range the clamp makes delta 0 and nothing is redrawn.
  const int delta = target - d.scroll;
  if (delta == 0) return;
  d.scrolling = true;
  for (DesignSlot& s : d.slots) designer::placeAt(s, s.x, s.y - delta, s.width, s.height);
  d.scroll = target;
  SetScrollPos(d.surface, SB_VERT, d.scroll, TRUE);
  InvalidateRect(d.surface, nullptr, TRUE);
  d.scrolling = false;
}

// ---- The mouse

void selezionaCasella(Designer& d, int x, int y, WPARAM keys) {
  // Handles are tested before boxes: they lie outside their own box and may cover a neighbour,
  // which would otherwise take the click.
  const int handle = designer::trovaManiglia(d.slots, d.selected, x, y);
  if (handle != 0) {
    d.mode = handle;
    if (d.current >= 0) {
      const Rect& b = d.slots[static_cast<size_t>(d.current)].box;
      // Only the current box can be resized. A click on a handle of another selected box fails
      // this test and falls through to dropping the selection.
      if (x >= b.left - kMargin && x <= b.right + kMargin && y >= b.top - kMargin && y <= b.bottom + kMargin) {
        // Resizing works on one box, so a group is reduced to the current box first.
        clearSelection(d);
        d.selected[static_cast<size_t>(d.current)] = true;
        SetCapture(d.surface);
        // The drag changes this band only; the box keeps its old place until rilasciaMouse accepts
        // the new size.
        d.resizeBand = d.moveBand = b;
        d.last = {x, y};
        return;
      }
    }
    d.mode = kIdle;
    clearSelection(d);
    ReleaseCapture();
    return;
  }
  const int hit = designer::trovaCasella(d.slots, x, y);
  if (hit < 0) {
    d.mode = kIdle;
    clearSelection(d);
    ReleaseCapture();
    return;
  }
  const size_t i = static_cast<size_t>(hit);
  // Shift counts only with the left button alone: with Ctrl or another button also down the click
  // is treated as a plain one.
  const bool shift = (keys & (MK_LBUTTON | MK_SHIFT | MK_CONTROL | MK_RBUTTON | MK_MBUTTON)) == (MK_LBUTTON | MK_SHIFT);
  // Shift on a selected box takes it out of the group. The current box then becomes the first one
  // still selected, or -1 if none is left, so current does not stay on a box that was just
  // deselected.
  if (shift && d.selected[i]) {
    d.selected[i] = false;
    invalidateBox(d.surface, d.slots[i]);
    const auto first = std::find(d.selected.begin(), d.selected.end(), true);
    d.current = first == d.selected.end() ? -1 : static_cast<int>(first - d.selected.begin());
    return;
  }
  // A plain click on a box that is already selected keeps the whole group, which is what lets the
  // user grab one member and drag them all. On an unselected box it starts a new selection, while
  // Shift adds to the old one.
  if (!shift && !d.selected[i]) clearSelection(d);
  if (!d.selected[i]) {
    d.selected[i] = true;
    d.current = hit;
    invalidateBox(d.surface, d.slots[i]);
  }
  d.current = hit;
  // Only arms a drag: the frame appears after two mouse moves, so a simple click doesn't move
  // anything.
  d.mode = kPressed;
  d.slots[i].moving = d.slots[i].box;
  d.moveBand = d.slots[i].box;
  d.last = {x, y};
}

// Runs for each mouse move with the left button down. A move of boxes passes through kPressed,
// kAboutToMove and kMoving, one step per mouse message; handle modes resize at once. Only frames
// change here, and rilasciaMouse writes the result into the slots.
void trascina(Designer& d, int x, int y) {
  RECT client{};
  GetClientRect(d.surface, &client);
  if (d.mode == kPressed) {
    // With the capture the surface goes on receiving moves and the release when the pointer leaves
    // it.
    SetCapture(d.surface);
    d.mode = kAboutToMove;
    return;
  }
  if (d.mode == kAboutToMove) {
    // The drag is measured from here, not from the press, so the few pixels travelled before the
    // frames appear do not count.
    d.last = {x, y};
    // One box is dragged through d.moveBand, several through the moving rectangle of each slot.
    // rilasciaMouse makes the same distinction and must stay in step with this.
    if (selectedCount(d) == 1) {
      invertFrame(d.surface, d.moveBand);
    } else {
      for (size_t i = 0; i < d.slots.size(); ++i) {
        if (!d.selected[i]) continue;
        d.slots[i].moving = d.slots[i].box;
        invertFrame(d.surface, d.slots[i].moving);
      }
    }
    d.mode = kMoving;
    return;
  }
  if (d.mode == kMoving) {
    SetCursor(LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_CROSS)));
    if (y < 0 || y >= GetSystemMetrics(SM_CYSCREEN)) y = 0;
    if (x < 0 || x >= GetSystemMetrics(SM_CXSCREEN)) x = 0;
    const int dx = x - d.last.x, dy = y - d.last.y;
    const int width = client.right, height = client.bottom;
    if (selectedCount(d) > 1) {
      // spostaGruppo works on the slots in place, but removing the old frames needs the rectangles
      // as they were drawn, hence the copy. If it returns false the frames on screen are left as
      // they are.
      std::vector<DesignSlot> before = d.slots;
      if (designer::spostaGruppo(d.slots, d.selected, dx, dy, width, height)) {
        for (size_t i = 0; i < d.slots.size(); ++i) {
          if (!d.selected[i]) continue;
          invertFrame(d.surface, before[i].moving);
          invertFrame(d.surface, d.slots[i].moving);
        }
      }
    } else {
      // Removes the frame at its old place; the call after the limits draws it at the new one. The
      // band must not change before this line.
      invertFrame(d.surface, d.moveBand);
      Rect& b = d.moveBand;
      const int w = b.right - b.left, h = b.bottom - b.top;
      bool pinned = true;
      // The sides stop 2 pixels inside the client area and the width is kept. In a client 800
      // wide, a band from 700 to 780 moved by 30 would end at 810, beyond 798, so it becomes 718
      // to 798.
      if (b.left + dx < 2) {
        b.left = 2, b.right = 2 + w;
      } else if (b.right + dx > width - 2) {
        b.right = width - 2, b.left = b.right - w;
      } else {
        b.left += dx, b.right += dx;
        pinned = false;
      }
      if (b.top + dy < 0) {
        b.top = 0, b.bottom = h;
      } else if (pinned && b.bottom + dy > height - 2) {
        b.bottom = height - 2, b.top = b.bottom - h;
      } else {
        b.top += dy, b.bottom += dy;
      }
      invertFrame(d.surface, d.moveBand);
    }
    d.last = {x, y};
    return;
  }
  if (d.mode >= kFirstHandle && d.mode <= kLastHandle) {
    SetCapture(d.surface);
    invertFrame(d.surface, d.resizeBand);
    Rect& b = d.resizeBand;
    // The mode is the handle's code: 307 to 310 are the corners clockwise from the top left, then
    // come the top, right and bottom edges, and the left edge is the default. With mode 309 and
    // the mouse at 230,95, a band from 100,50 to 200,80 becomes 100,50 to 230,95. Edges may cross
    // here; the size is judged only on release.
    switch (d.mode) {
      case 307: b.left = x, b.top = y; break;
      case 308: b.right = x, b.top = y; break;
      case 309: b.right = x, b.bottom = y; break;
      case 310: b.left = x, b.bottom = y; break;
      case 311: b.top = y; break;
      case 312: b.right = x; break;
      case 313: b.bottom = y; break;
      default: b.left = x; break;
    }
    invertFrame(d.surface, d.resizeBand);
  }
}

void rilasciaMouse(Designer& d) {
  ReleaseCapture();
  if (d.mode >= kFirstHandle && d.mode <= kLastHandle && d.current >= 0) {
    d.mode = kIdle;
    DesignSlot& s = d.slots[static_cast<size_t>(d.current)];
    // The old area is invalidated before the box moves and the new one after it. The repaint of
    // both also clears the inverted frame, so it needs no invertFrame here.
    invalidateBox(d.surface, s);
    Rect box;
    // A refused size leaves the box as it was, and the beep is the only sign of it.
    if (designer::applicaDimensioni(d.resizeBand, &box)) {
      designer::placeAt(s, box);
      invalidateBox(d.surface, s);
    } else {
      MessageBeep(0);
    }
    return;
  }
  if (d.mode == kMoving) {
    d.mode = kIdle;
    // Counterpart of the choice in trascina: a single box takes d.moveBand, a group takes each
    // slot's moving rectangle.
    if (selectedCount(d) == 1 && d.current >= 0) {
      DesignSlot& s = d.slots[static_cast<size_t>(d.current)];
      invalidateBox(d.surface, s);
      designer::placeAt(s, d.moveBand);
      invalidateBox(d.surface, s);
      return;
    }
    for (size_t i = 0; i < d.slots.size(); ++i) {
      if (!d.selected[i]) continue;
      invalidateBox(d.surface, d.slots[i]);
      designer::placeAt(d.slots[i], d.slots[i].moving);
      invalidateBox(d.surface, d.slots[i]);
    }
    return;
  }
  // No frame was drawn yet in this state, so there is nothing to place or repaint.
  if (d.mode == kAboutToMove) d.mode = kPressed;
}

// The cursor over a handle of a selected box.
void mostraCursore(const Designer& d, int x, int y) {
  LPCSTR cursor = IDC_ARROW;
  // Opposite corners and opposite edges share a cursor: 307 and 309, for instance, both lie on the
  // diagonal from top left to bottom right.
  switch (designer::trovaManiglia(d.slots, d.selected, x, y)) {
    case 307:
    case 309: cursor = IDC_SIZENWSE; break;
    case 308:
    case 310: cursor = IDC_SIZENESW; break;
    case 311:
    case 313: cursor = IDC_SIZENS; break;
    case 312:
    case 314: cursor = IDC_SIZEWE; break;
    default: break;
  }
  SetCursor(LoadCursorA(nullptr, cursor));
}

void menuCaselle(Designer& d, int screenX, int screenY) {
  // WM_CONTEXTMENU gives screen coordinates: the hit test needs them converted, while
  // TrackPopupMenu takes them as they came.
  POINT p{screenX, screenY};
  ScreenToClient(d.surface, &p);
  const int hit = designer::trovaCasella(d.slots, p.x, p.y);
  if (hit < 0) return;
  // A box outside the selection is first selected as by a plain left click; one inside it keeps
  // the group, so that the alignment commands can act on it.
  if (!d.selected[static_cast<size_t>(hit)]) selezionaCasella(d, p.x, p.y, MK_LBUTTON);
  // selezionaCasella leaves the mode at kPressed, and the next move with the left button would
  // start a drag.
  d.mode = kIdle;
  // The menu is loaded once and kept in library for later uses.
  if (!library.cellMenu)
    if (HINSTANCE resources = resourceLibrary()) library.cellMenu = LoadMenuA(resources, "MENUCASELLE");
  // TrackPopupMenu needs a popup, so the first submenu of the loaded menu is taken.
  HMENU popup = library.cellMenu ? GetSubMenu(library.cellMenu, 0) : nullptr;
  if (!popup) return;
  // Aligning makes sense only between two boxes or more, while the properties dialog shows one
  // box, d.current. The chosen command comes back to the surface as WM_COMMAND.
  const bool several = selectedCount(d) >= 2;
  for (UINT id : {CELL_ALIGN_LEFT, CELL_ALIGN_RIGHT, CELL_ALIGN_TOP, CELL_ALIGN_BOTTOM})
    EnableMenuItem(popup, id, MF_BYCOMMAND | (several ? MF_ENABLED : MF_GRAYED));
  EnableMenuItem(popup, CELL_PROPERTIES, MF_BYCOMMAND | (several ? MF_GRAYED : MF_ENABLED));
  TrackPopupMenu(popup, TPM_RIGHTBUTTON, screenX, screenY, 0, d.surface, nullptr);
}

// ---- Font and colour

void sceltaFont(Designer& d) {
  LOGFONTA chosen{};
  {
    // The font is copied so that the session is not locked while the modal dialog is open. It is
    // locked and tested again afterwards, and a cancelled dialog changes nothing.
    Locked<EntrySession> e(library.entrySession);
    if (!e) return;
    chosen = e->formLogFont;
  }
  CHOOSEFONTA choice{};
  choice.lStructSize = sizeof choice;
  choice.hwndOwner = d.surface;
  choice.lpLogFont = &chosen;
  choice.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT;
  if (!ChooseFontA(&choice)) return;
  Locked<EntrySession> e(library.entrySession);
  if (!e) return;
  e->formLogFont = chosen;
  // The session holds the only handle to the form font, so the old one has to be deleted before it
  // is overwritten.
  if (e->formFont) DeleteObject(e->formFont);
  e->formFont = win::createDatabaseFont(library.session, chosen);
  InvalidateRect(d.surface, nullptr, TRUE);
}

void impostaColore(Designer& d, COLORREF colour) {
  Locked<EntrySession> e(library.entrySession);
  if (!e) return;
  HBRUSH brush = CreateSolidBrush(colour);
  // The class takes the new brush before the old one is deleted; otherwise it could erase its
  // background with a deleted brush.
  SetClassLongPtrA(d.surface, GCLP_HBRBACKGROUND, reinterpret_cast<LONG_PTR>(brush));
  if (e->backgroundBrush) DeleteObject(e->backgroundBrush);
  e->backgroundBrush = brush;
  // disegnaCaselle and salvaPosizioni read the colour from here, so it must match the brush.
  // Repainting is left to the caller.
  e->background = colour;
}

void sceltaColore(Designer& d) {
  // Static because ChooseColor writes the user's custom colours back into this array, which keeps
  // them from one call to the next.
  static COLORREF custom[16] = {};
  CHOOSECOLORA choice{};
  choice.lStructSize = sizeof choice;
  choice.hwndOwner = d.surface;
  choice.lpCustColors = custom;
  choice.Flags = CC_PREVENTFULLOPEN;
  if (!ChooseColorA(&choice)) return;
  impostaColore(d, choice.rgbResult);
  InvalidateRect(d.surface, nullptr, TRUE);
}

// ---- Loading

std::string definitionPath() {
  win::GlobalBlock path(componiNomeFile("fdef.def", library.session));
  return win::blockText(path.get());
}

// Runs inside the surface's WM_CREATE. A false result makes the creation of the window fail, so
// the designer does not open without its boxes.
bool caricaCaselle(Designer& d) {
  const std::string path = definitionPath();
  if (path.empty()) return false;
  win::WholeFileOptions options;
  options.openInsert = "fdef.def";
  const win::WholeFile file = win::readWholeFile(library.frame, path, library.session, options);
  if (!file) return false;
  const designer::Design design =
      designer::caricaCaselle({reinterpret_cast<const uint8_t*>(file.bytes.data()), file.bytes.size()});
  if (design.error) {
    messErrore(design.error, path.c_str(), library.session);
    return false;
  }
  d.slots = design.slots;
  // selected runs parallel to slots: both are indexed together everywhere, so they must keep the
  // same size.
  d.selected.assign(d.slots.size(), false);
  std::string databaseName;
  {
    Locked<SessioneDB> s(library.session);
    if (s) databaseName = win::entryText(s->databaseName);
  }
  const std::string title = kTitle + databaseName;
  {
    Locked<EntrySession> e(library.entrySession);
    if (!e) return false;
    std::snprintf(e->title, sizeof e->title, "%s", title.c_str());
    e->slotCount = static_cast<int32_t>(d.slots.size());
    e->windowX = design.place.left;
    e->windowY = design.place.top;
    e->windowWidth = design.place.width;
    // salvaPosizioni stores the height of the client area, so the caption, frames and edges are
    // added back. With a caption of 23, frame 4, border 1 and edge 2, a stored 400 becomes 400 +
    // 23 + 8 + 2 + 4 = 437.
    e->windowHeight = design.place.height + GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYFRAME) +
                      2 * GetSystemMetrics(SM_CYBORDER) + 2 * GetSystemMetrics(SM_CYEDGE);
    leggiFont(&e->formLogFont, reinterpret_cast<LPCSTR>(design.font.data()));
    e->formFont = win::createDatabaseFont(library.session, e->formLogFont);
  }
  // Called after the block above because it locks the session itself.
  impostaColore(d, design.colour);
  SetWindowTextA(d.surface, title.c_str());
  d.scroll = 0;
  return true;
}

// ---- Saving

class MessageHost final : public indexing::IndexingHost {
 public:
  void message(std::string_view code, std::string_view insert, std::string_view) override {
    messErrore(std::string(code).c_str(), std::string(insert).c_str(), library.session);
  }
};

// Returns 0 when the positions are refused, -1 when the lock is not obtained or the definition
// can't be read, and otherwise what salvaLayout returns, 1 being the case in which its slots are
// adopted. The result also goes into d.saved, which chiudi consults.
int salvaPosizioni(Designer& d) {
  HCURSOR previous = SetCursor(LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_WAIT)));
  RECT window{}, client{};
  GetWindowRect(d.surface, &window);
  GetClientRect(d.surface, &client);
  POINT origin{window.left, window.top};
  ScreenToClient(d.dialog, &origin);
  // The position is relative to the dialog; the width is that of the whole window but the height
  // only that of the client area, the counterpart of what caricaCaselle adds on loading.
  const designer::SurfacePlace place{origin.x, origin.y, window.right - window.left, client.bottom};
  std::array<uint8_t, definition::kPackedFontSize> font{};
  COLORREF colour = RGB(255, 255, 255);
  {
    Locked<EntrySession> e(library.entrySession);
    if (e) {
      scriviFont(&e->formLogFont, reinterpret_cast<LPSTR>(font.data()));
      colour = e->background;
    }
  }
  const update::Report report = [](const char* code, const std::string& insert, const std::string& insert2) {
    messErrore2(code, insert.c_str(), insert2.c_str(), library.session);
  };
  // Stands for a save that did not get as far as salvaLayout.
  int result = -1;
  // A check that writes nothing needs no lock.
  std::vector<DesignSlot> checked = d.slots;
  // True means the positions can't be saved. The check gets a copy, so that anything it changes
  // does not reach the boxes on screen.
  if (designer::posizioniDaSalvare(checked, client.right)) {
    messErrore("E051", "", library.session);
    result = 0;
  } else if (testLockLock(d.surface, library.frame, library.session) > 0) {
    HANDLE lock = nullptr;
    {
      Locked<SessioneDB> s(library.session);
      if (s) lock = s->databaseLock;
    }
    const std::unique_ptr<FileSystem> waiting = win::makeWaitingFileSystem(d.surface, true);
    // The lock's handle belongs to the session and is only borrowed here. The definition is read
    // through this same handle.
    std::unique_ptr<File> held = lock ? win::borrowedFile(lock) : nullptr;
    const std::string path = definitionPath();
    const std::string folder = path.substr(0, path.size() - std::string("fdef.def").size());
    auto definition = held ? indexing::readDefinitionFile(*held) : std::nullopt;
    if (!definition) {
      messErrore("F003", path.c_str(), library.session);
    } else {
      const win::SessionSnapshot s = win::readSession(library.session);
      // The database's language decides the code page: 1253 for Greek, 1252 for the others.
      const update::Database db{*waiting, folder, *definition, *held, static_cast<int16_t>(s.databaseCode),
                                s.language == kLanguageGreek ? 1253 : 1252};
      MessageHost host;
      // salvaLayout works on a copy, and the boxes on screen take its values only after a result
      // of 1. After another result the user's layout stays as it was.
      std::vector<DesignSlot> slots = d.slots;
      result = designer::salvaLayout(db, host, place, font, colour, slots, client.right, report);
      if (result == 1) d.slots = slots;
    }
    // The borrowed file has to go before unlockDB gives up the lock it refers to.
    held.reset();
    unlockDB(library.session);
  }
  SetCursor(previous ? previous : LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW)));
  d.saved = result;
  return result;
}

// Runs while the surface is being destroyed but the dialog still stands, since the save measures
// the surface against the dialog.
void chiudi(Designer& d) {
  // Only the value 2 raises the question. A save already made replaced it with its result, and a
  // failed load set it to 0.
  if (d.saved == 2) {
    const INT_PTR answer = resourceLibrary()
                               ? DialogBoxParamA(resourceLibrary(), "SalvaPos", library.frame, SalvaPos, 0)
                               : 0;
    d.saved = answer == 1 ? salvaPosizioni(d) : 0;
  }
  // The session is freed after the save, which still reads font and colour from it. Clearing the
  // handle keeps endDesigner from freeing it a second time.
  if (library.entrySession) liberaSessioneEntry(d.dialog, library.entrySession);
  library.entrySession = nullptr;
}

LRESULT surface(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Designer* d = designerOpen.get();
  if (message == WM_CREATE) {
    if (!d) return -1;
    // Set before loading, because caricaCaselle uses it for the title and the background. It also
    // lets the messages sent during creation pass the test further down.
    d->surface = window;
    if (!caricaCaselle(*d)) {
      d->saved = 0;  // nothing loaded: nothing to ask
      return -1;
    }
    HWND dialog = GetParent(window);
    RECT client{}, bar{};
    GetClientRect(dialog, &client);
    GetWindowRect(GetDlgItem(dialog, IDC_ENTRY_TOOLBAR), &bar);
    // The left quarter is kept for the browser and the toolbar's height is left free above. In a
    // dialog 1200 wide the surface starts at 300 and is 900 wide.
    const int quarter = client.right / 4, barHeight = bar.bottom - bar.top;
    // The resize sends WM_SIZE while this call is still running, so the scroll range is worked out
    // here for the boxes just loaded.
    SetWindowPos(window, nullptr, quarter, barHeight, client.right - quarter, client.bottom - barHeight,
                 SWP_NOZORDER | SWP_SHOWWINDOW);
    // The browser beside the surface, as data entry shows it, but idle.
    if (creaBrowserFile(window, 0) < 1) return -1;
    return 0;
  }
  // Messages that arrive before WM_CREATE or after WM_DESTROY have no designer state to work on.
  if (!d || d->surface != window) return DefWindowProcA(window, message, wParam, lParam);
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      paintDesigner(window, *d, dc);
      EndPaint(window, &paint);
      return 0;
    }
    case WM_LBUTTONDOWN:
      // The casts to short keep the sign: with the mouse captured, coordinates left of or above
      // the surface are negative.
      selezionaCasella(*d, static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)), wParam);
      return 0;
    case WM_MOUSEMOVE:
      // The comparison is exact: with Shift or Ctrl held as well, the move only updates the cursor
      // and drags nothing.
      if (wParam == MK_LBUTTON)
        trascina(*d, static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
      else
        mostraCursore(*d, static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
      return 0;
    case WM_LBUTTONUP:
      rilasciaMouse(*d);
      // Needed after the boxes have been placed, since a moved or resized box may change how far
      // the form reaches.
      aggiornaScorrimento(*d);
      return 0;
    case WM_CONTEXTMENU:
      menuCaselle(*d, static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
      return 0;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case CELL_ALIGN_LEFT:
        case CELL_ALIGN_RIGHT:
        case CELL_ALIGN_TOP:
        case CELL_ALIGN_BOTTOM:
          // Reached from the popup menu and, through handleDesigner, from the toolbar.
          designer::allineaCaselle(d->slots, d->selected, LOWORD(wParam));
          InvalidateRect(window, nullptr, TRUE);
          return 0;
        case CELL_PROPERTIES:
          // The index of the current box travels as the dialog's parameter; handleProperties
          // checks it again.
          if (d->current >= 0 && resourceLibrary())
            DialogBoxParamA(resourceLibrary(), "ProprietaCasella", window, ProprietaCasella, d->current);
          return 0;
      }
      return 0;
    case WM_VSCROLL:
      scorri(*d, wParam);
      return 0;
    case WM_SIZE: {
      // The boxes fit now: a scrolled form comes back with its highest box at y = 10.
      bool shifted = false;
      const int range = designer::rangeAfterResize(d->slots, static_cast<short>(HIWORD(lParam)), d->scroll, &shifted);
      if (shifted) {
        d->scroll = 0;
        InvalidateRect(window, nullptr, TRUE);
      }
      SetScrollRange(window, SB_VERT, 0, range, FALSE);
      d->scroll = std::min(d->scroll, range);
      SetScrollPos(window, SB_VERT, d->scroll, TRUE);
      return 0;
    }
    case kFontMessage:
      sceltaFont(*d);
      return 0;
    case kColourMessage:
      sceltaColore(*d);
      return 0;
    case kGridMessage:
      d->grid = !d->grid;
      InvalidateRect(window, nullptr, TRUE);
      return 0;
    case kSaveNowMessage:
      return salvaPosizioni(*d);
    case kCloseMessage:
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      chiudi(*d);
      // Cleared only after chiudi, whose save still measures this window. From then on
      // handleDesigner sends it nothing more.
      d->surface = nullptr;
      return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// Builds the toolbar with a label and a counter to its right, both disabled. It needs the entry
// session, for their font, and must exist before the surface, which reads its height.
HWND creaToolbarPos(HWND dialog) {
  auto button = [](int image, int command) {
    TBBUTTON b{};
    b.iBitmap = image;
    b.idCommand = command;
    b.fsState = TBSTATE_ENABLED;
    b.fsStyle = BTNS_BUTTON;
    return b;
  };
  TBBUTTON separator{};
  separator.fsStyle = BTNS_SEP;
  const TBBUTTON buttons[] = {separator,
                              button(0, CMD_DESIGN_COLOUR),
                              button(1, CMD_DESIGN_FONT),
                              button(2, CMD_DESIGN_GRID),
                              separator,
                              button(3, CELL_ALIGN_LEFT),
                              button(4, CELL_ALIGN_RIGHT),
                              button(5, CELL_ALIGN_TOP),
                              button(6, CELL_ALIGN_BOTTOM)};
  InitCommonControls();
  HWND toolbar = CreateToolbarEx(dialog, kToolbarStyle, IDC_ENTRY_TOOLBAR, 7, library.instance, IDB_DESIGN_TOOLBAR,
                                 buttons, static_cast<int>(std::size(buttons)), 16, 16, 16, 16, sizeof(TBBUTTON));
  if (!toolbar) {
    messErrore("Q088", "", library.session);
    return nullptr;
  }
  RECT last{};
  // The last button gives the position and the unit of size for what follows. If it ends at 200
  // and is 23 wide, the label starts at 210 with width 69 and the counter at 289 with width 92.
  SendMessageA(toolbar, TB_GETITEMRECT, std::size(buttons) - 1, reinterpret_cast<LPARAM>(&last));
  const int width = last.right - last.left, height = last.bottom - last.top;
  char word[64] = {};
  if (HINSTANCE resources = resourceLibrary()) LoadStringA(resources, IDS_RECORD_WORD, word, sizeof word);
  HWND label = CreateWindowExA(0, "static", word, WS_CHILD | WS_VISIBLE | WS_DISABLED | SS_RIGHT | SS_CENTERIMAGE,
                               last.right + 10, last.top, 3 * width, height, toolbar,
                               reinterpret_cast<HMENU>(IDC_ENTRY_RECORD_LABEL), library.instance, nullptr);
  HWND counter =
      CreateWindowExA(WS_EX_STATICEDGE, "static", "1/n", WS_CHILD | WS_VISIBLE | WS_DISABLED | SS_CENTER | SS_CENTERIMAGE,
                      last.right + 10 + 3 * width + 10, last.top, 4 * width, height, toolbar,
                      reinterpret_cast<HMENU>(IDC_ENTRY_COUNTER), library.instance, nullptr);
  HFONT font = nullptr;
  {
    Locked<EntrySession> e(library.entrySession);
    if (e) font = e->valueFont;
  }
  // The font stays the session's property; the controls only use it.
  for (HWND w : {label, counter})
    if (w) SendMessageA(w, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return toolbar;
}

void endDesigner(HWND dialog, INT_PTR result) {
  // The session may already be gone: when the surface fails after its creation began, its
  // WM_DESTROY runs chiudi, which frees it and clears the handle.
  if (library.entrySession) liberaSessioneEntry(dialog, library.entrySession);
  library.entrySession = nullptr;
  EndDialog(dialog, result);
}

// The order matters: dialog size, session, toolbar, surface. The surface's WM_CREATE divides the
// dialog's client area, reads the toolbar's height and fills the session.
void startDesigner(HWND dialog) {
  library.dialog = dialog;
  designerOpen->dialog = dialog;
  RECT work{};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  SetWindowPos(dialog, nullptr, work.left, work.top, work.right - work.left, work.bottom - work.top, SWP_NOZORDER);
  library.entrySession = nullptr;
  if (!creaSessioneEntry()) {
    // Nothing has been created yet, so there is no session to free.
    EndDialog(dialog, 0);
    return;
  }
  if (!creaToolbarPos(dialog)) {
    endDesigner(dialog, 0);
    return;
  }
  // The size of 10 by 10 is provisional; WM_CREATE sets the real one. A null result also covers a
  // failed load, since WM_CREATE then returns -1.
  HWND created = CreateWindowExA(WS_EX_CLIENTEDGE, "PosEntryClass", "",
                                 WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_VSCROLL, 0, 0, 10, 10,
                                 dialog, nullptr, library.instance, nullptr);
  if (!created) endDesigner(dialog, 0);
}

INT_PTR handleDesigner(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  Designer* d = designerOpen.get();
  switch (message) {
    case WM_INITDIALOG:
      startDesigner(dialog);
      return FALSE;
    case WM_NOTIFY: {
      auto* header = reinterpret_cast<NMHDR*>(lParam);
      if (header && header->code == TTN_NEEDTEXTA) testoSuggerimentoEntry(dialog, header, header->idFrom);
      return FALSE;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
        case IDCANCEL:
          // The surface asks and saves as it goes, while the dialog stands.
          if (d && d->surface) DestroyWindow(d->surface);
          // The result is 1 whatever came of the save; 0 is kept for a designer that could not
          // start.
          EndDialog(dialog, 1);
          return TRUE;
        case CELL_ALIGN_LEFT:
        case CELL_ALIGN_RIGHT:
        case CELL_ALIGN_TOP:
        case CELL_ALIGN_BOTTOM:
          // Goes to the same WM_COMMAND branch as the popup menu's commands, so both ways of
          // aligning behave alike.
          if (d && d->surface) PostMessageA(d->surface, WM_COMMAND, LOWORD(wParam), 0);
          return TRUE;
        case CMD_DESIGN_COLOUR:
          if (d && d->surface) SendMessageA(d->surface, kColourMessage, 0, 0);
          return TRUE;
        case CMD_DESIGN_FONT:
          if (d && d->surface) SendMessageA(d->surface, kFontMessage, 0, 0);
          return TRUE;
        case CMD_DESIGN_GRID:
          if (d && d->surface) SendMessageA(d->surface, kGridMessage, 0, 0);
          return TRUE;
      }
      return FALSE;
    case kEntryIndexingEndedMessage:
      if (library.entryWindow) PostMessageA(library.entryWindow, kEntryIndexingEndedMessage, 0, 0);
      return FALSE;
  }
  return FALSE;
}

INT_PTR handleProperties(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  const int index = win::dialogValue<int>(dialog, message, lParam);
  Designer* d = designerOpen.get();
  // The index must still name a box before the reference below is taken. Otherwise the dialog
  // closes as soon as it opens.
  if (!d || index < 0 || static_cast<size_t>(index) >= d->slots.size()) {
    if (message == WM_INITDIALOG) EndDialog(dialog, 0);
    return FALSE;
  }
  DesignSlot& slot = d->slots[static_cast<size_t>(index)];
  // Left, top, width, height: the same order is used by values, typed and v below, so a change
  // here must be made in all of them.
  constexpr int kEdits[] = {IDC_CELL_LEFT, IDC_CELL_TOP, IDC_CELL_WIDTH, IDC_CELL_HEIGHT};
  switch (message) {
    case WM_INITDIALOG: {
      // Four characters keep each entry at 9999 or less.
      for (int id : kEdits) SendDlgItemMessageA(dialog, id, EM_LIMITTEXT, 4, 0);
      win::setControlText(dialog, IDC_CELL_NAME, slot.name);
      // A caption is not a field of the database, so it has no code or length to show and its type
      // is a fixed text.
      if (slot.type == kCaptionSlot) {
        win::GlobalBlock text(errore("E009", "", library.session));
        if (!text) {
          EndDialog(dialog, 0);
          return TRUE;
        }
        win::setControlText(dialog, IDC_CELL_TYPE, win::blockText(text.get()));
      } else {
        HGLOBAL table = nullptr;
        HINSTANCE resources = resourceLibrary();
        {
          Locked<SessioneDB> s(library.session);
          if (s) table = s->fieldTable;
        }
        std::vector<std::string> strings;
        // The names are consecutive string resources, one for each field type. Without the
        // resource library the list stays empty and the type is left blank.
        for (int i = 0; resources && i < library.fieldTypeCount; ++i) {
          char text[101] = {};
          LoadStringA(resources, static_cast<UINT>(IDS_FIRST_FIELD_TYPE + i), text, sizeof text);
          strings.emplace_back(text);
        }
        const auto names = designer::nomiTipi(strings);
        win::FieldTableView fields(table);
        for (const TabellaCampi& f : fields) {
          // The box is tied to its field by name alone; the loop stops at the first match, and
          // without one code, length and type stay empty.
          if (win::entryText(f.name) != slot.name) continue;
          win::setControlText(dialog, IDC_CELL_CODE, win::entryText(f.code));
          if (f.type != kFullText && f.type != kFullTextNotIndexed)
            win::setControlText(dialog, IDC_CELL_LENGTH, std::to_string(f.length));
          const int shown = designer::tipoMostrato(f.type);
          for (const auto& n : names)
            if (n.code == shown) win::setControlText(dialog, IDC_CELL_TYPE, n.name);
          break;
        }
      }
      // These are the present client coordinates, so the top value includes any scrolling.
      const int values[] = {slot.x, slot.y, slot.width, slot.height};
      for (size_t i = 0; i < std::size(kEdits); ++i) win::setControlText(dialog, kEdits[i], std::to_string(values[i]));
      SetFocus(GetDlgItem(dialog, IDC_CELL_LEFT));
      // FALSE tells Windows to leave the focus where SetFocus put it.
      return FALSE;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) != IDOK && LOWORD(wParam) != IDCANCEL) return FALSE;
      {
        RECT client{};
        GetClientRect(d->surface, &client);
        std::array<std::string, 4> typed;
        for (size_t i = 0; i < typed.size(); ++i) typed[i] = win::controlText(dialog, kEdits[i]);
        std::array<int, 4> v{};
        // A returned code means at least one value was refused: the message is shown and the
        // dialog stays open with the typed text, the box unchanged.
        if (const char* refused = designer::leggiProprieta(typed, client.right, client.bottom, &v)) {
          messErrore(refused, "", library.session);
          return TRUE;
        }
        // The whole surface is redrawn, which covers both the old and the new place of the box.
        InvalidateRect(d->surface, nullptr, TRUE);
        designer::placeAt(slot, v[0], v[1], v[2], v[3]);
        // Keeps the drag band in step with the box, so that it does not hold the old place.
        d->moveBand = slot.box;
        EndDialog(dialog, 1);
      }
      return TRUE;
  }
  return FALSE;
}

}  // namespace

Designer* openDesigner() { return designerOpen.get(); }

void paintDesigner(HWND surface, Designer& d, HDC dc) {
  // The grid goes first so that the boxes cover it.
  if (d.grid && surface) disegnaGriglia(surface, dc);
  disegnaCaselle(d, dc);
}

}  // namespace tolmeris::entry

using namespace tolmeris;

LONG WINAPI dataEntryPos(HWND frame, HGLOBAL session) {
  using entry::library;
  return win::guardExport(-1, session, [&]() -> LONG {
    // The handlers read these fields from the first message on, so they must be set before the
    // dialog opens.
    library.frame = frame;
    library.session = session;
    library.frameInstance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(frame, GWLP_HINSTANCE));
    HINSTANCE resources = entry::resourceLibrary();
    if (!resources) return 0;
    if (!library.cellMenu) library.cellMenu = LoadMenuA(resources, "MENUCASELLE");
    // Must exist before the dialog, whose WM_INITDIALOG already writes to it, and is released only
    // when the modal call has returned and no handler uses it any more.
    entry::designerOpen = std::make_unique<entry::Designer>();
    const INT_PTR result = DialogBoxParamA(resources, "DataEntryPosProc", frame, DataEntryPosProc, 0);
    entry::designerOpen.reset();
    library.dialog = nullptr;
    // 1 after a normal close, 0 if the designer could not start, -1 if Windows could not create
    // the dialog.
    return static_cast<LONG>(result);
  });
}

INT_PTR CALLBACK DataEntryPosProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return win::guardDialog(dialog, entry::library.session,
                          [&] { return entry::handleDesigner(dialog, message, wParam, lParam); });
}

LRESULT CALLBACK PosEntryWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return win::guardWindow(window, message, wParam, lParam, entry::library.session,
                          [&] { return entry::surface(window, message, wParam, lParam); });
}

INT_PTR CALLBACK ProprietaCasella(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return win::guardDialog(dialog, entry::library.session,
                          [&] { return entry::handleProperties(dialog, message, wParam, lParam); });
}

INT_PTR CALLBACK SalvaPos(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  return win::guardDialog(dialog, entry::library.session, [&]() -> INT_PTR {
    switch (message) {
      case WM_INITDIALOG:
        SetFocus(GetDlgItem(dialog, IDOK));
        return FALSE;
      case WM_COMMAND:
        // chiudi saves only on the answer 1; 0 closes the designer without writing the positions.
        if (LOWORD(wParam) == IDOK) EndDialog(dialog, 1);
        if (LOWORD(wParam) == IDCANCEL) EndDialog(dialog, 0);
        return TRUE;
    }
    return FALSE;
  });
}
