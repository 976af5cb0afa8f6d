// The vertical scroll of a form: where a request of its scroll bar takes
// the form, and how far the bar reaches.
#pragma once

#include <optional>

namespace tolmeris::form {

// A line of the scroll bar's arrows, in pixels.
inline constexpr int kScrollLine = 30;

// The requests of a vertical scroll bar, numbered as the window system
// numbers them (SB_LINEUP ...).
enum ScrollRequest : int {
  kLineUp = 0,
  kLineDown = 1,
  kPageUp = 2,
  kPageDown = 3,
  kThumbPosition = 4,
  kThumbTrack = 5,
};

// The position that `request` takes a form to from `position`: a line
// (kScrollLine) or a page (`page`, the client area's height) up or down, or
// the thumb's place `thumb`; held within [low, high]. None for a request
// that does not scroll.
std::optional<int> scrolledPosition(int request, int thumb, int position, int page, int low, int high);

// The upper end of the scroll range of a form whose lowest box ends at
// `bottom`, with `margin` pixels shown under it, in a client area `page`
// high: 0 when all of it fits.
int scrollRangeEnd(int bottom, int margin, int page);

}  // namespace tolmeris::form
