// The record text windows of the library (ClasseRecord, ClasseLink): a record
// of any database read, composed into display lines by its database's
// layout and the user's field rights, painted, scrolled and printed.
#include <windows.h>

#include <algorithm>
#include <cstdio>

#include "gardel.h"
#include "tethra.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/citation.h"
#include "tolmeris/db_link_file.h"
#include "tolmeris/layout_file.h"
#include "tolmeris/notelk.h"
#include "tolmeris/record_store.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/sessione.h"
#include "tolmeris/win/field_table_view.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/library_loader.h"
#include "tolmeris/win/message_box.h"
#include "tolmeris/win/printing.h"
#include "tolmeris/win/session_snapshot.h"
#include "tolmeris/win/window_guard.h"

namespace tolmeris::tethra {

namespace {

constexpr char kGardelFile[] = "gardel.dll";
// Painting, scrolling and hit testing all start from this offset, so a click lands on the line
// drawn under it only while they share it.
constexpr int kTop = 20;  // the first line starts this far below the window's top

// The logical font of a piece: a positive height is in points; on a printer
// every height is scaled from the screen's pixels per inch to the printer's.
LOGFONTA fontOf(const layout::PackedFont& f, int screenDpi, int deviceDpi) {
  LOGFONTA lf{};
  int height = f.height;
  // GDI reads a negative height as the character height in pixels, so points are turned negative:
  // 12 points at 96 dpi become -16, and the next line makes that -100 on a 600 dpi printer. A
  // height that is already negative counts as screen pixels and is only scaled.
  if (height > 0) height = -MulDiv(height, screenDpi, 72);
  lf.lfHeight = MulDiv(height, deviceDpi, screenDpi);
  lf.lfWidth = MulDiv(f.width, deviceDpi, screenDpi);
  lf.lfEscapement = f.escapement;
  lf.lfOrientation = f.orientation;
  lf.lfWeight = f.weight;
  lf.lfItalic = f.italic;
  lf.lfUnderline = f.underline;
  lf.lfStrikeOut = f.strikeOut;
  lf.lfCharSet = f.charSet;
  lf.lfOutPrecision = f.outPrecision;
  lf.lfClipPrecision = f.clipPrecision;
  lf.lfQuality = f.quality;
  lf.lfPitchAndFamily = f.pitchAndFamily;
  // The face name is cut to 31 characters and its terminating zero, the room LOGFONTA has for it.
  lstrcpynA(lf.lfFaceName, f.face.empty() ? "Arial" : f.face.c_str(), LF_FACESIZE);
  // GDI would choose a default size for a zero height; 10 points are used instead, which is -13 at
  // 96 dpi.
  if (lf.lfHeight == 0) lf.lfHeight = -MulDiv(10, deviceDpi, 72);
  return lf;
}

// Falls back to 96 when the device gives no usable value, since fontOf divides by it.
int screenDpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : 96;
}

// Measures and draws pieces in their fonts on one device.
class Device {
 public:
  // The DC stays the caller's. On a window's DC both resolutions are normally equal and the
  // scaling in fontOf changes nothing; on a printer they differ.
  explicit Device(HDC dc) : dc_(dc), screen_(screenDpi()), device_(GetDeviceCaps(dc, LOGPIXELSY)) {
    if (device_ <= 0) device_ = screen_;
  }
  // Puts the DC's own font back, so a Device must be destroyed before its DC is released, ended or
  // deleted. The callers give it a block of its own for that reason.
  ~Device() { release(); }
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  // Keeps one font at a time and creates another only when the description changes, so runs of
  // pieces in the same font cost one creation. The font stays selected afterwards, and drawGroup
  // relies on that when it calls TextOutA.
  void select(const layout::PackedFont& f) {
    if (font_ && f == selected_) return;
    // The old font must go first: otherwise original_ would take the previous piece's font instead
    // of the DC's own, and release would later select a deleted object.
    release();
    const LOGFONTA lf = fontOf(f, screen_, device_);
    font_ = CreateFontIndirectA(&lf);
    original_ = SelectObject(dc_, font_);
    selected_ = f;
  }
  // Leaves f selected as a side effect. The size starts at zero, so a failed measurement counts as
  // no width.
  int32_t width(const layout::PackedFont& f, std::string_view text) {
    select(f);
    SIZE size{};
    GetTextExtentPoint32A(dc_, text.data(), static_cast<int>(text.size()), &size);
    return size.cx;
  }
  TEXTMETRICA metrics(const layout::PackedFont& f) {
    select(f);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc_, &tm);
    return tm;
  }
  // Turns points into device pixels: 6 points are 8 pixels at 96 dpi and 50 at 600 dpi.
  int points(int32_t p) const { return MulDiv(p, device_, 72); }
  HDC dc() const { return dc_; }

 private:
  void release() {
    if (!font_) return;
    // A font still selected into a DC cannot be deleted, so the original object goes back first.
    SelectObject(dc_, original_);
    DeleteObject(font_);
    font_ = nullptr;
  }
  HDC dc_;
  int screen_, device_;
  HFONT font_ = nullptr;
  HGDIOBJ original_ = nullptr;
  layout::PackedFont selected_;
};

// The groups of a line list: the index of each group's first piece.
std::vector<size_t> groupStarts(const std::vector<links::RigaLegame>& lines) {
  std::vector<size_t> out;
  for (size_t i = 0; i < lines.size(); ++i) {
    // Only neighbours are compared, so the pieces of a group must stand together in the list.
    // Group numbers 0, 0, 1, 2, 2 give the starts 0, 2, 3.
    if (i == 0 || lines[i].group != lines[i - 1].group) out.push_back(i);
  }
  return out;
}

// Draws the group that starts at piece `first` with its top at y: its
// pieces side by side from x by the group's alignment, on one baseline.
// Gives the group's height (space before included).
int drawGroup(Device& d, const std::vector<links::RigaLegame>& lines, size_t first, int left, int width, int y,
              bool draw, const std::vector<std::vector<TrattoRiga>>* stretches = nullptr,
              const std::vector<links::TrattoSelezionato>* selections = nullptr) {
  // The first pass measures the whole group, because neither the alignment nor the common baseline
  // can be known before the last piece. The loop also finds the group's end, so callers pass only
  // its first piece.
  size_t end = first;
  int total = 0, ascent = 0, height = 0;
  while (end < lines.size() && lines[end].group == lines[first].group) {
    const TEXTMETRICA tm = d.metrics(lines[end].font);
    ascent = std::max<int>(ascent, tm.tmAscent);
    height = std::max<int>(height, tm.tmHeight);
    total += d.width(lines[end].font, lines[end].text);
    ++end;
  }
  // Only the first piece's space and alignment count for the group; those of the later pieces are
  // not read.
  const int space = d.points(lines[first].spaceBefore);
  // Measuring stops here. hitTest and the printing loop use this to learn a group's height without
  // drawing it.
  if (!draw) return space + height;
  int x = left;
  // Any other alignment value leaves the group at the left. With left 10, width 400 and a total of
  // 100 pixels, 1 starts it at x 310 and 2 at x 160.
  if (lines[first].alignment == 1) x = left + width - total;
  if (lines[first].alignment == 2) x = left + (width - total) / 2;
  SetBkMode(d.dc(), TRANSPARENT);
  for (size_t i = first; i < end; ++i) {
    const links::RigaLegame& n = lines[i];
    const TEXTMETRICA tm = d.metrics(n.font);
    SetTextColor(d.dc(), n.colour);
    // TextOutA places the top of the character cell by default, so this value is a cell top: with
    // ascents 20 and 12 in one group the smaller piece starts 8 pixels lower, and both stand on
    // the same baseline.
    const int baseline = y + space + ascent - tm.tmAscent;
    TextOutA(d.dc(), x, baseline, n.text.c_str(), static_cast<int>(n.text.size()));
    // Linked stretches drawn again, underlined in green.
    if (stretches && i < stretches->size()) {
      layout::PackedFont underlined = n.font;
      underlined.underline = 1;
      for (const TrattoRiga& t : (*stretches)[i]) {
        const std::string_view all(n.text);
        // The start is held within the text because substr throws past the end; a length that runs
        // over is cut by substr itself.
        const size_t start = std::min<size_t>(all.size(), static_cast<size_t>(t.start));
        const std::string_view part = all.substr(start, static_cast<size_t>(t.length));
        // The text before the stretch is measured in the plain font, the one it was drawn in, so
        // the second drawing falls exactly on the first.
        const int before = d.width(n.font, all.substr(0, start));
        SetTextColor(d.dc(), RGB(0, 128, 0));
        d.select(underlined);
        TextOutA(d.dc(), x + before, baseline, part.data(), static_cast<int>(part.size()));
      }
    }
    // A selected span, white on the active caption's colour.
    if (selections && i < selections->size() && (*selections)[i].length > 0) {
      const std::string_view all(n.text);
      // A negative start is raised to 0 before the cast, which would otherwise turn it into a huge
      // offset.
      const size_t start = std::min<size_t>(all.size(), static_cast<size_t>(std::max(0, (*selections)[i].start)));
      const std::string_view part = all.substr(start, static_cast<size_t>((*selections)[i].length));
      const int before = d.width(n.font, all.substr(0, start));
      // The opaque background covers what was drawn below, so a selection drawn last hides the
      // green of a link under it. The mode goes back to transparent for the next piece.
      SetBkMode(d.dc(), OPAQUE);
      SetBkColor(d.dc(), GetSysColor(COLOR_ACTIVECAPTION));
      SetTextColor(d.dc(), RGB(255, 255, 255));
      d.select(n.font);
      TextOutA(d.dc(), x + before, baseline, part.data(), static_cast<int>(part.size()));
      SetBkMode(d.dc(), TRANSPARENT);
    }
    x += d.width(n.font, n.text);
  }
  return space + height;
}

// The layout's text width on the device: page width less the margins (mm).
int textWidth(HDC dc, const layout::LayoutEntry& layout) {
  // Margins that leave less than 20 mm, or nothing at all, still give a column of 20 mm.
  const int mm = std::max(20, layout.pageWidth - layout.leftMargin - layout.rightMargin);
  // Tenths of a millimetre over 254 are inches: a 210 mm page with margins of 20 and 20 leaves 170
  // mm, which is 643 pixels at 96 dpi.
  return MulDiv(mm * 10, GetDeviceCaps(dc, LOGPIXELSX), 254);
}

// Gives nothing when the session cannot be locked, has no layout block or the block cannot be
// locked. Only the handle is taken under the session's lock, which is let go before the layout
// block is locked.
std::optional<layout::LayoutEntry> currentLayout(HGLOBAL session) {
  HGLOBAL block = nullptr;
  {
    win::Locked<SessioneDB> s(session);
    if (!s) return std::nullopt;
    block = s->layout;
  }
  if (!block) return std::nullopt;
  win::Locked<const uint8_t> bytes(block);
  if (!bytes) return std::nullopt;
  // GlobalSize gives the allocated size, which may be larger than the size asked for, so bytes may
  // follow the entry.
  return layout::readEntry(std::span<const uint8_t>(bytes.get(), GlobalSize(block)));
}

void setScrollRanges(HWND window, const StatoFinestraTesto& state) {
  // The range is set without redrawing, as the position set next redraws the bar once for both.
  SetScrollRange(window, SB_VERT, 0, std::max(0, state.lastGroup - 1), FALSE);
  SetScrollPos(window, SB_VERT, state.topGroup, TRUE);
}

// The line and the character under (x, y): the character whose cell holds
// x, or the line's length right of its text; none off every line.
struct Hit {
  // An index into the state's lines, so it names one piece and not a whole group.
  size_t line = 0;
  size_t at = 0;
};
std::optional<Hit> hitTest(HWND window, const StatoFinestraTesto& state, int x, int y) {
  RECT client{};
  GetClientRect(window, &client);
  std::optional<Hit> out;
  HDC dc = GetDC(window);
  {
    Device d(dc);
    const std::vector<size_t> groups = groupStarts(state.lines);
    int top = kTop;
    for (size_t g = static_cast<size_t>(std::max(0, state.topGroup)); g < groups.size() && top < client.bottom; ++g) {
      // The left offset and the width must be those WM_PAINT passes to drawGroup, or aligned
      // groups would be hit beside where they show.
      const int height = drawGroup(d, state.lines, groups[g], state.leftOffset, client.right - 20, top, false);
      // A point above the first visible group never matches, because top only grows; the walk then
      // ends without a hit.
      if (y < top || y >= top + height) {
        top += height;
        continue;
      }
      // The group's pieces side by side, placed as drawGroup places them.
      const size_t first = groups[g];
      size_t end = first;
      int total = 0;
      while (end < state.lines.size() && state.lines[end].group == state.lines[first].group)
        total += d.width(state.lines[end].font, state.lines[end].text), ++end;
      const int width = client.right - 20;
      int left = state.leftOffset;
      if (state.lines[first].alignment == 1) left += width - total;
      if (state.lines[first].alignment == 2) left += (width - total) / 2;
      for (size_t i = first; i < end; ++i) {
        const links::RigaLegame& n = state.lines[i];
        const int lineWidth = d.width(n.font, n.text);
        // The last piece also takes every x to its right, and the first takes every x to its left,
        // with character 0. Inside a group's height there is thus always a hit.
        if (x < left + lineWidth || i + 1 == end) {
          // Counts the characters whose right edge is at or before x. With a piece at 10 and
          // characters 7 pixels wide, x 25 passes the edges 17 and 24 but not 31, so at is 2, the
          // third character.
          size_t at = 0;
          while (at < n.text.size() && left + d.width(n.font, std::string_view(n.text).substr(0, at + 1)) <= x) ++at;
          out = Hit{i, at};
          break;
        }
        left += lineWidth;
      }
      break;
    }
  }
  ReleaseDC(window, dc);
  return out;
}

// The links of the linked stretch under (x, y), when there is one: every link
// whose stretch on that line has the same start and length.
std::vector<links::Link> linksAtPoint(HWND window, const StatoFinestraTesto& state, int x, int y) {
  std::vector<links::Link> out;
  const auto hit = hitTest(window, state, x, y);
  // A record loaded without links has no stretches at all, so the hit line must be checked against
  // their count.
  if (!hit || hit->line >= state.stretches.size()) return out;
  const auto& stretches = state.stretches[hit->line];
  for (const TrattoRiga& t : stretches) {
    // The end is exclusive: a stretch with start 4 and length 3 holds the characters 4, 5 and 6.
    if (hit->at < static_cast<size_t>(t.start) || hit->at >= static_cast<size_t>(t.start + t.length)) continue;
    // The first stretch that covers the character decides. Links on exactly that stretch are
    // gathered, while one that merely overlaps it is left out.
    for (const TrattoRiga& same : stretches) {
      if (same.start == t.start && same.length == t.length) out.push_back(state.links[same.link]);
    }
    break;
  }
  return out;
}

// The origin pane's selection from the anchor to the point: the lines
// between wholly, the ends from and up to their characters.
void selectBetween(StatoFinestraTesto* state, Hit a, Hit b) {
  // A drag upwards or to the left gives the ends in reverse; after the swap a is the earlier one.
  if (b.line < a.line || (b.line == a.line && b.at < a.at)) std::swap(a, b);
  state->selections.assign(state->lines.size(), {});
  for (size_t i = a.line; i <= b.line && i < state->lines.size(); ++i) {
    const auto size = static_cast<int32_t>(state->lines[i].text.size());
    const int32_t from = i == a.line ? static_cast<int32_t>(a.at) : 0;
    const int32_t to = i == b.line ? static_cast<int32_t>(b.at) : size;
    state->selections[i] = {from, std::max(0, to - from)};
  }
}

// Where a drag selection started, and the selection before the click that
// started it: a double click's first click clears the selection that its
// word may undo (one for the panes: one is dragged at a time).
std::optional<Hit> selectionAnchor;
std::vector<links::TrattoSelezionato> beforeClick;

// The word under the point becomes the selection; the same word again
// clears it.
void selectWord(HWND window, StatoFinestraTesto* state, int x, int y) {
  // Points left of the text or above its first line select nothing; 10 is also the left offset
  // that caricaRecordInFinestra sets.
  if (x < 10 || y < kTop) return;
  const auto hit = hitTest(window, *state, x, y);
  if (!hit) return;
  const auto word = links::parolaAttorno(state->lines[hit->line].text, hit->at);
  if (!word) return;
  // The current selections cannot be asked, because the first button press of the double click has
  // cleared them; that press saved them in beforeClick. The size check covers a saved list shorter
  // than the lines now shown.
  const bool same = hit->line < beforeClick.size() && beforeClick[hit->line] == *word;
  state->selections.assign(state->lines.size(), {});
  if (!same) state->selections[hit->line] = *word;
  InvalidateRect(window, nullptr, TRUE);
}

void followClick(HWND window, int x, int y) {
  StatoFinestraTesto* state = statoFinestra(window);
  if (!state || state->stretches.empty()) return;
  const std::vector<links::Link> clicked = linksAtPoint(window, *state, x, y);
  if (clicked.empty()) return;
  HCURSOR previous = SetCursor(LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_WAIT)));
  // The parent receives a pointer to a local vector. SendMessageA returns only after the message
  // is handled, so the pointer holds during the call and must not be kept. The state is not used
  // after it, so the parent may load another record into this window.
  SendMessageA(GetParent(window), kSeguiLegame, 0, reinterpret_cast<LPARAM>(&clicked));
  SetCursor(previous ? previous : LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW)));
}

// Each line's linked stretches: every span link of the record placed on the
// lines of its field by the running sum of their lengths.
void markStretches(StatoFinestraTesto* state) {
  state->stretches.assign(state->lines.size(), {});
  for (size_t k = 0; k < state->links.size(); ++k) {
    const links::Link& link = state->links[k];
    // A link of the whole record has no span to place, so it gets no stretch and cannot be reached
    // by a click on the text.
    if (link.kind == links::kWholeRecord) continue;
    std::vector<size_t> field;
    std::vector<size_t> lengths;
    for (size_t i = 0; i < state->lines.size(); ++i) {
      if (state->lines[i].fieldCode != link.code) continue;
      field.push_back(i);
      lengths.push_back(state->lines[i].text.size());
    }
    for (const links::StretchPiece& p :
         links::stretchPieces(lengths, link.spanOffset, static_cast<int64_t>(link.span.size()))) {
      // The stretch keeps the link's index, not a copy, so the links must not be reordered or
      // replaced without marking the stretches again.
      state->stretches[field[p.line]].push_back({p.start, p.length, k});
    }
  }
}

// Serves both text window classes; viewer differs only in that releasing the button follows a
// link.
LRESULT textWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool viewer) {
  switch (message) {
    case WM_CREATE:
      // The window owns its state through its extra bytes at offset 0, so the window class must
      // reserve room for a pointer there.
      SetWindowLongPtrA(window, 0, reinterpret_cast<LONG_PTR>(new StatoFinestraTesto));
      return 0;
    case WM_DESTROY:
      delete statoFinestra(window);
      // Messages still arrive after WM_DESTROY; with the pointer cleared they find no state
      // instead of a deleted one.
      SetWindowLongPtrA(window, 0, 0);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(window, &ps);
      StatoFinestraTesto* state = statoFinestra(window);
      if (state && !state->lines.empty()) {
        RECT client{};
        GetClientRect(window, &client);
        Device d(dc);
        const std::vector<size_t> groups = groupStarts(state->lines);
        int y = kTop;
        // Painting starts at the top group and stops at the first group below the client area, so
        // its cost follows the window's height and not the record's length.
        for (size_t g = static_cast<size_t>(std::max(0, state->topGroup)); g < groups.size() && y < client.bottom;
             ++g) {
          y += drawGroup(d, state->lines, groups[g], state->leftOffset, client.right - 20, y, true, &state->stretches,
                         &state->selections);
        }
      }
      if (state && !state->filePath.empty()) {
        RECT client{};
        GetClientRect(window, &client);
        InflateRect(&client, -5, -5);
        SetBkMode(dc, TRANSPARENT);
        // DT_NOPREFIX keeps an ampersand in the path as a character instead of an underline.
        DrawTextA(dc, state->filePath.c_str(), static_cast<int>(state->filePath.size()), &client,
                  DT_WORDBREAK | DT_NOPREFIX);
      }
      EndPaint(window, &ps);
      return 0;
    }
    case WM_VSCROLL: {
      StatoFinestraTesto* state = statoFinestra(window);
      if (!state) return 0;
      RECT client{};
      GetClientRect(window, &client);
      // A page is estimated at 20 pixels a group, whatever the fonts: a client area 620 high moves
      // by 30 groups. In a very low window it still moves by one.
      const int page = std::max(1, static_cast<int>((client.bottom - kTop) / 20));
      int top = state->topGroup;
      switch (LOWORD(wParam)) {
        case SB_LINEUP:
          if (top == 0) win::messageBeep();
          --top;
          break;
        case SB_LINEDOWN:
          if (top >= state->lastGroup) win::messageBeep();
          ++top;
          break;
        case SB_PAGEUP:
          top -= page;
          break;
        case SB_PAGEDOWN:
          top += page;
          break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK:
          top = HIWORD(wParam);
          break;
        default:
          break;
      }
      // The cases above may step outside the range, as a line up from 0 gives -1; this is the one
      // place that brings the position back.
      state->topGroup = std::clamp(top, 0, std::max(0, state->lastGroup));
      setScrollRanges(window, *state);
      InvalidateRect(window, nullptr, TRUE);
      return 0;
    }
    case WM_SETCURSOR: {
      StatoFinestraTesto* state = statoFinestra(window);
      // Borders and scroll bars keep their usual cursors, since only the client area of a
      // selectable pane shows the text cursor.
      if (LOWORD(lParam) != HTCLIENT || !state || !state->selectable)
        return DefWindowProcA(window, message, wParam, lParam);
      SetCursor(LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_IBEAM)));
      return TRUE;
    }
    case WM_LBUTTONDOWN: {
      StatoFinestraTesto* state = statoFinestra(window);
      if (!state || !state->selectable) return 0;
      selectionAnchor = hitTest(window, *state, static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
      // Saved before the clearing below, for selectWord to compare with if this press turns out to
      // begin a double click.
      beforeClick = state->selections;
      state->selections.assign(state->lines.size(), {});
      // The capture keeps the moves and the release coming here when the pointer leaves the window
      // during the drag.
      if (selectionAnchor) SetCapture(window);
      InvalidateRect(window, nullptr, TRUE);
      return 0;
    }
    case WM_MOUSEMOVE: {
      StatoFinestraTesto* state = statoFinestra(window);
      // The anchor is shared by the panes, so holding the capture proves that the drag began in
      // this window.
      if (!state || !state->selectable || !selectionAnchor || !(wParam & MK_LBUTTON) || GetCapture() != window) return 0;
      // Under capture the pointer may be left of or above the client area, and the cast to short
      // keeps that negative: 0xFFFB is -5, not 65531. Off every line the selection stays as it
      // was.
      if (const auto hit =
              hitTest(window, *state, static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)))) {
        selectBetween(state, *selectionAnchor, *hit);
        InvalidateRect(window, nullptr, TRUE);
      }
      return 0;
    }
    case WM_LBUTTONDBLCLK: {
      StatoFinestraTesto* state = statoFinestra(window);
      // Windows sends double clicks only to classes registered with CS_DBLCLKS.
      if (state && state->selectable)
        selectWord(window, state, static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
      return 0;
    }
    case WM_LBUTTONUP:
      if (GetCapture() == window) ReleaseCapture();
      selectionAnchor.reset();
      if (viewer) followClick(window, static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
      return 0;
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

// The window is ignored: every window procedure here is guarded with the library's one session.
HGLOBAL sessionOf(HWND) {
  return librarySession;
}

}  // namespace

std::optional<layout::LayoutEntry> sessionLayout(HGLOBAL session) {
  return currentLayout(session);
}

// Null before WM_CREATE and after WM_DESTROY, so callers test it before use.
StatoFinestraTesto* statoFinestra(HWND window) {
  return reinterpret_cast<StatoFinestraTesto*>(GetWindowLongPtrA(window, 0));
}

// Reads the record's text, composes it into lines and only then replaces what the window holds, so
// a failure returns 0 with the previous record still in place. Returns 1 when the record is shown,
// even if its links could not be read.
int caricaRecordInFinestra(HWND owner, HWND window, HGLOBAL session, LONG record, bool withLinks) {
  StatoFinestraTesto* state = statoFinestra(window);
  if (!state) return 0;
  const win::SessionSnapshot snapshot = win::readSession(session);
  std::string text;
  {
    auto pointers = openForReading(owner, session, databaseFile(session, records::kPntFile), nullptr, "FPNT.PNT");
    if (!pointers) return 0;
    records::RecordPnt entry;
    const records::TextStatus status = records::readEntry(*pointers, record, &entry);
    // A record deleted since, or a number past the database's records.
    if (status == records::TextStatus::deleted || status == records::TextStatus::noEntry || entry.textOffset < 0) {
      messErrore("Q037", "", session);
      return 0;
    }
    if (status != records::TextStatus::ok) {
      messErrore("F003", databaseFile(session, records::kPntFile).c_str(), session);
      return 0;
    }
    const std::string textName = databaseFile(session, records::kTextFile);
    auto texts = openForReading(owner, session, textName);
    if (!texts) return 0;
    // finishText runs only on a text that was read whole, as the || stops at the first failure.
    if (records::readStoredText(*texts, entry, &text) != records::TextStatus::ok ||
        records::finishText(&text, snapshot.textsCoded == 1) != records::TextStatus::ok) {
      messErrore("F003", textName.c_str(), session);
      return 0;
    }
  }
  // The composer gets a pointer to this list, so it must live until componiRigheLegame has
  // returned.
  std::vector<links::CampoLegame> fields;
  for (const TabellaCampi& e : win::FieldTableView(snapshot.fieldTable)) {
    fields.push_back({win::entryText(e.code), win::entryText(e.name), e.type, e.number});
  }
  const auto layout = currentLayout(session);
  if (!layout) {
    messErrore("F003", databaseFile(session, "flayout.def").c_str(), session);
    return 0;
  }
  // Without the permissions library no field may be shown.
  win::LoadedLibrary gardel(kGardelFile, session);
  auto mayShow = gardel ? gardel.get<PFN_filtroCampiPermission>("filtroCampiPermission") : nullptr;
  if (!mayShow) return 0;
  // Taken after the last early return, so the single ReleaseDC below is enough.
  HDC dc = GetDC(window);
  std::optional<std::vector<links::RigaLegame>> lines;
  // A rendering that fails on a value has said why (or, for a field missing
  // from dblink.inf, fails silently): only a broken record text is named.
  bool explained = false;
  {
    Device d(dc);
    links::FontiRighe sources;
    sources.fields = &fields;
    sources.measure = [&](const layout::PackedFont& f, std::string_view t) { return d.width(f, t); };
    // Lines break at the layout's text width, not at the window's. Resizing therefore does not
    // break them anew, and stampaRecordLegato prints the same breaks.
    sources.width = textWidth(dc, *layout);
    // Any answer other than 1 hides the field.
    sources.mayShow = [&](const links::CampoLegame& f) { return mayShow(owner, f.name.c_str(), session) == 1; };
    // dblink.inf, read when a link-to-database field first needs it.
    std::optional<dblink::Links> dbLinks;
    // Answers 1 with the database's name, 0 when the field has no entry and -1 when the list
    // cannot be read. A list once decoded serves the later fields of the same record.
    sources.linkedDatabase = [&](const links::CampoLegame& f, std::string* database) {
      if (!dbLinks) {
        const std::string name = databaseFile(session, dblink::kFileName);
        auto file = openForReading(owner, session, name);
        if (!file) {
          explained = true;
          return -1;
        }
        uint64_t size = 0;
        std::vector<uint8_t> bytes;
        // A list of linked databases past 1 MiB is damaged.
        if (file->size(&size) && size <= (1u << 20)) bytes.resize(static_cast<size_t>(size));
        // An oversized file leaves bytes empty, so the sizes differ and it is refused like a
        // failed read or decoding. dbLinks then stays empty, and another request would read the
        // file again.
        if (bytes.size() != size || !file->readExact(0, bytes.data(), bytes.size()) ||
            !(dbLinks = dblink::decode(bytes))) {
          explained = true;
          messErrore("F003", name.c_str(), session);
          return -1;
        }
      }
      for (const dblink::Entry& e : dbLinks->entries) {
        if (dblink::comparable(e.field) == dblink::comparable(f.name)) {
          *database = std::string(dblink::comparable(e.database));
          return 1;
        }
      }
      explained = true;
      return 0;
    };
    sources.passiveRelations = [&](const links::CampoLegame& f,
                                   std::string_view key) -> std::optional<std::vector<std::string>> {
      char index[32];
      // Each field has its own index file by number: field 7 uses find7.ind. The longest possible
      // int still fits the buffer.
      std::snprintf(index, sizeof index, "find%d.ind", static_cast<int>(f.number));
      const std::string path = databaseFile(session, index);
      auto file = openForReading(owner, session, path);
      if (!file) {
        explained = true;
        return std::nullopt;
      }
      auto found = citation::cercaRelazioniPassive(*file, key);
      // Keeps an earlier true, as a search that succeeds must not make an already reported failure
      // look unexplained.
      explained = explained || !found;
      if (!found) messErrore("F003", path.c_str(), session);
      return found;
    };
    sources.report = [&](const char* code) {
      explained = true;
      messErrore(code, "", session);
    };
    lines = links::componiRigheLegame(text, *layout, sources);
  }
  ReleaseDC(window, dc);
  if (!lines) {
    if (!explained) messErrore("F003", databaseFile(session, records::kTextFile).c_str(), session);
    return 0;
  }
  // From here nothing fails, and everything tied to the old lines is renewed with them: selections
  // and stretches are matched to lines by index.
  state->lines = std::move(*lines);
  state->selections.assign(state->lines.size(), {});
  state->filePath.clear();
  state->links.clear();
  state->stretches.clear();
  // Without its links (a message said why) the record still shows.
  if (withLinks && leggiLegamiRecord(owner, session, record, &state->links) > 0) markStretches(state);
  state->topGroup = 0;
  state->leftOffset = 10;
  // This is a group number, while topGroup counts the entries of groupStarts; the two agree only
  // when groups are numbered 0, 1, 2 and so on without gaps.
  state->lastGroup = state->lines.empty() ? 0 : state->lines.back().group;
  state->record = record;
  setScrollRanges(window, *state);
  InvalidateRect(window, nullptr, TRUE);
  return 1;
}

// Prints the lines already composed for the window, measured again in printer fonts, without
// reading the record anew. Each early failure undoes what was begun before it: the DC is deleted,
// and a started document is aborted first.
bool stampaRecordLegato(HWND owner, HWND window, HGLOBAL session, const std::string& heading) {
  StatoFinestraTesto* state = statoFinestra(window);
  if (!state) return false;
  HDC dc = win::defaultPrinterDC();
  if (!dc) {
    messErrore("A101", "", session);
    return false;
  }
  const auto layout = currentLayout(session);
  win::watchPrintJob(dc);
  DOCINFOA doc{};
  doc.cbSize = sizeof doc;
  doc.lpszDocName = "PrntFile text";
  if (StartDocA(dc, &doc) <= 0) {
    DeleteDC(dc);
    messErrore("A102", "", session);
    return false;
  }
  const win::SessionSnapshot snapshot = win::readSession(session);
  win::AbortDialogText abort;
  abort.titleControl = IDC_ABORT_TITLE;
  abort.title = heading;
  abort.cancelControl = IDC_ABORT_CANCEL;
  if (!win::showAbortDialog(snapshot.resources, "AbortDlg", owner, abort)) {
    AbortDoc(dc);
    DeleteDC(dc);
    messErrore("A103", "", session);
    return false;
  }
  const int dpiX = GetDeviceCaps(dc, LOGPIXELSX), dpiY = GetDeviceCaps(dc, LOGPIXELSY);
  const int offsetX = GetDeviceCaps(dc, PHYSICALOFFSETX), offsetY = GetDeviceCaps(dc, PHYSICALOFFSETY);
  // A printer DC starts at the corner of the printable area, not of the paper, so the unprintable
  // edge is taken off: 20 mm at 600 dpi are 472 pixels, and an edge of 100 leaves 372.
  const auto mmX = [&](int mm) { return MulDiv(mm * 10, dpiX, 254) - offsetX; };
  const auto mmY = [&](int mm) { return MulDiv(mm * 10, dpiY, 254) - offsetY; };
  // Without a readable layout the margins are 20 mm and no page heading is printed.
  const int left = mmX(layout ? layout->leftMargin : 20), top = mmY(layout ? layout->topMargin : 20);
  const int width = layout ? textWidth(dc, *layout) : GetDeviceCaps(dc, HORZRES) - 2 * left;
  const int bottom = GetDeviceCaps(dc, VERTRES) - MulDiv((layout ? layout->bottomMargin : 20) * 10, dpiY, 254);
  const std::string pageHeading = layout ? layout::pageHeaderText(*layout) : std::string();
  bool ok = true;
  {
    Device d(dc);
    // Each page starts with the layout's page heading, when it has one, in
    // its font and colour at the left margin, above the top margin.
    const auto startPage = [&] {
      if (StartPage(dc) <= 0) return false;
      if (!pageHeading.empty()) {
        // A heading exists only when there is a layout, so the layout can be used here unchecked.
        d.select(layout->font);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, static_cast<COLORREF>(layout->colour));
        TextOutA(dc, left, offsetY, pageHeading.c_str(), static_cast<int>(pageHeading.size()));
      }
      return true;
    };
    const std::vector<size_t> groups = groupStarts(state->lines);
    // The first page is started before the loop, so a record without lines still prints one page.
    ok = startPage();
    int y = top;
    for (size_t g = 0; ok && g < groups.size(); ++g) {
      const int height = drawGroup(d, state->lines, groups[g], left, width, y, false);
      // A group of 200 at y 5900 passes a bottom of 6000 and moves whole to the next page. The
      // test y > top lets a group taller than a page print where it is; without it such a group
      // would first leave an empty page behind.
      if (y + height > bottom && y > top) {
        // The order matters: the full page is ended first, and a new one is started only if the
        // user has not cancelled. Otherwise ok turns false and the loop ends.
        ok = EndPage(dc) > 0 && !win::printAborted() && startPage();
        y = top;
      }
      // No stretches or selections are passed, so the paper shows neither the green links nor the
      // marked text.
      if (ok) y += drawGroup(d, state->lines, groups[g], left, width, y, true);
    }
    if (ok) ok = EndPage(dc) > 0;
  }
  if (ok && !win::printAborted())
    EndDoc(dc);
  else
    AbortDoc(dc);
  win::closeAbortDialog();
  DeleteDC(dc);
  return ok;
}

// The pane without link following: button releases end a selection and nothing more.
LRESULT CALLBACK RecordWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return win::guardWindow(window, message, wParam, lParam, sessionOf(window),
                          [&] { return textWindow(window, message, wParam, lParam, false); });
}

// The viewer, where releasing the button over a linked stretch sends its links to the parent.
LRESULT CALLBACK LinkWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return win::guardWindow(window, message, wParam, lParam, sessionOf(window),
                          [&] { return textWindow(window, message, wParam, lParam, true); });
}

namespace {

// The file list's drag of a file: armed by the left button, started by a
// move with it held while a file is selected, ended by its release.
enum class Trascinamento { idle, armed, dragging };
// One state serves every list using this procedure, which is enough because the mouse drags one
// file at a time.
Trascinamento fileDrag = Trascinamento::idle;

LRESULT fileList(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Hands the message to the list box's own procedure, or to the default one when none has been
  // saved.
  const auto base = [&] {
    return systemListboxProc ? CallWindowProcA(systemListboxProc, window, message, wParam, lParam)
                             : DefWindowProcA(window, message, wParam, lParam);
  };
  switch (message) {
    case WM_LBUTTONDOWN:
      fileDrag = Trascinamento::armed;
      // The list box still handles the press, which moves its selection to the item clicked; the
      // move below then asks for that selection.
      return base();
    case WM_MOUSEMOVE: {
      if (fileDrag != Trascinamento::armed || !(wParam & MK_LBUTTON)) return base();
      const LRESULT i = CallWindowProcA(systemListboxProc, window, LB_GETCURSEL, 0, 0);
      // Only an item whose data is 2 can be dragged; over any other the drag stays armed and the
      // list box gets the move.
      if (i != LB_ERR && CallWindowProcA(systemListboxProc, window, LB_GETITEMDATA, static_cast<WPARAM>(i), 0) == 2) {
        fileDrag = Trascinamento::dragging;
        // With the capture the release reaches this list even when the button is let go over
        // another window.
        SetCapture(window);
        SetCursor(LoadCursorA(instance, "arrowf"));
        return 0;
      }
      return base();
    }
    case WM_LBUTTONUP:
      if (fileDrag == Trascinamento::dragging) {
        // Set before the calls below, so messages that arrive while the parent handles the drop
        // find no drag under way.
        fileDrag = Trascinamento::idle;
        ReleaseCapture();
        // The message carries neither the item nor the position, so the parent must find both
        // itself.
        SendMessageA(GetParent(window), kFineTrascinamento, 0, 0);
        return 0;
      }
      fileDrag = Trascinamento::idle;
      return base();
    default:
      return base();
  }
}

}  // namespace

LRESULT CALLBACK ListboxLWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return win::guardWindow(window, message, wParam, lParam, sessionOf(window),
                          [&] { return fileList(window, message, wParam, lParam); });
}

}  // namespace tolmeris::tethra
