/*
 * Builds the slots from the form layout, fills them from a record's text and finds slots by
 * navigation or by point. The layout has to be read first, since values are placed into existing
 * slots by field name. Each slot then carries a loaded value, an edited value and a modified flag,
 * and currentValue settles which of them counts; the long-text mark is worked out from that
 * result, so it must be renewed after the value or the flag changes.
 */
#include "form_slots.h"

#include <algorithm>

#include "tolmeris/field_types.h"
#include "tolmeris/form/field_traits.h"
#include "tolmeris/record_store.h"
#include "tolmeris/value_list.h"

namespace tolmeris::modify {

namespace {

// "a||b|" cut at "|" gives "a", "" and "b". The separator must not be empty, or the position would
// never advance.
std::vector<std::string> splitAt(std::string_view text, std::string_view separator) {
  std::vector<std::string> out;
  size_t from = 0;
  while (from < text.size()) {
    const size_t at = text.find(separator, from);
    if (at == std::string_view::npos) {
      out.emplace_back(text.substr(from));
      break;
    }
    out.emplace_back(text.substr(from, at - from));
    from = at + separator.size();
  }
  return out;
}

// The types whose stored text is cut at CR LF; loadedValue deals itself with the two types cut at
// "|".
bool isLineListType(int type) {
  switch (type) {
    case kTableMulti:
    case kMulti:
    case kLawReference:
    case kDictionary:
    case kMultiNotIndexed:
    case kStructure:
    case kNormativeLink:
    case kDbLink:
    case kTableMultiSpan:
    case kMultiSpan:
    case kDbLinkSpan:
      return true;
    default:
      return false;
  }
}

// View-only slots count as accessible: they can be reached, though not changed.
bool accessible(const FieldSlot& s) {
  return s.access != kNoAccess && s.type != kCaptionSlot;
}

// Both edges belong to the box, so a point on a border shared by two slots lies in both, and the
// searches below return the lower index.
bool inside(const FieldSlot& s, int x, int y) {
  return x >= s.x && x <= s.x + s.width && y >= s.y && y <= s.y + s.height;
}

}  // namespace

SlotValue SlotValue::ofText(std::string text) {
  SlotValue v;
  v.kind = Kind::text;
  v.text = std::move(text);
  return v;
}

SlotValue SlotValue::ofList(std::vector<std::string> items) {
  SlotValue v;
  v.kind = Kind::list;
  v.items = std::move(items);
  return v;
}

const SlotValue& currentValue(const FieldSlot& slot) {
  // Static, so that the returned reference stays valid after the call.
  static const SlotValue none;
  if (!slot.edited.empty()) return slot.edited;
  // An empty edited value has two meanings: not edited yet while the flag is off, emptied by the
  // user once it is on.
  if (!slot.modified) return slot.loaded;
  return none;
}

FormLayoutRead caricaLayoutMod(std::span<const uint8_t> file, const std::vector<FormField>& fields) {
  form::Layout layout = form::readLayout(file, fields, form::Road::modification);
  FormLayoutRead r;
  r.error = layout.error;
  r.insert = std::move(layout.insert);
  // On a refusal only the code and its insert are filled; the slots stay empty.
  if (r.error) return r;
  r.left = layout.left;
  r.top = layout.top;
  r.width = layout.width;
  r.height = layout.height;
  r.font = layout.font;
  r.colour = layout.colour;
  r.databaseName = std::move(layout.databaseName);
  r.slots.reserve(layout.boxes.size());
  for (form::Box& box : layout.boxes) {
    FieldSlot slot;
    slot.name = std::move(box.name);
    slot.x = box.x;
    slot.y = box.y;
    slot.width = box.width;
    slot.height = box.height;
    slot.controlId = box.controlId;
    slot.type = box.type;
    slot.length = box.length;
    slot.fieldNumber = box.fieldNumber;
    slot.prefix = std::move(box.prefix);
    slot.digits = box.digits;
    slot.counter = box.counter;
    r.slots.push_back(std::move(slot));
  }
  return r;
}

size_t editorLimit(int type, int length) {
  const form::FieldTraits& traits = form::traitsOf(type, form::Road::modification);
  return traits.display == form::Display::text ? form::editorLimit(traits, length) : 0;
}

std::vector<std::string> dividiRighe(std::string_view text) {
  return splitAt(text, "\r\n");
}

std::vector<std::string> dividiValori(std::string_view text) {
  return splitAt(text, "|");
}

SlotValue loadedValue(int type, int length, std::string_view stored) {
  // Past this point a list value has at least one item, since a text that is not empty always
  // yields one.
  if (stored.empty()) return {};
  if (isLineListType(type)) return SlotValue::ofList(dividiRighe(stored));
  switch (type) {
    case kOleObject:
    case kImage:
      return SlotValue::ofList(dividiValori(stored));
    case kDate:
    case kDateSecondForm:
      return SlotValue::ofText(std::string(stored.substr(0, 8)));
    case kNumericRange:
      return SlotValue::ofText(std::string(stored.substr(0, 21)));
    case kInteger: {
      std::string v(stored);
      // With length 5 a stored "42" loads as "00042", the form registraValoreCampo builds, so an
      // integer committed unchanged compares equal to the loaded one.
      if (length > 0 && v.size() < static_cast<size_t>(length))
        v.insert(0, static_cast<size_t>(length) - v.size(), '0');
      return SlotValue::ofText(std::move(v));
    }
    default:
      return SlotValue::ofText(std::string(stored));
  }
}

bool structureFits(const std::vector<std::string>& rows, const std::vector<FormField::SubField>& subFields) {
  if (rows.size() > kStructureRows) return false;
  for (const std::string& row : rows) {
    const std::vector<std::string> parts = dividiValori(row);
    for (size_t i = 0; i < parts.size(); ++i) {
      // Empty parts are passed over before the index is tested, so surplus separators do no harm:
      // with two sub-fields "a|b||" fits, while "a|b||c" does not.
      if (parts[i].empty()) continue;
      if (i >= subFields.size()) return false;
      // A negative length counts as 0; cast directly it would become a huge limit that any part
      // fits.
      const size_t length = static_cast<size_t>(std::max(subFields[i].length, 0));
      const bool multi = subFields[i].type == kMulti || subFields[i].type == kMultiSpan;
      // The limit holds for each value, not for the whole part: with length 3, "abc#de" fits
      // although it has six characters.
      const std::vector<std::string> values = multi ? splitAt(parts[i], "#") : std::vector<std::string>{parts[i]};
      for (const std::string& v : values)
        if (v.size() > length) return false;
    }
  }
  return true;
}

bool caricaValoriRecord(std::string_view text, const std::vector<FormField>& fields, std::vector<FieldSlot>& slots) {
  // Done before any slot is touched, so a failure leaves the form as it was. Values and fields
  // share one index, so the fields must be in the record's order, automatic codes included.
  const auto values = records::splitRecordText(text, fields.size());
  if (!values) return false;
  for (size_t i = 0; i < fields.size(); ++i) {
    const FormField& field = fields[i];
    if (field.type == kAutomaticCode) continue;
    for (FieldSlot& slot : slots) {
      // The first field slot of that name takes the value and ends the search; captions are passed
      // over even when they bear the same name.
      if (slot.type == kCaptionSlot || slot.name != field.name) continue;
      const std::string& stored = (*values)[i];
      slot.loaded = loadedValue(slot.type, slot.length, stored);
      slot.edited = {};
      slot.modified = false;
      // These types start with a filled edited value as well. The flag stays off and both values
      // are equal, so recordModificato sees no change.
      if (slot.type == kTableMulti || slot.type == kTableMultiSpan || slot.type == kImage) slot.edited = slot.loaded;
      // Must follow the three assignments above, because the test reads the current value and
      // would otherwise measure the previous edit.
      slot.longText = tooLongForEditor(slot);
      // View-only makes registraValoreCampo store nothing for a structure its editor cannot show
      // whole.
      if (slot.type == kStructure && !structureFits(slot.loaded.items, field.subFields)) slot.access = kViewOnly;
      break;
    }
  }
  return true;
}

namespace {
bool isFullText(int type) {
  return type == kFullText || type == kTextFile || type == kFullTextNotIndexed;
}

// A new text for a full-text slot; the long-text mark follows it.
void setSlotText(FieldSlot& slot, std::string text) {
  // An empty text becomes no value, which together with the flag reads as an emptied field. The
  // mark comes last because it depends on both.
  slot.edited = text.empty() ? SlotValue{} : SlotValue::ofText(std::move(text));
  slot.modified = true;
  slot.longText = tooLongForEditor(slot);
}
}  // namespace

bool tooLongForEditor(const FieldSlot& slot) {
  const size_t limit = editorLimit(slot.type, slot.length);
  const SlotValue& v = currentValue(slot);
  // A limit of 0 means no limit, and a text of exactly the limit still fits.
  return limit > 0 && v.kind == SlotValue::Kind::text && v.text.size() > limit;
}

bool riprendiTestoSlot(FieldSlot& slot, std::string_view editorText) {
  // A marked slot's editor holds just the start of the value and " ...", so taking it back would
  // lose the rest.
  if (!isFullText(slot.type) || slot.longText) return false;
  setSlotText(slot, std::string(editorText));
  return true;
}

bool aggiungiTestoSlot(FieldSlot& slot, std::string_view text) {
  if (!isFullText(slot.type)) return false;
  // Starts from the current value, so a slot not edited yet keeps its loaded text in front of the
  // addition. A marked slot is accepted here, as the whole value is used and not the editor's
  // text.
  std::string joined = currentValue(slot).kind == SlotValue::Kind::text ? currentValue(slot).text : std::string();
  joined += text;
  setSlotText(slot, std::move(joined));
  return true;
}

std::vector<std::string> valoriTabella(std::string_view file, int length) {
  // Tested before the cast, which would turn a negative length into a huge one.
  if (length <= 0) return {};
  return value_list::values(file, static_cast<size_t>(length), value_list::kShownValues);
}

int campoAccessibileMod(const std::vector<FieldSlot>& slots, int current, int direction) {
  if (current < 0) return -1;
  const int count = static_cast<int>(slots.size());
  if (count == 0) return current;
  if (direction == 0) {
    int i = current >= count ? 0 : current;
    // The index moves before each test, so `current` is tried last. With four slots and `current`
    // 3 the order is 0, 1, 2, 3.
    for (int step = 0; step < count; ++step) {
      i = i + 1 >= count ? 0 : i + 1;
      if (accessible(slots[static_cast<size_t>(i)])) return i;
    }
    return -1;
  }
  if (direction == 1) {
    // A `current` past the end starts at count, so that the first step back lands on the last
    // slot.
    int i = current >= count ? count : current;
    for (int step = 0; step < count; ++step) {
      i = i - 1 < 0 ? count - 1 : i - 1;
      if (accessible(slots[static_cast<size_t>(i)])) return i;
    }
    return -1;
  }
  return current;
}

int primoCampoAccessibile(const std::vector<FieldSlot>& slots) {
  for (size_t i = 0; i < slots.size(); ++i)
    if (accessible(slots[i])) return static_cast<int>(i);
  return -1;
}

int trovaCampoPunto(const std::vector<FieldSlot>& slots, int x, int y, int current) {
  for (size_t i = 0; i < slots.size(); ++i) {
    const FieldSlot& s = slots[i];
    // The current slot is skipped rather than ending the search, so another slot overlapping it
    // can still be found.
    if (static_cast<int>(i) == current || !accessible(s)) continue;
    if (inside(s, x, y)) return static_cast<int>(i);
  }
  return -1;
}

int trovaDidascaliaPunto(const std::vector<FieldSlot>& slots, int x, int y) {
  for (size_t i = 0; i < slots.size(); ++i) {
    const FieldSlot& s = slots[i];
    // Captions are tested by access mode directly, because accessible() turns every caption down.
    if (s.type == kCaptionSlot && s.access != kNoAccess && inside(s, x, y)) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace tolmeris::modify
