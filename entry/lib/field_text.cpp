/*
 * Turns stored field values into the text an editor shows, turns typed text into what is stored,
 * and settles small keyboard moves. The functions keep no state: they take texts and numbers and
 * return new ones. The field type chooses the treatment, both on the way in and on the way out.
 */
#include "field_text.h"

#include <algorithm>

#include "tolmeris/field_types.h"
#include "tolmeris/value_list.h"
#include "tolmeris/entry/value_collection.h"

namespace tolmeris::entry {

namespace {

bool keepsEveryCharacter(int type) {
  return type == kFullText || type == kFullTextNotIndexed || type == kImage || type == kDictionary;
}

std::string_view withoutTrailingBlanks(std::string_view text) {
  const size_t last = text.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

std::string withoutLeadingZeros(std::string_view value) {
  const size_t first = value.find_first_not_of('0');
  return first == std::string_view::npos ? std::string() : std::string(value.substr(first));
}

}  // namespace

std::string estraiTestoCampo(std::string_view source, int type, size_t first, size_t end) {
  end = std::min(end, source.size());
  if (first >= end) return {};
  std::string out(source.substr(first, end - first));
  if (!keepsEveryCharacter(type)) {
    // Image names and dictionary entries kept every character above.
    const bool list = isListType(type);
    for (char& c : out) {
      if (c == '\r' || c == '\n' || (list && (c == '|' || c == ';'))) c = ' ';
    }
  }
  // Cut after the line breaks became blanks, so for those types a closing CR LF goes too:
  // "Roma\r\n" is stored as "Roma".
  out.resize(withoutTrailingBlanks(out).size());
  return out;
}

std::vector<std::string> tableFileRows(std::string_view bytes, int length) {
  if (length <= 0) return {};
  return value_list::values(bytes, static_cast<size_t>(length), value_list::kShownValues);
}

std::string editorText(int type, std::string_view value) {
  if (type == kCurrency || type == kInteger) return withoutLeadingZeros(value);
  if (type != kDecimal) return std::string(value);
  // "00012|50" shows as "12,50"; "000|50" shows as ",50", since the cut stops at the bar.
  std::string shown = withoutLeadingZeros(value);
  std::replace(shown.begin(), shown.end(), '|', ',');
  return shown;
}

DateParts dateParts(std::string_view value) {
  auto part = [value](size_t from, size_t count) {
    // substr throws when its start lies past the end, hence the test; "0320" gives "03", "20" and
    // an empty year.
    return from < value.size() ? std::string(value.substr(from, count)) : std::string();
  };
  return {part(0, 2), part(2, 2), part(4, 4)};
}

bool integerEditorRefuses(unsigned int character) {
  return (character >= 32 && character <= 47) || character > '9';
}

int movedListSelection(int current, int count, bool down) {
  if (count <= 0) return -1;
  const int moved = down ? current + 1 : current - 1;
  // From -1 both directions land on row 0, as -2 is clamped too; in 5 rows, Down from row 4 stays
  // there.
  return std::clamp(moved, 0, count - 1);
}

int datePartAfterTab(int from, bool shift) {
  switch (from) {
    case kDayPart:
      return shift ? 0 : kMonthPart;
    case kMonthPart:
      return shift ? kDayPart : kYearPart;
    case kYearPart:
      return shift ? kMonthPart : 0;
    default:
      return 0;
  }
}

bool holdsValue(std::string_view text) {
  return text.find_first_not_of(" \r\n") != std::string_view::npos;
}

}  // namespace tolmeris::entry
