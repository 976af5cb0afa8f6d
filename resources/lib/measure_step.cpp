#include "measure_step.h"

#include <cstdio>

namespace tolmeris::resources {

namespace {

// A typed number larger than this is read as this: no measure of a page or a
// label comes near it, and stepping it can never overflow.
constexpr int kLargestWhole = 1000000;

const MeasureField kPageCentimetres[] = {
    {"21.0 cm", " cm", true, 0, -1},  // 301 page width
    {"29.7 cm", " cm", true, 0, -1},  // 302 page height
    {"2.5 cm", " cm", true, 0, -1},   // 307, 308 margins
    {"3.0 cm", " cm", true, 0, -1},   // 309, 310 margins
};
const MeasureField kCount = {"1.0", "", false, 10, -1};               // 511
const MeasureField kLabelWidth = {"6.0 mm", " mm", false, 0, 2100};   // 523
const MeasureField kLabelHeight = {"0.0 mm", " mm", false, 0, 2970};  // 524
const MeasureField kPoints = {"0.0 pt", " pt", false, 0, -1};         // any other

struct Value {
  int whole = 0;
  int tenth = 0;
};

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

Value parse(std::string_view text) {
  Value v;
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && text[i] == '-') {
    negative = true;
    ++i;
  }
  for (; i < text.size() && isDigit(text[i]); ++i) {
    if (v.whole < kLargestWhole) v.whole = v.whole * 10 + (text[i] - '0');
  }
  if (v.whole > kLargestWhole) v.whole = kLargestWhole;
  if (i < text.size() && text[i] == '.' && i + 1 < text.size() && isDigit(text[i + 1])) v.tenth = text[i + 1] - '0';
  if (negative) {
    v.whole = -v.whole;
    v.tenth = -v.tenth;
  }
  return v;
}

}  // namespace

const MeasureField& measureField(int controlId) {
  switch (controlId) {
    case 301:
      return kPageCentimetres[0];
    case 302:
      return kPageCentimetres[1];
    case 307:
    case 308:
      return kPageCentimetres[2];
    case 309:
    case 310:
      return kPageCentimetres[3];
    case 511:
      return kCount;
    case 523:
      return kLabelWidth;
    case 524:
      return kLabelHeight;
    default:
      return kPoints;
  }
}

std::string stepMeasure(std::string_view text, int controlId, bool up) {
  const MeasureField& field = measureField(controlId);
  Value v = parse(text);
  const int step = up ? 1 : -1;
  if (field.stepsDecimal)
    v.tenth += step;
  else
    v.whole += step;
  if (v.tenth < 0 && v.whole > 0) {
    v.whole -= 1;
    v.tenth += 10;
  } else if (v.tenth > 9) {
    v.whole += 1;
    v.tenth -= 10;
  }
  int tenths = v.whole * 10 + v.tenth;
  if (v.whole < 0 || v.tenth < 0) tenths = 0;
  if (tenths < field.minimumTenths || (field.minimumTenths > 0 && v.whole == 0)) tenths = field.minimumTenths;
  if (field.maximumTenths >= 0 && tenths > field.maximumTenths) tenths = field.maximumTenths;
  char out[32];
  std::snprintf(out, sizeof out, "%d.%d%s", tenths / 10, tenths % 10, field.unit);
  return out;
}

}  // namespace tolmeris::resources
