#include "form_display.h"

#include "tolmeris/field_types.h"
#include "value_display.h"

namespace tolmeris::modify {

namespace {

std::string joinedLines(const std::vector<std::string>& items) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += "\r\n";
    out += items[i];
  }
  return out;
}

}  // namespace

Paint paintOf(int type) {
  switch (type) {
    case kFullText:
    case kTextFile:
    case kFullTextNotIndexed:
    case kAlphanumeric:
    case kAlphanumericNotIndexed:
    case kTable:
    case 9:
    case 11:
    case kAutonumber:
    case kAlphanumericSpan:
    case kTableSpan:
      return Paint::text;
    case kTableMulti:
    case kMulti:
    case kMultiNotIndexed:
    case kOleObject:
    case kDbLink:
    case kTableMultiSpan:
    case kMultiSpan:
    case kDbLinkSpan:
    case kImage:  // its names, until its own window shows the pictures
      return Paint::lines;
    case kDate:
    case kDateSecondForm:
      return Paint::date;
    case kNumericRange:
      return Paint::range;
    case kLawReference:
    case kDictionary:
    case kStructure:
      return Paint::star;
    case kCurrency:
      return Paint::currency;
    case kInteger:
      return Paint::integer;
    case kDecimal:
      return Paint::decimal;
    default:
      return Paint::none;
  }
}

std::string integerShown(std::string_view stored) {
  const size_t first = stored.find_first_not_of('0');
  if (first == std::string_view::npos) return stored.empty() ? std::string() : std::string("0");
  return std::string(stored.substr(first));
}

std::string paintedValue(const FieldSlot& slot) {
  const SlotValue& v = currentValue(slot);
  if (v.empty()) return {};
  const std::string& text = v.text;
  switch (paintOf(slot.type)) {
    case Paint::text:
      return v.kind == SlotValue::Kind::list ? joinedLines(v.items) : text;
    case Paint::lines:
      return v.kind == SlotValue::Kind::list ? joinedLines(v.items) : text;
    case Paint::date:
      return entry::displayDate(text);
    case Paint::range:
      return entry::displayRange(text);
    case Paint::star:
      return (v.kind == SlotValue::Kind::list ? !v.items.empty() : !text.empty()) ? "*" : "";
    case Paint::currency:
      return entry::displayNumber(text);
    case Paint::integer:
      return integerShown(text);
    case Paint::decimal:
      return entry::displayDecimal(text);
    case Paint::none:
      return {};
  }
  return {};
}

std::string editorText(const FieldSlot& slot, bool recreate) {
  const SlotValue& v = currentValue(slot);
  if (v.empty()) return {};
  if (v.kind == SlotValue::Kind::list) return joinedLines(v.items);
  if (slot.longText) return v.text.substr(0, kLongTextShown) + " ...";
  switch (slot.type) {
    case kInteger:
      return recreate ? v.text : integerShown(v.text);
    case kCurrency:
      return integerShown(v.text);
    case kDecimal:
      return entry::displayDecimal(v.text);
    case kNumericRange:
      return entry::displayRange(v.text);
    default:
      return v.text;
  }
}

}  // namespace tolmeris::modify
