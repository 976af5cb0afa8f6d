/*
 * Turns a scroll bar request into a new position and finds where the range ends, in plain integers
 * without window calls.
 */
#include "tolmeris/form/form_scroll.h"

#include <algorithm>

namespace tolmeris::form {

std::optional<int> scrolledPosition(int request, int thumb, int position, int page, int low, int high) {
  switch (request) {
    case kLineUp:
      position -= kScrollLine;
      break;
    case kLineDown:
      position += kScrollLine;
      break;
    case kPageUp:
      position -= page;
      break;
    case kPageDown:
      position += page;
      break;
    case kThumbPosition:
    case kThumbTrack:
      position = thumb;
      break;
    default:
      return std::nullopt;
  }
  // std::clamp needs its lower bound not above the upper, so a reversed range shrinks to low.
  return std::clamp(position, low, std::max(low, high));
}

int scrollRangeEnd(int bottom, int margin, int page) {
  return std::max(0, bottom + margin - page);
}

}  // namespace tolmeris::form
