// The scroll bar of a form window: its range from the lowest box and the
// requests of WM_VSCROLL taken to the bar and back to the form.
#include "tolmeris/form/window_scroll.h"

#include <gtest/gtest.h>

namespace tolmeris::form {
namespace {

class FormWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = CreateWindowExA(0, "STATIC", "", WS_OVERLAPPEDWINDOW | WS_VSCROLL, 0, 0, 400, 300, nullptr, nullptr,
                              GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(window_, nullptr);
    RECT client{};
    GetClientRect(window_, &client);
    page_ = client.bottom;
  }
  void TearDown() override { DestroyWindow(window_); }
  int rangeEnd() const {
    int low = 0, high = 0;
    GetScrollRange(window_, SB_VERT, &low, &high);
    return high;
  }
  HWND window_ = nullptr;
  int page_ = 0;
};

TEST_F(FormWindow, RangeAndRequests) {
  setFormScrollRange(window_, 1000, 40);
  EXPECT_EQ(rangeEnd(), 1000 + 40 - page_);
  int position = 0;
  EXPECT_EQ(scrollFormWindow(window_, MAKEWPARAM(SB_LINEDOWN, 0), &position), -30);
  EXPECT_EQ(position, 30);
  EXPECT_EQ(GetScrollPos(window_, SB_VERT), 30);
  EXPECT_EQ(scrollFormWindow(window_, MAKEWPARAM(SB_LINEUP, 0), &position), 30);
  EXPECT_EQ(position, 0);
  // Already at the top: nothing moves.
  EXPECT_EQ(scrollFormWindow(window_, MAKEWPARAM(SB_LINEUP, 0), &position), 0);
  EXPECT_EQ(scrollFormWindow(window_, MAKEWPARAM(SB_THUMBTRACK, 5000), &position), -rangeEnd());
  EXPECT_EQ(position, rangeEnd());
  EXPECT_EQ(scrollFormWindow(window_, MAKEWPARAM(SB_ENDSCROLL, 0), &position), 0);
  EXPECT_EQ(position, rangeEnd());
  EXPECT_EQ(scrollFormWindow(window_, MAKEWPARAM(SB_PAGEUP, 0), &position), page_);
  // A new range puts the bar back at the top.
  setFormScrollRange(window_, 100, 20);
  EXPECT_EQ(rangeEnd(), 0);
  EXPECT_EQ(GetScrollPos(window_, SB_VERT), 0);
}

}  // namespace
}  // namespace tolmeris::form
