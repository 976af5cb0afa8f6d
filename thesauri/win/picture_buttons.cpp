#include "picture_buttons.h"

#include "library_state.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/vistrel.h"
#include "tolmeris/win/bitmap_drawing.h"
#include "tolmeris/win/library_loader.h"

namespace tolmeris::lexara {

namespace {

const char* pictureOf(UINT id) {
  switch (id) {
    case IDC_SYN_INSERT:
      return "insert";
    case IDC_SYN_DELETE:
      return "delete";
    case IDC_SYN_CLEAR:
      return "clear";
    default:
      return nullptr;
  }
}

void line(HDC dc, COLORREF colour, int x0, int y0, int x1, int y1) {
  HPEN pen = CreatePen(PS_SOLID, 1, colour);
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, x0, y0, nullptr);
  LineTo(dc, x1, y1);
  SelectObject(dc, old);
  DeleteObject(pen);
}

}  // namespace

void drawPictureButton(const DRAWITEMSTRUCT& item) {
  if (item.CtlType != ODT_BUTTON) return;
  HDC dc = item.hDC;
  const RECT r = item.rcItem;
  HBRUSH face = CreateSolidBrush(RGB(0xC0, 0xC0, 0xC0));
  FillRect(dc, &r, face);
  DeleteObject(face);
  const bool pressed = (item.itemState & ODS_SELECTED) != 0;
  const COLORREF black = RGB(0, 0, 0), white = RGB(0xFF, 0xFF, 0xFF), grey = RGB(0x80, 0x80, 0x80);
  const int l = r.left, t = r.top, rr = r.right - 1, b = r.bottom - 1;
  if (pressed) {
    // A black outline on all four edges and a grey frame inside it.
    line(dc, black, l, t, rr, t);
    line(dc, black, rr, t, rr, b);
    line(dc, black, rr, b, l, b);
    line(dc, black, l, b, l, t);
    line(dc, grey, l + 1, t + 1, rr - 1, t + 1);
    line(dc, grey, rr - 1, t + 1, rr - 1, b - 1);
    line(dc, grey, rr - 1, b - 1, l + 1, b - 1);
    line(dc, grey, l + 1, b - 1, l + 1, t + 1);
  } else {
    // Raised: black along the bottom and right, white along the top and
    // left inside it, grey inside the bottom and right.
    line(dc, black, l, b, rr + 1, b);
    line(dc, black, rr, t, rr, b);
    line(dc, white, l, t, rr, t);
    line(dc, white, l, t, l, b);
    line(dc, grey, l + 1, b - 1, rr, b - 1);
    line(dc, grey, rr - 1, t + 1, rr - 1, b - 1);
  }
  const char* picture = pictureOf(item.CtlID);
  if (!picture) return;
  const int shift = pressed ? 1 : 0;
  const int x = l + (r.right - r.left - 18) / 2 + shift;
  const int y = t + (r.bottom - r.top - 16) / 2 + shift;
  HBITMAP bitmap = LoadBitmapA(state().module, picture);
  if (!bitmap) return;
  // vistrel draws the picture; without it the library draws it itself.
  win::LoadedLibrary vistrel("vistrel.dll", [] {});
  auto draw = vistrel ? vistrel.get<PFN_DrawBitmap>("DrawBitmap") : nullptr;
  if (draw)
    draw(dc, bitmap, x, y);
  else
    win::drawBitmap(dc, bitmap, x, y);
  DeleteObject(bitmap);
}

}  // namespace tolmeris::lexara
