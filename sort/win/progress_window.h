// The caller's progress window of a sort: a progress bar and two texts. The
// window may be absent; once destroyed it is never touched again.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace tolmeris::win {

class ProgressWindow {
 public:
  explicit ProgressWindow(HWND window) : window_(window && IsWindow(window) ? window : nullptr) {}
  ProgressWindow(const ProgressWindow&) = delete;
  ProgressWindow& operator=(const ProgressWindow&) = delete;

  explicit operator bool() const { return window_ != nullptr; }

  // The bar's range is 0 to `maximum` (32-bit, so that large files fit).
  void setRange(uint64_t maximum);
  void setPosition(uint64_t position);
  void setText(int control, const std::string& text);
  // Destroys the window before a failure is reported; the caller must not use it afterwards.
  void destroy();

 private:
  HWND window_;
  int position_ = -1;
};

}  // namespace tolmeris::win
