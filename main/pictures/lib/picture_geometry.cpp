/*
 * Does the integer arithmetic for fitting, zooming, placing and scrolling pictures. Products are
 * formed in 64 bits and saturated on the way back to int32_t, and the fitting functions give
 * nullopt when there is nothing to draw. Zoom and flip changes save the old value in the ToolView
 * first, so undoLastChange can go back until keepChange accepts the new state. displayedSize
 * encodes a flip as a negative side, which placeInTools relies on; scrollLimits supplies the
 * bounds for applyScrollLimits.
 */
#include "tolmeris/pictures/picture_geometry.h"

#include <algorithm>

namespace tolmeris::pictures {
namespace {

int32_t narrow(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// zoom is the percentage added to the side: 30 turns 200 into 260, and -90 turns 3 into 1 because
// -2.7 is truncated to -2.
int64_t grown(int64_t side, int32_t zoom) { return side + side * zoom / 100; }

}  // namespace

bool drawable(Size picture) { return picture.width > 0 && picture.height > 0; }

std::optional<Size> fitInto(Size picture, Size area) {
  if (!drawable(picture) || !drawable(area)) return std::nullopt;
  const int64_t w = picture.width, h = picture.height, W = area.width, H = area.height;
  // The side that reaches the area first decides: the other follows by the
  // picture's proportions and so stays inside.
  if (w * H >= h * W) return Size{area.width, narrow(h + h * (W - w) / w)};
  // Truncation acts on the change, not on the result, so a shrunk side rounds up and cannot reach
  // 0: 1 x 1000 into 100 x 100 gives the width 1 + (-900 / 1000) = 1.
  return Size{narrow(w + w * (H - h) / h), area.height};
}

std::optional<Size> fitByPercent(Size picture, Size box) {
  if (!drawable(picture) || !drawable(box)) return std::nullopt;
  const int64_t w = picture.width, h = picture.height, W = box.width, H = box.height;
  int64_t percent = 0;
  bool shrink = false;
  if (w > W || h > H) {
    // The side that overshoots the most, as a share of its own size, rounded
    // up so that the other side lands inside the box too.
    const int64_t overX = w > W ? ((w - W) * 100 + w - 1) / w : 0;
    const int64_t overY = h > H ? ((h - H) * 100 + h - 1) / h : 0;
    percent = std::max(overX, overY);
    shrink = true;
  } else {
    // The side with the least room decides; rounding down keeps both inside.
    percent = std::min((W - w) * 100 / w, (H - h) * 100 / h);
  }
  const int64_t factor = shrink ? 100 - percent : 100 + percent;
  // The factor reaches 0 when the box's side is under 1% of the picture's: 100000 into 1
  // overshoots by a share that rounds up to 100.
  if (factor < 1) return std::nullopt;
  // A side of a pixel or two keeps one unit.
  return Size{narrow(std::max<int64_t>(w * factor / 100, 1)), narrow(std::max<int64_t>(h * factor / 100, 1))};
}

std::optional<Placement> centreInView(Size picture, Size view) {
  auto size = fitInto(picture, view);
  if (!size) return std::nullopt;
  return Placement{{(view.width - size->width) / 2, (view.height - size->height) / 2}, *size};
}

std::optional<Size> printedSize(Size picture, Resolution printer, Resolution screen) {
  if (!drawable(picture) || screen.x <= 0 || screen.y <= 0 || printer.x <= 0 || printer.y <= 0) return std::nullopt;
  const Size size{narrow(int64_t{picture.width} * printer.x / screen.x),
                  narrow(int64_t{picture.height} * printer.y / screen.y)};
  // The division can bring a small side to 0 on a printer coarser than the screen: 1 * 72 / 96 =
  // 0.
  if (!drawable(size)) return std::nullopt;
  return size;
}

Size zoomedSize(Size natural, int32_t zoom) {
  return {narrow(grown(natural.width, zoom)), narrow(grown(natural.height, zoom))};
}

Size displayedSize(Size natural, const ToolView& view) {
  const Size z = zoomedSize(natural, view.zoom);
  return {narrow(int64_t{z.width} * view.signX), narrow(int64_t{z.height} * view.signY)};
}

void zoomIn(ToolView& view) {
  view.previousZoom = view.zoom;
  view.zoom += kZoomStep;
}

// The smaller size is tried before the view is touched, so a refusal leaves both zoom and
// previousZoom as they were.
bool zoomOut(ToolView& view, Size natural) {
  const Size z = zoomedSize(natural, view.zoom - kZoomStep);
  if (z.width < 1 || z.height < 1) return false;
  view.previousZoom = view.zoom;
  view.zoom -= kZoomStep;
  return true;
}

void flipHorizontally(ToolView& view) {
  view.previousSignX = view.signX;
  view.signX = -view.signX;
}

void flipVertically(ToolView& view) {
  view.previousSignY = view.signY;
  view.signY = -view.signY;
}

void undoLastChange(ToolView& view) {
  view.zoom = view.previousZoom;
  view.signX = view.previousSignX;
  view.signY = view.previousSignY;
}

// Without this call between a zoom and a flip, undoLastChange would take back both, as it restores
// the zoom and the two signs together.
void keepChange(ToolView& view) {
  view.previousZoom = view.zoom;
  view.previousSignX = view.signX;
  view.previousSignY = view.signY;
}

namespace {

// One direction of placeInTools: `offset` is the opposite of the scroll
// position.
int32_t placeSide(int32_t displayed, int32_t client, int32_t offset) {
  // Widened before the negation, since -INT32_MIN does not fit in int32_t.
  const int64_t length = displayed < 0 ? -int64_t{displayed} : displayed;
  int64_t start = offset;
  // A side of -100 in a client of 400 starts at (400 - 100) / 2 = 150, then moves to its last
  // pixel, 150 + 99 = 249.
  if (length < client) start += (client - length) / 2;
  // A mirrored picture is drawn back from its last pixel.
  if (displayed < 0) start += length - 1;
  return narrow(start);
}

}  // namespace

Point placeInTools(Size displayed, Size client, const ToolView& view) {
  return {placeSide(displayed.width, client.width, -view.positionX),
          placeSide(displayed.height, client.height, -view.positionY)};
}

Size scrollLimits(Size natural, Size client, int32_t zoom) {
  const Size z = zoomedSize(natural, zoom);
  return {std::max(0, narrow(int64_t{z.width} - client.width)), std::max(0, narrow(int64_t{z.height} - client.height))};
}

// The limits must not be negative, as std::clamp needs its bounds in order; scrollLimits gives 0
// for a picture that fits.
void applyScrollLimits(ToolView& view, Size limits) {
  view.positionX = std::clamp(view.positionX, 0, limits.width);
  view.positionY = std::clamp(view.positionY, 0, limits.height);
}

// nullopt means that the position is already at the end in that direction. PageUp is the exception
// and gives 0 at the top.
std::optional<int32_t> scrollTo(int32_t position, int32_t limit, ScrollCode code, int32_t page, int32_t thumb) {
  page = std::max(page, 1);
  switch (code) {
    case ScrollCode::LineUp:
      if (position <= 0) return std::nullopt;
      return std::max(0, position - kScrollLine);
    case ScrollCode::LineDown:
      if (position >= limit) return std::nullopt;
      return narrow(std::min<int64_t>(limit, int64_t{position} + kScrollLine));
    case ScrollCode::PageUp:
      return std::max(0, narrow(int64_t{position} - page));
    case ScrollCode::PageDown:
      if (position >= limit) return std::nullopt;
      return narrow(std::min<int64_t>(limit, int64_t{position} + page));
    case ScrollCode::Thumb:
      // A negative limit is raised to 0 to keep the clamp's bounds in order.
      return std::clamp(thumb, 0, std::max(0, limit));
    case ScrollCode::Other:
      break;
  }
  return position;
}

}  // namespace tolmeris::pictures
