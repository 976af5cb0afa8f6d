// Drawing bitmaps at their own size: the picture lands at the place asked,
// pixel for pixel, and nothing else of the surface changes.
#define OEMRESOURCE  // the system's stock bitmaps (OBM_*)
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "tolmeris/win/bitmap_drawing.h"

namespace tolmeris {
namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);

// A surface of `width` x `height` pixels in memory, filled with one colour.
class Surface {
 public:
  Surface(int width, int height, COLORREF colour) : width_(width), height_(height) {
    HDC screen = GetDC(nullptr);
    dc_ = CreateCompatibleDC(screen);
    bitmap_ = CreateCompatibleBitmap(screen, width, height);
    ReleaseDC(nullptr, screen);
    old_ = SelectObject(dc_, bitmap_);
    RECT all{0, 0, width, height};
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc_, &all, brush);
    DeleteObject(brush);
  }
  ~Surface() {
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  HDC dc() const { return dc_; }
  // The bitmap, taken out of the surface's DC so that it can be drawn
  // elsewhere; the surface still frees it.
  HBITMAP detached() {
    SelectObject(dc_, old_);
    return bitmap_;
  }
  // The pixels that differ from `colour`, as "x,y".
  std::vector<std::string> otherThan(COLORREF colour) const {
    std::vector<std::string> out;
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x)
        if (GetPixel(dc_, x, y) != colour) out.push_back(std::to_string(x) + "," + std::to_string(y));
    return out;
  }

 private:
  int width_, height_;
  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ old_;
};

TEST(BitmapDrawing, DrawsAtItsOwnSizeAndPlaceOnly) {
  Surface red(2, 3, RGB(255, 0, 0));
  HBITMAP picture = red.detached();
  Surface canvas(8, 8, kWhite);
  win::drawBitmap(canvas.dc(), picture, 4, 5);
  EXPECT_EQ(canvas.otherThan(kWhite), (std::vector<std::string>{"4,5", "5,5", "4,6", "5,6", "4,7", "5,7"}));
  EXPECT_EQ(GetPixel(canvas.dc(), 4, 5), RGB(255, 0, 0));

  Surface untouched(8, 8, kWhite);
  win::drawBitmap(untouched.dc(), nullptr, 0, 0);
  EXPECT_TRUE(untouched.otherThan(kWhite).empty());
}

TEST(BitmapDrawing, ResourceBitmapIsDrawnWholeOrNotAtAll) {
  // A stock bitmap of the system, drawn by hand beside the helper's drawing.
  HBITMAP stock = LoadBitmapA(nullptr, MAKEINTRESOURCEA(OBM_CLOSE));
  ASSERT_TRUE(stock);
  BITMAP info{};
  GetObjectA(stock, sizeof info, &info);
  Surface expected(info.bmWidth + 6, info.bmHeight + 6, kWhite);
  HDC source = CreateCompatibleDC(expected.dc());
  HGDIOBJ old = SelectObject(source, stock);
  BitBlt(expected.dc(), 3, 2, info.bmWidth, info.bmHeight, source, 0, 0, SRCCOPY);
  SelectObject(source, old);
  DeleteDC(source);
  DeleteObject(stock);

  Surface drawn(info.bmWidth + 6, info.bmHeight + 6, kWhite);
  win::drawResourceBitmap(drawn.dc(), nullptr, MAKEINTRESOURCEA(OBM_CLOSE), 3, 2);
  EXPECT_FALSE(drawn.otherThan(kWhite).empty());
  for (int y = 0; y < info.bmHeight + 6; ++y)
    for (int x = 0; x < info.bmWidth + 6; ++x)
      ASSERT_EQ(GetPixel(drawn.dc(), x, y), GetPixel(expected.dc(), x, y)) << x << "," << y;

  // A module without the bitmap: nothing drawn.
  Surface missing(8, 8, kWhite);
  win::drawResourceBitmap(missing.dc(), GetModuleHandleA(nullptr), "no such picture", 0, 0);
  EXPECT_TRUE(missing.otherThan(kWhite).empty());
}

}  // namespace
}  // namespace tolmeris
