// The picture tools: the dialog "EditImgProc" with its toolbar and the view
// (class "ToolbarClass") that zooms, flips and scrolls the picture window's
// current picture. Nothing is written back; the image record stays the
// picture window's.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdlib>

#include "frame.h"
#include "tolmeris/pictures/picture_geometry.h"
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
#include "tolmeris/win/picture_tools_view.h"
#include "tolmeris/win/window_guard.h"

namespace tolmeris::pictures {
namespace {

using frame::program;
using win::Locked;

constexpr int kToolbarHeight = 30;
// Longest tip text in characters; the buffer adds one for the terminator.
constexpr size_t kTipLength = 100;
constexpr win::PictureToolCommands kToolCommands{IDC_TOOLS_ZOOM_IN, IDC_TOOLS_ZOOM_OUT, IDC_TOOLS_FLIP_HORIZONTAL,
                                                 IDC_TOOLS_FLIP_VERTICAL};

// A client rectangle starts at 0, 0, so right and bottom are the width and height. If the call
// fails, the zeroed rectangle gives an empty size.
Size clientSize(HWND window) {
  RECT r{};
  GetClientRect(window, &r);
  return {r.right, r.bottom};
}

void placeChildren(HWND dialog) {
  win::placePictureTools(dialog, IDC_TOOLS_TOOLBAR, IDC_TOOLS_VIEW, kToolbarHeight);
}

// Shown maximised over the work area of the frame's screen.
void maximise(HWND dialog) {
  win::showMaximised(dialog, program.frame);
  placeChildren(dialog);
}

// The toolbar and the view; false when either cannot be made.
bool makeChildren(HWND dialog, HGLOBAL* record) {
  // One separator and five buttons. The loop numbers the commands upwards from IDC_TOOLS_ZOOM_IN,
  // so the five identifiers must stay consecutive and in the order of the strip's images.
  TBBUTTON buttons[6] = {};
  buttons[0].fsStyle = TBSTYLE_SEP;
  for (int i = 0; i < 5; ++i) {
    buttons[i + 1].iBitmap = i;
    buttons[i + 1].idCommand = IDC_TOOLS_ZOOM_IN + i;
    buttons[i + 1].fsState = TBSTATE_ENABLED;
    buttons[i + 1].fsStyle = TBSTYLE_BUTTON;
  }
  // The strip holds 5 images, while the button count of 6 includes the separator.
  HWND toolbar = CreateToolbarEx(dialog, WS_CHILD | WS_VISIBLE | WS_BORDER | TBSTYLE_TOOLTIPS, IDC_TOOLS_TOOLBAR, 5,
                                 program.instance, IDB_TOOLS_STRIP, buttons, 6, 16, 16, 16, 16, sizeof(TBBUTTON));
  if (!toolbar) return false;
  const Size client = clientSize(dialog);
  // The class must be registered by now, or the creation fails. The view receives the record
  // pointer itself as its creation parameter, and the height is held at 0 when the dialog is lower
  // than the toolbar.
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
  // Exactly enough for the longest name: "butt05p" is 7 characters plus the terminator. The range
  // check above keeps the number to one digit, 361 giving 1 and 365 giving 5.
  char name[8];
  wsprintfA(name, "butt0%d%s", id - IDC_TOOLS_ZOOM_IN + 1, pressed && id == IDC_TOOLS_CLOSE ? "p" : "");
  HBITMAP picture = LoadBitmapA(program.resources, name);
  // Without its picture the button still shows the face painted above.
  if (!picture) return;
  const int shift = pressed ? 2 : 0;
  // On a button 24 wide the picture starts (24 - 20) / 2 = 2 pixels from the left, or 4 while
  // pressed. The temporary drawing object is destroyed at the end of this statement, before the
  // bitmap is deleted.
  win::VistrelDrawing().draw(item.hDC, picture, r.left + (r.right - r.left - 20) / 2 + shift,
                             r.top + (r.bottom - r.top - 20) / 2 + shift);
  // LoadBitmapA creates a new bitmap at each redraw, so it must be deleted here or GDI handles
  // would pile up.
  DeleteObject(picture);
}

}  // namespace

Size naturalSize(HGLOBAL record) { return win::pictureRecordSize(record); }

bool drawGearImage(HDC dc, HGLOBAL record, int x, int y, int width, int height) {
  return win::drawGearRecord(dc, record, x, y, width, height);
}

const ToolView& statoStrumenti() { return win::pictureToolsState(); }

// The view's window procedure: pictureToolsView does the work, told which commands and toolbar
// height this dialog uses.
LRESULT CALLBACK ToolbarWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return win::guardWindow(window, message, wParam, lParam, program.session, [&]() -> LRESULT {
    return win::pictureToolsView(window, message, wParam, lParam, kToolCommands, kToolbarHeight);
  });
}

// TRUE marks a message as handled and FALSE leaves it to the dialog manager. The dialog ends with
// 0 when its children could not be made and with 1 on WM_CLOSE.
INT_PTR CALLBACK EditImgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return win::guardDialog(dialog, program.session, [&]() -> INT_PTR {
    HGLOBAL* record = win::dialogParam<HGLOBAL>(dialog, message, lParam);
    switch (message) {
      case WM_INITDIALOG:
        // The children are made before the dialog is maximised, because maximise goes on to place
        // them.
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
        // Controls outside the tool range are left to the default handling, here and in
        // WM_DRAWITEM.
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
        // Each notification begins with an NMHDR, so the code can be read through this type; the
        // tip fields exist only for TTN_NEEDTEXTA and must not be touched before this test.
        if (tip->hdr.code != TTN_NEEDTEXTA) return FALSE;
        // Static because the tooltip reads the text through lpszText after this procedure has
        // returned. The tips share the buffer, each overwriting the one before.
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
          // Emptied first so that a string that fails to load does not show the previous button's
          // tip.
          text[0] = '\0';
          LoadStringA(program.resources, t.text, text, sizeof text);
          tip->lpszText = text;
          return TRUE;
        }
        return FALSE;
      }
      case WM_COMMAND:
        // Only the low word, the command's identifier, is passed on; the notification code in the
        // high word is not looked at.
        return win::pictureToolsDialogCommand(dialog, LOWORD(wParam), kToolCommands, IDC_TOOLS_CLOSE, IDC_TOOLS_VIEW);
      case WM_CLOSE:
        EndDialog(dialog, 1);
        return TRUE;
      default:
        return FALSE;
    }
  });
}

}  // namespace tolmeris::pictures
