// Drawing shared by the entry form and the modification form: the 3-D frame
// of a field box, a bitmap copied at its own size, and the items of their
// owner-drawn value lists.
#pragma once

#include <windows.h>

#include <string_view>

namespace tolmeris::entry {

// The pens of the field frame's edges, made once for the painting of a
// whole form in place of once for each box.
class FramePens {
 public:
  FramePens();
  ~FramePens();
  FramePens(const FramePens&) = delete;
  FramePens& operator=(const FramePens&) = delete;

 private:
  friend void disegnaCornice(HDC, const FramePens&, int, int, int, int);
  HPEN grey_, white_, dark_, black_;
};

// The field frame: a rectangle with the context's pen and brush, then the
// grey, white, dark grey and black edges that sink the box into the form.
void disegnaCornice(HDC dc, int left, int top, int right, int bottom);
// The same with pens made beforehand.
void disegnaCornice(HDC dc, const FramePens& pens, int left, int top, int right, int bottom);

// Copies `bitmap` at (x, y) through a compatible memory context with the
// same mapping mode (SRCCOPY).
void disegnaBitmap(HDC dc, HBITMAP bitmap, int x, int y);

// The value list under a field's box, whose items with data 0 are separators
// between the values chosen and the values offered.
inline constexpr int kListaValori = 411;

// The whole item of a value list: its text at (left + 2, top) over the
// list's background, or for a separator of the value list two lines one
// pixel above and below its middle; then a selected item is inverted within
// its rectangle shrunk by 1 and a focused one framed in black. A separator
// is never shown selected or focused.
void disegnaVoceLista(const DRAWITEMSTRUCT& item);
// The same for a list that keeps no rows of its own (LBS_NODATA): the row's
// text and whether it is the separator given by its owner.
void disegnaVoceLista(const DRAWITEMSTRUCT& item, bool separator, std::string_view text);

// A selection change of an owner-drawn item: selected, its rectangle shrunk
// by 1 inverted; not selected, a black frame and the whole rectangle
// inverted, which turns the inner part back and the frame white.
void disegnaSelezioneVoce(const DRAWITEMSTRUCT& item);

// As `disegnaSelezioneVoce`, leaving a separator of the value list as it is.
void disegnaSelezioneLista(const DRAWITEMSTRUCT& item);

// A focus change: the focus rectangle, or a white frame when it leaves.
void disegnaFocusVoce(const DRAWITEMSTRUCT& item);

// WM_DRAWITEM of an owner-drawn value list: item -1 (an empty list) the
// focus only, else the whole item, its selection or its focus as asked.
void disegnaElementoLista(const DRAWITEMSTRUCT& item);
// The same for a list that keeps no rows of its own, as `disegnaVoceLista`.
void disegnaElementoLista(const DRAWITEMSTRUCT& item, bool separator, std::string_view text);

}  // namespace tolmeris::entry
