// The measure fields of the dialogs ("scrollValore"): a value with one decimal
// digit and a unit, stepped up and down with the arrow keys. Which step, limits
// and unit a field has depends only on its control id.
#pragma once

#include <string>
#include <string_view>

namespace tolmeris::resources {

struct MeasureField {
  const char* initialText;  // the text a new field shows
  const char* unit;         // " cm", " mm", " pt" or ""
  bool stepsDecimal;        // true: a step is one tenth; false: one whole unit
  int minimumTenths;        // the smallest value, in tenths
  int maximumTenths;        // the largest value, in tenths; -1 when unbounded
};

// The kind of measure field that control `controlId` is.
const MeasureField& measureField(int controlId);

// The field's text after one step up (`up`) or down, read from `text` as the
// field shows it ("21.0 cm"): the whole part before '.' or the blank, one
// decimal digit after '.'. A value below the field's minimum becomes the
// minimum, one above its maximum the maximum. The unit is always the field's.
std::string stepMeasure(std::string_view text, int controlId, bool up);

}  // namespace tolmeris::resources
