// What a field's editor shows and keeps, free of the window system: the text
// taken from an editor for storing, the rows of a table field's value file,
// the text an editor starts with, and the small decisions of the editors'
// keys.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tolmeris/entry/date_parts.h"
#include "tolmeris/entry/text_extraction.h"

namespace tolmeris::entry {

// estraiTestoCampo: tolmeris/entry/text_extraction.h, the date editor's parts:
// tolmeris/entry/date_parts.h (shared with the modification library).

// The rows of a table field's drop list from its value file ft%d.tab, read
// as the forms show values (value_list::kShownValues): each record of
// `length` bytes up to its first NUL, trailing blanks cut; records beginning
// with "*" and empty ones are no values, and a last record cut short is left
// out. No rows for a length of 0 or less.
std::vector<std::string> tableFileRows(std::string_view bytes, int length);

// The text an editor of `type` starts with for the stored `value`: the
// currency and integer types (15, 19) without their leading "0" (all zeros:
// empty); the decimal (22) the same, its "|" shown as ","; others as stored.
std::string editorText(int type, std::string_view value);

// Whether the integer editor refuses a typed character (with a beep): the
// characters 32 to 47 and those above "9". Digits and control characters pass.
bool integerEditorRefuses(unsigned int character);

// The row of a drop list that Up or Down selects from `current` (-1: none)
// in a list of `count` rows: one up or down, held to the first and last row.
int movedListSelection(int current, int count, bool down);

// Whether typed text holds something besides blanks, CR and LF, so that
// Enter adds it to a value list.
bool holdsValue(std::string_view text);

}  // namespace tolmeris::entry
