/*
 * Flattens the current values of the form's slots into fields for the shared line composer, then
 * gives a page and a line to the composed nodes that have text.
 */
#include "record_print.h"

#include <algorithm>

#include "tolmeris/field_types.h"

namespace tolmeris::modify {

std::vector<RigaStampa> componiRigheStampaMod(const std::vector<FieldSlot>& slots, const OpzioniStampaMod& options) {
  std::vector<entry::CampoStampa> fields;
  for (const FieldSlot& slot : slots) {
    if (slot.type == kCaptionSlot) continue;
    const SlotValue& value = currentValue(slot);
    entry::CampoStampa& field = fields.emplace_back();
    field.name = slot.name;
    // Set from the kind, not from the items, so an empty list still counts as a list.
    field.list = value.kind == SlotValue::Kind::list;
    if (field.list) field.items = value.items;
    if (value.kind == SlotValue::Kind::text) field.text = value.text;
  }
  return entry::componiRigheStampa(fields, options.headings, options.charsPerLine);
}

std::vector<RigaPosta> disponiRighe(const std::vector<RigaStampa>& lines, const OpzioniStampaMod& options,
                                    int firstLine, int linesPerPage) {
  std::vector<RigaPosta> out;
  entry::Impaginazione pages(linesPerPage, firstLine);
  for (const RigaStampa& r : lines) {
    // Skipped before `place`, so a node without text uses up no line.
    if (!r.text) continue;
    const entry::PosizioneRiga at = pages.place(std::max(options.linesBetween, 1));
    out.push_back({at.page, at.line, options.headings ? r.heading : std::string(), *r.text});
  }
  return out;
}

}  // namespace tolmeris::modify
