/*
 * Draws bitmaps on a device context, either with a plain GDI copy or through the DrawBitmap export
 * of vistrel.dll, and paints a raised or pressed button face. VistrelDrawing holds the library
 * from constructor to destructor, so the function pointer it looks up is good only while the
 * object lives. drawOrCopy turns to the GDI copy when the library or its export was not found.
 */
#include "tolmeris/win/bitmap_drawing.h"

namespace tolmeris::win {

void drawBitmap(HDC dc, HBITMAP bitmap, int x, int y) {
  if (!bitmap) return;
  BITMAP info{};
  GetObjectA(bitmap, sizeof info, &info);
  HDC memory = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(dc, x, y, info.bmWidth, info.bmHeight, memory, 0, 0, SRCCOPY);
  // The old object goes back first, so that the bitmap is no longer selected anywhere when its
  // owner deletes it, as drawResourceBitmap does right after.
  SelectObject(memory, old);
  DeleteDC(memory);
}

void drawResourceBitmap(HDC dc, HINSTANCE module, const char* name, int x, int y) {
  HBITMAP bitmap = LoadBitmapA(module, name);
  if (!bitmap) return;
  drawBitmap(dc, bitmap, x, y);
  DeleteObject(bitmap);
}

VistrelDrawing::VistrelDrawing() : module_(LoadLibraryA("vistrel.dll")) {
  if (module_)
    draw_ = reinterpret_cast<DrawFunction>(reinterpret_cast<void*>(GetProcAddress(module_, "DrawBitmap")));
}

VistrelDrawing::~VistrelDrawing() {
  if (module_) FreeLibrary(module_);
}

void VistrelDrawing::draw(HDC dc, HBITMAP bitmap, int x, int y) const {
  if (draw_ && bitmap) draw_(dc, bitmap, x, y);
}

void VistrelDrawing::drawOrCopy(HDC dc, HBITMAP bitmap, int x, int y) const {
  if (draw_)
    draw(dc, bitmap, x, y);
  else
    drawBitmap(dc, bitmap, x, y);
}

void drawThroughVistrel(HDC dc, HBITMAP bitmap, int x, int y) { VistrelDrawing().drawOrCopy(dc, bitmap, x, y); }

void paintButtonFace(HDC dc, const RECT& r, bool pressed) {
  HBRUSH face = CreateSolidBrush(RGB(0xC0, 0xC0, 0xC0));
  FillRect(dc, &r, face);
  DeleteObject(face);
  FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  HPEN white = CreatePen(PS_SOLID, 1, RGB(0xFF, 0xFF, 0xFF));
  HPEN grey = CreatePen(PS_SOLID, 1, RGB(0x80, 0x80, 0x80));
  HGDIOBJ old = SelectObject(dc, pressed ? grey : white);
  MoveToEx(dc, r.left + 1, r.bottom - 2, nullptr);
  LineTo(dc, r.left + 1, r.top + 1);
  LineTo(dc, r.right - 1, r.top + 1);
  SelectObject(dc, pressed ? white : grey);
  // LineTo leaves out its end point. For a rectangle 0,0,20,10 this edge starts at 1,8, turns at
  // 18,8 and stops at 18,1, just inside the black frame.
  MoveToEx(dc, r.left + 1, r.bottom - 2, nullptr);
  LineTo(dc, r.right - 2, r.bottom - 2);
  LineTo(dc, r.right - 2, r.top);
  SelectObject(dc, old);
  DeleteObject(white);
  DeleteObject(grey);
}

}  // namespace tolmeris::win
