// The painting of the form (disegnaFormMod): captions on the form's colour,
// each field's frame and its value in its readable form, the list markers
// of normative-link fields.
#include <windows.h>

#include "carvix.h"
#include "tolmeris/entry/field_drawing.h"
#include "form_display.h"
#include "tolmeris/field_types.h"

namespace tolmeris::carvix {

namespace {

// More than a box can show is never measured.
constexpr size_t kPaintedCharacters = 8192;

void paintCaption(HDC dc, const ModifySession& m, const FieldSlot& slot) {
  RECT r{slot.x, slot.y + 2, slot.x + slot.width, slot.y + slot.height - 2};
  COLORREF colour = RGB(0, 0, 0);
  // Captions of view-only fields are written in light grey. On a form that is itself exactly that
  // grey they would vanish, so white is used there.
  if (slot.access == kViewOnly)
    colour = m.formColour == RGB(0xC0, 0xC0, 0xC0) ? RGB(255, 255, 255) : RGB(0xC0, 0xC0, 0xC0);
  SetTextColor(dc, colour);
  SetBkMode(dc, TRANSPARENT);
  DrawTextA(dc, slot.name.c_str(), static_cast<int>(slot.name.size()), &r, DT_LEFT | DT_END_ELLIPSIS | DT_WORDBREAK);
}

// The frame is drawn before the value is looked at, so a field with no value still shows its empty
// box.
void paintField(HDC dc, const ModifySession& m, const FieldSlot& slot) {
  entry::disegnaCornice(dc, slot.x, slot.y, slot.x + slot.width, slot.y + slot.height);
  SetTextColor(dc, RGB(0, 0, 0));
  SetBkMode(dc, TRANSPARENT);
  std::string text = paintedValue(slot);
  if (text.empty()) return;
  // Cuts by bytes: a value of 10000 is drawn from its first 8192 only.
  if (text.size() > kPaintedCharacters) text.resize(kPaintedCharacters);
  // A field of a star type shows one "*" in place of its text. The test stands after the empty
  // check, so the star also tells that there is a value.
  if (paintOf(slot.type) == form::Display::star) {
    HGDIOBJ old = SelectObject(dc, m.captionFont);
    TextOutA(dc, slot.x + 5, slot.y + 4, "*", 1);
    SelectObject(dc, old);
    return;
  }
  RECT r{slot.x + 5, slot.y + 4, slot.x + slot.width - 3, slot.y + slot.height - 3};
  // DT_NOPREFIX keeps an ampersand in a value as it is; without it DrawTextA would swallow it and
  // underline the next character.
  DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
}

// An edit overrides what was loaded. With links loaded and the slot modified to an empty value the
// answer is false, since the loaded links count only while the slot is unmodified.
bool holdsLinks(const FieldSlot& slot) {
  if (!slot.edited.empty()) return true;
  return !slot.modified && !slot.loaded.empty();
}

}  // namespace

// The bitmap is loaded and deleted on each call, so the caller has nothing to free; when it can't
// be loaded, no marker is drawn.
void drawListMarker(HDC dc, int x, int y, bool links) {
  HBITMAP marker = LoadBitmapA(library.module, links ? "listred" : "list");
  if (!marker) return;
  entry::disegnaBitmap(dc, marker, x, y);
  DeleteObject(marker);
}

void disegnaFormMod(HWND window, HDC dc) {
  const ModifySession* m = library.modify.get();
  if (!m) return;
  titoloRecordMod(window);
  RECT client{};
  GetClientRect(window, &client);
  // The height of the form's area. Clipping to it keeps fields that scroll past the bottom of the
  // form from being painted below it.
  const int limit = m->form.bottom - m->form.top;
  IntersectClipRect(dc, 0, 0, client.right, limit);
  HGDIOBJ oldFont = SelectObject(dc, m->formFont ? m->formFont : GetStockObject(DEFAULT_GUI_FONT));
  SetBkColor(dc, RGB(255, 255, 255));
  for (size_t i = 0; i < m->slots.size(); ++i) {
    const FieldSlot& slot = m->slots[i];
    if (slot.access == kNoAccess) continue;
    if (slot.y > client.bottom || slot.y + slot.height < 0) continue;
    // Captions are painted in any case. A field is left out while it is the current slot and has
    // an editor open, so its stored value isn't painted under the text being edited.
    if (slot.type == kCaptionSlot) {
      paintCaption(dc, *m, slot);
    } else if (!(static_cast<int>(i) == m->current && m->editor)) {
      paintField(dc, *m, slot);
    }
    // The marker needs the field's lower edge strictly above the limit: with a limit of 400, a
    // field at y 380 and 20 high ends at 400 and gets none.
    if (slot.type == kNormativeLink && slot.y + slot.height < limit) {
      drawListMarker(dc, slot.x + slot.width + 1, slot.y + 4, holdsLinks(slot));
    }
  }
  // The font belongs to the session, so it must not stay selected in the caller's DC.
  SelectObject(dc, oldFont);
}

}  // namespace tolmeris::carvix
