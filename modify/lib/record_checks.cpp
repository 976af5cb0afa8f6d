/*
 * Turns the form's slots into one optional text per rule field, index for index, and hands them to
 * the shared evaluator. The failures that come back are then narrowed to fields the form has a
 * slot for. Both steps match slots to rule fields by name.
 */
#include "record_checks.h"

#include <algorithm>

#include "tolmeris/field_types.h"

namespace tolmeris::modify {

std::vector<std::optional<std::string>> valoriPerControlloMod(const entry::RecordRules& rules,
                                                              const std::vector<FieldSlot>& slots) {
  std::vector<std::optional<std::string>> values(rules.fields.size());
  for (size_t i = 0; i < rules.fields.size(); ++i) {
    for (const FieldSlot& slot : slots) {
      // A caption carries its field's name, so it is passed over before the names are compared.
      if (slot.type == kCaptionSlot || slot.name != rules.fields[i].name) continue;
      const SlotValue& v = currentValue(slot);
      if (v.kind == SlotValue::Kind::text) {
        values[i] = v.text;
      } else if (v.kind == SlotValue::Kind::list) {
        std::string joined;
        for (size_t k = 0; k < v.items.size(); ++k) joined += (k ? "|" : "") + v.items[k];
        values[i] = std::move(joined);
      }
      // The first field slot of that name decides, even without a value: the entry then stays
      // empty.
      break;
    }
  }
  return values;
}

std::vector<entry::RuleFailure> verificaControlliMod(const entry::RecordRules& rules,
                                                     const std::vector<FieldSlot>& slots,
                                                     const entry::TextComparator& compareText) {
  std::vector<entry::RuleFailure> failures =
      entry::verificaCondizioni(rules, valoriPerControlloMod(rules, slots), compareText);
  // `f.field` is an index into `rules.fields`, so the filter runs on the result and the rules stay
  // whole.
  std::erase_if(failures, [&](const entry::RuleFailure& f) {
    for (const FieldSlot& slot : slots)
      if (slot.type != kCaptionSlot && slot.name == rules.fields[f.field].name) return false;
    return true;
  });
  return failures;
}

}  // namespace tolmeris::modify
