// The date editors of the modification: `DataMClass` in the structure grid
// and `DataFieldMClass` in the record window, each a frame holding the day,
// month and year parts (`EditStructModClass`); the table list of the grid's
// files (`ListboxMClass`), from which a file is dragged onto a cell.
#include <windows.h>

#include "carvix.h"
#include "tolmeris/entry/date_editor.h"
#include "tolmeris/notelk.h"
#include "tolmeris/win/window_guard.h"

namespace tolmeris::carvix {

namespace {

// The parts' text rectangles lose 2 units on the left and at the bottom.
constexpr RECT kPartNarrowing{2, 0, 0, 2};

HFONT dateFont() {
  return library.modify ? library.modify->captionFont : nullptr;
}

// Whether `part` belongs to the record window's date editor (rather than
// to a date cell of the structure grid).
bool inRecordWindow(HWND part) {
  const ModifySession* m = library.modify.get();
  return m && m->editor && GetParent(part) == m->editor;
}

LRESULT baseEdit(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  return library.editProc ? CallWindowProcA(library.editProc, window, msg, wParam, lParam)
                          : DefWindowProcA(window, msg, wParam, lParam);
}

// What both date frames do; `leave` is called when Tab leaves the date.
template <typename Leave>
LRESULT dateFrame(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, Leave&& leave) {
  switch (msg) {
    case WM_PAINT:
      entry::paintDateSlashes(window, dateFont());
      return 0;
    case WM_PRINTCLIENT:
      entry::drawDateSlashes(reinterpret_cast<HDC>(wParam), dateFont());
      return 0;
    case WM_SETFOCUS:
      if (HWND day = GetDlgItem(window, entry::kDayPart)) SetFocus(day);
      return 0;
    case kNextField:
      // From a part: wParam the part, lParam 1 with Shift.
      if (!entry::tabDatePart(window, static_cast<int>(wParam), lParam == 1)) leave(lParam == 1);
      return 0;
    default:
      return DefWindowProcA(window, msg, wParam, lParam);
  }
}

}  // namespace

LRESULT CALLBACK DataMWndProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  return win::guardWindow(window, msg, wParam, lParam, library.session, [&]() -> LRESULT {
    if (msg == WM_CREATE) {
      // A date cell without its parts cancels the grid.
      if (!entry::makeDateParts(window, "EditStructModClass", dateFont(), kPartNarrowing)) {
        messErrore("Q088", "", library.session);
        PostMessageA(GetParent(window), WM_COMMAND, IDCANCEL, 0);
      }
      return 0;
    }
    return dateFrame(window, msg, wParam, lParam,
                     [window](bool back) { PostMessageA(GetParent(window), WM_NEXTDLGCTL, back ? 1 : 0, 0); });
  });
}

LRESULT CALLBACK DataFieldMWndProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  return win::guardWindow(window, msg, wParam, lParam, library.session, [&]() -> LRESULT {
    // Without its parts the record window's date editor is not made: its
    // maker says "Q088".
    if (msg == WM_CREATE)
      return entry::makeDateParts(window, "EditStructModClass", dateFont(), kPartNarrowing) ? 0 : -1;
    return dateFrame(window, msg, wParam, lParam, [](bool back) {
      if (library.recordWindow) PostMessageA(library.recordWindow, kNextField, back ? 1 : 0, 0);
    });
  });
}

LRESULT CALLBACK EditStructModWndProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  return win::guardWindow(window, msg, wParam, lParam, library.session, [&]() -> LRESULT {
    const bool recordPart = inRecordWindow(window);
    if (msg == WM_GETDLGCODE)
      return baseEdit(window, msg, wParam, lParam) | DLGC_WANTTAB | (recordPart ? DLGC_WANTALLKEYS : 0);
    if (msg != WM_CHAR) return baseEdit(window, msg, wParam, lParam);
    if (recordPart && saveKey(wParam)) return 0;
    if (wParam == VK_TAB) {
      // The part names itself: its frame walks on from it even when the
      // focus has moved meanwhile.
      PostMessageA(GetParent(window), kNextField, static_cast<WPARAM>(GetDlgCtrlID(window)),
                   GetKeyState(VK_SHIFT) < 0 ? 1 : 0);
      return 0;
    }
    if (wParam == VK_ESCAPE && recordPart) {
      PostMessageA(library.recordWindow, WM_COMMAND, kCloseCommand, 0);
      return 0;
    }
    return baseEdit(window, msg, wParam, lParam);
  });
}

namespace {

// The drag of a value out of a list: pressed, then dragging once the mouse
// moves with the button down over a selected value of data 2.
enum DragState : LONG_PTR { kNoDrag = 0, kPressed = 1, kDragging = 2 };
constexpr LPARAM kDraggable = 2;

}  // namespace

LRESULT CALLBACK ListboxMWndProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  const auto base = [&] {
    return library.listboxProc ? CallWindowProcA(library.listboxProc, window, msg, wParam, lParam)
                               : DefWindowProcA(window, msg, wParam, lParam);
  };
  return win::guardWindow(window, msg, wParam, lParam, library.session, [&]() -> LRESULT {
    const LONG_PTR state = GetWindowLongPtrA(window, GWLP_USERDATA);
    switch (msg) {
      case WM_CREATE:
        SetWindowLongPtrA(window, GWLP_USERDATA, kNoDrag);
        break;
      case WM_LBUTTONDOWN:
        SetWindowLongPtrA(window, GWLP_USERDATA, kPressed);
        break;
      case WM_MOUSEMOVE: {
        if (!(wParam & MK_LBUTTON) || state == kNoDrag) break;
        const LRESULT item = SendMessageA(window, LB_GETCURSEL, 0, 0);
        if (item == LB_ERR || SendMessageA(window, LB_GETITEMDATA, static_cast<WPARAM>(item), 0) != kDraggable) break;
        SetCursor(LoadCursorA(library.module, "arrowf"));
        SetWindowLongPtrA(window, GWLP_USERDATA, kDragging);
        return 0;
      }
      case WM_LBUTTONUP: {
        SetWindowLongPtrA(window, GWLP_USERDATA, kNoDrag);
        const LRESULT r = base();
        if (state == kDragging) SendMessageA(GetParent(window), kListDrop, 0, lParam);
        return r;
      }
      default:
        break;
    }
    return base();
  });
}

}  // namespace tolmeris::carvix
