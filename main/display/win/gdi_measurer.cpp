// Measures of a device: node fonts at screen or printer size, text widths,
// the display width of a layout and points in device units.
#include <map>
#include <tuple>

#include "record_display.h"
#include "tolmeris/win/database_code_page.h"

namespace tolmeris::display {

namespace {

// The key under which a measurer keeps the fonts it made.
using FontKey = std::tuple<int16_t, int16_t, int16_t, int16_t, int16_t, uint8_t, uint8_t, uint8_t, uint8_t, uint8_t,
                           uint8_t, uint8_t, uint8_t, std::string>;

FontKey keyOf(const layout::PackedFont& f) {
  return {f.height,    f.width,   f.escapement,   f.orientation,   f.weight,  f.italic,         f.underline,
          f.strikeOut, f.charSet, f.outPrecision, f.clipPrecision, f.quality, f.pitchAndFamily, f.face};
}

}  // namespace

struct GdiMeasurer::Cached {
  std::map<FontKey, HFONT> fonts;
  std::map<LONG, int32_t> points;  // puntiInPixel by value
};

int screenDpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
  if (screen) ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : 96;
}

LOGFONTA fontDelNodo(const layout::PackedFont& p, int screen, int device) {
  LOGFONTA f{};
  int height = p.height;
  if (height > 0) height = -MulDiv(height, screen, 72);
  if (height == 0) height = -MulDiv(8, screen, 72);
  f.lfHeight = screen > 0 && device != screen ? MulDiv(height, device, screen) : height;
  f.lfWidth = screen > 0 && device != screen ? MulDiv(p.width, device, screen) : p.width;
  f.lfEscapement = p.escapement;
  f.lfOrientation = p.orientation;
  f.lfWeight = p.weight;
  f.lfItalic = p.italic;
  f.lfUnderline = p.underline;
  f.lfStrikeOut = p.strikeOut;
  f.lfCharSet = p.charSet;
  f.lfOutPrecision = p.outPrecision;
  f.lfClipPrecision = p.clipPrecision;
  f.lfQuality = p.quality;
  f.lfPitchAndFamily = p.pitchAndFamily;
  const std::string& face = p.face.empty() ? std::string(layout::kDefaultFace) : p.face;
  lstrcpynA(f.lfFaceName, face.c_str(), LF_FACESIZE);
  return f;
}

GdiMeasurer::GdiMeasurer(HDC dc) : dc_(dc), cache_(std::make_unique<Cached>()) {
  screen_ = screenDpi();
  device_ = dc ? GetDeviceCaps(dc, LOGPIXELSY) : screen_;
  if (device_ <= 0) device_ = screen_;
}

GdiMeasurer::~GdiMeasurer() {
  if (original_) SelectObject(dc_, original_);
  for (auto& [key, font] : cache_->fonts) DeleteObject(font);
}

HFONT GdiMeasurer::select(const layout::PackedFont& font) {
  const FontKey key = keyOf(font);
  auto it = cache_->fonts.find(key);
  if (it == cache_->fonts.end()) {
    const LOGFONTA lf = fontDelNodo(font, screen_, device_);
    it = cache_->fonts.emplace(key, win::createFontInItsSet(lf)).first;
  }
  // Selecting a font into a window's context costs Wine's X driver a fresh
  // look-up of the X resources (its antialiasing defaults) every time, the
  // font already there or not: a font that is already selected stays so.
  HGDIOBJ wanted = it->second ? it->second : GetStockObject(SYSTEM_FONT);
  if (GetCurrentObject(dc_, OBJ_FONT) != wanted) {
    HGDIOBJ previous = SelectObject(dc_, wanted);
    if (!original_) original_ = previous;
  }
  return it->second;
}

int32_t GdiMeasurer::width(const layout::PackedFont& font, std::string_view text) {
  if (text.empty()) return 0;
  select(font);
  SIZE size{};
  GetTextExtentPoint32A(dc_, text.data(), static_cast<int>(text.size()), &size);
  return size.cx;
}

size_t GdiMeasurer::fit(const layout::PackedFont& font, std::string_view text, int32_t room) {
  if (text.empty() || room <= 0) return 0;
  select(font);
  int fits = 0;
  SIZE size{};
  if (!GetTextExtentExPointA(dc_, text.data(), static_cast<int>(text.size()), room, &fits, nullptr, &size)) {
    return Measurer::fit(font, text, room);
  }
  return static_cast<size_t>(std::max(fits, 0));
}

FontMeasures GdiMeasurer::measures(const layout::PackedFont& font) {
  select(font);
  TEXTMETRICA tm{};
  GetTextMetricsA(dc_, &tm);
  return {tm.tmHeight, tm.tmAscent, tm.tmExternalLeading};
}

int32_t GdiMeasurer::pointsInPixels(LONG points) {
  auto it = cache_->points.find(points);
  if (it == cache_->points.end()) it = cache_->points.emplace(points, puntiInPixel(dc_, points)).first;
  return it->second;
}

LONG larghezzaTestoPixel(HDC dc, const layout::LayoutEntry& l) {
  const int mm = static_cast<int>(l.pageWidth) - l.leftMargin - l.rightMargin;
  POINT p{mm * 10, 0};
  HDC printer = creaDCStampante("");
  if (printer) {
    const int old = SetMapMode(printer, MM_LOMETRIC);
    LPtoDP(printer, &p, 1);
    SetMapMode(printer, old);
    const int printerDpi = GetDeviceCaps(printer, LOGPIXELSY);
    DeleteDC(printer);
    const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    return printerDpi > 0 ? MulDiv(p.x, dpi, printerDpi) : p.x;
  }
  const int old = SetMapMode(dc, MM_LOMETRIC);
  LPtoDP(dc, &p, 1);
  SetMapMode(dc, old);
  return p.x;
}

LONG puntiInPixel(HDC dc, LONG points) {
  POINT p{points * 20, 0};
  const int old = SetMapMode(dc, MM_TWIPS);
  LPtoDP(dc, &p, 1);
  SetMapMode(dc, old);
  return p.x;
}

}  // namespace tolmeris::display
