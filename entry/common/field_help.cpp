/*
 * Shows a field's help text in a modal box that paints itself. mostraTestoAiuto reads the session,
 * looks the field up in TolmData.ind and opens the box only when a text was found. The text
 * reaches the dialog as a pointer in the dialog parameter, so it has to outlive the modal call.
 * Painting measures the wrapped text and, when the box is too low, posts kHelpBoxSize to it; that
 * handler resizes the box and has it painted again.
 */
#include "tolmeris/entry/field_help.h"

#include <string>

#include "entry_settings.h"
#include "help_text.h"
#include "tolmeris/notelk.h"
#include "tolmeris/paths.h"
#include "tolmeris/win/bitmap_drawing.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/message_box.h"
#include "tolmeris/win/session_snapshot.h"
#include "tolmeris/win/whole_file.h"
#include "tolmeris/win/win32_file_system.h"

namespace tolmeris::entry {

namespace {

constexpr int kTextLeft = 50;
constexpr COLORREF kGrey = RGB(0xC0, 0xC0, 0xC0);
constexpr COLORREF kDarkGrey = RGB(0x82, 0x82, 0x82);

// Falls back to the screen's work area when there is no owner or its rectangle cannot be read.
// With an owner from 100 to 500 and a box 200 wide, the left edge becomes 100 + (400 - 200) / 2 =
// 200.
void centreOnOwner(HWND dialog) {
  HWND owner = GetWindow(dialog, GW_OWNER);
  RECT area{};
  if (!owner || !GetWindowRect(owner, &area)) SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
  RECT box{};
  GetWindowRect(dialog, &box);
  const int width = box.right - box.left, height = box.bottom - box.top;
  SetWindowPos(dialog, nullptr, area.left + (area.right - area.left - width) / 2,
               area.top + (area.bottom - area.top - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void line(HDC dc, COLORREF colour, int x0, int y0, int x1, int y1, int x2, int y2) {
  HPEN pen = CreatePen(PS_SOLID, 1, colour);
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, x0, y0, nullptr);
  LineTo(dc, x1, y1);
  LineTo(dc, x2, y2);
  // The pen has to leave the context before it is deleted, since GDI does not free an object that
  // is still selected.
  SelectObject(dc, old);
  DeleteObject(pen);
}

void paint(HWND dialog, HDC dc, const std::string& text) {
  RECT client{};
  GetClientRect(dialog, &client);
  HBRUSH grey = CreateSolidBrush(kGrey);
  FillRect(dc, &client, grey);
  DeleteObject(grey);
  line(dc, RGB(255, 255, 255), client.left + 5, client.top + 5, client.left + 5, client.bottom - 5, client.right - 5,
       client.bottom - 5);
  line(dc, kDarkGrey, client.left + 5, client.top + 5, client.right - 6, client.top + 5, client.right - 6,
       client.bottom - 5);
  // The emblem of the resource library the box comes from.
  win::drawResourceBitmap(dc, reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(dialog, GWLP_HINSTANCE)), "info", 10, 10);
  HGDIOBJ oldFont = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0)));
  SetBkColor(dc, kGrey);
  SetBkMode(dc, OPAQUE);
  // The text starts at 50 and leaves 10 free at the right, so a client area 300 wide gives a limit
  // of 240.
  const int limit = client.right - kTextLeft - 10;
  const auto width = [dc](std::string_view s) {
    SIZE size{};
    GetTextExtentPoint32A(dc, s.data(), static_cast<int>(s.size()), &size);
    return static_cast<int>(size.cx);
  };
  RECT area{kTextLeft, client.top + 10, client.right - 10, client.bottom - 10};
  // DT_VCENTER works only together with DT_SINGLELINE, so a wrapped text has to be measured and
  // centred by hand in the other branch.
  if (text.find_first_of("\r\n") == std::string::npos && width(text) <= limit) {
    DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &area,
              DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  } else {
    const std::string lines = adattaTestoLarghezza(text, limit, width);
    RECT measured{0, 0, limit, 0};
    DrawTextA(dc, lines.c_str(), static_cast<int>(lines.size()), &measured, DT_LEFT | DT_CALCRECT | DT_NOPREFIX);
    const int height = measured.bottom - measured.top;
    // Asked once for a height: a screen too small for it leaves the box as
    // large as it can be, not asking again on every paint.
    if (height > client.bottom - 20 && GetWindowLongPtrA(dialog, GWLP_USERDATA) != height + 20) {
      // The extra 20 is a margin of 10 above and below. A text 180 high in a client area of 150
      // passes the limit of 130 and asks for 200. The request is posted, not sent, so that the
      // resize runs after this paint has ended.
      SetWindowLongPtrA(dialog, GWLP_USERDATA, height + 20);
      PostMessageA(dialog, kHelpBoxSize, 0, MAKELPARAM(client.right, height + 20));
    }
    area.top = client.top + (client.bottom - client.top - height) / 2;
    area.bottom = area.top + height;
    DrawTextA(dc, lines.c_str(), static_cast<int>(lines.size()), &area, DT_LEFT | DT_NOPREFIX);
  }
  SelectObject(dc, oldFont);
}

// Takes the size of the client area; the frame that the current styles need is added around it.
// AdjustWindowRectEx moves left and top below zero, hence the differences.
void resize(HWND dialog, int width, int height) {
  RECT frame{0, 0, width, height};
  AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrA(dialog, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongPtrA(dialog, GWL_EXSTYLE)));
  SetWindowPos(dialog, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // The vertical centring depends on the client height, so the whole box is painted anew.
  InvalidateRect(dialog, nullptr, TRUE);
}

}  // namespace

namespace {

INT_PTR helpBox(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  const std::string* text = win::dialogParam<const std::string>(dialog, msg, lParam);
  switch (msg) {
    case WM_INITDIALOG:
      // Hidden but not disabled, so Esc still arrives as IDCANCEL and ends the box.
      ShowWindow(GetDlgItem(dialog, IDCANCEL), SW_HIDE);
      centreOnOwner(dialog);
      return TRUE;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // BeginPaint and EndPaint run even without a text: an area left invalid would bring WM_PAINT
      // again and again.
      HDC dc = BeginPaint(dialog, &ps);
      if (text) paint(dialog, dc, *text);
      EndPaint(dialog, &ps);
      return TRUE;
    }
    // paint fills the whole client area itself; erasing it first would only add flicker.
    case WM_ERASEBKGND:
      return TRUE;
    case kHelpBoxSize:
      resize(dialog, LOWORD(lParam), HIWORD(lParam));
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDCANCEL || LOWORD(wParam) == IDOK) EndDialog(dialog, 1);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

INT_PTR CALLBACK MsgDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  return win::guardDialog(
      dialog, nullptr, [&] { return helpBox(dialog, msg, wParam, lParam); }, 1);
}

// Returns 1 after the box call and 0 when no box was opened. A missing entry or index file passes
// silently, an entry without help beeps, and a damaged file brings message F003.
int mostraTestoAiuto(HWND owner, HGLOBAL session, size_t fieldCount, std::string_view code) {
  const win::SessionSnapshot s = win::readSession(session);
  if (!s.valid) return 0;
  const std::string path = databaseFileName(s.databaseRoot, s.databaseCode, "TolmData.ind");
  // A database whose settings were never opened has no help texts.
  if (!win::win32FileSystem().exists(path)) return 0;
  const win::WholeFile file = win::readWholeFile(owner, path, session);
  if (!file) return 0;
  const FieldHelp help = testoAiutoCampo(
      std::span(reinterpret_cast<const uint8_t*>(file.bytes.data()), file.bytes.size()), fieldCount, code);
  switch (help.result) {
    case FieldHelp::Result::noEntry:
      return 0;
    case FieldHelp::Result::noHelp:
      win::messageBeep();
      return 0;
    case FieldHelp::Result::damaged:
      messErrore("F003", path.c_str(), session);
      return 0;
    case FieldHelp::Result::text:
      break;
  }
  // The call returns only when the box is closed, so the pointer into the local `help` stays valid
  // for as long as the dialog uses it.
  DialogBoxParamA(s.resources, "MsgDlgProc", owner, MsgDlgProc, reinterpret_cast<LPARAM>(&help.text));
  return 1;
}

}  // namespace tolmeris::entry
