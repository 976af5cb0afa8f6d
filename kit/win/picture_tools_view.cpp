/*
 * Draws the picture of a RecordImmagine in a scrolling view inside a dialog, with zooming and
 * flipping. The dialog passes its tool commands to the view, which changes g_view, refits the
 * scroll bars and asks for a repaint; the paint then keeps the change, or takes it back when the
 * picture cannot be drawn. The record's kind decides who measures and draws: the gear library for
 * kImageKindGear, the bitmap header and vistrel otherwise.
 */
#include "tolmeris/win/picture_tools_view.h"

// This needs windows.h before it.
#include <commctrl.h>

#include <algorithm>
#include <cstdlib>

#include "tolmeris/gear32sd.h"
#include "tolmeris/record_immagine.h"
#include "tolmeris/vistrel.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/library_loader.h"
#include "tolmeris/win/message_box.h"

namespace tolmeris::win {

namespace {

using pictures::Size;

// One state for the whole process, started afresh at each WM_CREATE, so the code expects one view
// at a time.
pictures::ToolView g_view;

// The handle sits in the window's extra bytes at offset 0, so the window class must reserve room
// for a pointer there. The view only borrows the record and does not free it.
HGLOBAL recordOf(HWND view) { return reinterpret_cast<HGLOBAL>(GetWindowLongPtrA(view, 0)); }

Size clientSize(HWND window) {
  RECT r{};
  GetClientRect(window, &r);
  return {r.right, r.bottom};
}

// The bars' ranges for the current zoom; a bar with nothing to scroll is
// brought back to 0.
void setScrollRanges(HWND view) {
  const Size limits = pictures::scrollLimits(pictureRecordSize(recordOf(view)), clientSize(view), g_view.zoom);
  // This comes before the bars are set, because they show the positions it leaves in g_view.
  pictures::applyScrollLimits(g_view, limits);
  SetScrollRange(view, SB_HORZ, 0, limits.width, FALSE);
  SetScrollPos(view, SB_HORZ, g_view.positionX, TRUE);
  SetScrollRange(view, SB_VERT, 0, limits.height, FALSE);
  SetScrollPos(view, SB_VERT, g_view.positionY, TRUE);
}

// Draws the record at the current zoom and flips; false when it could not be.
bool drawAtCurrentView(HWND view, HDC dc) {
  HGLOBAL record = recordOf(view);
  const Size natural = pictureRecordSize(record);
  if (!pictures::drawable(natural)) return true;  // nothing to draw: the view stays grey
  const Size displayed = pictures::displayedSize(natural, g_view);
  const Size client = clientSize(view);
  int32_t kind = kImageKindPacked;
  {
    // The lock ends with this block, before the handle goes to the drawing calls.
    Locked<RecordImmagine> image(record);
    if (!image) return false;
    kind = image->kind;
  }
  if (kind == kImageKindGear) {
    // The imaging library mirrors the bitmap itself: it is drawn from its
    // top-left corner.
    const pictures::Point at =
        pictures::placeInTools({std::abs(displayed.width), std::abs(displayed.height)}, client, g_view);
    // The signs are kept here because they carry the flips: a width of -200 is placed as 200 but
    // drawn as -200.
    return drawGearRecord(dc, record, at.x, at.y, displayed.width, displayed.height);
  }
  const pictures::Point at = pictures::placeInTools(displayed, client, g_view);
  HCURSOR old = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  LoadedLibrary vistrel(kVistrelFile, [] {});
  auto display = vistrel ? vistrel.get<PFN_displayDIB>("displayDIB") : nullptr;
  // A missing library or function counts as a failed drawing, so paintView takes the change back.
  const bool drawn = display && display(dc, record, at.x, at.y, displayed.width, displayed.height) != 0;
  SetCursor(old);
  return drawn;
}

void paintView(HWND view) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(view, &paint);
  if (!drawAtCurrentView(view, dc)) {
    // The last change cannot be drawn: it is taken back.
    messageBeep();
    // The undo comes first, since the ranges are worked out from g_view's zoom. The background is
    // then filled again to cover anything the failed attempt drew.
    pictures::undoLastChange(g_view);
    setScrollRanges(view);
    RECT r{};
    GetClientRect(view, &r);
    FillRect(dc, &r, reinterpret_cast<HBRUSH>(GetClassLongPtrA(view, GCLP_HBRBACKGROUND)));
    drawAtCurrentView(view, dc);
  }
  // Runs after an undo too, and then keeps the restored view, not the refused one.
  pictures::keepChange(g_view);
  EndPaint(view, &paint);
}

pictures::ScrollCode scrollCode(WORD code) {
  switch (code) {
    case SB_LINEUP:
      return pictures::ScrollCode::LineUp;
    case SB_LINEDOWN:
      return pictures::ScrollCode::LineDown;
    case SB_PAGEUP:
      return pictures::ScrollCode::PageUp;
    case SB_PAGEDOWN:
      return pictures::ScrollCode::PageDown;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
      return pictures::ScrollCode::Thumb;
    default:
      return pictures::ScrollCode::Other;
  }
}

void scroll(HWND view, int bar, WORD code, int pageMargin, int acrossPageMargin) {
  // This code closes a scroll gesture and moves nothing; let through, it would reach scrollTo as
  // Other.
  if (code == SB_ENDSCROLL) return;
  const Size client = clientSize(view);
  const bool vertical = bar == SB_VERT;
  int32_t& position = vertical ? g_view.positionY : g_view.positionX;
  // A page is the visible length less a scroll bar's thickness and a margin: a height of 400, a
  // bar of 17 and a margin of 20 give 363. In a tiny window this can fall below 1, hence the lower
  // bound passed to scrollTo.
  const int32_t page = vertical ? client.height - GetSystemMetrics(SM_CYHSCROLL) - pageMargin
                                : client.width - GetSystemMetrics(SM_CXVSCROLL) - acrossPageMargin;
  int low = 0, high = 0;
  GetScrollRange(view, bar, &low, &high);
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  // The thumb's position is asked for as a full int, because the scroll message carries only 16
  // bits of it.
  info.fMask = SIF_TRACKPOS;
  GetScrollInfo(view, bar, &info);
  const auto next = pictures::scrollTo(position, high, scrollCode(code), std::max(page, 1), info.nTrackPos);
  if (!next) {
    messageBeep();
    return;
  }
  position = *next;
  SetScrollPos(view, bar, position, TRUE);
  InvalidateRect(view, nullptr, TRUE);
}

void command(HWND view, int id, const PictureToolCommands& commands) {
  if (id == commands.zoomIn) {
    pictures::zoomIn(g_view);
  } else if (id == commands.zoomOut) {
    // A refused zoom-out leaves before the ranges and the repaint, so nothing on screen changes.
    if (!pictures::zoomOut(g_view, pictureRecordSize(recordOf(view)))) {
      messageBeep();
      return;
    }
  } else if (id == commands.flipX) {
    pictures::flipHorizontally(g_view);
  } else if (id == commands.flipY) {
    pictures::flipVertically(g_view);
  } else {
    return;
  }
  setScrollRanges(view);
  InvalidateRect(view, nullptr, TRUE);
}

}  // namespace

// An empty Size stands for each failure alike: no record, no bitmap, or an error from the gear
// library.
Size pictureRecordSize(HGLOBAL record) {
  Locked<RecordImmagine> image(record);
  if (!image) return {};
  if (image->kind == kImageKindGear) {
    LONG width = 0, height = 0, bits = 0;
    if (gearSize(static_cast<LONG>(image->image), &width, &height, &bits) != gear32sd::kDone) return {};
    return {width, height};
  }
  Locked<BITMAPINFOHEADER> header(reinterpret_cast<HGLOBAL>(image->image));
  if (!header) return {};
  // A top-down bitmap stores its height as a negative number: -480 is returned as 480.
  return {header->biWidth, header->biHeight < 0 ? -header->biHeight : header->biHeight};
}

// The image number is copied out under the lock and used after it ends. The scaled bitmap belongs
// to this function, which deletes it whether or not the drawing succeeded.
bool drawGearRecord(HDC dc, HGLOBAL record, int x, int y, int width, int height) {
  LONG image = -1;
  {
    Locked<RecordImmagine> r(record);
    if (!r || r->kind != kImageKindGear) return false;
    image = static_cast<LONG>(r->image);
  }
  HBITMAP bitmap = nullptr;
  if (gearScaledBitmap(image, width, height, &bitmap, 0) != gear32sd::kDone || !bitmap) return false;
  const bool drawn = gearDrawBitmap(dc, bitmap, 0, x, y) == gear32sd::kDone;
  DeleteObject(bitmap);
  return drawn;
}

const pictures::ToolView& pictureToolsState() { return g_view; }

void placePictureTools(HWND dialog, int toolbarId, int viewId, int leastToolbarHeight) {
  RECT client{};
  GetClientRect(dialog, &client);
  int top = leastToolbarHeight;
  if (HWND toolbar = GetDlgItem(dialog, toolbarId)) {
    // The toolbar must settle its height before it is measured, or the view would be placed by the
    // old one. A bar of 28 with a least height of 30 puts the view at 30.
    SendMessageA(toolbar, TB_AUTOSIZE, 0, 0);
    RECT bar{};
    GetWindowRect(toolbar, &bar);
    top = std::max<int>(bar.bottom - bar.top, leastToolbarHeight);
  }
  if (HWND view = GetDlgItem(dialog, viewId))
    MoveWindow(view, 0, top, client.right, std::max<int>(0, client.bottom - top), TRUE);
}

bool pictureToolsDialogCommand(HWND dialog, int id, const PictureToolCommands& commands, int closeId, int viewId) {
  if (id == commands.zoomIn || id == commands.zoomOut || id == commands.flipX || id == commands.flipY) {
    // The view has changed its state by the time this returns; the drawing follows with its next
    // WM_PAINT.
    SendMessageA(GetDlgItem(dialog, viewId), WM_COMMAND, static_cast<WPARAM>(id), 0);
    return true;
  }
  // False leaves the other ids to the caller.
  if (id != closeId && id != IDCANCEL) return false;
  EndDialog(dialog, 1);
  return true;
}

LRESULT pictureToolsView(HWND window, UINT message, WPARAM wParam, LPARAM lParam, const PictureToolCommands& commands,
                         int pageMargin, int acrossPageMargin) {
  switch (message) {
    case WM_CREATE: {
      const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
      // The creation parameter points to the handle and is read only here: the pointer may go
      // afterwards, but the record must last as long as the window.
      const auto* record = static_cast<const HGLOBAL*>(create->lpCreateParams);
      SetWindowLongPtrA(window, 0, reinterpret_cast<LONG_PTR>(record ? *record : nullptr));
      // Both the record and this state must be in place before setScrollRanges, which reads them.
      g_view = pictures::ToolView{};
      setScrollRanges(window);
      return 0;
    }
    case WM_SIZE:
      setScrollRanges(window);
      return 0;
    case WM_PAINT:
      paintView(window);
      return 0;
    case WM_PRINTCLIENT: {
      // The view drawn into another context (a picture of the window): as
      // it paints, without taking a change back.
      HDC dc = reinterpret_cast<HDC>(wParam);
      RECT r{};
      GetClientRect(window, &r);
      // No BeginPaint erases this context, so the background is filled by hand.
      FillRect(dc, &r, reinterpret_cast<HBRUSH>(GetClassLongPtrA(window, GCLP_HBRBACKGROUND)));
      drawAtCurrentView(window, dc);
      return 0;
    }
    case WM_HSCROLL:
      scroll(window, SB_HORZ, LOWORD(wParam), pageMargin, acrossPageMargin);
      return 0;
    case WM_VSCROLL:
      scroll(window, SB_VERT, LOWORD(wParam), pageMargin, acrossPageMargin);
      return 0;
    case WM_COMMAND:
      command(window, LOWORD(wParam), commands);
      return 0;
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

}  // namespace tolmeris::win
