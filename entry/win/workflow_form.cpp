// The workflow step of the session applied to the entry form as it opens:
// each field editable, read-only or out of the step as fsteps.dat says, and
// the step's own layout from fsteps.out (boxes, font, colour).
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "form_layout.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/entry_window_slots.h"
#include "tolmeris/field_types.h"
#include "tolmeris/form/window_font.h"
#include "tolmeris/form/window_scroll.h"
#include "tolmeris/notelk.h"
#include "tolmeris/paths.h"
#include "tolmeris/sessione.h"
#include "tolmeris/win/database_code_page.h"
#include "tolmeris/win/field_table_view.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/whole_file.h"
#include "tolmeris/win/win32_file_system.h"
#include "tolmeris/workflow_steps.h"
#include "vessin.h"

namespace tolmeris::entry {

using win::Locked;

namespace {

// Copies taken while the session is locked, so they stay usable once it is unlocked.
struct Step {
  std::string database, step, root;
};

// A session that cannot be locked gives three empty strings, which caricaIter treats like a
// session without a step.
Step currentStep() {
  Locked<SessioneDB> s(library.session);
  if (!s) return {};
  // strnlen stops at the array's end, so a workStep that fills its array without a closing zero is
  // still read within bounds.
  return {win::entryText(s->databaseName), std::string(s->workStep, strnlen(s->workStep, sizeof s->workStep)),
          win::blockText(s->databaseRoot)};
}

// The workflow file `name` of the system folder, whole; nullopt after its
// message ("F002"; a wait given up says nothing).
std::optional<std::string> readWorkflowFile(HWND window, const Step& step, const char* name) {
  win::WholeFileOptions options;
  options.openInsert = options.readInsert = name;
  win::WholeFile file = win::readWholeFile(window, systemFileName(step.root, name), library.session, options);
  if (!file) return std::nullopt;
  return std::move(file.bytes);
}

// A view, not a copy: the string must outlive it. Both callers keep the file's bytes to the end of
// their function.
std::span<const uint8_t> bytesOf(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

HWND imageWindow(HWND window) {
  return window ? reinterpret_cast<HWND>(GetWindowLongPtrA(window, entry_window::kImageField)) : nullptr;
}

}  // namespace

// Returns 1 when the layout is applied and -1 otherwise. The access modes must already be set,
// because the ordering and the image placement below depend on which fields are hidden.
int caricaLayoutIter(HWND window, HGLOBAL entrySession) {
  const Step step = currentStep();
  const std::optional<std::string> file = readWorkflowFile(window, step, workflow::kLayoutFile);
  if (!file) return -1;
  const workflow::StepLayout layout = workflow::leggiLayoutIter(bytesOf(*file), step.database, step.step);
  if (layout.found == workflow::Found::damaged) {
    messErrore("F003", workflow::kLayoutFile, library.session);
    return -1;
  }
  if (layout.found == workflow::Found::missing) {
    messErrore("E018", "", library.session);
    return -1;
  }
  // Both locks last until the return, since the span and the pointers in moves reach directly into
  // the locked slots.
  Locked<EntrySession> e(entrySession);
  if (!e) return -1;
  Locked<FieldSlot> locked(e->slots);
  if (!locked) return -1;
  std::span<FieldSlot> slots(locked.get(), static_cast<size_t>(e->slotCount));
  // Every box first, so that a layout naming an unknown field changes nothing.
  std::vector<std::pair<FieldSlot*, const workflow::LayoutBox*>> moves;
  for (const workflow::LayoutBox& box : layout.boxes) {
    // A caption carries the same name as its field, so it is passed over here and moved later
    // along with the field.
    const auto slot = std::find_if(slots.begin(), slots.end(), [&](const FieldSlot& s) {
      return s.type != kCaptionSlot && box.name == s.name;
    });
    if (slot == slots.end()) {
      messErrore("E019", "", library.session);
      return -1;
    }
    // These pointers stay right only while the slots keep their order, so the sorting waits until
    // the boxes have been applied.
    moves.push_back({&*slot, &box});
  }
  for (auto [slot, box] : moves) {
    // The caption goes with its field, keeping its place beside it.
    for (FieldSlot& caption : slots) {
      if (caption.type != kCaptionSlot || std::strcmp(caption.name, slot->name) != 0) continue;
      caption.x += box->x - slot->x;
      caption.y += box->y - slot->y;
    }
    // The field's old position is overwritten only after its captions have used it. A field going
    // from x 100 to 140 shifts a caption at 20 to 60; with the order reversed the difference would
    // be 0.
    slot->x = box->x;
    slot->y = box->y;
    slot->width = box->width;
    slot->height = box->height;
  }
  e->windowX = layout.words[0];
  e->windowY = layout.words[1];
  e->windowWidth = layout.words[2];
  e->windowHeight = layout.words[3];
  LOGFONTA font{};
  leggiFont(&font, reinterpret_cast<LPCSTR>(layout.font.data()));
  // The height read from the layout is converted for this window before the font is made, and the
  // converted value is what formLogFont keeps.
  font.lfHeight = form::screenFontHeight(window, font.lfHeight);
  // The old font is deleted only once the new one exists, so a failed creation leaves the form
  // with its former font.
  if (HFONT made = win::createDatabaseFont(library.session, font)) {
    if (e->formFont) DeleteObject(e->formFont);
    e->formFont = made;
    e->formLogFont = font;
  }
  if (HBRUSH brush = CreateSolidBrush(layout.background)) {
    // The class gets the new brush before the old one is deleted, so it does not keep a dead
    // handle. The brush belongs to the class, hence to each window of it.
    if (window) SetClassLongPtrA(window, GCLP_HBRBACKGROUND, reinterpret_cast<LONG_PTR>(brush));
    if (e->backgroundBrush) DeleteObject(e->backgroundBrush);
    e->backgroundBrush = brush;
    e->background = layout.background;
  }

  std::vector<workflow::PlacedBox> placed;
  for (const FieldSlot& s : slots) placed.push_back({s.x, s.y, s.accessMode != kHidden});
  // order[i] is the former index of the slot that goes to place i.
  const std::vector<size_t> order = workflow::ordinaCampi(placed);
  // The copy is needed because slots are overwritten in turn. With order {2, 0, 1}, place 0 takes
  // old slot 2, and place 1 then needs old slot 0, which is already gone from the live array.
  const std::vector<FieldSlot> before(slots.begin(), slots.end());
  for (size_t i = 0; i < order.size(); ++i) slots[i] = before[order[i]];

  for (const FieldSlot& s : slots)
    if (s.type == kImage && s.accessMode != kHidden && IsWindow(imageWindow(window)))
      MoveWindow(imageWindow(window), s.x, s.y, s.width, s.height, TRUE);
  // The range is computed from the final boxes, so it follows the moves.
  if (window) form::setFormScrollRange(window, formBottom(std::span<const FieldSlot>(slots)), 20);
  e->scrollPosition = 0;
  // An index kept from before the sort could name another field, so the form restarts at the first
  // slot.
  e->currentSlot = 0;
  return 1;
}

// Gives 1 when the form is ready, 0 when the steps file or the step is missing, and -1 on a
// failure. Without a step the fields become editable and the layout is left alone.
int caricaIter(HWND window, HGLOBAL entrySession) {
  const Step step = currentStep();
  if (step.step.empty()) {
    Locked<EntrySession> e(entrySession);
    Locked<FieldSlot> slots(e ? e->slots : nullptr);
    for (int32_t i = 0; slots && i < e->slotCount; ++i) slots.get()[i].accessMode = kEditable;
    return 1;
  }
  const std::string path = systemFileName(step.root, workflow::kStepsFile);
  // Tested before reading, so that an absent file gets its own message and result 0 instead of
  // counting as a read failure.
  if (!win::win32FileSystem().exists(path)) {
    messErrore("E016", "", library.session);
    return 0;
  }
  const std::optional<std::string> file = readWorkflowFile(window, step, workflow::kStepsFile);
  if (!file) return -1;
  const workflow::StepAccess access = workflow::leggiPassoIter(bytesOf(*file), step.database, step.step);
  if (access.found == workflow::Found::damaged) {
    messErrore("F003", workflow::kStepsFile, library.session);
    return -1;
  }
  if (access.found == workflow::Found::missing) {
    messErrore("E017", step.database.c_str(), library.session);
    return 0;
  }
  {
    // The enclosing block ends these locks before caricaLayoutIter locks the same memory for
    // itself.
    Locked<EntrySession> e(entrySession);
    Locked<FieldSlot> slots(e ? e->slots : nullptr);
    if (!slots) return -1;
    std::span<FieldSlot> all(slots.get(), static_cast<size_t>(e->slotCount));
    // A field the step does not name takes no part in it.
    for (FieldSlot& s : all) s.accessMode = kHidden;
    // Each slot with a matching name is changed, so a caption takes the mode of its field.
    const auto give = [&](const std::vector<std::string>& names, int32_t mode) {
      for (const std::string& name : names)
        for (FieldSlot& s : all)
          if (name == s.name) s.accessMode = mode;
    };
    give(access.editable, kEditable);
    // Applied second, so a field named in both lists ends up read-only.
    give(access.readOnly, kReadOnly);
    // An image field outside the step loses its window, and the stored handle is cleared so that
    // imageWindow returns null afterwards.
    for (const FieldSlot& s : all) {
      if (s.type != kImage || s.accessMode != kHidden || !window) continue;
      if (HWND image = imageWindow(window)) DestroyWindow(image);
      SetWindowLongPtrA(window, entry_window::kImageField, 0);
    }
  }
  return caricaLayoutIter(window, entrySession);
}

}  // namespace tolmeris::entry
