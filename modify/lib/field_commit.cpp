/*
 * Turns what an editor holds into the value its slot is to take, and tells whether a record
 * differs from what was loaded. The functions that take a slot as const change nothing: they
 * return an outcome that is a refusal with a message code, an acceptance that stores nothing, or
 * an acceptance with a value. Only applyCommit writes into a slot, and only for the last kind.
 * Reserved characters are looked for before blanks are judged, so a text with both troubles gets
 * the reserved-character message.
 */
#include "field_commit.h"

#include <algorithm>
#include <cstdlib>

#include "tolmeris/fdati_store.h"
#include "tolmeris/field_types.h"
#include "tolmeris/form/field_traits.h"
#include "tolmeris/form/shown_value.h"
#include "tolmeris/value_rules.h"
#include "tolmeris/entry/value_checks.h"
#include "tolmeris/entry/value_collection.h"

namespace tolmeris::modify {

namespace {

using indexing::cutTrailingBlanks;
using indexing::isBlank;

CommitOutcome refused(const char* code, std::string insert = {}, std::string insert2 = {}) {
  CommitOutcome r;
  r.code = code;
  r.insert = std::move(insert);
  r.insert2 = std::move(insert2);
  return r;
}

CommitOutcome storing(SlotValue value) {
  CommitOutcome r;
  r.stores = true;
  r.value = std::move(value);
  return r;
}

CommitOutcome nothingStored() {
  return {};
}

// "E046" for a reserved character of the type, else accepted.
CommitOutcome reserved(std::string_view text, int type) {
  const entry::Collected c = entry::checkReserved(text, type);
  if (c.accepted()) return {};
  CommitOutcome r = refused(c.code, c.insert);
  r.newLine = c.newLine;
  return r;
}

// True for an empty text as well, so the caller has to deal with an empty value first.
bool allDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The list a slot holds now (its current value's items).
std::vector<std::string> currentItems(const FieldSlot& slot) {
  const SlotValue& v = currentValue(slot);
  return v.kind == SlotValue::Kind::list ? v.items : std::vector<std::string>{};
}

bool holds(const std::vector<std::string>& list, std::string_view text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

}  // namespace

CommitOutcome registraValoreCampo(const FieldSlot& slot, const EditorTexts& in) {
  if (slot.longText || slot.access == kViewOnly) return nothingStored();
  const int type = slot.type;
  const form::Collection collection = form::traitsOf(type, form::Road::modification).collection;
  if (collection == form::Collection::none) return nothingStored();
  if (collection == form::Collection::date) {
    // All three parts pass the reserved-character check before the date is put together; a refusal
    // here names no part to focus.
    for (const std::string* part : {&in.day, &in.month, &in.year}) {
      if (CommitOutcome r = reserved(*part, type); !r.accepted()) return r;
    }
    const entry::Collected c = entry::collectDate(in.day, in.month, in.year);
    if (!c.accepted()) {
      CommitOutcome r = refused(c.code);
      r.focus = c.focus == entry::Collected::Focus::year  ? CommitOutcome::Focus::year
                : c.focus == entry::Collected::Focus::day ? CommitOutcome::Focus::day
                                                          : CommitOutcome::Focus::none;
      return r;
    }
    // An accepted date without a value still stores, with an empty value, and so clears the field.
    return storing(c.hasValue ? SlotValue::ofText(c.value) : SlotValue{});
  }
  if (collection == form::Collection::freeList) {
    std::vector<std::string> list;
    // The list is rebuilt from the editor's lines: a repeated line is kept once, at its first
    // place, and one refused line refuses the whole commit.
    for (const std::string& line : in.lines) {
      if (CommitOutcome r = reserved(line, type); !r.accepted()) return r;
      if (!holds(list, line)) list.push_back(line);
    }
    if (CommitOutcome r = reserved(in.text, type); !r.accepted()) return r;
    const std::string_view typed = cutTrailingBlanks(in.text);
    // An empty box is fine and leaves just the lines; a box with nothing but blanks is refused.
    if (!in.text.empty() && typed.empty()) return refused("S013");
    // Text still in the box joins the list too, so leaving the field without Enter does not lose
    // it.
    if (!typed.empty() && !holds(list, typed)) list.emplace_back(typed);
    return storing(list.empty() ? SlotValue{} : SlotValue::ofList(std::move(list)));
  }
  if (CommitOutcome r = reserved(in.text, type); !r.accepted()) return r;
  const std::string_view typed = cutTrailingBlanks(in.text);
  if (!in.text.empty() && typed.empty()) return refused("S013");
  if (collection == form::Collection::tableList) {
    // The starting list is the slot's current one, not the editor's lines, which this kind of
    // field does not use.
    std::vector<std::string> list = currentItems(slot);
    if (!typed.empty() && !holds(list, typed)) list.emplace_back(typed);
    return storing(list.empty() ? SlotValue{} : SlotValue::ofList(std::move(list)));
  }
  // For the single-value types left, an empty box empties the field; the cases below can count on
  // at least one character.
  if (typed.empty()) return storing({});
  // Clamped before narrowing, as a plain cast would wrap: a length of 70000 would become 4464
  // instead of 65535.
  const uint16_t length = static_cast<uint16_t>(std::clamp(slot.length, 0, 0xFFFF));
  switch (type) {
    case kCurrency:
    case kDecimal: {
      std::string stored;
      if (const char* code = fdati::formattaNumeroCampo(static_cast<uint16_t>(type), length, typed, &stored)) {
        return refused(code);
      }
      return storing(SlotValue::ofText(std::move(stored)));
    }
    case kInteger: {
      // The size test must come before the subtraction below, which is unsigned and would wrap for
      // a text longer than the field. With length 5, "42" gets three zeros in front and is stored
      // as "00042".
      if (!allDigits(typed) || typed.size() > length) return refused("E013");
      std::string stored(length - typed.size(), '0');
      stored += typed;
      return storing(SlotValue::ofText(std::move(stored)));
    }
    case kAutonumber:
      if (const char* code = entry::controllaCodice(typed, slot.prefix, slot.digits)) {
        // The fourth character of the code picks the second insert: the prefix for '5', else the
        // number of digits.
        return code[3] == '5' ? refused(code, slot.name, slot.prefix)
                              : refused(code, slot.name, std::to_string(slot.digits));
      }
      return storing(SlotValue::ofText(std::string(typed)));
    default:
      return storing(SlotValue::ofText(std::string(typed)));
  }
}

void applyCommit(FieldSlot& slot, const CommitOutcome& outcome) {
  // Refused and non-storing outcomes leave the slot as it was, the modified flag included.
  if (!outcome.accepted() || !outcome.stores) return;
  slot.edited = outcome.value;
  // Needed even when the value is empty: without the flag, currentValue would fall back to the
  // loaded value and the emptied field would show its old text.
  slot.modified = true;
}

CommitOutcome aggiungiValoreMulti(const FieldSlot& slot, std::string_view typed, const std::vector<std::string>& list) {
  if (typed.empty()) return nothingStored();
  if (CommitOutcome r = reserved(typed, slot.type); !r.accepted()) return r;
  if (isBlank(typed)) return refused("S013");
  std::vector<std::string> out = list;
  // A value already in the list still gives a storing outcome, so applying it marks the slot
  // modified with the list unchanged.
  if (!holds(out, typed)) out.emplace_back(typed);
  return storing(SlotValue::ofList(std::move(out)));
}

CommitOutcome togliValoreTabella(const FieldSlot& slot, std::string_view item) {
  if (slot.access == kViewOnly || form::traitsOf(slot.type, form::Road::modification).collection !=
                                      form::Collection::tableList) {
    return nothingStored();
  }
  // A copy, as the slot is const; a slot without a value gives an empty list and ends at the
  // not-found return.
  std::vector<std::string> values = currentValue(slot).items;
  const auto found = std::find(values.begin(), values.end(), item);
  if (found == values.end()) return nothingStored();
  values.erase(found);
  // Taking out the last item gives no value rather than an empty list, because SlotValue::empty
  // looks only at the kind.
  return storing(values.empty() ? SlotValue{} : SlotValue::ofList(std::move(values)));
}

bool recordModificato(const std::vector<FieldSlot>& slots) {
  for (const FieldSlot& s : slots) {
    if (s.type == kCaptionSlot) continue;
    // Values are compared, not the modified flag, so a field changed and then put back to its
    // loaded value does not count.
    if (!(currentValue(s) == s.loaded)) return true;
  }
  return false;
}

}  // namespace tolmeris::modify
