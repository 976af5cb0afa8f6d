// The splash shown while the program starts, the about box, the wait window
// of long operations and the plain message captioned with the product name.
#include <string>

#include "frame.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/win/bitmap_drawing.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/message_box.h"
#include "tolmeris/win/window_guard.h"

namespace tolmeris::frame {

using win::Locked;

namespace {

constexpr UINT_PTR kSplashTimer = 100;

// Uses the control only as a place marker: a grey line along its top edge and a white one just
// below give the sunken look. The rectangle is turned from screen to dialog coordinates first.
void drawEtchedLine(HWND dialog, HDC dc, int control) {
  RECT r{};
  GetWindowRect(GetDlgItem(dialog, control), &r);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  HPEN white = CreatePen(PS_SOLID, 1, 0xFFFFFF);
  HPEN grey = CreatePen(PS_SOLID, 1, 0x808080);
  HGDIOBJ old = SelectObject(dc, grey);
  MoveToEx(dc, r.left, r.top, nullptr);
  LineTo(dc, r.right, r.top);
  SelectObject(dc, white);
  MoveToEx(dc, r.left, r.top + 1, nullptr);
  LineTo(dc, r.right, r.top + 1);
  // The old pen goes back before the two are deleted, because a pen still selected in a device
  // context must not be deleted.
  SelectObject(dc, old);
  DeleteObject(white);
  DeleteObject(grey);
}

using win::drawThroughVistrel;

}  // namespace

namespace {

// The splash's picture and its own state, kept with the dialog.
struct SplashData {
  int ticks = 0;
  // A stock object, so the destructor leaves it alone; the picture was loaded for this dialog and
  // is deleted.
  HBRUSH hollow = nullptr;
  HBITMAP picture = nullptr;
  ~SplashData() {
    if (picture) DeleteObject(picture);
  }
};

void startSplash(HWND dialog, SplashData& data) {
  SetTimer(dialog, kSplashTimer, 1000, nullptr);
  data.hollow = static_cast<HBRUSH>(GetStockObject(HOLLOW_BRUSH));
  // The picture is loaded once; without it the splash keeps its template's size.
  data.picture = static_cast<HBITMAP>(LoadImageA(program.resources, "avvio", IMAGE_BITMAP, 0, 0, 0));
  RECT r{};
  GetWindowRect(dialog, &r);
  int width = r.right - r.left, height = r.bottom - r.top;
  // The window takes the size of the picture, so the picture covers it exactly; a width of 600 on
  // a screen of 1920 puts it at column 660.
  if (data.picture) {
    BITMAP info{};
    GetObjectA(data.picture, sizeof(info), &info);
    width = info.bmWidth;
    height = info.bmHeight;
  }
  {
    Locked<SessioneDB> s(program.session);
    if (s) {
      std::string owner = s->owner;
      const size_t mark = owner.find('#');
      // The first '#' divides the owner's text in two: "A#B" is shown as "A - B". Without the mark
      // the text is shown unchanged.
      if (mark != std::string::npos) owner = owner.substr(0, mark) + " - " + owner.substr(mark + 1);
      SetDlgItemTextA(dialog, IDC_SPLASH_OWNER, owner.c_str());
    }
  }
  SetWindowPos(dialog, HWND_TOP, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
               (GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height, SWP_SHOWWINDOW);
}

// The about box's picture, kept with the dialog.
struct AboutPicture {
  HBITMAP picture = nullptr;
  ~AboutPicture() {
    if (picture) DeleteObject(picture);
  }
};

}  // namespace

INT_PTR CALLBACK BenvenutoProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  return win::guardDialog(dialog, program.session, [&]() -> INT_PTR {
    // A dialog gets messages before WM_INITDIALOG, when the state may not exist yet, which is why
    // the cases below test data first.
    win::DialogState<SplashData> data(dialog, message);
    switch (message) {
      case WM_INITDIALOG:
        startSplash(dialog, *data);
        return TRUE;
      case WM_PAINT: {
        // Without a picture the message is left to the dialog manager, which paints the plain
        // background; BeginPaint must not have been called by then.
        if (!data || !data->picture) break;
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(dialog, &paint);
        drawThroughVistrel(dc, data->picture, 0, 0);
        SetBkMode(dc, TRANSPARENT);
        EndPaint(dialog, &paint);
        return TRUE;
      }
      case WM_TIMER:
        if (wParam != kSplashTimer || !data) break;
        // With one tick a second the splash goes at the second. It is modeless, made by
        // CreateDialogParamA, and so ends with DestroyWindow and not EndDialog.
        if (++data->ticks >= 2) {
          KillTimer(dialog, kSplashTimer);
          DestroyWindow(dialog);
        }
        return TRUE;
      case WM_CTLCOLORSTATIC:
        if (!data || !data->picture) break;
        SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
        // The hollow brush and transparent text let the picture show behind the static controls,
        // where a solid brush would paint boxes over it.
        return reinterpret_cast<INT_PTR>(data->hollow);
      case WM_DESTROY:
        KillTimer(dialog, kSplashTimer);
        // The shared handle is cleared, so that chiudiDatabase does not try to destroy the splash
        // a second time.
        if (program.splash == dialog) program.splash = nullptr;
        return TRUE;
    }
    return FALSE;
  });
}

INT_PTR CALLBACK AboutProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  return win::guardDialog(dialog, program.session, [&]() -> INT_PTR {
    win::DialogState<AboutPicture> about(dialog, message);
    switch (message) {
      case WM_INITDIALOG: {
        // These controls only mark places. A hidden window keeps its rectangle, and WM_PAINT reads
        // it to put the picture and the lines there.
        for (int id : {IDC_ABOUT_PICTURE, IDC_ABOUT_LINE_TOP, IDC_ABOUT_LINE_BOTTOM}) {
          ShowWindow(GetDlgItem(dialog, id), SW_HIDE);
        }
        about->picture = static_cast<HBITMAP>(LoadImageA(program.resources, "info", IMAGE_BITMAP, 0, 0, 0));
        return TRUE;
      }
      case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(dialog, &paint);
        // The lines are drawn even when the picture could not be loaded.
        if (about && about->picture) {
          RECT r{};
          GetWindowRect(GetDlgItem(dialog, IDC_ABOUT_PICTURE), &r);
          MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
          drawThroughVistrel(dc, about->picture, r.left, r.top);
        }
        drawEtchedLine(dialog, dc, IDC_ABOUT_LINE_TOP);
        drawEtchedLine(dialog, dc, IDC_ABOUT_LINE_BOTTOM);
        EndPaint(dialog, &paint);
        return TRUE;
      }
      case WM_COMMAND:
        // Closing from the title bar or with Esc arrives as IDCANCEL.
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) EndDialog(dialog, 1);
        return TRUE;
    }
    return FALSE;
  });
}

LRESULT CALLBACK WaitProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return win::guardWindow(window, message, wParam, lParam, program.session, [&]() -> LRESULT {
    switch (message) {
      case WM_CREATE:
        SetCursor(LoadCursorA(nullptr, IDC_WAIT));
        SendMessageA(window, WM_NCACTIVATE, TRUE, 0);
        break;
      case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        char text[21] = {};
        // Up to 20 characters and a terminator fit. The length returned is 0 when the string
        // cannot be loaded, and then no text is drawn.
        const int length = LoadStringA(program.resources, IDS_WAIT_RUNNING, text, sizeof(text));
        TextOutA(dc, 30, 30, text, length);
        EndPaint(window, &paint);
        // Returns without DefWindowProcA, since BeginPaint and EndPaint have already dealt with
        // the area to be painted.
        return 0;
      }
      case WM_DESTROY:
        // Puts the arrow back in place of the hourglass set at WM_CREATE.
        SetCursor(LoadCursorA(nullptr, IDC_ARROW));
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
  });
}

void messaggioTitolo(const char* text) {
  win::mostraMessaggio(text);
}

}  // namespace tolmeris::frame
