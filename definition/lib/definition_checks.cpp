/*
 * Gathers the faults of a field list into one vector, going on after the first fault and leaving
 * the list unchanged. checkDefinition passes each field to checkField, which splits the stored
 * test values and holds them against the length and content kind of the field concerned. The
 * values of a condition must also pass that field's own value test. nothingIndexed and
 * typeChangeChoices work from type numbers alone and share no state with these checks.
 */
#include "definition_checks.h"

#include <cctype>

#include "tolmeris/field_types.h"
#include "tolmeris/key_compare.h"

namespace tolmeris::definer {

namespace {

// Empty pieces are kept, so "A|" gives "A" and "", and an empty text gives one empty value. The
// result therefore has at least one element, which passesValueTest needs when it reads bounds[0].
std::vector<std::string> splitValues(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    const size_t bar = text.find('|', start);
    out.push_back(text.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return out;
}

// The values of a test: one for tests 1 and 2, the list for 3 and 4.
std::vector<std::string> valuesOf(int test, const std::string& text) {
  if (test == 3 || test == 4) return splitValues(text);
  return {text};
}

// The test number is the tag's distance from kTagGreater plus one, so kTagGreater itself gives 1;
// 0 means no value test. The tags have to stay in the order of the tests.
int valueTestOf(const definition::FieldChecks& c) {
  return c.valueTest >= definition::kTagGreater && c.valueTest <= definition::kTagOneOf
             ? c.valueTest - definition::kTagGreater + 1
             : 0;
}

// 0 none, 1 digits, 2 letters; an integer field is always digits.
int contentKindOf(const FieldDef& f) {
  if (f.type == kInteger) return 1;
  if (f.checks.digitsOnly) return 1;
  if (f.checks.lettersOnly) return 2;
  return 0;
}

// An empty value passes. The characters are read as unsigned because isdigit is undefined for
// negative values.
bool allDigits(const std::string& s) {
  for (unsigned char c : s) {
    if (!std::isdigit(c)) return false;
  }
  return true;
}

bool allLetters(const std::string& s) {
  for (unsigned char c : s) {
    // Bytes from 0xC0 up pass whatever isalpha says of them, so the result for those does not hang
    // on the C locale.
    if (!std::isalpha(c) && c < 0xC0) return false;  // the accented letters of the code pages count
  }
  return true;
}

// The rules of one value against a field's length and content kind.
void checkValue(const FieldDef& field, const std::string& value, int test, int where,
                std::vector<DefinitionError>* out) {
  // The length and content tests are independent, so one value can add two errors: "12AB5" in a
  // digits field of length 4 is both too long and not all digits.
  if (value.size() > static_cast<size_t>(field.length)) {
    out->push_back({field.name, DefinitionError::kLengthOrValue, test, field.length, where});
  }
  const int kind = contentKindOf(field);
  if (kind == 1 && !allDigits(value)) out->push_back({field.name, DefinitionError::kDigits, test, 0, where});
  if (kind == 2 && !allLetters(value)) out->push_back({field.name, DefinitionError::kLetters, test, 0, where});
}

// Whether the field's own value test lets `value` through.
bool passesValueTest(const FieldDef& field, const std::string& value) {
  const int test = valueTestOf(field.checks);
  const std::vector<std::string> bounds = valuesOf(test, field.checks.values);
  switch (test) {
    case 1:
      return compareKeys(value, bounds[0]) >= 0;
    case 2:
      return compareKeys(value, bounds[0]) <= 0;
    case 3:
      // Both ends belong to the range. A range stored with a single bound lets nothing through,
      // and bounds after the second are ignored.
      return bounds.size() >= 2 && compareKeys(bounds[0], value) <= 0 && compareKeys(value, bounds[1]) <= 0;
    case 4:
      for (const std::string& b : bounds) {
        if (compareKeys(value, b) == 0) return true;
      }
      return false;
    default:
      return true;
  }
}

// The first field with the code wins. The pointer leads into the list's own nodes, so it lasts
// only while they are not changed.
const FieldDef* findByCode(const FieldList& list, const std::string& code) {
  const size_t count = list.fieldCount();
  for (size_t i = 0; i < count; ++i) {
    if (list.nodes[i].code == code) return &list.nodes[i];
  }
  return nullptr;
}

void checkField(const FieldList& list, const FieldDef& f, std::vector<DefinitionError>* out) {
  const definition::FieldChecks& c = f.checks;
  if (c.empty()) return;
  if (c.noDuplicates) {
    switch (f.type) {
      case kFullText:
      case kTextFile:
      case kFullTextNotIndexed:
      case kImage:
      case kAutomaticCode:
      case kStructure:
      case kOleObject:
        out->push_back({f.name, DefinitionError::kUniqueKey, 0, 0, 0});
        break;
      default:
        break;
    }
  }
  const int test = valueTestOf(c);
  if (test) {
    for (const std::string& v : valuesOf(test, c.values)) checkValue(f, v, test, 0, out);
  }
  if (!c.condition) return;
  const definition::FieldCondition& k = *c.condition;
  if (k.firstTest >= 1 && k.firstTest <= 4) {
    for (const std::string& v : valuesOf(k.firstTest, k.firstValues)) {
      checkValue(f, v, k.firstTest, 1, out);
      // With a range of "10|20" on the field, a condition value of "30" is reported here even if
      // its length and digits are fine. The declared length is 0 in this entry, while the length
      // error of checkValue carries the field's length.
      if (!passesValueTest(f, v)) out->push_back({f.name, DefinitionError::kLengthOrValue, k.firstTest, 0, 1});
    }
  }
  if (k.secondTest >= 1 && k.secondTest <= 4) {
    // The second half of a condition is judged by the rules of the field it names, and its errors
    // carry that field's name, not the name of the field that holds the condition.
    if (const FieldDef* other = findByCode(list, k.secondCode)) {
      for (const std::string& v : valuesOf(k.secondTest, k.secondValues)) {
        checkValue(*other, v, k.secondTest, 1, out);
        if (!passesValueTest(*other, v)) {
          out->push_back({other->name, DefinitionError::kLengthOrValue, k.secondTest, 0, 1});
        }
      }
    }
  }
}

}  // namespace

std::vector<DefinitionError> checkDefinition(const FieldList& list, bool requireUsableField) {
  std::vector<DefinitionError> out;
  const size_t count = list.fieldCount();
  bool usable = false;
  for (size_t i = 0; i < count; ++i) {
    const FieldDef& f = list.nodes[i];
    checkField(list, f, &out);
    if (f.type != kImage && f.type != kAutomaticCode) usable = true;
  }
  // An empty list gets this entry too, since no field has set the flag. It comes last, after the
  // errors of the fields.
  if (requireUsableField && !usable) out.push_back({"A075", DefinitionError::kLengthOrValue, -1, 0, 0});
  return out;
}

bool nothingIndexed(const FieldList& list) {
  const size_t count = list.fieldCount();
  for (size_t i = 0; i < count; ++i) {
    switch (list.nodes[i].type) {
      case kFullTextNotIndexed:
      case kAlphanumericNotIndexed:
      case kImage:
      case kMultiNotIndexed:
        break;
      default:
        return false;
    }
  }
  // An empty list also ends here and counts as having nothing indexed.
  return true;
}

TypeChoices typeChangeChoices(int current) {
  TypeChoices c;
  auto set = [&](std::vector<int> offered, int selected, bool indexed) {
    c.offered = std::move(offered);
    c.selected = selected;
    c.indexed = indexed;
  };
  switch (current) {
    // A type that is not indexed is offered as its indexed counterpart with the box clear: 3
    // selects 1, and in the same way 5 selects 4 and 17 selects 8.
    case 1:
    case 3:
      set({1, 2, 4, 6}, 1, current == 1);
      break;
    case 2:
      set({1, 2}, 2, true);
      break;
    case 4:
    case 5:
      set({4, 6, 7, 8, 1}, 4, current == 4);
      break;
    case 6:
      set({1, 4, 6, 7, 8}, 6, true);
      break;
    case 7:
      set({7, 8}, 7, true);
      break;
    case 8:
    case 17:
      set({7, 8}, 8, current == 8);
      break;
    case 10:
    case 13:
    case 20:
      set({current}, current, true);
      break;
    case 12:
      set({12}, 12, false);
      break;
    case 14:
    case 15:
    case 16:
    case 18:
    case 21:
    case 22:
    case 24:
      set({current}, current, true);
      break;
    case 19:
      set({4, 15, 19}, 19, true);
      break;
    case 25:
      set({1, 4, 6, 7, 8, 25}, 25, true);
      break;
    case 26:
    case 27:
    case 28:
    case 29:
    case 30:
    case 31: {
      static const int kBase[] = {4, 6, 7, 8, 10, 25};
      // The table is indexed by the distance from 26, so type 28 gives kBase[2], which is 7. A new
      // case label here needs its entry in the table, or the read runs past the end.
      const int base = kBase[current - 26];
      set({base}, base, true);
      c.spanText = true;
      break;
    }
    default:
      break;  // 9, 11, 23 and unknown types: nothing offered
  }
  return c;
}

}  // namespace tolmeris::definer
