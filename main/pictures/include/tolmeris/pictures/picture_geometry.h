// Sizes and places of a picture: fitted into a view or onto a printed page,
// zoomed and flipped in the picture tools, and scrolled there. Integer
// arithmetic in 64 bits, so that large pictures do not overflow.
#pragma once

#include <cstdint>
#include <optional>

namespace tolmeris::pictures {

struct Size {
  int32_t width = 0;
  int32_t height = 0;
  bool operator==(const Size&) const = default;
};

struct Point {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const Point&) const = default;
};

// A picture of width or height 0 (or less) cannot be drawn: nothing may be
// divided by its sides.
bool drawable(Size picture);

// The size of `picture` scaled, proportions kept, until it fills `area` in
// one direction and lies inside it in the other: reduced when larger,
// enlarged when smaller. nullopt when the picture or the area is empty.
std::optional<Size> fitInto(Size picture, Size area);

// The picture resized in whole percent to fit a box, proportions kept: a
// picture wider or taller than the box shrinks by the larger of its two
// overshoots (each as a share of its own side, rounded up); one smaller both
// ways grows by the smaller of its two slacks (rounded down), so that one
// side about meets the box. nullopt when the picture or the box is empty or
// nothing of the picture would be left.
std::optional<Size> fitByPercent(Size picture, Size box);

// The picture fitted into a view of `view` size and centred there: the
// rectangle to draw it in.
struct Placement {
  Point at;
  Size size;
  bool operator==(const Placement&) const = default;
};
std::optional<Placement> centreInView(Size picture, Size view);

// The size on a printer of a picture measured in screen pixels.
struct Resolution {
  int32_t x = 0;  // pixels per inch
  int32_t y = 0;
};
std::optional<Size> printedSize(Size picture, Resolution printer, Resolution screen);

// The picture tools' view: a zoom in percent added to the natural size, a
// sign per direction (a flip makes it negative), the values before the last
// change, and the scroll positions (the drawing moves by their opposite).
struct ToolView {
  int32_t zoom = 0;
  int32_t signX = 1;
  int32_t signY = 1;
  int32_t previousZoom = 0;
  int32_t previousSignX = 1;
  int32_t previousSignY = 1;
  int32_t positionX = 0;
  int32_t positionY = 0;
};

inline constexpr int32_t kZoomStep = 30;
inline constexpr int32_t kScrollLine = 20;

// The natural size grown by the zoom, without the signs.
Size zoomedSize(Size natural, int32_t zoom);
// The zoomed size with the signs of the flips: the size handed to the drawing.
Size displayedSize(Size natural, const ToolView& view);

void zoomIn(ToolView& view);
// false (nothing changed) when a side would fall below one pixel.
bool zoomOut(ToolView& view, Size natural);
void flipHorizontally(ToolView& view);
void flipVertically(ToolView& view);
// After a drawing failure: the values before the last change are back.
void undoLastChange(ToolView& view);
// After a drawing: the current values become the ones to go back to.
void keepChange(ToolView& view);

// Where the displayed picture is drawn in a client area of `client` size.
// A mirrored side is drawn back from its last pixel, so the point given is
// that pixel. A picture smaller than the client is centred; a larger one
// starts at the scroll offset, so every part of it can be scrolled to.
Point placeInTools(Size displayed, Size client, const ToolView& view);

// The last scroll position of each bar for the current zoom (0: nothing to
// scroll); positions beyond it are brought back to it.
Size scrollLimits(Size natural, Size client, int32_t zoom);
void applyScrollLimits(ToolView& view, Size limits);

enum class ScrollCode { LineUp, LineDown, PageUp, PageDown, Thumb, Other };

// The new position of a bar at `position` out of 0 .. `limit` after `code`;
// nullopt when it cannot move that way (a beep).
std::optional<int32_t> scrollTo(int32_t position, int32_t limit, ScrollCode code, int32_t page, int32_t thumb);

}  // namespace tolmeris::pictures
