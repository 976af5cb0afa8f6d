#include "duplicate_record.h"

#include <algorithm>

#include "tolmeris/entry/record_body.h"
#include "tolmeris/entry/text_extraction.h"
#include "tolmeris/entry/value_checks.h"
#include "tolmeris/fdati_store.h"
#include "tolmeris/field_types.h"

namespace tolmeris::modify {

namespace {

std::string cutTrailingBlanks(std::string_view text) {
  size_t n = text.size();
  while (n > 0 && text[n - 1] == ' ') --n;
  return std::string(text.substr(0, n));
}

bool joinsLines(int type) {
  return type == kDictionary || type == kStructure;
}

// A normative link item as exactly its 54 characters: a shorter item is
// filled with blanks, a longer one cut; a NUL would end the item for its
// readers and becomes a blank.
std::string normativeLinkItem(std::string_view item) {
  std::string out(item.substr(0, std::min(item.size(), entry::kNormativeLinkItem)));
  out.resize(entry::kNormativeLinkItem, ' ');
  std::replace(out.begin(), out.end(), '\0', ' ');
  return out;
}

// The items of a list value as the record keeps them.
std::vector<std::string> storedItems(int type, const std::vector<std::string>& items) {
  std::vector<std::string> out;
  out.reserve(items.size());
  for (const std::string& item : items)
    out.push_back(type == kNormativeLink ? normativeLinkItem(item) : entry::estraiTestoCampo(item, type, 0, item.size()));
  return out;
}

std::string withoutLeadingZeros(std::string_view text) {
  const size_t first = text.find_first_not_of('0');
  if (first == std::string_view::npos) return text.empty() ? std::string() : std::string("0");
  return std::string(text.substr(first));
}

// The characters that would break the record's layout: its value end and
// its record end.
char breaksRecord(std::string_view text) {
  for (char c : text)
    if (c == fdati::kValueEnd || c == fdati::kRecordEnd) return c;
  return 0;
}

// Refused ("E046") before any check is asked, so a refusal changes no
// value list and takes no number.
bool keepsLayout(std::string_view text, DuplicateChecks& checks) {
  if (const char c = breaksRecord(text)) {
    checks.message("E046", std::string(1, c));
    return false;
  }
  return true;
}

bool isDate(int type) {
  return type == kDate || type == kDateSecondForm;
}

// Single values whose field's unique-key flag is not looked up.
bool uniqueExempt(int type) {
  return type == kFullText || type == kFullTextNotIndexed || type == kAlphanumericNotIndexed ||
         type == kAutomaticCode || type == kAutonumber;
}

const FieldSlot* slotOf(const std::vector<FieldSlot>& slots, const std::string& name) {
  for (const FieldSlot& s : slots)
    if (s.type != kCaptionSlot && s.name == name) return &s;
  return nullptr;
}

// The value of one field, through its checks: true with `out` set, false
// when refused.
bool fieldValue(const definition::FieldEntry& field, const FieldSlot& slot, DuplicateChecks& checks,
                std::string* out) {
  const SlotValue& value = currentValue(slot);
  out->clear();
  if (value.empty()) return true;
  const int type = slot.type;
  if (value.kind == SlotValue::Kind::list) {
    if (value.items.empty()) return true;
    // Looked up and listed as they will be stored, so indexing keys what was checked.
    std::vector<std::string> items = storedItems(type, value.items);
    *out = valoreDuplicato(type, value);
    if (!keepsLayout(*out, checks)) return false;
    if (field.checks.noDuplicates && checks.uniqueValues(field, items) != 1) return false;
    if ((type == kTableMulti || type == kTableMultiSpan) && checks.addToTable(field, items) != 1) return false;
  } else {
    std::string text = valoreDuplicato(type, value);
    if (text.empty()) return true;
    // A text-file field's text travels in its own file.
    if (field.type != kTextFile && !keepsLayout(text, checks)) return false;
    if (isDate(type) && !entry::controllaData(text)) {
      checks.message("E004", field.name);
      return false;
    }
    if (field.type == kTextFile) {
      // A file dropped on the field is handed over by its name, so that
      // indexing stores and keys its text, not the name.
      if (slot.droppedFile) {
        *out = value.text;
        return true;
      }
      std::string path;
      if (checks.writeTextFile(value.text, &path) != 1) return false;
      *out = path;
      return true;
    }
    if (type == kAutonumber) {
      if (checks.autonumber(field, slot, text) != 1) return false;
    } else if (field.checks.noDuplicates && !uniqueExempt(type) && checks.uniqueValue(field, text) != 1) {
      return false;
    }
    if ((type == kTable || type == kTableSpan) && checks.addToTable(field, {text}) != 1) return false;
    *out = std::move(text);
  }
  return true;
}

}  // namespace

bool duplicatoNonVuoto(const std::vector<FieldSlot>& slots) {
  std::vector<entry::FormValue> values;
  for (const FieldSlot& s : slots) {
    if (s.type == kCaptionSlot) continue;
    const SlotValue& v = currentValue(s);
    entry::FormValue f;
    f.type = s.type;
    if (v.kind == SlotValue::Kind::text) {
      if (entry::keepsValueList(s.type)) {
        if (!v.text.empty()) f.items.push_back(v.text);
      } else {
        // Only whether the text holds more than blanks and line breaks
        // counts: its first other character stands for it, so a text of
        // megabytes is not copied to be looked at.
        const size_t shown = v.text.find_first_not_of(" \r\n");
        f.text = shown == std::string::npos ? std::string() : v.text.substr(shown, 1);
      }
    } else if (v.kind == SlotValue::Kind::list) {
      if (entry::keepsValueList(s.type)) {
        f.items = v.items;
      } else {
        f.text = valoreDuplicato(kMulti, v);
      }
    }
    values.push_back(std::move(f));
  }
  return entry::recordNonVuoto(values);
}

std::string valoreDuplicato(int type, const SlotValue& value) {
  switch (value.kind) {
    case SlotValue::Kind::none:
      return {};
    case SlotValue::Kind::text: {
      if (type == kInteger) return withoutLeadingZeros(cutTrailingBlanks(value.text));
      return cutTrailingBlanks(value.text);
    }
    case SlotValue::Kind::list:
      break;
  }
  const char* separator = joinsLines(type) ? "\r\n" : "|";
  const std::vector<std::string> items = storedItems(type, value.items);
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += separator;
    out += items[i];
  }
  return out;
}

DuplicateResult componiDuplicato(const std::vector<definition::FieldEntry>& fields,
                                 const std::vector<FieldSlot>& slots, DuplicateChecks& checks, std::string* body) {
  body->clear();
  if (!duplicatoNonVuoto(slots)) return DuplicateResult::empty;
  std::vector<std::string> values;
  values.reserve(fields.size());
  for (const definition::FieldEntry& field : fields) {
    values.emplace_back();
    if (field.type == kAutomaticCode) continue;
    const FieldSlot* slot = slotOf(slots, field.name);
    if (slot && !fieldValue(field, *slot, checks, &values.back())) return DuplicateResult::refused;
  }
  *body = fdati::composeBody(values);
  return DuplicateResult::composed;
}

bool componiAutonumero(FieldSlot& slot) {
  if (slot.type != kAutonumber || !currentValue(slot).empty()) return false;
  slot.edited = SlotValue::ofText(entry::proposedAutonumber(slot.prefix, slot.digits, slot.counter));
  slot.modified = true;
  return true;
}

}  // namespace tolmeris::modify
