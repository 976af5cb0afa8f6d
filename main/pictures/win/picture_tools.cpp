// The picture tools: the dialog "EditImgProc" with its toolbar and the view
// (class "ToolbarClass") that zooms, flips and scrolls the picture window's
// current picture. Nothing is written back; the image record stays the
// picture window's.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdlib>

#include "frame.h"
#include "picture_geometry.h"
#include "pictures.h"
#include "tolmeris/gear32sd.h"
#include "tolmeris/notelk.h"
#include "tolmeris/record_immagine.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/vistrel.h"
#include "tolmeris/win/bitmap_drawing.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/library_loader.h"
#include "tolmeris/win/message_box.h"
#include "tolmeris/win/window_guard.h"

namespace tolmeris::pictures {
namespace {

using frame::program;
using win::Locked;

constexpr int kToolbarHeight = 30;
constexpr size_t kTipLength = 100;

// One tools dialog runs at a time (it is modal): its view's state.
ToolView g_view;

HGLOBAL recordOf(HWND view) { return reinterpret_cast<HGLOBAL>(GetWindowLongPtrA(view, 0)); }

Size clientSize(HWND window) {
  RECT r{};
  GetClientRect(window, &r);
  return {r.right, r.bottom};
}

// The bars' ranges for the current zoom; a bar with nothing to scroll is
// brought back to 0.
void setScrollRanges(HWND view) {
  const Size limits = scrollLimits(naturalSize(recordOf(view)), clientSize(view), g_view.zoom);
  applyScrollLimits(g_view, limits);
  SetScrollRange(view, SB_HORZ, 0, limits.width, FALSE);
  SetScrollPos(view, SB_HORZ, g_view.positionX, TRUE);
  SetScrollRange(view, SB_VERT, 0, limits.height, FALSE);
  SetScrollPos(view, SB_VERT, g_view.positionY, TRUE);
}

// Draws the record at the current zoom and flips; false when it could not be.
bool drawAtCurrentView(HWND view, HDC dc) {
  HGLOBAL record = recordOf(view);
  const Size natural = naturalSize(record);
  if (!drawable(natural)) return true;  // nothing to draw: the view stays grey
  const Size displayed = displayedSize(natural, g_view);
  const Size client = clientSize(view);
  int32_t kind = kImageKindPacked;
  {
    Locked<RecordImmagine> image(record);
    if (!image) return false;
    kind = image->kind;
  }
  if (kind == kImageKindGear) {
    // The imaging library mirrors the bitmap itself: it is drawn from its
    // top-left corner.
    const Point at = placeInTools({std::abs(displayed.width), std::abs(displayed.height)}, client, g_view);
    return drawGearImage(dc, record, at.x, at.y, displayed.width, displayed.height);
  }
  const Point at = placeInTools(displayed, client, g_view);
  HCURSOR old = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  win::LoadedLibrary vistrel(kVistrelFile, [] {});
  auto display = vistrel ? vistrel.get<PFN_displayDIB>("displayDIB") : nullptr;
  const bool drawn = display && display(dc, record, at.x, at.y, displayed.width, displayed.height) != 0;
  SetCursor(old);
  return drawn;
}

void paintView(HWND view) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(view, &paint);
  if (!drawAtCurrentView(view, dc)) {
    // The last change cannot be drawn: it is taken back.
    win::messageBeep();
    undoLastChange(g_view);
    setScrollRanges(view);
    RECT r{};
    GetClientRect(view, &r);
    FillRect(dc, &r, reinterpret_cast<HBRUSH>(GetClassLongPtrA(view, GCLP_HBRBACKGROUND)));
    drawAtCurrentView(view, dc);
  }
  keepChange(g_view);
  EndPaint(view, &paint);
}

ScrollCode scrollCode(WORD code) {
  switch (code) {
    case SB_LINEUP:
      return ScrollCode::LineUp;
    case SB_LINEDOWN:
      return ScrollCode::LineDown;
    case SB_PAGEUP:
      return ScrollCode::PageUp;
    case SB_PAGEDOWN:
      return ScrollCode::PageDown;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
      return ScrollCode::Thumb;
    default:
      return ScrollCode::Other;
  }
}

void scroll(HWND view, int bar, WORD code) {
  if (code == SB_ENDSCROLL) return;
  const Size client = clientSize(view);
  const bool vertical = bar == SB_VERT;
  int32_t& position = vertical ? g_view.positionY : g_view.positionX;
  const int32_t page = vertical ? client.height - GetSystemMetrics(SM_CYHSCROLL) - kToolbarHeight
                                : client.width - GetSystemMetrics(SM_CXVSCROLL);
  int low = 0, high = 0;
  GetScrollRange(view, bar, &low, &high);
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_TRACKPOS;
  GetScrollInfo(view, bar, &info);
  const auto next = scrollTo(position, high, scrollCode(code), page, info.nTrackPos);
  if (!next) {
    win::messageBeep();
    return;
  }
  position = *next;
  SetScrollPos(view, bar, position, TRUE);
  InvalidateRect(view, nullptr, TRUE);
}

void command(HWND view, int id) {
  switch (id) {
    case IDC_TOOLS_ZOOM_IN:
      zoomIn(g_view);
      break;
    case IDC_TOOLS_ZOOM_OUT:
      if (!zoomOut(g_view, naturalSize(recordOf(view)))) {
        win::messageBeep();
        return;
      }
      break;
    case IDC_TOOLS_FLIP_HORIZONTAL:
      flipHorizontally(g_view);
      break;
    case IDC_TOOLS_FLIP_VERTICAL:
      flipVertically(g_view);
      break;
    default:
      return;
  }
  setScrollRanges(view);
  InvalidateRect(view, nullptr, TRUE);
}

void placeChildren(HWND dialog) {
  const Size client = clientSize(dialog);
  if (HWND toolbar = GetDlgItem(dialog, IDC_TOOLS_TOOLBAR)) SendMessageA(toolbar, TB_AUTOSIZE, 0, 0);
  if (HWND view = GetDlgItem(dialog, IDC_TOOLS_VIEW))
    MoveWindow(view, 0, kToolbarHeight, client.width, std::max(0, client.height - kToolbarHeight), TRUE);
}

// Shown maximised over the work area of the frame's screen. It is first
// shown over the whole work area: a window maximised through ShowWindow
// before it is first shown may keep its template's size on screen where no
// window manager sizes it. It is then maximised as the system maximises, the
// work area its normal place too: a maximised state set on the style alone is
// one the window manager does not share, and its next word on the window
// restores it to the template's size.
void maximise(HWND dialog) {
  MONITORINFO screen{};
  screen.cbSize = sizeof screen;
  if (!GetMonitorInfoA(MonitorFromWindow(program.frame, MONITOR_DEFAULTTOPRIMARY), &screen)) {
    ShowWindow(dialog, SW_SHOWMAXIMIZED);
    return;
  }
  const RECT& area = screen.rcWork;
  SetWindowPos(dialog, nullptr, area.left, area.top, area.right - area.left, area.bottom - area.top,
               SWP_NOZORDER | SWP_SHOWWINDOW);
  WINDOWPLACEMENT place{};
  place.length = sizeof place;
  if (GetWindowPlacement(dialog, &place)) {
    // Workspace coordinates: from the work area's corner.
    place.rcNormalPosition = {0, 0, area.right - area.left, area.bottom - area.top};
    place.showCmd = SW_SHOWMAXIMIZED;
    place.flags = 0;
    SetWindowPlacement(dialog, &place);
  }
  placeChildren(dialog);
}

// The toolbar and the view; false when either cannot be made.
bool makeChildren(HWND dialog, HGLOBAL* record) {
  TBBUTTON buttons[6] = {};
  buttons[0].fsStyle = TBSTYLE_SEP;
  for (int i = 0; i < 5; ++i) {
    buttons[i + 1].iBitmap = i;
    buttons[i + 1].idCommand = IDC_TOOLS_ZOOM_IN + i;
    buttons[i + 1].fsState = TBSTATE_ENABLED;
    buttons[i + 1].fsStyle = TBSTYLE_BUTTON;
  }
  HWND toolbar = CreateToolbarEx(dialog, WS_CHILD | WS_VISIBLE | WS_BORDER | TBSTYLE_TOOLTIPS, IDC_TOOLS_TOOLBAR, 5,
                                 program.instance, IDB_TOOLS_STRIP, buttons, 6, 16, 16, 16, 16, sizeof(TBBUTTON));
  if (!toolbar) return false;
  const Size client = clientSize(dialog);
  HWND view = CreateWindowExA(0, "ToolbarClass", "", WS_CHILD | WS_VISIBLE | WS_HSCROLL | WS_VSCROLL, 0,
                              kToolbarHeight, client.width, std::max(0, client.height - kToolbarHeight), dialog,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_TOOLS_VIEW)), program.instance, record);
  return view != nullptr;
}

// A drawn button among 361 to 365: its face, raised or pressed, and its
// picture from the language library centred on the button's 20 x 20 place,
// 2 pixels right and down while pressed; the close button pressed shows
// "butt05p".
void drawToolButton(const DRAWITEMSTRUCT& item) {
  const int id = static_cast<int>(item.CtlID);
  if (item.CtlType != ODT_BUTTON || id < IDC_TOOLS_ZOOM_IN || id > IDC_TOOLS_CLOSE) return;
  // A whole redraw shows the button raised; a change of selection shows it
  // as it now stands.
  const bool pressed = item.itemAction == ODA_SELECT && (item.itemState & ODS_SELECTED) != 0;
  const RECT& r = item.rcItem;
  win::paintButtonFace(item.hDC, r, pressed);
  char name[8];
  wsprintfA(name, "butt0%d%s", id - IDC_TOOLS_ZOOM_IN + 1, pressed && id == IDC_TOOLS_CLOSE ? "p" : "");
  HBITMAP picture = LoadBitmapA(program.resources, name);
  if (!picture) return;
  const int shift = pressed ? 2 : 0;
  win::VistrelDrawing().draw(item.hDC, picture, r.left + (r.right - r.left - 20) / 2 + shift,
                             r.top + (r.bottom - r.top - 20) / 2 + shift);
  DeleteObject(picture);
}

}  // namespace

Size naturalSize(HGLOBAL record) {
  Locked<RecordImmagine> image(record);
  if (!image) return {};
  if (image->kind == kImageKindGear) {
    LONG width = 0, height = 0, bits = 0;
    if (gearSize(static_cast<LONG>(image->image), &width, &height, &bits) != gear32sd::kDone) return {};
    return {width, height};
  }
  Locked<BITMAPINFOHEADER> header(reinterpret_cast<HGLOBAL>(image->image));
  if (!header) return {};
  return {header->biWidth, header->biHeight < 0 ? -header->biHeight : header->biHeight};
}

bool drawGearImage(HDC dc, HGLOBAL record, int x, int y, int width, int height) {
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

const ToolView& statoStrumenti() { return g_view; }

LRESULT CALLBACK ToolbarWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return win::guardWindow(window, message, wParam, lParam, program.session, [&]() -> LRESULT {
    switch (message) {
      case WM_CREATE: {
        const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        const auto* record = static_cast<const HGLOBAL*>(create->lpCreateParams);
        SetWindowLongPtrA(window, 0, reinterpret_cast<LONG_PTR>(record ? *record : nullptr));
        g_view = ToolView{};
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
        FillRect(dc, &r, reinterpret_cast<HBRUSH>(GetClassLongPtrA(window, GCLP_HBRBACKGROUND)));
        drawAtCurrentView(window, dc);
        return 0;
      }
      case WM_HSCROLL:
        scroll(window, SB_HORZ, LOWORD(wParam));
        return 0;
      case WM_VSCROLL:
        scroll(window, SB_VERT, LOWORD(wParam));
        return 0;
      case WM_COMMAND:
        command(window, LOWORD(wParam));
        return 0;
      case WM_CLOSE:
        DestroyWindow(window);
        return 0;
      default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
  });
}

INT_PTR CALLBACK EditImgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return win::guardDialog(dialog, program.session, [&]() -> INT_PTR {
    HGLOBAL* record = win::dialogParam<HGLOBAL>(dialog, message, lParam);
    switch (message) {
      case WM_INITDIALOG:
        if (!makeChildren(dialog, record)) {
          messErrore("Q088", "", program.session);
          EndDialog(dialog, 0);
          return TRUE;
        }
        maximise(dialog);
        return TRUE;
      case WM_SIZE:
        placeChildren(dialog);
        return TRUE;
      case WM_MEASUREITEM: {
        auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        if (item->CtlID < IDC_TOOLS_ZOOM_IN || item->CtlID > IDC_TOOLS_CLOSE) return FALSE;
        item->itemHeight = 14;
        return TRUE;
      }
      case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (item->CtlID < IDC_TOOLS_ZOOM_IN || item->CtlID > IDC_TOOLS_CLOSE) return FALSE;
        drawToolButton(*item);
        return TRUE;
      }
      case WM_NOTIFY: {
        auto* tip = reinterpret_cast<NMTTDISPINFOA*>(lParam);
        if (tip->hdr.code != TTN_NEEDTEXTA) return FALSE;
        static char text[kTipLength + 1];
        const struct {
          UINT_PTR command;
          UINT text;
        } tips[] = {{IDC_TOOLS_ZOOM_IN, IDS_TIP_ZOOM_IN},
                    {IDC_TOOLS_ZOOM_OUT, IDS_TIP_ZOOM_OUT},
                    {IDC_TOOLS_FLIP_HORIZONTAL, IDS_TIP_FLIP_HORIZONTAL},
                    {IDC_TOOLS_FLIP_VERTICAL, IDS_TIP_FLIP_VERTICAL},
                    {IDC_TOOLS_CLOSE, IDS_TIP_CLOSE_TOOLS}};
        for (const auto& t : tips) {
          if (t.command != tip->hdr.idFrom) continue;
          text[0] = '\0';
          LoadStringA(program.resources, t.text, text, sizeof text);
          tip->lpszText = text;
          return TRUE;
        }
        return FALSE;
      }
      case WM_COMMAND:
        switch (LOWORD(wParam)) {
          case IDC_TOOLS_ZOOM_IN:
          case IDC_TOOLS_ZOOM_OUT:
          case IDC_TOOLS_FLIP_HORIZONTAL:
          case IDC_TOOLS_FLIP_VERTICAL:
            SendMessageA(GetDlgItem(dialog, IDC_TOOLS_VIEW), WM_COMMAND, LOWORD(wParam), 0);
            return TRUE;
          case IDC_TOOLS_CLOSE:
          case IDCANCEL:
            EndDialog(dialog, 1);
            return TRUE;
          default:
            return FALSE;
        }
      case WM_CLOSE:
        EndDialog(dialog, 1);
        return TRUE;
      default:
        return FALSE;
    }
  });
}

}  // namespace tolmeris::pictures
