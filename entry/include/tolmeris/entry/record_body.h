// The values of one record as the entry form keeps them, and their stored
// form in a record body: what a save writes and what paging loads back.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolmeris::entry {

// A normative link is stored as an item of exactly this many characters.
inline constexpr size_t kNormativeLinkItem = 54;

// Types whose value a field slot keeps as a list (structure fields too).
bool keepsValueList(int type);

// The value of one form field: a text, or the items of a list.
struct FormValue {
  int type = 0;
  std::optional<std::string> text;  // single values
  std::vector<std::string> items;   // list values
};

// Whether the form holds a value that makes a record (recordNonVuoto): a
// list of types 7, 8, 13, 14, 21, 23, 25, 28, 29, 31 with an item, or a
// text holding a character other than blank, CR and LF; types 3, 5, 12, 17
// and 24 never count.
bool recordNonVuoto(const std::vector<FormValue>& values);

// The stored form of a value: list items joined by "|" (CR LF for types 14
// and 21, items of type 23 made exactly 54 characters), single values cut of
// their trailing blanks.
std::string storedValue(const FormValue& value);

// A stored value back into the form's value (caricaRecordForm): lists split
// at "|", types 14 and 21 at CR with runs of CR and LF between items
// skipped, type-23 items cut to 54 characters; an empty text is no value.
FormValue loadedValue(int type, std::string_view stored);

}  // namespace tolmeris::entry
