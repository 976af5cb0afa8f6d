// Drawing bitmaps at their own size, as the suite's windows and boxes show
// their pictures.
#pragma once

#include <windows.h>

namespace tolmeris::win {

// Draws `bitmap` with its top left corner at (x, y); nothing for 0.
void drawBitmap(HDC dc, HBITMAP bitmap, int x, int y);

// Draws the bitmap resource `name` of `module` at (x, y) and frees it again;
// nothing when the module has no such bitmap.
void drawResourceBitmap(HDC dc, HINSTANCE module, const char* name, int x, int y);

// vistrel.dll bound for one paint, drawing through its DrawBitmap. Without the
// library or its function the object tests false and draws nothing.
class VistrelDrawing {
 public:
  VistrelDrawing();
  VistrelDrawing(const VistrelDrawing&) = delete;
  VistrelDrawing& operator=(const VistrelDrawing&) = delete;
  ~VistrelDrawing();
  explicit operator bool() const { return draw_ != nullptr; }
  void draw(HDC dc, HBITMAP bitmap, int x, int y) const;
  // Through vistrel when it is there, else drawn here.
  void drawOrCopy(HDC dc, HBITMAP bitmap, int x, int y) const;

 private:
  using DrawFunction = LONG(WINAPI*)(HDC, HBITMAP, LONG, LONG);
  HMODULE module_ = nullptr;
  DrawFunction draw_ = nullptr;
};

// Draws `bitmap` at (x, y) through vistrel; without it, draws it itself.
void drawThroughVistrel(HDC dc, HBITMAP bitmap, int x, int y);

// The face of a drawn button over `r`: light grey (0xC0C0C0) in a black
// frame, with a white top-left and a grey (0x808080) bottom-right bevel
// inside it, the two swapped while the button is `pressed`.
void paintButtonFace(HDC dc, const RECT& r, bool pressed);

}  // namespace tolmeris::win
