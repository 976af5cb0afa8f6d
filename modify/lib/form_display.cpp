/*
 * Gives the text of a slot's current value, both for painting and for filling its editor. Both
 * ways go through currentValue, so an edit shows before any save; painting follows the type's
 * display kind, the editor mostly the type itself.
 */
#include "form_display.h"

#include "tolmeris/field_types.h"
#include "tolmeris/form/shown_value.h"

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

std::string paintedValue(const FieldSlot& slot) {
  const SlotValue& v = currentValue(slot);
  if (v.empty()) return {};
  const form::Display display = paintOf(slot.type);
  if (v.kind == SlotValue::Kind::list) {
    switch (display) {
      case form::Display::text:
      case form::Display::lines:
        return joinedLines(v.items);
      case form::Display::star:
        return v.items.empty() ? "" : "*";
      // Other display kinds go on to shownText with the list's text member, which ofList leaves
      // empty.
      default:
        break;
    }
  }
  return form::shownText(display, v.text);
}

std::string editorText(const FieldSlot& slot, bool recreate) {
  const SlotValue& v = currentValue(slot);
  if (v.empty()) return {};
  if (v.kind == SlotValue::Kind::list) return joinedLines(v.items);
  // Display only: registraValoreCampo stores nothing for a marked slot, so this shortened text
  // does not replace the value.
  if (slot.longText) return v.text.substr(0, kLongTextShown) + " ...";
  switch (slot.type) {
    case kInteger:
      return recreate ? v.text : form::displayInteger(v.text);
    case kCurrency:
      return form::displayInteger(v.text);
    case kDecimal:
      return form::displayDecimal(v.text);
    case kNumericRange:
      return form::displayRange(v.text);
    default:
      return v.text;
  }
}

}  // namespace tolmeris::modify
