// The owner-drawn buttons of the library's dialogs: a grey face with a black
// border, the button's picture from the library's resources drawn through
// vistrel, and white and grey edges that swap while the button is pressed.
#include <windows.h>

#include "ascora.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/vistrel.h"
#include "tolmeris/win/bitmap_drawing.h"
#include "tolmeris/win/library_loader.h"
#include "tolmeris/win/session_snapshot.h"

namespace tolmeris::ascora {
namespace {

inline constexpr int kAddButton = 360;

const char* pictureOf(int id) {
  switch (id) {
    case IDC_QL_KEY_LIST:
    case IDC_QL_KEY_PLACE:
      return "farfalla";
    case IDC_QL_CLEAR:
      return "eliminagray";
    case kAddButton:
      return "inserisci";
    default:
      return nullptr;
  }
}

}  // namespace

void drawBitmap(HDC dc, HBITMAP bitmap, int x, int y) {
  if (state.vistrelMissing || !bitmap) return;
  win::LoadedLibrary vistrel(kVistrelFile, state.session);
  auto draw = vistrel ? vistrel.get<PFN_DrawBitmap>("DrawBitmap") : nullptr;
  if (draw) {
    draw(dc, bitmap, x, y);
  } else {
    state.vistrelMissing = true;  // told once, not at every paint
  }
}

void drawLibraryBitmap(HDC dc, const char* name, int x, int y) {
  HBITMAP bitmap = LoadBitmapA(module, name);
  drawBitmap(dc, bitmap, x, y);
  if (bitmap) DeleteObject(bitmap);
}

void drawButton(HWND, const DRAWITEMSTRUCT& item) {
  if (item.CtlType != ODT_BUTTON) return;
  HDC dc = item.hDC;
  const RECT r = item.rcItem;
  const bool pressed = (item.itemState & ODS_SELECTED) != 0;
  win::paintButtonFace(dc, r, pressed);
  const int shift = pressed ? 2 : 0;
  const int id = static_cast<int>(item.CtlID);
  const char* picture = pictureOf(id);
  if (!picture) return;
  HBITMAP bitmap = LoadBitmapA(module, picture);
  if (!bitmap) return;
  BITMAP size{};
  GetObjectA(bitmap, sizeof size, &size);
  const int height = r.bottom - r.top;
  int x = id == IDC_QL_KEY_LIST ? r.left + 6 : r.left + (r.right - r.left - size.bmWidth) / 2;
  const int y = r.top + (height - size.bmHeight) / 2;
  drawBitmap(dc, bitmap, x + shift, y + shift);
  DeleteObject(bitmap);
  if (id == IDC_QL_KEY_LIST) {
    // the text of the language library's string 44 beside the picture
    char text[64] = {};
    LoadStringA(win::readSession(state.session).resources, IDS_KEY_LIST_BUTTON, text, sizeof text);
    RECT t = r;
    t.left = x + size.bmWidth + 6 + shift;
    t.top += shift;
    t.bottom += shift;
    SetBkMode(dc, TRANSPARENT);
    HGDIOBJ font = state.bold ? SelectObject(dc, state.bold) : nullptr;
    DrawTextA(dc, text, -1, &t, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
    if (font) SelectObject(dc, font);
  }
}

}  // namespace tolmeris::ascora
