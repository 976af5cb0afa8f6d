/*
 * Draws list items, bevelled frames and bitmaps for entry fields with GDI. Both forms of
 * disegnaElementoLista pass through drawItem, which sends a whole draw to disegnaVoceLista and a
 * change of selection or focus to smaller functions. Those alter what is already on the screen by
 * inverting or reframing it, so the item must have been drawn whole before.
 */
#include "tolmeris/entry/field_drawing.h"

#include <initializer_list>
#include <string>
#include <string_view>

#include "tolmeris/win/dialog.h"

namespace tolmeris::entry {

namespace {

void polyline(HDC dc, COLORREF colour, std::initializer_list<POINT> points) {
  HPEN pen = CreatePen(PS_SOLID, 1, colour);
  HGDIOBJ old = SelectObject(dc, pen);
  const POINT* p = points.begin();
  MoveToEx(dc, p->x, p->y, nullptr);
  for (++p; p != points.end(); ++p) LineTo(dc, p->x, p->y);
  SelectObject(dc, old);
  DeleteObject(pen);
}

bool separatore(const DRAWITEMSTRUCT& item) {
  // In this one list an item whose data is 0 is a separator; items of other controls are not,
  // whatever their data.
  return item.CtlID == static_cast<UINT>(kListaValori) && item.itemData == 0;
}

void inverti(HDC dc, RECT r, int margin) {
  // The rectangle is a copy, so the caller's stays whole. Inverting the same area twice restores
  // it, which is what makes deselecting possible.
  InflateRect(&r, -margin, -margin);
  InvertRect(dc, &r);
}

void cornice(HDC dc, const RECT& r, int stockBrush) {
  FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(stockBrush)));
}

}  // namespace

FramePens::FramePens()
    : grey_(CreatePen(PS_SOLID, 1, RGB(192, 192, 192))),
      white_(CreatePen(PS_SOLID, 1, RGB(255, 255, 255))),
      dark_(CreatePen(PS_SOLID, 1, RGB(128, 128, 128))),
      black_(CreatePen(PS_SOLID, 1, RGB(0, 0, 0))) {}

FramePens::~FramePens() {
  for (HPEN pen : {grey_, white_, dark_, black_})
    if (pen) DeleteObject(pen);
}

// The fill uses the brush selected in dc. For 0, 0, 20, 10 the grey outline runs from (0, 0) to
// (19, 9), the white lines lie one pixel inside at right and bottom, and the dark and black ones
// at 1 and 2 from the left and top.
void disegnaCornice(HDC dc, const FramePens& pens, int l, int t, int r, int b) {
  Rectangle(dc, l, t, r - 1, b - 1);
  HGDIOBJ old = SelectObject(dc, pens.grey_);
  const auto line = [&](HPEN pen, std::initializer_list<POINT> points) {
    SelectObject(dc, pen);
    const POINT* p = points.begin();
    MoveToEx(dc, p->x, p->y, nullptr);
    for (++p; p != points.end(); ++p) LineTo(dc, p->x, p->y);
  };
  line(pens.grey_, {{l, t}, {l, b - 1}, {r - 1, b - 1}, {r - 1, t}, {l, t}});
  line(pens.white_, {{l + 1, b - 2}, {r - 2, b - 2}, {r - 2, t + 1}});
  line(pens.dark_, {{l + 1, b - 3}, {l + 1, t + 1}, {r - 3, t + 1}});
  line(pens.black_, {{l + 2, b - 4}, {l + 2, t + 2}, {r - 4, t + 2}});
  line(pens.grey_, {{l + 2, b - 3}, {r - 3, b - 3}, {r - 3, t + 2}});
  SelectObject(dc, old);
}

void disegnaCornice(HDC dc, int l, int t, int r, int b) {
  // Creates and deletes four pens for one frame; a caller drawing several can share one FramePens
  // through the other form.
  const FramePens pens;
  disegnaCornice(dc, pens, l, t, r, b);
}

void disegnaBitmap(HDC dc, HBITMAP bitmap, int x, int y) {
  if (!bitmap) return;
  HDC memory = CreateCompatibleDC(dc);
  if (!memory) return;
  HGDIOBJ old = SelectObject(memory, bitmap);
  // With both contexts in the same mapping mode, the size converted to logical units below fits
  // source and target alike.
  SetMapMode(memory, GetMapMode(dc));
  BITMAP info{};
  GetObjectA(bitmap, sizeof info, &info);
  POINT size{info.bmWidth, info.bmHeight};
  DPtoLP(dc, &size, 1);
  POINT origin{0, 0};
  DPtoLP(memory, &origin, 1);
  BitBlt(dc, x, y, size.x, size.y, memory, origin.x, origin.y, SRCCOPY);
  // The bitmap remains the caller's, and it cannot be selected into another device context while
  // this one holds it.
  SelectObject(memory, old);
  DeleteDC(memory);
}

void disegnaVoceLista(const DRAWITEMSTRUCT& item, bool separator, std::string_view text) {
  HDC dc = item.hDC;
  const RECT& r = item.rcItem;
  if (separator) {
    // The background first: an item drawn again may still show its old state.
    ExtTextOutA(dc, r.left, r.top, ETO_OPAQUE, &r, "", 0, nullptr);
    // In an item from 0 to 16 the middle is 8 and the two lines run at 7 and 9.
    const int middle = r.top + (r.bottom - r.top) / 2;
    polyline(dc, RGB(0, 0, 0), {{r.left, middle - 1}, {r.right, middle - 1}});
    polyline(dc, RGB(0, 0, 0), {{r.left, middle + 1}, {r.right, middle + 1}});
    return;
  }
  ExtTextOutA(dc, r.left + 2, r.top, ETO_OPAQUE | ETO_CLIPPED, &r, text.data(), static_cast<UINT>(text.size()),
              nullptr);
  if (item.itemState & ODS_SELECTED) inverti(dc, r, 1);
  if (item.itemState & ODS_FOCUS) cornice(dc, r, BLACK_BRUSH);
}

void disegnaVoceLista(const DRAWITEMSTRUCT& item) {
  const bool separator = separatore(item);
  disegnaVoceLista(item, separator,
                   separator ? std::string() : win::listItemText(item.hwndItem, static_cast<LRESULT>(item.itemID)));
}

void disegnaSelezioneVoce(const DRAWITEMSTRUCT& item) {
  if (item.itemState & ODS_SELECTED) {
    inverti(item.hDC, item.rcItem, 1);
    return;
  }
  // For an item losing its selection, whose inside is still inverted: inverting the full rectangle
  // restores the inside and turns this black frame white.
  cornice(item.hDC, item.rcItem, BLACK_BRUSH);
  inverti(item.hDC, item.rcItem, 0);
}

void disegnaSelezioneLista(const DRAWITEMSTRUCT& item) {
  if (!separatore(item)) disegnaSelezioneVoce(item);
}

void disegnaFocusVoce(const DRAWITEMSTRUCT& item) {
  if (item.itemState & ODS_FOCUS) {
    DrawFocusRect(item.hDC, &item.rcItem);
  } else {
    // The white frame covers the focus rectangle left at the item's edge.
    cornice(item.hDC, item.rcItem, WHITE_BRUSH);
  }
}

namespace {

// The item as asked: `whole` draws it whole, `separator` tells whether a
// selection change leaves it as it is.
template <typename DrawWhole>
void drawItem(const DRAWITEMSTRUCT& item, bool separator, DrawWhole&& whole) {
  // An item number of -1 means an empty list that has or loses the focus, so there is no text to
  // fetch.
  if (item.itemID == static_cast<UINT>(-1)) {
    disegnaFocusVoce(item);
    return;
  }
  switch (item.itemAction) {
    case ODA_DRAWENTIRE:
      whole();
      break;
    case ODA_SELECT:
      if (!separator) disegnaSelezioneVoce(item);
      break;
    case ODA_FOCUS:
      disegnaFocusVoce(item);
      break;
    default:
      break;
  }
}

}  // namespace

void disegnaElementoLista(const DRAWITEMSTRUCT& item) {
  drawItem(item, separatore(item), [&] { disegnaVoceLista(item); });
}

void disegnaElementoLista(const DRAWITEMSTRUCT& item, bool separator, std::string_view text) {
  drawItem(item, separator, [&] { disegnaVoceLista(item, separator, text); });
}

}  // namespace tolmeris::entry
