// MsgDlgProc: a message in the library's own box, a light grey face with an
// inset frame, the library's picture "tolmpic" and the text beside it.
#include <windows.h>

#include <string>
#include <vector>

#include "lexara.h"
#include "library_state.h"
#include "message_wrap.h"
#include "tolmeris/win/bitmap_drawing.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/global_memory.h"

using namespace tolmeris;
using namespace tolmeris::lexara;

namespace {

// Used as the face brush and as the text background too, so opaque text leaves no patches of
// another grey.
constexpr COLORREF kFace = RGB(0xC0, 0xC0, 0xC0);
constexpr COLORREF kShadow = RGB(0x82, 0x82, 0x82);
constexpr COLORREF kLight = RGB(0xFF, 0xFF, 0xFF);
constexpr int kInset = 5;
constexpr int kTextLeft = 50;

struct Message {
  std::string text;
};

void line(HDC dc, COLORREF colour, int x1, int y1, int x2, int y2) {
  HPEN pen = CreatePen(PS_SOLID, 1, colour);
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, x1, y1, nullptr);
  LineTo(dc, x2, y2);
  SelectObject(dc, old);
  DeleteObject(pen);
}

// Draws the whole box on each WM_PAINT. A text that fits the width goes out as one line, and a
// longer one is wrapped and measured first. When the wrapped block is too tall, no text is drawn
// this time: the dialog is asked to grow, and the repaint that follows draws it.
void paint(HWND dialog, const Message& message) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(dialog, &ps);
  RECT client;
  GetClientRect(dialog, &client);
  HBRUSH face = CreateSolidBrush(kFace);
  FillRect(dc, &client, face);
  DeleteObject(face);
  const int left = kInset, top = kInset, right = client.right - kInset, bottom = client.bottom - kInset;
  line(dc, kLight, left, top, left, bottom);
  line(dc, kLight, left, bottom, right, bottom);
  line(dc, kShadow, left, top, right, top);
  // LineTo leaves out its end point, so the bottom line stops one pixel short of the corner. The +
  // 1 here fills it: in a client area of 200 by 100, the bottom line covers x 5 to 194 and this
  // one y 5 to 95.
  line(dc, kShadow, right, top, right, bottom + 1);
  win::drawResourceBitmap(dc, state().module, "tolmpic", 10, 10);

  HGDIOBJ oldFont = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0)));
  SetBkColor(dc, kFace);
  SetBkMode(dc, OPAQUE);
  // 50 pixels left for the picture and 10 free at the right: a client width of 300 gives 240, from
  // x 50 to 290. widthOf measures with the font selected in dc, so the dialog's font must be
  // selected before it is called.
  const int room = client.right - 60;
  auto widthOf = [&](std::string_view s) {
    SIZE size{};
    GetTextExtentPoint32A(dc, s.data(), static_cast<int>(s.size()), &size);
    return size;
  };
  const SIZE whole = widthOf(message.text);
  if (whole.cx <= room) {
    TextOutA(dc, kTextLeft, (client.bottom - whole.cy) / 2, message.text.c_str(),
             static_cast<int>(message.text.size()));
  } else {
    const std::vector<std::string> lines =
        thesauri::wrapLines(message.text, [&](std::string_view s) { return widthOf(s).cx <= room; });
    std::string joined;
    for (size_t i = 0; i < lines.size(); ++i) joined += (i ? "\r\n" : "") + lines[i];
    RECT box{kTextLeft, 0, client.right - 10, 0};
    DrawTextA(dc, joined.c_str(), static_cast<int>(joined.size()), &box, DT_CALCRECT | DT_NOPREFIX);
    const int height = box.bottom - box.top;
    // Posted, not sent, so EndPaint runs before the window changes size. With a height of 100 in a
    // client height of 90, 100 > 70 asks for 120. The next paint finds 100 > 100 false and draws
    // from y 10, so the request does not repeat.
    if (height > client.bottom - 20) {
      PostMessageA(dialog, kMessageResize, static_cast<WPARAM>(client.right), height + 20);
    } else {
      box.top = (client.bottom - height) / 2;
      box.bottom = box.top + height;
      // DT_CALCRECT changed the right edge to suit the measured text, so it is set back to the
      // margin.
      box.right = client.right - 10;
      DrawTextA(dc, joined.c_str(), static_cast<int>(joined.size()), &box, DT_NOPREFIX);
    }
  }
  SelectObject(dc, oldFont);
  EndPaint(dialog, &ps);
}

// Centres on the owner, or on the desktop's work area when there is none. An owner from x 100 to
// 500 and a dialog 200 wide give x = 100 + (400 - 200) / 2 = 200.
void centreOnOwner(HWND dialog) {
  HWND owner = GetWindow(dialog, GW_OWNER);
  RECT area{}, own{};
  if (owner)
    GetWindowRect(owner, &area);
  else
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
  GetWindowRect(dialog, &own);
  const int w = own.right - own.left, h = own.bottom - own.top;
  SetWindowPos(dialog, nullptr, area.left + (area.right - area.left - w) / 2,
               area.top + (area.bottom - area.top - h) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

INT_PTR CALLBACK MsgDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return win::guardDialog(dialog, state().session, [&]() -> INT_PTR {
    win::DialogState<Message> text(dialog, message);
    switch (message) {
      case WM_INITDIALOG: {
        // lParam is the address of a global memory handle, not the handle itself. A null address
        // gives an empty message.
        const auto* handle = reinterpret_cast<const HGLOBAL*>(lParam);
        text->text = handle ? win::blockText(*handle) : std::string();
        // The button is hidden but not disabled, so Esc still arrives as WM_COMMAND with IDCANCEL
        // and closes the box.
        ShowWindow(GetDlgItem(dialog, IDCANCEL), SW_HIDE);
        centreOnOwner(dialog);
        return TRUE;
      }
      case WM_PAINT:
        if (!text) return FALSE;
        paint(dialog, *text);
        return TRUE;
      case kMessageResize: {
        RECT frame{0, 0, static_cast<LONG>(wParam), static_cast<LONG>(lParam)};
        // wParam and lParam carry a client size, while SetWindowPos wants the outer size, so
        // borders and caption are added first. The top left corner stays where it was.
        AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrA(dialog, GWL_STYLE)), FALSE,
                           static_cast<DWORD>(GetWindowLongPtrA(dialog, GWL_EXSTYLE)));
        SetWindowPos(dialog, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        // The inset frame and the vertical centring depend on the client size, so everything is
        // painted again.
        InvalidateRect(dialog, nullptr, TRUE);
        return TRUE;
      }
      case WM_COMMAND:
        if (LOWORD(wParam) == IDCANCEL) {
          EndDialog(dialog, 1);
          return TRUE;
        }
        return FALSE;
    }
    return FALSE;
  });
}
