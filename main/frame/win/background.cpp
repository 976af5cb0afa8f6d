// The frame's background: its client area tiled with the language library's
// picture "tolmSfondo" through vistrel, under a black line along the top.
#include "frame.h"
#include "tolmeris/win/bitmap_drawing.h"

namespace tolmeris::frame {
namespace {

constexpr int kTileWidth = 59;
constexpr int kTileHeight = 113;

}  // namespace

void disegnaSfondo(HWND frame, HDC dc) {
  win::VistrelDrawing vistrel;
  if (!vistrel) return;
  HBITMAP tile = program.resources ? LoadBitmapA(program.resources, "tolmSfondo") : nullptr;
  if (!tile) return;
  RECT client{};
  GetClientRect(frame, &client);
  // At least one tile, however small the area.
  int y = 0;
  do {
    int x = 0;
    do {
      vistrel.draw(dc, tile, x, y);
      x += kTileWidth;
    } while (x < client.right);
    y += kTileHeight;
  } while (y < client.bottom);
  DeleteObject(tile);
  HGDIOBJ old = SelectObject(dc, GetStockObject(BLACK_PEN));
  MoveToEx(dc, 0, 0, nullptr);
  LineTo(dc, client.right, 0);
  SelectObject(dc, old);
}

}  // namespace tolmeris::frame
