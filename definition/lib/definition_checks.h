// The checks run over a whole field list before a definition is written:
// each field's checks against its own type and length and against the field
// that a condition names, and the rule that a definition needs a usable field.
#pragma once

#include <string>
#include <vector>

#include "field_list.h"

namespace tolmeris::definer {

struct DefinitionError {
  enum Kind { kLengthOrValue = 0, kDigits = 1, kLetters = 2, kUniqueKey = 100 };
  std::string text;  // the field's name, or for a free-text entry its message code
  int kind = kLengthOrValue;
  int test = 0;            // value test 1-4 concerned; -1: a free-text entry
  int declaredLength = 0;  // the field's length for a length error
  int where = 0;           // 1: the problem lies in the condition
  bool operator==(const DefinitionError&) const = default;
};

// Every problem of the list, in list order; empty when there is none.
// `requireUsableField` adds the free-text entry "A075" when no field other
// than images and automatic codes exists (the composition dialogs' rule; the
// insert-field dialog checks a single field without it).
std::vector<DefinitionError> checkDefinition(const FieldList& list, bool requireUsableField = true);

// The composition dialogs' Ok rule: true when every field is of type 3, 5, 12
// or 17, so that nothing would be indexed ("A075").
bool nothingIndexed(const FieldList& list);

// The types a field of type `current` may be changed into, the one selected
// first, and how the indexed and span-text boxes are set.
struct TypeChoices {
  std::vector<int> offered;
  int selected = 0;
  bool indexed = false;
  bool spanText = false;
};
TypeChoices typeChangeChoices(int current);

}  // namespace tolmeris::definer
