// The checks of a modified record before it is saved: the values of the
// form's slots handed to the rules of the database definition (the one
// evaluator data entry uses), and the lines of the error list.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "form_slots.h"
#include "tolmeris/entry/record_rules.h"

namespace tolmeris::modify {

// `valoriPerControlloMod`: the value of each field of `rules` as the form
// holds it now (the edited value of a changed slot, else the loaded one):
// a list joined by "|" (an empty list an empty text), a text as it is;
// nothing for a slot without a value and for a field without a slot.
std::vector<std::optional<std::string>> valoriPerControlloMod(const entry::RecordRules& rules,
                                                              const std::vector<FieldSlot>& slots);

// `verificaControlliMod`: the failures of the form's values against the
// rules, in field order. A field that has no slot on the form (an
// automatic code) is the form's to keep, not the user's to mend: its
// rules are not applied.
std::vector<entry::RuleFailure> verificaControlliMod(const entry::RecordRules& rules,
                                                     const std::vector<FieldSlot>& slots,
                                                     const entry::TextComparator& compareText);

}  // namespace tolmeris::modify
