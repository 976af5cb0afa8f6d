// The structure-field term of the query grammar: one condition per sub-field
// of a structure field, CODE='value' (CODE=!'value' with span), CODE='~' for
// a sub-field left free, joined by "; ". Also the two forms of a sub-field's
// value, the key form the indexes hold and the shown form the user types,
// and the key form of a date given in three parts.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "query_texts.h"

namespace tolmeris::ascora {

// Rows the structure dialog shows at once.
inline constexpr size_t kStructureRows = 6;

// The first shown entry of the structure grid goes from 0 up to this, so
// that the last sub-field of the table can be shown.
size_t lastFirstRow(size_t subFieldCount);

// One sub-field as the structure dialog works with it.
struct SubFieldCondition {
  std::string code;
  int type = 0;
  size_t length = 0;
  std::optional<std::string> value;  // key form
  bool span = false;
};

// Whether a sub-field of this type is shown only (5, 24): it takes no value
// and gets no condition.
bool readOnlySubField(int type);

// A typed value in key form: a leading "<", ">", "$" or "%" set aside and
// put back ("$" alone stands for itself); dates dd/mm/yyyy as yyyymmdd (10,
// 30 without span), currency (15) without its "." and integers (19) padded
// with "0" to the sub-field's length, decimals (22) as integer part, "|" and
// three decimals. Nothing when the key would not fit the sub-field.
std::optional<std::string> valoreInChiave(std::string_view typed, int type, size_t length, bool span);

// A key-form value as the user reads it; empty for a type with no shown form.
std::string chiaveInValore(std::string_view key, int type, bool span);

// The shown forms of currency and decimal keys for the query dialog:
// 0001234567 as 1.234.567 (all zeros "0"); 000012|500 as 12,500.
std::string formattaMigliaia(std::string_view key);
std::string formattaDecimali(std::string_view key);

// A value that asks for a greater or smaller key, which sub-fields refuse.
bool comparisonValue(std::string_view value);

struct StructureTerm {
  std::string term;          // empty: no term
  bool multiValue = false;   // more than one sub-field carries a value
  std::string refusal;       // a value asks for "<" or ">"
};

// The term of the sub-fields, in table order: none when no sub-field carries
// a real value.
StructureTerm componiQueryStruttura(const std::vector<SubFieldCondition>& subFields);

// The display form of a structure term: the free conditions (CODE='~') and
// their separators left out.
std::string structureDisplay(std::string_view term);

// The key form of a date given as year, month and day: yyyymmdd, "????" or
// "??" for an empty part, the trailing open places as one "$". "Q086" when
// a part holds a non-digit, "S007" when every part is empty.
struct DateKey {
  std::string key;
  std::string refusal;
};
DateKey dataDaParti(std::string_view year, std::string_view month, std::string_view day);

}  // namespace tolmeris::ascora
