// The font command (237, Ctrl+F): the platform's font dialog chooses the
// display font of the active session's windows. The choice is kept where
// each window keeps its font (a record window in its data) and its colour in
// the session block's font colour word; the session block's own font stays
// the one that new windows start from.
#include <windows.h>
// These need windows.h before them.
#include <commctrl.h>
#include <commdlg.h>

#include <vector>

#include "frame.h"
#include "tolmeris/win/global_memory.h"

namespace tolmeris::frame {

using win::Locked;

namespace {

// The font that the command made for an edit control is the edit's own, kept
// as a property of it: a subclass deletes it when the edit goes, and a new
// choice deletes the one it replaces.
constexpr UINT_PTR kEditFontSubclass = 237;
constexpr char kEditFontProperty[] = "TolmerisEditFont";

LRESULT CALLBACK editFontOwner(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR) {
  if (message == WM_NCDESTROY) {
    RemoveWindowSubclass(window, editFontOwner, id);
    if (HANDLE font = RemovePropA(window, kEditFontProperty)) DeleteObject(font);
  }
  return DefSubclassProc(window, message, wParam, lParam);
}

void giveEditFont(HWND edit, const LOGFONTA& font) {
  HFONT made = CreateFontIndirectA(&font);
  if (!made) return;
  if (!SetWindowSubclass(edit, editFontOwner, kEditFontSubclass, 0)) {
    DeleteObject(made);
    return;
  }
  HANDLE old = GetPropA(edit, kEditFontProperty);
  SetPropA(edit, kEditFontProperty, made);
  SendMessageA(edit, WM_SETFONT, reinterpret_cast<WPARAM>(made), TRUE);
  if (old) DeleteObject(old);
}

bool isEdit(HWND window) {
  char name[16] = {};
  GetClassNameA(window, name, sizeof name);
  return lstrcmpiA(name, "Edit") == 0 || lstrcmpiA(name, "EditExp") == 0;
}

std::vector<HWND> childrenOf(HWND parent) {
  std::vector<HWND> children;
  for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) children.push_back(c);
  return children;
}

// The font and colour that a child of a session shows: a record window's
// own font, else the session block's; the colour is the session block's.
bool childFont(HWND child, LOGFONTA* font) {
  HGLOBAL data = recordWindowData(child);
  if (!data) return false;
  Locked<DatiFinestraRecord> d(data);
  if (!d) return false;
  *font = d->font;
  return true;
}

void setChildFont(HWND child, const LOGFONTA& font) {
  if (HGLOBAL data = recordWindowData(child)) {
    Locked<DatiFinestraRecord> d(data);
    if (d) d->font = font;
  }
  for (HWND inner : childrenOf(child)) {
    if (isEdit(inner)) giveEditFont(inner, font);
  }
  InvalidateRect(child, nullptr, TRUE);
}

}  // namespace

void sceltaFontFinestre(HWND frame) {
  LOGFONTA font{};
  COLORREF colour = 0;
  {
    Locked<SessioneDB> s(program.session);
    if (!s) return;
    font = s->queryFont;
    colour = static_cast<COLORREF>(s->fontSetting);
  }
  const HWND session = reinterpret_cast<HWND>(GetWindowLongPtrA(frame, kFrameActiveSession));
  const std::vector<HWND> children = session ? childrenOf(session) : std::vector<HWND>{};
  if (!children.empty()) childFont(children.front(), &font);

  CHOOSEFONTA choice{};
  choice.lStructSize = sizeof choice;
  choice.hwndOwner = frame;
  choice.lpLogFont = &font;
  choice.Flags = CF_SCREENFONTS | CF_EFFECTS | CF_INITTOLOGFONTSTRUCT;
  choice.rgbColors = colour;
  choice.nFontType = SCREEN_FONTTYPE;
  if (!ChooseFontA(&choice)) return;

  {
    Locked<SessioneDB> s(program.session);
    if (s) s->fontSetting = static_cast<int32_t>(choice.rgbColors);
  }
  if (!session) return;
  HWND result = nullptr;
  {
    Locked<DatiSessione> d(datiFinestra(session));
    if (d) result = d->resultWindow;
  }
  if (result && IsWindow(result) && GetWindowLongPtrA(session, kChildKindSlot) == reinterpret_cast<LONG_PTR>(result)) {
    if (HGLOBAL data = recordWindowData(result)) {
      Locked<DatiFinestraRecord> d(data);
      if (d) {
        d->font = font;
        impostaScrollRisultato(result, d.get());
      }
    }
    InvalidateRect(result, nullptr, TRUE);
  }
  for (HWND child : childrenOf(session)) setChildFont(child, font);
}

}  // namespace tolmeris::frame
