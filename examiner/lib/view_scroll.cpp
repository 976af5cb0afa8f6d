/*
 * Computes the next scroll position from the current one and a move; nothing is kept between
 * calls, and each result is clamped to its range. Moving forward lowers the left offset but raises
 * the top group.
 */
#include "view_scroll.h"

#include <algorithm>

namespace tolmeris::examiner {

int scrollOrizzontale(int offset, ScrollMove move, int clientWidth, int position) {
  switch (move) {
    case ScrollMove::lineBack:
      offset += 10;
      break;
    case ScrollMove::lineForward:
      offset -= 10;
      break;
    case ScrollMove::pageBack:
      offset += clientWidth;
      break;
    case ScrollMove::pageForward:
      offset -= clientWidth;
      break;
    case ScrollMove::thumb:
      // Thumb 0 gives 10, thumb 400 gives -390.
      offset = kLeftMost - position;
      break;
    case ScrollMove::none:
      break;
  }
  return std::clamp(offset, kRightMost, kLeftMost);
}

int scrollVerticale(int top, int groups, ScrollMove move, int clientHeight, int position, bool* beep) {
  *beep = false;
  const int last = std::max(0, groups - 1);
  // A height of 100 pages by (100 - 20) / 20 = 4 groups; a very low window still moves by one.
  const int page = std::max(1, (clientHeight - 20) / 20);
  switch (move) {
    case ScrollMove::lineBack:
      if (top <= 0) *beep = true;
      return std::max(0, top - 1);
    case ScrollMove::lineForward:
      if (top >= last) *beep = true;
      return std::min(last, top + 1);
    case ScrollMove::pageBack:
      return std::max(0, top - page);
    case ScrollMove::pageForward:
      return std::min(last, top + page);
    case ScrollMove::thumb:
      return std::clamp(position, 0, last);
    case ScrollMove::none:
      break;
  }
  return std::clamp(top, 0, last);
}

}  // namespace tolmeris::examiner
