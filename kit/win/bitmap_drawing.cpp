#include "tolmeris/win/bitmap_drawing.h"

namespace tolmeris::win {

void drawBitmap(HDC dc, HBITMAP bitmap, int x, int y) {
  if (!bitmap) return;
  BITMAP info{};
  GetObjectA(bitmap, sizeof info, &info);
  HDC memory = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(dc, x, y, info.bmWidth, info.bmHeight, memory, 0, 0, SRCCOPY);
  SelectObject(memory, old);
  DeleteDC(memory);
}

void drawResourceBitmap(HDC dc, HINSTANCE module, const char* name, int x, int y) {
  HBITMAP bitmap = LoadBitmapA(module, name);
  if (!bitmap) return;
  drawBitmap(dc, bitmap, x, y);
  DeleteObject(bitmap);
}

}  // namespace tolmeris::win
