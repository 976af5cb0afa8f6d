/*
 * Shows progress in the caller's window by messages to its child controls. With a null window each
 * method does nothing, which is also the state destroy leaves, so later calls are harmless.
 */
#include "progress_window.h"

#include <commctrl.h>

#include <climits>

#include "ranvel.h"

namespace tolmeris::win {

namespace {

int clampToInt(uint64_t value) {
  return value > uint64_t(INT_MAX) ? INT_MAX : static_cast<int>(value);
}

}  // namespace

void ProgressWindow::setRange(uint64_t maximum) {
  if (!window_) return;
  SendDlgItemMessageA(window_, kSortProgressBar, PBM_SETRANGE32, 0, clampToInt(maximum));
  // No clamped position is -1, so setPosition(0) gets past its repeat check and resets the bar
  // even when the last position was 0.
  position_ = -1;
  setPosition(0);
}

void ProgressWindow::setPosition(uint64_t position) {
  if (!window_ || clampToInt(position) == position_) return;
  position_ = clampToInt(position);
  SendDlgItemMessageA(window_, kSortProgressBar, PBM_SETPOS, position_, 0);
  // The sort keeps the thread busy: paint now rather than at the next message loop.
  if (HWND bar = GetDlgItem(window_, kSortProgressBar)) UpdateWindow(bar);
}

void ProgressWindow::setText(int control, const std::string& text) {
  if (!window_) return;
  SetDlgItemTextA(window_, control, text.c_str());
  if (HWND item = GetDlgItem(window_, control)) UpdateWindow(item);
}

void ProgressWindow::destroy() {
  if (window_ && IsWindow(window_)) DestroyWindow(window_);
  window_ = nullptr;
}

}  // namespace tolmeris::win
