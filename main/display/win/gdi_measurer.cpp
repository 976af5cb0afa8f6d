// Measures of a device: node fonts at screen or printer size, text widths,
// the display width of a layout and points in device units.
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "record_display.h"
#include "tolmeris/win/database_code_page.h"
#include "tolmeris/win/printing.h"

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

namespace {

// The measures of the text width, kept from one call to the next: every
// record composed asks for the width of its text, and under Wine a context
// of a printer costs its driver a reading of the printer's description, the
// profile's default printer a reading of the profile, and a change of map
// mode on a window's context a fresh realisation of its font.
struct WidthMeasures {
  std::string device;          // "windows"/"Device" when the printer was measured
  DWORD checked = 0;           // when the profile was read (GetTickCount)
  bool measured = false;       // a context of the printer was asked for
  bool present = false;        // and could be made
  int dpi = 0;                 // its LOGPIXELSY
  std::map<int, LONG> across;  // tenths of a millimetre -> printer units along x
  // Without a printer: tenths of a millimetre on a device of that width in
  // pixels and in millimetres -> its units along x.
  std::map<std::tuple<int, int, int>, LONG> onDevice;
};

// The default printer's name is read again at most this often (and at once
// after forgetDefaultPrinter): a refresh of every record window reads it once.
constexpr DWORD kProfileCheckMs = 1000;
// Distinct widths are few (one a layout): past this many they start afresh.
constexpr size_t kKeptWidths = 64;

std::mutex widthLock;
WidthMeasures widthMeasures;

// `tenths` of a millimetre in the default printer's units along x, with its
// resolution; nullopt without a default printer whose context can be made.
std::optional<std::pair<LONG, int>> printerUnits(WidthMeasures& kept, int tenths) {
  const DWORD now = GetTickCount();
  if (!kept.measured || now - kept.checked >= kProfileCheckMs) {
    std::string device = win::profileValue("windows", "Device");
    kept.checked = now;
    if (device != kept.device || kept.across.size() >= kKeptWidths) {
      kept.device = std::move(device);
      kept.measured = kept.present = false;
      kept.dpi = 0;
      kept.across.clear();
    }
  }
  if (kept.measured && !kept.present) return std::nullopt;
  if (const auto it = kept.across.find(tenths); it != kept.across.end()) return std::pair{it->second, kept.dpi};
  kept.measured = true;
  HDC printer = creaDCStampante("");
  kept.present = printer != nullptr;
  if (!printer) return std::nullopt;
  POINT p{tenths, 0};
  const int old = SetMapMode(printer, MM_LOMETRIC);
  LPtoDP(printer, &p, 1);
  SetMapMode(printer, old);
  kept.dpi = GetDeviceCaps(printer, LOGPIXELSY);
  DeleteDC(printer);
  kept.across.emplace(tenths, p.x);
  return std::pair{p.x, kept.dpi};
}

// `tenths` of a millimetre in `dc`'s own units along x (MM_LOMETRIC), kept
// by the device's width in pixels and millimetres, which decide it.
LONG deviceUnits(WidthMeasures& kept, HDC dc, int tenths) {
  const auto key = std::tuple{tenths, GetDeviceCaps(dc, HORZRES), GetDeviceCaps(dc, HORZSIZE)};
  if (const auto it = kept.onDevice.find(key); it != kept.onDevice.end()) return it->second;
  POINT p{tenths, 0};
  const int old = SetMapMode(dc, MM_LOMETRIC);
  LPtoDP(dc, &p, 1);
  SetMapMode(dc, old);
  if (kept.onDevice.size() >= kKeptWidths) kept.onDevice.clear();
  kept.onDevice.emplace(key, p.x);
  return p.x;
}

}  // namespace

void forgetDefaultPrinter() {
  const std::lock_guard<std::mutex> hold(widthLock);
  widthMeasures = WidthMeasures{};
}

LONG larghezzaTestoPixel(HDC dc, const layout::LayoutEntry& l) {
  const int tenths = (static_cast<int>(l.pageWidth) - l.leftMargin - l.rightMargin) * 10;
  const std::lock_guard<std::mutex> hold(widthLock);
  if (const auto printer = printerUnits(widthMeasures, tenths)) {
    const auto [units, printerDpi] = *printer;
    const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    return printerDpi > 0 ? MulDiv(units, dpi, printerDpi) : units;
  }
  return deviceUnits(widthMeasures, dc, tenths);
}

LONG puntiInPixel(HDC dc, LONG points) {
  POINT p{points * 20, 0};
  const int old = SetMapMode(dc, MM_TWIPS);
  LPtoDP(dc, &p, 1);
  SetMapMode(dc, old);
  return p.x;
}

}  // namespace tolmeris::display
