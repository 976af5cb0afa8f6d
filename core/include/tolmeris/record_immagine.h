// The image record that every picture view of the suite shares: a movable
// block naming the picture it draws. The views hold the block's handle.
#pragma once

#include <cstdint>

namespace tolmeris {

// Kind of an image record holding an image handle of the imaging library
// GEAR32SD; any other kind holds a packed bitmap (vistrel makes kind 0).
inline constexpr int32_t kImageKindGear = 21;
inline constexpr int32_t kImageKindPacked = 0;

struct RecordImmagine {
  // The packed bitmap (a movable block: information header, colour table,
  // pixels) or the GEAR32SD image handle; pointer-sized on every build.
  uintptr_t image = 0;
  uintptr_t palette = 0;  // a palette made for the bitmap, or 0
  int32_t kind = kImageKindPacked;
};

}  // namespace tolmeris
