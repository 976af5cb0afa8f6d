/*
 * Fits the slots of a form to a workflow step, changing the vector in place: access from the
 * step's name lists, positions from its layout boxes, then a new order. `ordinaSlotIter` reads the
 * access and the positions that the other two set, so it belongs after both.
 */
#include "step_form.h"

#include <algorithm>
#include <string_view>

#include "tolmeris/field_types.h"

namespace tolmeris::modify {

namespace {

// The window's own name of an entry form's button; "" for a button it has
// no counterpart of; the name itself for anything else.
std::string_view windowName(std::string_view name) {
  if (name == "<<" || name == ">>" || name == "Indicizza") return {};
  if (name == "Registra") return "Modifica";
  if (name == "Chiudi") return "Annulla";
  return name;
}

bool isToolbarButton(std::string_view name) {
  return name == "Modifica" || name == "Annulla";
}

}  // namespace

void applicaAccessoIter(std::vector<FieldSlot>& slots, const workflow::StepAccess& access) {
  // Cleared first, so no access from before this step survives on a slot it does not list.
  for (FieldSlot& s : slots) s.access = kNoAccess;
  const auto give = [&](const std::vector<std::string>& names, int mode) {
    for (const std::string& name : names)
      for (FieldSlot& s : slots)
        if (s.name == name) s.access = mode;
  };
  give(access.editable, kEditable);
  // Given last, so a name in both lists ends as view-only.
  give(access.readOnly, kViewOnly);
}

bool collocaSlotIter(std::vector<FieldSlot>& slots, const std::vector<workflow::LayoutBox>& boxes,
                     std::string* unknown) {
  for (const workflow::LayoutBox& box : boxes) {
    const std::string_view name = windowName(box.name);
    if (name.empty()) continue;
    const auto field = std::find_if(slots.begin(), slots.end(),
                                    [&](const FieldSlot& s) { return s.type != kCaptionSlot && s.name == name; });
    if (field == slots.end()) {
      // Looked at only when no field slot matches, so a field that bears a button's name is still
      // placed.
      if (isToolbarButton(name)) continue;
      if (unknown) *unknown = box.name;
      return false;
    }
    // Captions move before the field does, since the shift is measured from the field's old place.
    // Field at x 100, caption at 20, box at 150: the caption goes to 70 and keeps its distance of
    // 80.
    for (FieldSlot& caption : slots) {
      if (caption.type != kCaptionSlot || caption.name != field->name) continue;
      caption.x += box.x - field->x;
      caption.y += box.y - field->y;
    }
    field->x = box.x;
    field->y = box.y;
    field->width = box.width;
    field->height = box.height;
  }
  return true;
}

void ordinaSlotIter(std::vector<FieldSlot>& slots) {
  std::vector<workflow::PlacedBox> placed;
  placed.reserve(slots.size());
  for (const FieldSlot& s : slots) placed.push_back({s.x, s.y, s.access != kNoAccess});
  const std::vector<size_t> order = workflow::ordinaCampi(placed);
  std::vector<FieldSlot> sorted;
  sorted.reserve(slots.size());
  // `order` holds indexes into `slots` and must name each one once: a slot left out would be lost,
  // and one named twice would already be moved from.
  for (size_t i : order) sorted.push_back(std::move(slots[i]));
  slots = std::move(sorted);
}

}  // namespace tolmeris::modify
