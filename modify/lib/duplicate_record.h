// A shown record saved as a new one: the form's values written, in the
// definition's field order, as the body of a record that indexing takes
// from the hand-off file tolmdoc.tmp. The record that was shown is never
// changed; the new one reaches the database only through indexing.
#pragma once

#include <string>
#include <vector>

#include "form_slots.h"
#include "tolmeris/definition_file.h"

namespace tolmeris::modify {

// What the save of a duplicate asks of the database on its way. Each answers
// 1 when the value may be stored, anything else when it was refused (the
// answer showed its message).
class DuplicateChecks {
 public:
  virtual ~DuplicateChecks() = default;
  // `controllaChiaviLista`: no value of the list is a key of the field yet.
  virtual int uniqueValues(const definition::FieldEntry& field, std::vector<std::string>& values) = 0;
  // A single value that is no key of the field yet.
  virtual int uniqueValue(const definition::FieldEntry& field, const std::string& value) = 0;
  // An autonumber: its form, a number no record holds yet, the counter moved
  // past it; `text` may be rewritten to the number taken.
  virtual int autonumber(const definition::FieldEntry& field, const FieldSlot& slot, std::string& text) = 0;
  // New values added to a table field's value list ft%d.tab.
  virtual int addToTable(const definition::FieldEntry& field, const std::vector<std::string>& values) = 0;
  // A text-file field's text written to filetxt.tmp; `path` its full name.
  virtual int writeTextFile(const std::string& text, std::string* path) = 0;
  // A refusal of the composition itself (a date indexing would refuse, a
  // character the record files reserve).
  virtual void message(const char* code, const std::string& insert) = 0;
};

// Whether the form holds a value that makes a record: a list of types 7, 8,
// 13, 14, 21, 23, 25, 28, 29 or 31 with a value, or a text with a character
// other than blank, CR and LF; values of types 3, 5, 12, 17 and 24 never count.
bool duplicatoNonVuoto(const std::vector<FieldSlot>& slots);

// The stored form of one value of a slot of `type` in a duplicate, without
// its "~": list values joined by "|" (CR LF for types 14 and 21), a
// normative link (23) as exactly its 54 characters, other list values cut
// of trailing blanks and passed through data entry's text extraction; an
// integer (19) without its leading zeros ("0" when it is all zeros); other
// texts cut of trailing blanks. Nothing for an empty value.
std::string valoreDuplicato(int type, const SlotValue& value);

enum class DuplicateResult {
  composed,
  empty,    // no value makes a record ("E027" is the caller's)
  refused,  // a check refused a value (its message shown)
};

// The body of the duplicate (each field's value and "~", then the byte 2)
// for the fields of the definition in their order: an automatic code
// written empty; a field's value from the first slot of its name
// (`currentValue`); each value through the checks its field asks for.
DuplicateResult componiDuplicato(const std::vector<definition::FieldEntry>& fields,
                                 const std::vector<FieldSlot>& slots, DuplicateChecks& checks, std::string* body);

// `componiAutonumero`: an autonumber slot without a value is given the
// number its counter proposes (prefix, counter padded with "0" to the
// digits), marked modified. True when it was given one.
bool componiAutonumero(FieldSlot& slot);

}  // namespace tolmeris::modify
