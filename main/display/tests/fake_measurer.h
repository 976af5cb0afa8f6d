// A measurer for tests: every character is `unit` wide times the font's
// weight class (bold fonts twice as wide), heights follow the font's height.
#pragma once

#include "display_list.h"

namespace tolmeris::display::test {

class FakeMeasurer : public Measurer {
 public:
  explicit FakeMeasurer(int32_t unit = 10) : unit_(unit) {}
  int32_t width(const layout::PackedFont& font, std::string_view text) override {
    return static_cast<int32_t>(text.size()) * unit_ * (font.weight >= 700 ? 2 : 1);
  }
  FontMeasures measures(const layout::PackedFont& font) override {
    const int32_t h = font.height > 0 ? font.height * 2 : (font.height < 0 ? -font.height : 16);
    return {h, h * 3 / 4, h / 8};
  }

 private:
  int32_t unit_;
};

}  // namespace tolmeris::display::test
