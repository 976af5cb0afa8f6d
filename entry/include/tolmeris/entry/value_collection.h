// What the entry form keeps of a field's typed text: the stored form of the
// field's type, or the message that refuses it. The Win32 collection reads
// the editor's boxes and calls these; the value lists and the messages are
// its own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tolmeris/form/field_traits.h"

namespace tolmeris::entry {

// How a field's value is collected from its editor, as data entry takes
// each type (the form layer's traits).
using form::Collection;
inline Collection collectionOf(int type) {
  return form::traitsOf(type, form::Road::entry).collection;
}

// Types whose value is a list of texts (ValueNode); a structure's rows are
// not one.
inline bool isListType(int type) {
  return form::traitsOf(type, form::Road::entry).values == form::Values::list;
}

// The outcome of one collection. A refusal names its message and inserts;
// `newLine` asks for the resource library's "new line" word as the insert.
struct Collected {
  const char* code = nullptr;  // nullptr: accepted
  std::string insert, insert2;
  bool newLine = false;
  bool hasValue = false;  // accepted with a value (else the field is left empty)
  std::string value;
  enum class Focus { none, day, year } focus = Focus::none;
  bool accepted() const { return code == nullptr; }
};

// The refusal of a text that holds a character the data files reserve
// ("E046" with the character, or the "new line" word), checked as the field
// type asks; an accepted result otherwise.
Collected checkReserved(std::string_view text, int type);

// A single typed value (Collection::single): the reserved characters, then
// by type: the text with trailing blanks cut (nothing left: no value);
// integers (19) without leading zeros; currency (15) and decimal (22) in
// their stored number form ("E013", "E003", "E038", "E039"); an automatic
// number (20) checked against its prefix and digits ("E025", "E022").
Collected collectTyped(int type, uint16_t length, std::string_view text, std::string_view prefix = {}, int digits = 0);

// A date from its three boxes: "E012" for a non-digit or a day or month of
// more than two digits, "E037" for a year shorter than 4 digits, "E004" for
// a date that does not exist; all empty: no value; else DDMMYYYY.
Collected collectDate(std::string_view day, std::string_view month, std::string_view year);

// The text that a table multi-value field (7, 28) puts in front of its list:
// the typed text as typed when, without its trailing blanks, it is not empty
// and not already in the list (exact comparison); nothing otherwise.
bool joinsTableList(std::string_view typed, const std::vector<std::string>& list);

// The new list of a free multi-value field: the typed text (cut to the field
// length) when, without trailing blanks, it is not empty and not an item of
// the list box in any letter case, then the list box's items in order.
std::vector<std::string> rebuildFreeList(std::string_view typed, const std::vector<std::string>& items,
                                         uint16_t length);

}  // namespace tolmeris::entry
