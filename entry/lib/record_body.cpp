/*
 * Converts field values between their form shape and the text kept in a record, and tells whether
 * a record holds anything. keepsValueList decides whether a type uses the item list or the single
 * text, and the other functions follow that choice. Lists are joined by line breaks or by bars,
 * and loadedValue splits them by the same distinction that storedValue joins them.
 */
#include "record_body.h"

#include <algorithm>

#include "tolmeris/field_types.h"
#include "tolmeris/entry/value_collection.h"

namespace tolmeris::entry {

namespace {

bool separatesLines(int type) {
  return type == kDictionary || type == kStructure;
}

bool isBlankOrBreak(char c) {
  return c == ' ' || c == '\r' || c == '\n';
}

std::string cutTrailingBlanks(std::string_view text) {
  size_t n = text.size();
  while (n > 0 && text[n - 1] == ' ') --n;
  return std::string(text.substr(0, n));
}

}  // namespace

bool keepsValueList(int type) {
  return type == kStructure || isListType(type);
}

bool recordNonVuoto(const std::vector<FormValue>& values) {
  for (const FormValue& v : values) {
    switch (v.type) {
      case kFullTextNotIndexed:
      case kAlphanumericNotIndexed:
      case kImage:
      case kMultiNotIndexed:
      case kOleObject:
      case kCaptionSlot:
        // These types never make a record count as filled, whatever they hold.
        continue;
      default:
        break;
    }
    if (keepsValueList(v.type)) {
      if (!v.items.empty()) return true;
      continue;
    }
    // Text of only blanks and line breaks counts as empty, whereas a list counts as soon as it has
    // one item, even a blank one.
    if (v.text && !std::all_of(v.text->begin(), v.text->end(), isBlankOrBreak)) return true;
  }
  return false;
}

std::string storedValue(const FormValue& value) {
  if (!keepsValueList(value.type)) return value.text ? cutTrailingBlanks(*value.text) : std::string();
  const char* separator = separatesLines(value.type) ? "\r\n" : "|";
  std::string out;
  for (size_t i = 0; i < value.items.size(); ++i) {
    if (i > 0) out += separator;
    if (value.type == kNormativeLink) {
      std::string item = value.items[i].substr(0, kNormativeLinkItem);
      // Each link item takes exactly kNormativeLinkItem characters, cut or padded with blanks, so
      // its trailing blanks are kept, unlike those of other items.
      item.resize(kNormativeLinkItem, ' ');
      out += item;
    } else {
      out += cutTrailingBlanks(value.items[i]);
    }
  }
  return out;
}

FormValue loadedValue(int type, std::string_view stored) {
  FormValue v;
  v.type = type;
  if (!keepsValueList(type)) {
    if (!stored.empty()) v.text = std::string(stored);
    return v;
  }
  if (separatesLines(type)) {
    size_t at = 0;
    while (at < stored.size()) {
      while (at < stored.size() && (stored[at] == '\r' || stored[at] == '\n')) ++at;
      if (at == stored.size()) break;
      // An item ends at '\r' only; a lone '\n' inside it stays part of it. Runs of breaks are
      // skipped, so empty items do not come back.
      const size_t end = std::min(stored.find('\r', at), stored.size());
      v.items.emplace_back(stored.substr(at, end - at));
      at = end;
    }
    return v;
  }
  if (stored.empty()) return v;
  size_t at = 0;
  // Empty items between bars survive here: "a||b" gives three items, and a trailing bar gives a
  // last empty one.
  for (;;) {
    const size_t bar = std::min(stored.find('|', at), stored.size());
    std::string item(stored.substr(at, bar - at));
    if (type == kNormativeLink) item.resize(std::min(item.size(), kNormativeLinkItem));
    v.items.push_back(std::move(item));
    if (bar == stored.size()) break;
    at = bar + 1;
  }
  return v;
}

}  // namespace tolmeris::entry
