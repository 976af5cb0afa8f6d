// The scrolling of the examiner's record view: sideways by a left offset
// that stays between 10 and -390 pixels, down by groups of display pieces
// (one group is one visual line).
#pragma once

namespace tolmeris::examiner {

inline constexpr int kLeftMost = 10;
inline constexpr int kRightMost = -390;
inline constexpr int kHorizontalRange = 400;

enum class ScrollMove { lineBack, lineForward, pageBack, pageForward, thumb, none };

// The left offset after a horizontal move; `position` is the thumb's.
int scrollOrizzontale(int offset, ScrollMove move, int clientWidth, int position);

// The top group after a vertical move over groups 0 to groups - 1; *beep
// when a line step stands at either end.
int scrollVerticale(int top, int groups, ScrollMove move, int clientHeight, int position, bool* beep);

}  // namespace tolmeris::examiner
