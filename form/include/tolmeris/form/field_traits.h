// What a form does with a field of each type: how a box without an editor
// shows the value, the editor the field gets, what that editor takes and how
// its text is taken back, and whether the value is one text or a list. One
// table answers for data entry's form and the modification's; where one of
// them treats a type otherwise, the table holds that form's own row.
#pragma once

#include <cstddef>

namespace tolmeris::form {

// The two forms that show a record's fields.
enum class Road {
  entry,         // a new record typed into the entry form
  modification,  // a stored record changed in the modification form
};

// How a box that has no editor shows its value.
enum class Display {
  text,     // the text, word-wrapped
  lines,    // one value of the list per line
  date,     // DD/MM/YYYY
  range,    // "low/high", "low/" when open
  star,     // "*" when the field holds values
  number,   // leading zeros dropped, digits grouped by "." in threes
  integer,  // leading zeros dropped ("0" for all zeros)
  decimal,  // leading zeros dropped, "," for "|"
  nothing,  // nothing painted: the box is drawn by its own window or marker
};

// How the text of a field's editor is taken back into the field.
enum class Collection {
  single,     // one text from one edit box
  tableList,  // 7, 28: the typed text joins the field's values
  freeList,   // 8, 17, 24, 25, 29, 31: the values rebuilt from the edit box and its list
  date,       // 10, 30: the three boxes day, month, year
  none,       // the value comes from a dialog or a window of its own, or is only shown: the editor is read-only
};

// The editor that a field gets when it becomes current.
enum class Editor {
  manyLines,   // a text of many lines
  line,        // one line
  table,       // 6, 27: one line over the sorted rows of the value file
  tableMulti,  // 7, 28: one line over the field's values and the value file's rows
  freeMulti,   // 8, 17, 24, 25, 29, 31: one line over the field's values
  date,        // 10, 30: day, month and year
  image,       // the name box of the image field's own window
  dialog,      // a read-only box; the value comes from a dialog
  none,        // no editor
};

// How many characters an editor takes.
enum class Limit {
  none,
  fullText,     // kFullTextLimit
  fieldLength,  // the field's length
};

// What a field's value is in a form.
enum class Values {
  text,  // one text
  list,  // a list of texts
  rows,  // the rows of a structure, each the values of its sub-fields
};

// The characters that an editor of the full-text types takes.
inline constexpr size_t kFullTextLimit = 1000000;

struct FieldTraits {
  Display display = Display::nothing;
  Collection collection = Collection::single;
  Editor editor = Editor::none;
  Limit limit = Limit::none;
  Values values = Values::text;
  bool operator==(const FieldTraits&) const = default;
};

// The traits of a field of `type` (a caption's kind, 100, included) in the
// form of `road`. A type that no definition gives is shown as nothing and
// gets no editor.
const FieldTraits& traitsOf(int type, Road road);

// The characters that the editor of a field of `type` and `length` takes:
// kFullTextLimit, the length (0 for none), or 0 when the type's editor sets
// no limit.
size_t editorLimit(const FieldTraits& traits, int length);

}  // namespace tolmeris::form
