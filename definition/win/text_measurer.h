// Text widths for the default entry form, measured as the definition
// program's main window measures them: in a device context's default font.
#pragma once

#include <windows.h>

#include <string>

namespace tolmeris::definer {

// A memory device context of the screen holding the system font; closed at
// the end of its scope.
class SystemFontMeasurer {
 public:
  SystemFontMeasurer();
  ~SystemFontMeasurer();
  SystemFontMeasurer(const SystemFontMeasurer&) = delete;
  SystemFontMeasurer& operator=(const SystemFontMeasurer&) = delete;

  // The width in pixels of `text`; 0 without a device context.
  int width(const std::string& text) const;

 private:
  HDC dc_ = nullptr;
  HGDIOBJ previous_ = nullptr;
};

}  // namespace tolmeris::definer
