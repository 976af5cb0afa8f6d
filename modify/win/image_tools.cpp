// The image tools of the modification window's image field: the dialog
// "ModifImgProc" (ModImgProc) with its toolbar, and the view of class
// "StrumentiImgClass", the kit's tools view, that zooms, flips and scrolls
// the field's picture. Nothing is written back: the image record stays the
// picture view's.
#include <windows.h>
// These need windows.h before them.
#include <commctrl.h>

#include <algorithm>

#include "carvix.h"
#include "image_field.h"
#include "tolmeris/pictures/picture_geometry.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/message_box.h"
#include "tolmeris/win/picture_tools_view.h"
#include "tolmeris/win/window_guard.h"

namespace tolmeris::carvix {

namespace {

using pictures::Size;

// Used both for the view's first position and for each later placement, so the two agree.
constexpr int kToolbarHeight = 30;
constexpr int kPageMargin = 30;

// One set of ids serves the toolbar's buttons, the view and the dialog's command routing. A button
// whose id differs from the one here would no longer reach its tool.
constexpr win::PictureToolCommands kToolCommands{IDC_MOD_TOOLS_ZOOM_IN, IDC_MOD_TOOLS_ZOOM_OUT,
                                                IDC_MOD_TOOLS_FLIP_HORIZONTAL, IDC_MOD_TOOLS_FLIP_VERTICAL};

// A client rectangle starts at 0,0, so its right and bottom are the width and height.
Size clientSize(HWND window) {
  RECT r{};
  GetClientRect(window, &r);
  return {r.right, r.bottom};
}

void placeChildren(HWND dialog) {
  win::placePictureTools(dialog, IDC_MOD_TOOLS_TOOLBAR, IDC_MOD_TOOLS_VIEW, kToolbarHeight);
}

// Shown maximised over the work area of its screen.
void maximise(HWND dialog) {
  win::showMaximised(dialog, dialog);
  // Placed after the dialog has its full size, because the children were made for the size it had
  // before.
  placeChildren(dialog);
}

// Makes the toolbar and then the view. On false a toolbar may already exist; it is a child of the
// dialog and goes with it when the caller ends the dialog.
bool makeChildren(HWND dialog, HGLOBAL* record) {
  TBBUTTON buttons[6] = {};
  const int commands[6] = {IDC_MOD_TOOLS_ZOOM_IN, IDC_MOD_TOOLS_ZOOM_OUT, IDC_MOD_TOOLS_FLIP_HORIZONTAL,
                           IDC_MOD_TOOLS_FLIP_VERTICAL, 0, IDC_MOD_TOOLS_CLOSE};
  // `image` advances only on real buttons, because the separator (command 0) has no picture in the
  // strip. The first four buttons take images 0 to 3, the separator at index 4 takes none, and the
  // close button at index 5 takes image 4, the last of the five given to CreateToolbarEx.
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
  // `record` goes to the view as its creation parameter: a pointer to the handle, not the handle
  // itself. The height is held at 0 or more for a dialog lower than the toolbar.
  HWND view = CreateWindowExA(0, "StrumentiImgClass", "", WS_CHILD | WS_VISIBLE | WS_HSCROLL | WS_VSCROLL, 0,
                              kToolbarHeight, client.width, std::max(0, client.height - kToolbarHeight), dialog,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_MOD_TOOLS_VIEW)), library.module,
                              record);
  return view != nullptr;
}

}  // namespace

// Beeps and opens nothing when the view holds no picture, so the dialog starts only with a record.
void apriStrumentiImmagine(HWND view) {
  HGLOBAL record = recordOfView(view);
  if (!record) {
    win::messageBeep();
    return;
  }
  // The address of a local variable may be passed because the dialog is modal: the call returns
  // only once it has closed, and `record` lives until then. The dialog's result is not used.
  DialogBoxParamA(library.resources, "ModifImgProc", view, ModImgProc, reinterpret_cast<LPARAM>(&record));
}

// A page is the client's side less the bar and 30 pixels, across as well as down.
LRESULT CALLBACK StrumentiImgWndProc(HWND view, UINT msg, WPARAM wParam, LPARAM lParam) {
  return win::guardWindow(view, msg, wParam, lParam, library.session, [&]() -> LRESULT {
    return win::pictureToolsView(view, msg, wParam, lParam, kToolCommands, kPageMargin, kPageMargin);
  });
}

}  // namespace tolmeris::carvix

using namespace tolmeris;
using namespace tolmeris::carvix;

extern "C" INT_PTR WINAPI ModImgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  return win::guardDialog(dialog, library.session, [&]() -> INT_PTR {
    // Fetched on each message, but only WM_INITDIALOG uses it, to hand it on to the view.
    HGLOBAL* record = win::dialogParam<HGLOBAL>(dialog, msg, lParam);
    switch (msg) {
      case WM_INITDIALOG:
        // Without its children the dialog has no use, so it is ended here, after the message, and
        // before it is maximised.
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
        // The separator has no tip and so no pair here. A new button needs its pair added, or it
        // shows no tip.
        return toolbarTip(lParam, {{IDC_MOD_TOOLS_ZOOM_IN, IDS_TIP_ZOOM_IN},
                                   {IDC_MOD_TOOLS_ZOOM_OUT, IDS_TIP_ZOOM_OUT},
                                   {IDC_MOD_TOOLS_FLIP_HORIZONTAL, IDS_TIP_FLIP_HORIZONTAL},
                                   {IDC_MOD_TOOLS_FLIP_VERTICAL, IDS_TIP_FLIP_VERTICAL},
                                   {IDC_MOD_TOOLS_CLOSE, IDS_TIP_CLOSE_TOOLS}})
                   ? TRUE
                   : FALSE;
      case WM_COMMAND:
        // Only the command id is passed on; the notification code in the high word is not looked
        // at. FALSE leaves a command that was not handled to the dialog manager.
        return win::pictureToolsDialogCommand(dialog, LOWORD(wParam), kToolCommands, IDC_MOD_TOOLS_CLOSE,
                                              IDC_MOD_TOOLS_VIEW)
                   ? TRUE
                   : FALSE;
      case WM_CLOSE:
        // A modal dialog must be closed with EndDialog, not DestroyWindow, for DialogBoxParamA to
        // return.
        EndDialog(dialog, 1);
        return TRUE;
      default:
        return FALSE;
    }
  });
}
