#include "field_drawing.h"

#include <initializer_list>

namespace tolmeris::entry {

namespace {

void polyline(HDC dc, COLORREF colour, std::initializer_list<POINT> points) {
  HPEN pen = CreatePen(PS_SOLID, 1, colour);
  HGDIOBJ old = SelectObject(dc, pen);
  const POINT* p = points.begin();
  MoveToEx(dc, p->x, p->y, nullptr);
  for (++p; p != points.end(); ++p) LineTo(dc, p->x, p->y);
  SelectObject(dc, old);
  DeleteObject(pen);
}

}  // namespace

void disegnaCornice(HDC dc, int l, int t, int r, int b) {
  Rectangle(dc, l, t, r - 1, b - 1);
  polyline(dc, RGB(192, 192, 192), {{l, t}, {l, b - 1}, {r - 1, b - 1}, {r - 1, t}, {l, t}});
  polyline(dc, RGB(255, 255, 255), {{l + 1, b - 2}, {r - 2, b - 2}, {r - 2, t + 1}});
  polyline(dc, RGB(128, 128, 128), {{l + 1, b - 3}, {l + 1, t + 1}, {r - 3, t + 1}});
  polyline(dc, RGB(0, 0, 0), {{l + 2, b - 4}, {l + 2, t + 2}, {r - 4, t + 2}});
  polyline(dc, RGB(192, 192, 192), {{l + 2, b - 3}, {r - 3, b - 3}, {r - 3, t + 2}});
}

void disegnaBitmap(HDC dc, HBITMAP bitmap, int x, int y) {
  if (!bitmap) return;
  HDC memory = CreateCompatibleDC(dc);
  if (!memory) return;
  HGDIOBJ old = SelectObject(memory, bitmap);
  SetMapMode(memory, GetMapMode(dc));
  BITMAP info{};
  GetObjectA(bitmap, sizeof info, &info);
  POINT size{info.bmWidth, info.bmHeight};
  DPtoLP(dc, &size, 1);
  POINT origin{0, 0};
  DPtoLP(memory, &origin, 1);
  BitBlt(dc, x, y, size.x, size.y, memory, origin.x, origin.y, SRCCOPY);
  SelectObject(memory, old);
  DeleteDC(memory);
}

}  // namespace tolmeris::entry
