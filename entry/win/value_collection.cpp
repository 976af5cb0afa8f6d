// leggiValoreCampo: the text of the current field's editor kept in its
// slot, in the stored form of the field's type, or refused with the type's
// message.
#include "tolmeris/entry/value_collection.h"

#include <windows.h>

#include <string>
#include <vector>

#include "tolmeris/entry/reserved_text.h"
#include "tolmeris/field_types.h"
#include "tolmeris/notelk.h"
#include "tolmeris/win/database_code_page.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/global_memory.h"
#include "value_nodes.h"
#include "vessin.h"

namespace tolmeris::entry {

using win::Locked;

namespace {

// Collecting a field runs one way: leggiValoreCampo locks the session and its slots, slotOfEditor
// finds the slot that the window belongs to, and collect turns the window's text into the stored
// value by the collection kind of the slot's type. Dates, single values and free lists are built
// in a new block before the old one is freed, so a refused text or a failed allocation leaves the
// former value in place. The slot is changed by reference, so both locks must outlast the
// collection.
constexpr int kDayBox = 301, kMonthBox = 302, kYearBox = 303;

bool modified(HWND editor) {
  return editor && SendMessageA(editor, EM_GETMODIFY, 0, 0) != 0;
}

void outOfMemory() {
  messErrore("G001", "", library.session);
}

std::vector<std::string> listBoxItems(HWND list) {
  std::vector<std::string> items;
  const LRESULT count = list ? SendMessageA(list, LB_GETCOUNT, 0, 0) : 0;
  for (LRESULT i = 0; i < count && count != LB_ERR; ++i) items.push_back(win::listItemText(list, i));
  return items;
}

// The new block comes first: when newText fails the slot still owns its old value. An accepted
// entry without a value stores a null handle, which is a success and not a failure.
bool replaceText(FieldSlot& slot, const Collected& c) {
  HGLOBAL value = nullptr;
  if (c.hasValue) {
    value = win::newText(c.value);
    if (!value) return false;
  }
  if (slot.value) GlobalFree(slot.value);
  slot.value = value;
  return true;
}

// 1 collected, 0 refused (message shown) or out of memory ("G001").
int collect(HWND editor, const EntrySession& e, FieldSlot& slot) {
  const Collection kind = collectionOf(slot.type);
  if (kind == Collection::none) return 1;
  // A length of 20 asks for 21 bytes, one for the terminator; zero or a negative length gives 0
  // rather than wrapping to a huge size_t.
  const size_t size = slot.length > 0 ? static_cast<size_t>(slot.length) + 1 : 0;
  if (kind == Collection::date) {
    HWND day = GetDlgItem(editor, kDayBox), month = GetDlgItem(editor, kMonthBox), year = GetDlgItem(editor, kYearBox);
    // Each part box keeps its own edit flag, so one changed part marks the whole date. The mark is
    // only raised here, and before the check, so it stays after a refusal.
    if (modified(day) || modified(month) || modified(year)) slot.modified = 1;
    const Collected c = collectDate(win::controlText(day), win::controlText(month), win::controlText(year));
    if (!c.accepted()) {
      showRefusal(library.session, c, slot.name);
      if (c.focus == Collected::Focus::year && year) SetFocus(year);
      if (c.focus == Collected::Focus::day && day) SetFocus(day);
      return 0;
    }
    if (!replaceText(slot, c)) return outOfMemory(), 0;
    return 1;
  }
  if (modified(editor)) slot.modified = 1;
  const std::string text = win::databaseText(editor, library.session);
  if (kind == Collection::single) {
    const Collected c = collectTyped(slot.type, static_cast<uint16_t>(slot.length), text, slot.prefix, slot.digits);
    if (!c.accepted()) {
      showRefusal(library.session, c, slot.name);
      return 0;
    }
    if (!replaceText(slot, c)) return outOfMemory(), 0;
    return 1;
  }
  if (!controllaTestoRiservato(library.session, editor, slot.type)) return 0;
  if (kind == Collection::tableList) {
    // A text that does not join still counts as collected, with the list untouched. One that joins
    // becomes the new head, which is why the address of the handle is passed.
    if (joinsTableList(text, valueTexts(slot.value))) {
      if (!pushFrontValue(&slot.value, text, size)) return outOfMemory(), 0;
      invalidaBottoneLista(slot);
    }
    return 1;
  }
  // A free multi-value field: its list made anew from the edit box and the
  // list box; a field whose box left no room for a list keeps its values.
  const std::vector<std::string> items = e.dropList ? listBoxItems(e.dropList) : valueTexts(slot.value);
  HGLOBAL rebuilt = nullptr;
  // The texts in `items` are copies, so the old list stays whole until the new one is complete; on
  // failure only the new nodes are freed.
  if (!appendValues(&rebuilt, rebuildFreeList(text, items, static_cast<uint16_t>(slot.length)), size)) {
    liberaListaValori(rebuilt);
    return outOfMemory(), 0;
  }
  liberaListaValori(slot.value);
  slot.value = rebuilt;
  return 1;
}

}  // namespace

int32_t slotOfEditor(HWND editor, const EntrySession& e, const FieldSlot* slots) {
  const int id = GetDlgCtrlID(editor);
  HWND form = GetParent(editor);
  for (int32_t i = 0; i < e.slotCount; ++i) {
    if (slots[i].type == kCaptionSlot) continue;
    if (slots[i].controlId == id) return i;
    HWND box = GetDlgItem(form, slots[i].controlId);
    // The editor may sit inside a box window that carries the slot's id and keeps the editor's
    // handle at offset 0. The first slot that matches either way wins.
    if (box && box != editor && GetWindowLongPtrA(box, 0) == reinterpret_cast<LONG_PTR>(editor)) return i;
  }
  return kNoSlot;
}

int leggiValoreCampo(HWND editor, HGLOBAL entrySession) {
  if (!editor) return 1;
  Locked<EntrySession> e(entrySession);
  if (!e) return 0;
  Locked<FieldSlot> slots(e->slots);
  const int32_t index = slots ? slotOfEditor(editor, *e.get(), slots.get()) : kNoSlot;
  if (index == kNoSlot) {
    MessageBeep(0);
    return 0;
  }
  FieldSlot& slot = slots.get()[index];
  if (!collect(editor, *e.get(), slot)) return 0;
  // The slot's box in the form's client coordinates: x 10 and width 100 give a right edge of 110.
  // It is repainted only after a successful collection.
  RECT box{slot.x, slot.y, slot.x + slot.width, slot.y + slot.height};
  if (HWND form = GetParent(editor)) InvalidateRect(form, &box, TRUE);
  return 1;
}

}  // namespace tolmeris::entry
