// The frame of a field box drawn into a memory bitmap: each edge in its
// colour, the inside left to the brush, the context's pen and brush as they
// were, and pens made once serving any number of boxes.
#include "tolmeris/entry/field_drawing.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "win_test_support.h"

namespace tolmeris::entry {
namespace {

// A white 32-bit bitmap in a memory context with a black pen and a white
// brush, as the form paints its boxes.
class Canvas : public test::Surface {
 public:
  Canvas(int width, int height) : Surface(width, height) {
    RECT all{0, 0, width, height};
    FillRect(dc(), &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SelectObject(dc(), GetStockObject(BLACK_PEN));
    SelectObject(dc(), GetStockObject(WHITE_BRUSH));
  }
};

struct Point {
  int x, y;
  COLORREF colour;
  const char* what;
};

// A box from (5, 5) to (35, 25), right and bottom excluded.
constexpr Point kFrame[] = {
    {5, 15, RGB(192, 192, 192), "outer left"},
    {20, 5, RGB(192, 192, 192), "outer top"},
    {34, 15, RGB(192, 192, 192), "outer right"},
    {20, 24, RGB(192, 192, 192), "outer bottom"},
    {33, 15, RGB(255, 255, 255), "light right"},
    {20, 23, RGB(255, 255, 255), "light bottom"},
    {6, 15, RGB(128, 128, 128), "shadow left"},
    {20, 6, RGB(128, 128, 128), "shadow top"},
    {7, 15, RGB(0, 0, 0), "dark left"},
    {20, 7, RGB(0, 0, 0), "dark top"},
    {32, 15, RGB(192, 192, 192), "inner right"},
    {20, 22, RGB(192, 192, 192), "inner bottom"},
    {20, 15, RGB(255, 255, 255), "inside"},
    {4, 4, RGB(255, 255, 255), "outside"},
    {35, 25, RGB(255, 255, 255), "past the corner"},
};

void expectFrame(HDC dc, int dx, int dy, const char* how) {
  for (const Point& p : kFrame) EXPECT_EQ(GetPixel(dc, p.x + dx, p.y + dy), p.colour) << how << ": " << p.what;
}

TEST(FieldFrame, EdgesInsideAndContextAsTheyWere) {
  Canvas canvas(90, 40);
  HGDIOBJ pen = GetCurrentObject(canvas.dc(), OBJ_PEN), brush = GetCurrentObject(canvas.dc(), OBJ_BRUSH);
  disegnaCornice(canvas.dc(), 5, 5, 35, 25);
  expectFrame(canvas.dc(), 0, 0, "pens of its own");
  {
    // One set of pens for several boxes, as the form paints them.
    const FramePens pens;
    disegnaCornice(canvas.dc(), pens, 45, 5, 75, 25);
    disegnaCornice(canvas.dc(), pens, 5, 5, 35, 25);
  }
  expectFrame(canvas.dc(), 0, 0, "drawn again with shared pens");
  expectFrame(canvas.dc(), 40, 0, "second box with shared pens");
  EXPECT_EQ(GetCurrentObject(canvas.dc(), OBJ_PEN), pen);
  EXPECT_EQ(GetCurrentObject(canvas.dc(), OBJ_BRUSH), brush);
}

}  // namespace
}  // namespace tolmeris::entry
