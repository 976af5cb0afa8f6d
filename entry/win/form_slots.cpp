// The entry form laid out from the definition: the slots built from the
// stored layout, their painting, the order of the editable boxes and the
// box under a point.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "form_layout.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/entry/field_drawing.h"
#include "tolmeris/entry/value_collection.h"
#include "tolmeris/entry_window_slots.h"
#include "tolmeris/field_table.h"
#include "tolmeris/field_types.h"
#include "tolmeris/form/window_font.h"
#include "tolmeris/form/window_scroll.h"
#include "tolmeris/notelk.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/sessione.h"
#include "tolmeris/win/database_code_page.h"
#include "tolmeris/win/field_table_view.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/whole_file.h"
#include "value_display.h"
#include "value_nodes.h"
#include "vessin.h"

namespace tolmeris::entry {

using win::Locked;

namespace {

// The trailing space separates the fixed words from the database name, which caricaLayoutEntry
// appends before copyText cuts the whole to the session's title array.
constexpr char kTitle[] = "Tolmeris - Data-Entry ";

// The table handle is fetched under a short lock on the session, which is released before the view
// walks the table. Entries come out in table order.
std::vector<TableField> tableFields() {
  HGLOBAL table = nullptr;
  {
    Locked<SessioneDB> s(library.session);
    if (s) table = s->fieldTable;
  }
  std::vector<TableField> out;
  win::FieldTableView fields(table);
  for (const TabellaCampi& f : fields) {
    out.push_back({win::entryText(f.name), win::entryText(f.code), f.type, f.length, f.number});
  }
  return out;
}

// An empty path is what caricaLayoutEntry takes as its first reason to refuse.
std::string definitionPath() {
  win::GlobalBlock path(componiNomeFile("fdef.def", library.session));
  return win::blockText(path.get());
}

// Cuts the text to N - 1 bytes and ends it with a zero, so a name of 40 bytes going into an array
// of 32 keeps its first 31. Bytes after the terminator stay as they were.
template <size_t N>
void copyText(char (&to)[N], const std::string& text) {
  const size_t n = std::min(text.size(), N - 1);
  std::memcpy(to, text.data(), n);
  to[n] = '\0';
}

// The refusal of the layout: the block goes, and the form does not start.
int refuse(HGLOBAL entrySession) {
  // The library's handle is cleared only when it names this same session, so another session that
  // is current stays in place. Only the value of the handle is compared, because its block has
  // already been given up.
  liberaSessioneEntry(nullptr, entrySession);
  if (library.entrySession == entrySession) library.entrySession = nullptr;
  return 0;
}

// A slot without a value draws nothing, and its frame stays empty. The kind of display, taken from
// the field type, decides between a list of lines, a single star and formatted text.
void drawValue(HDC dc, const FieldSlot& slot) {
  if (!slot.value) return;
  RECT text{slot.x + 5, slot.y + 4, slot.x + slot.width - 3, slot.y + slot.height - 3};
  const Display kind = displayOf(slot.type);
  if (kind == Display::lines) {
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    const int line = tm.tmHeight + tm.tmInternalLeading + tm.tmExternalLeading;
    int y = text.top;
    for (const std::string& value : valueTexts(slot.value)) {
      // A line that would reach the bottom edge is not begun, so no half line shows. In a box 40
      // high with lines of 16, the first ends at 20 and the second at 36; the third would end at
      // 52 and stops the loop.
      if (y + line >= slot.y + slot.height) break;
      RECT r{text.left, y, text.right, y + line};
      DrawTextA(dc, value.c_str(), static_cast<int>(value.size()), &r, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
      y += line;
    }
    return;
  }
  // One star stands for the value whatever its length, so the box tells that something is stored
  // but not what.
  if (kind == Display::star) {
    TextOutA(dc, slot.x + 5, slot.y + 4, "*", 1);
    return;
  }
  const std::string shown = displayText(slot.type, win::blockText(slot.value));
  if (shown.empty()) return;
  // Text, decimals and numbers wrap at words inside the box, while the other kinds stay on one
  // line. DT_NOPREFIX keeps an ampersand in the data from being drawn as an underline.
  const UINT format = kind == Display::text || kind == Display::decimal || kind == Display::number
                          ? DT_LEFT | DT_TOP | DT_WORDBREAK | DT_NOPREFIX
                          : DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX;
  DrawTextA(dc, shown.c_str(), static_cast<int>(shown.size()), &text, format);
}

}  // namespace

// Gives the form the right three quarters of the dialog below the toolbar. In a client area of 800
// by 600 with a toolbar 40 high it goes to 200, 40 and measures 600 by 560.
void placeEntryWindow(HWND window) {
  HWND dialog = GetParent(window);
  RECT client{}, bar{};
  GetClientRect(dialog, &client);
  // This rectangle is in screen coordinates, so only the difference of its edges is used.
  GetWindowRect(GetDlgItem(dialog, IDC_ENTRY_TOOLBAR), &bar);
  const int quarter = client.right / 4;
  const int barHeight = bar.bottom - bar.top;
  SetWindowPos(window, nullptr, quarter, barHeight, client.right - quarter, client.bottom - barHeight,
               SWP_NOZORDER | SWP_SHOWWINDOW);
}

// Returns 1 with the session filled, or 0 after refuse has released it, so a caller must not use
// the handle after a 0. The file is read and checked and the slot block allocated before the
// session's fields are written.
int caricaLayoutEntry(HWND window, HGLOBAL entrySession) {
  const std::string path = definitionPath();
  if (path.empty()) return refuse(entrySession);
  std::string databaseName;
  {
    Locked<SessioneDB> s(library.session);
    if (!s) return refuse(entrySession);
    databaseName = win::entryText(s->databaseName);
  }
  win::WholeFileOptions options;
  options.openInsert = options.readInsert = "fdef.def";
  const win::WholeFile file = win::readWholeFile(library.frame, path, library.session, options);
  if (!file) return refuse(entrySession);
  const FormRead form =
      readForm({reinterpret_cast<const uint8_t*>(file.bytes.data()), file.bytes.size()}, tableFields());
  if (form.error) {
    messErrore(form.error, "fdef.def", library.session);
    return refuse(entrySession);
  }
  const size_t count = form.boxes.size();
  // A form without boxes still gets room for one slot, so a block of size zero is never asked for;
  // slotCount stays 0 all the same.
  HGLOBAL slotsBlock = win::allocBlock(std::max<size_t>(count, 1) * sizeof(FieldSlot));
  if (!slotsBlock) {
    messErrore("G001", "", library.session);
    return refuse(entrySession);
  }
  Locked<EntrySession> e(entrySession);
  Locked<FieldSlot> slots(slotsBlock);
  if (!e || !slots) {
    GlobalFree(slotsBlock);
    messErrore("G001", "", library.session);
    return refuse(entrySession);
  }
  e->slots = slotsBlock;
  e->slotCount = static_cast<int32_t>(count);
  copyText(e->title, kTitle + databaseName);
  e->windowX = form.left;
  e->windowY = form.top;
  e->windowWidth = form.width;
  // The stored height leaves out the window's decoration. With a caption of 23, frames of 4,
  // borders of 1 and edges of 2, a form of 400 becomes 400 + 23 + 8 + 2 + 4 = 437.
  e->windowHeight = form.height + GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYFRAME) +
                    2 * GetSystemMetrics(SM_CYBORDER) + 2 * GetSystemMetrics(SM_CYEDGE);
  leggiFont(&e->formLogFont, reinterpret_cast<LPCSTR>(form.font.data()));
  // The height is converted after the stored font is read and before the font is created from it;
  // any other order would create the font with the unconverted height.
  e->formLogFont.lfHeight = tolmeris::form::screenFontHeight(window, e->formLogFont.lfHeight);
  e->formFont = win::createDatabaseFont(library.session, e->formLogFont);
  e->background = form.colour;
  e->backgroundBrush = CreateSolidBrush(form.colour);
  // The window class keeps just the handle, so the brush must live as long as windows of that
  // class erase their background with it.
  if (window) SetClassLongPtrA(window, GCLP_HBRBACKGROUND, reinterpret_cast<LONG_PTR>(e->backgroundBrush));
  for (size_t i = 0; i < count; ++i) {
    const BoxLayout& box = form.boxes[i];
    FieldSlot& slot = slots.get()[i];
    copyText(slot.name, box.name);
    slot.x = box.x;
    slot.y = box.y;
    slot.width = box.width;
    slot.height = box.height;
    slot.controlId = box.controlId;
    slot.type = box.type;
    slot.length = box.length;
    slot.fieldNumber = box.fieldNumber;
    // No more than five characters of the prefix are kept, whatever the size of the slot's array.
    copyText(slot.prefix, box.prefix.substr(0, 5));
    slot.digits = box.digits;
    slot.counter = box.counter;
    slot.accessMode = kEditable;
    if (window && slot.type == kImage) {
      // The slot's geometry and control id are set by now, and the field finds its slot again by
      // that id. The pointer passed last leads into the locked block, so the field may read it
      // while it is being created but must not keep it.
      HWND image =
          CreateWindowExA(WS_EX_WINDOWEDGE, "ImgEntryClass", "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_BORDER,
                          slot.x, slot.y, slot.width, slot.height, window,
                          reinterpret_cast<HMENU>(static_cast<INT_PTR>(slot.controlId)), library.instance, &slot);
      // salvaCampoImmagine and mostraPrimaImmagine reach the field through this word of the form.
      SetWindowLongPtrA(window, entry_window::kImageField, reinterpret_cast<LONG_PTR>(image));
    }
  }
  if (window) {
    placeEntryWindow(window);
    // 20 pixels show under the lowest box.
    tolmeris::form::setFormScrollRange(window, formBottom(std::span<const FieldSlot>(slots.get(), count)), 20);
  }
  e->scrollPosition = 0;
  e->currentSlot = 0;
  return 1;
}

int disegnaCampiEntry(HWND, HGLOBAL entrySession, HDC dc) {
  mostraContatore(entrySession);
  Locked<EntrySession> e(entrySession);
  if (!e || !e->slots) return 0;
  Locked<FieldSlot> slots(e->slots);
  if (!slots) return 0;
  HGDIOBJ captionFont = e->formFont ? e->formFont : GetStockObject(DEFAULT_GUI_FONT);
  HGDIOBJ oldFont = SelectObject(dc, captionFont);
  // A font goes into the context only when it changes: captions and boxes
  // take turns, and a selection costs more than the text under Wine.
  HGDIOBJ selected = captionFont;
  // A missing font leaves the one already selected, so values are still drawn when the session has
  // no value font.
  const auto useFont = [&](HGDIOBJ font) {
    if (!font || font == selected) return;
    SelectObject(dc, font);
    selected = font;
  };
  HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
  HGDIOBJ oldBrush = SelectObject(dc, white);
  const FramePens pens;
  SetBkColor(dc, RGB(255, 255, 255));
  for (int32_t i = 0; i < e->slotCount; ++i) {
    const FieldSlot& slot = slots.get()[i];
    // Slots in any other mode, hidden ones among them, leave no trace on the form.
    if (slot.accessMode != kEditable && slot.accessMode != kReadOnly) continue;
    if (slot.type == kCaptionSlot) {
      SetBkColor(dc, e->background);
      if (slot.accessMode == kReadOnly) {
        // A read-only caption is light grey; on a background of that same grey it would vanish, so
        // it turns white there.
        SetTextColor(dc, e->background == RGB(192, 192, 192) ? RGB(255, 255, 255) : RGB(192, 192, 192));
      } else {
        SetTextColor(dc, RGB(0, 0, 0));
      }
      useFont(captionFont);
      RECT r{slot.x, slot.y + 2, slot.x + slot.width, slot.y + slot.height - 2};
      DrawTextA(dc, slot.name, -1, &r, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
      // The boxes drawn after a caption count on black text over white, so the caption's colours
      // are undone at once.
      SetBkColor(dc, RGB(255, 255, 255));
      SetTextColor(dc, RGB(0, 0, 0));
      continue;
    }
    // The image field's window and the live editor cover their boxes.
    if (slot.type == kImage || (i == e->currentSlot && e->editor)) continue;
    disegnaCornice(dc, pens, slot.x, slot.y, slot.x + slot.width, slot.y + slot.height);
    useFont(e->valueFont);
    drawValue(dc, slot);
  }
  SetBkColor(dc, e->background);
  // The old font and brush go back before the white brush is deleted, since a brush must not be
  // deleted while a context holds it.
  SelectObject(dc, oldFont);
  SelectObject(dc, oldBrush);
  DeleteObject(white);
  return 1;
}

// The search begins at the current slot itself, so a visible box that is already current is
// returned unchanged. With slots caption, box, caption and the last one current, direction 0
// visits 2, 0 and 1 and stops at 1.
int prossimoCampo(HGLOBAL entrySession, int direction) {
  Locked<EntrySession> e(entrySession);
  if (!e) return kNoSlot;
  if (e->currentSlot < 0) return kNoSlot;
  if (direction != 0 && direction != 1) return e->currentSlot;
  Locked<FieldSlot> slots(e->slots);
  const int32_t count = e->slotCount;
  if (!slots || count <= 0) return kNoSlot;
  int32_t i = e->currentSlot >= count ? 0 : e->currentSlot;
  // One round of the slots at most: a form without an editable box has none.
  for (int32_t step = 0; step < count; ++step) {
    const FieldSlot& slot = slots.get()[i];
    // Read-only boxes count as stops too; just hidden slots and captions are passed over.
    if (slot.accessMode != kHidden && slot.type != kCaptionSlot) {
      e->currentSlot = i;
      return i;
    }
    // Adding the count before subtracting keeps the index from going negative: from 0 in a form of
    // 5 the step back is (0 + 5 - 1) % 5 = 4.
    i = direction == 0 ? (i + 1) % count : (i + count - 1) % count;
  }
  return kNoSlot;
}

// The first slot in list order that holds the point becomes current. The slot already current is
// skipped, so a point inside it alone gives 0. Captions can be hit as well; a later prossimoCampo
// moves on from them to a box.
int slotSottoPunto(HWND, int x, int y, HGLOBAL entrySession) {
  Locked<EntrySession> e(entrySession);
  if (!e) return 0;
  Locked<FieldSlot> slots(e->slots);
  for (int32_t i = 0; slots && i < e->slotCount; ++i) {
    const FieldSlot& s = slots.get()[i];
    if (i == e->currentSlot || s.accessMode == kHidden) continue;
    // Both edges belong to the box: with x 10 and width 50 it takes points from 10 to 60.
    if (x >= s.x && x <= s.x + s.width && y >= s.y && y <= s.y + s.height) {
      e->currentSlot = i;
      return 1;
    }
  }
  return 0;
}

// Repaints the square of 20 pixels to the right of the box. A box at 10, 30 with width 100 gives
// the area from 110, 34 to 130, 54.
void invalidaBottoneLista(FieldSlot slot) {
  if (!library.entryWindow) return;
  RECT r{slot.x + slot.width, slot.y + 4, slot.x + slot.width + 20, slot.y + 24};
  InvalidateRect(library.entryWindow, &r, TRUE);
}

}  // namespace tolmeris::entry
