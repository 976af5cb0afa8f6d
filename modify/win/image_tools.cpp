// The image tools of the modification window's image field: the dialog
// "ModifImgProc" (ModImgProc) with its toolbar, and the view of class
// "StrumentiImgClass" that zooms, flips and scrolls the field's picture.
// Nothing is written back: the image record stays the picture view's.
#include <windows.h>
// These need windows.h before them.
#include <commctrl.h>

#include <algorithm>
#include <cstdlib>

#include "carvix.h"
#include "image_field.h"
#include "tolmeris/pictures/picture_geometry.h"
#include "tolmeris/record_immagine.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/vistrel.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/library_loader.h"
#include "tolmeris/win/message_box.h"
#include "tolmeris/win/window_guard.h"

namespace tolmeris::carvix {

namespace {

using pictures::Size;
using pictures::ToolView;

constexpr int kToolbarHeight = 30;
constexpr int kPageMargin = 30;

// One tools dialog at a time (it is modal): its view's zoom, flips and offsets.
ToolView g_tools;

HGLOBAL recordOf(HWND view) {
  return reinterpret_cast<HGLOBAL>(GetWindowLongPtrA(view, 0));
}

Size clientSize(HWND window) {
  RECT r{};
  GetClientRect(window, &r);
  return {r.right, r.bottom};
}

Size naturalSize(HGLOBAL record) {
  win::Locked<RecordImmagine> r(record);
  if (!r || r->kind == kImageKindGear) return {};
  win::Locked<BITMAPINFOHEADER> header(reinterpret_cast<HGLOBAL>(r->image));
  if (!header) return {};
  return {header->biWidth, header->biHeight < 0 ? -header->biHeight : header->biHeight};
}

// The bars' ranges follow the shown size; a bar with nothing to scroll is at 0.
void setScrollRanges(HWND view) {
  const Size limits = pictures::scrollLimits(naturalSize(recordOf(view)), clientSize(view), g_tools.zoom);
  pictures::applyScrollLimits(g_tools, limits);
  SetScrollRange(view, SB_HORZ, 0, limits.width, FALSE);
  SetScrollPos(view, SB_HORZ, g_tools.positionX, TRUE);
  SetScrollRange(view, SB_VERT, 0, limits.height, FALSE);
  SetScrollPos(view, SB_VERT, g_tools.positionY, TRUE);
}

void paintTools(HWND view, HDC dc) {
  RECT client{};
  GetClientRect(view, &client);
  FillRect(dc, &client, reinterpret_cast<HBRUSH>(GetClassLongPtrA(view, GCLP_HBRBACKGROUND)));
  HGLOBAL record = recordOf(view);
  const Size natural = naturalSize(record);
  if (!pictures::drawable(natural)) return;
  const Size displayed = pictures::displayedSize(natural, g_tools);
  const pictures::Point at = pictures::placeInTools(displayed, clientSize(view), g_tools);
  win::LoadedLibrary vistrel(kVistrelFile, [] {});
  if (auto display = vistrel ? vistrel.get<PFN_displayDIB>("displayDIB") : nullptr)
    display(dc, record, at.x, at.y, displayed.width, displayed.height);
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

// A line is 20 pixels; a page the client's side less the bar and 30 pixels.
// Beyond an end: a beep.
void scroll(HWND view, int bar, WORD code) {
  if (code == SB_ENDSCROLL) return;
  const Size client = clientSize(view);
  const bool vertical = bar == SB_VERT;
  int32_t& position = vertical ? g_tools.positionY : g_tools.positionX;
  const int32_t page = vertical ? client.height - GetSystemMetrics(SM_CYHSCROLL) - kPageMargin
                                : client.width - GetSystemMetrics(SM_CXVSCROLL) - kPageMargin;
  int low = 0, high = 0;
  GetScrollRange(view, bar, &low, &high);
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_TRACKPOS;
  GetScrollInfo(view, bar, &info);
  const auto next = pictures::scrollTo(position, high, scrollCode(code), std::max(page, 1), info.nTrackPos);
  if (!next) {
    win::messageBeep();
    return;
  }
  position = *next;
  SetScrollPos(view, bar, position, TRUE);
  InvalidateRect(view, nullptr, TRUE);
}

void toolCommand(HWND view, int id) {
  switch (id) {
    case IDC_MOD_TOOLS_ZOOM_IN:
      pictures::zoomIn(g_tools);
      break;
    case IDC_MOD_TOOLS_ZOOM_OUT:
      if (!pictures::zoomOut(g_tools, naturalSize(recordOf(view)))) {
        win::messageBeep();
        return;
      }
      break;
    case IDC_MOD_TOOLS_FLIP_HORIZONTAL:
      pictures::flipHorizontally(g_tools);
      break;
    case IDC_MOD_TOOLS_FLIP_VERTICAL:
      pictures::flipVertically(g_tools);
      break;
    default:
      return;
  }
  pictures::keepChange(g_tools);
  setScrollRanges(view);
  InvalidateRect(view, nullptr, TRUE);
}

void placeChildren(HWND dialog) {
  const Size client = clientSize(dialog);
  if (HWND toolbar = GetDlgItem(dialog, IDC_MOD_TOOLS_TOOLBAR)) SendMessageA(toolbar, TB_AUTOSIZE, 0, 0);
  if (HWND view = GetDlgItem(dialog, IDC_MOD_TOOLS_VIEW))
    MoveWindow(view, 0, kToolbarHeight, client.width, std::max(0, client.height - kToolbarHeight), TRUE);
}

// Shown maximised over the work area of its screen.
void maximise(HWND dialog) {
  win::showMaximised(dialog, dialog);
  placeChildren(dialog);
}

bool makeChildren(HWND dialog, HGLOBAL* record) {
  TBBUTTON buttons[6] = {};
  const int commands[6] = {IDC_MOD_TOOLS_ZOOM_IN, IDC_MOD_TOOLS_ZOOM_OUT, IDC_MOD_TOOLS_FLIP_HORIZONTAL,
                           IDC_MOD_TOOLS_FLIP_VERTICAL, 0, IDC_MOD_TOOLS_CLOSE};
  for (int i = 0, image = 0; i < 6; ++i) {
    buttons[i].idCommand = commands[i];
    buttons[i].fsState = TBSTATE_ENABLED;
    buttons[i].fsStyle = commands[i] ? BTNS_BUTTON : BTNS_SEP;
    buttons[i].iBitmap = commands[i] ? image++ : 0;
  }
  HWND toolbar = CreateToolbarEx(dialog, WS_CHILD | WS_VISIBLE | WS_BORDER | TBSTYLE_TOOLTIPS, IDC_MOD_TOOLS_TOOLBAR,
                                 5, library.module, IDB_MOD_TOOLS_STRIP, buttons, 6, 16, 16, 16, 16, sizeof(TBBUTTON));
  if (!toolbar) return false;
  const Size client = clientSize(dialog);
  HWND view = CreateWindowExA(0, "StrumentiImgClass", "", WS_CHILD | WS_VISIBLE | WS_HSCROLL | WS_VSCROLL, 0,
                              kToolbarHeight, client.width, std::max(0, client.height - kToolbarHeight), dialog,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_MOD_TOOLS_VIEW)), library.module,
                              record);
  return view != nullptr;
}

}  // namespace

void apriStrumentiImmagine(HWND view) {
  HGLOBAL record = recordOfView(view);
  if (!record) {
    win::messageBeep();
    return;
  }
  DialogBoxParamA(library.resources, "ModifImgProc", view, ModImgProc, reinterpret_cast<LPARAM>(&record));
}

LRESULT CALLBACK StrumentiImgWndProc(HWND view, UINT msg, WPARAM wParam, LPARAM lParam) {
  return win::guardWindow(view, msg, wParam, lParam, library.session, [&]() -> LRESULT {
    switch (msg) {
      case WM_CREATE: {
        const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        const auto* record = static_cast<const HGLOBAL*>(create->lpCreateParams);
        SetWindowLongPtrA(view, 0, reinterpret_cast<LONG_PTR>(record ? *record : nullptr));
        g_tools = ToolView{};
        setScrollRanges(view);
        return 0;
      }
      case WM_SIZE:
        setScrollRanges(view);
        return 0;
      case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(view, &paint);
        paintTools(view, dc);
        EndPaint(view, &paint);
        return 0;
      }
      case WM_PRINTCLIENT:
        paintTools(view, reinterpret_cast<HDC>(wParam));
        return 0;
      case WM_HSCROLL:
        scroll(view, SB_HORZ, LOWORD(wParam));
        return 0;
      case WM_VSCROLL:
        scroll(view, SB_VERT, LOWORD(wParam));
        return 0;
      case WM_COMMAND:
        toolCommand(view, LOWORD(wParam));
        return 0;
      case WM_CLOSE:
        DestroyWindow(view);
        return 0;
      default:
        return DefWindowProcA(view, msg, wParam, lParam);
    }
  });
}

}  // namespace tolmeris::carvix

using namespace tolmeris;
using namespace tolmeris::carvix;

extern "C" INT_PTR WINAPI ModImgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  return win::guardDialog(dialog, library.session, [&]() -> INT_PTR {
    HGLOBAL* record = win::dialogParam<HGLOBAL>(dialog, msg, lParam);
    switch (msg) {
      case WM_INITDIALOG:
        if (!makeChildren(dialog, record)) {
          message("Q088");
          EndDialog(dialog, 0);
          return TRUE;
        }
        maximise(dialog);
        return TRUE;
      case WM_SIZE:
        placeChildren(dialog);
        return TRUE;
      case WM_NOTIFY:
        return toolbarTip(lParam, {{IDC_MOD_TOOLS_ZOOM_IN, IDS_TIP_ZOOM_IN},
                                   {IDC_MOD_TOOLS_ZOOM_OUT, IDS_TIP_ZOOM_OUT},
                                   {IDC_MOD_TOOLS_FLIP_HORIZONTAL, IDS_TIP_FLIP_HORIZONTAL},
                                   {IDC_MOD_TOOLS_FLIP_VERTICAL, IDS_TIP_FLIP_VERTICAL},
                                   {IDC_MOD_TOOLS_CLOSE, IDS_TIP_CLOSE_TOOLS}})
                   ? TRUE
                   : FALSE;
      case WM_COMMAND:
        switch (LOWORD(wParam)) {
          case IDC_MOD_TOOLS_ZOOM_IN:
          case IDC_MOD_TOOLS_ZOOM_OUT:
          case IDC_MOD_TOOLS_FLIP_HORIZONTAL:
          case IDC_MOD_TOOLS_FLIP_VERTICAL:
            SendMessageA(GetDlgItem(dialog, IDC_MOD_TOOLS_VIEW), WM_COMMAND, LOWORD(wParam), 0);
            return TRUE;
          case IDC_MOD_TOOLS_CLOSE:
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
