/*
 * Computes in memory what adding or dropping a field changes: the record texts, the field list and
 * the entry form's items. A record text is a table of four-byte offsets, one per field, followed
 * by the values, each offset counted from the end of that table. Record texts and field lists come
 * back as new copies, or as nullopt when the input doesn't fit, while the form layouts are changed
 * in place. The list and the texts must change at the same position, since a value belongs to a
 * field only by its index.
 */
#include "field_set_change.h"

#include <algorithm>
#include <vector>

#include "definition_io.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/field_types.h"

namespace tolmeris::definer::modify {

namespace {

// The value starts of a record text, each checked: inside the values and
// never running backwards.
std::optional<std::vector<size_t>> valueStarts(std::string_view text, size_t fields) {
  // Dividing the size, rather than multiplying the count, avoids overflow for a huge `fields` and
  // keeps the subtraction below from wrapping.
  if (fields > text.size() / 4) return std::nullopt;
  const size_t body = text.size() - fields * 4;
  std::vector<size_t> starts;
  starts.reserve(fields);
  for (size_t i = 0; i < fields; ++i) {
    const int32_t at = unpackLong(text.data() + i * 4);
    // A start equal to the body's size passes here; removeFieldValue then refuses the empty span
    // it gives.
    if (at < 0 || static_cast<size_t>(at) > body || (!starts.empty() && static_cast<size_t>(at) < starts.back()))
      return std::nullopt;
    starts.push_back(static_cast<size_t>(at));
  }
  return starts;
}

void appendOffset(std::string& out, size_t offset) {
  char bytes[4];
  packLong(static_cast<int32_t>(offset), bytes);
  out.append(bytes, 4);
}

bool isOneOf(int type, std::initializer_list<int> types) {
  return std::find(types.begin(), types.end(), type) != types.end();
}

}  // namespace

// A value's span runs to the next start, or to the body's end for the last field, and includes its
// closing '~'. With starts 0, 3, 5 over "AB~C~D~", removing index 1 cuts bytes 3 to 5 and leaves
// starts 0, 3 over "AB~D~".
std::optional<std::string> removeFieldValue(std::string_view text, size_t fields, size_t index) {
  if (index >= fields) return std::nullopt;
  const auto starts = valueStarts(text, fields);
  if (!starts) return std::nullopt;
  const std::string_view body = text.substr(fields * 4);
  const size_t from = (*starts)[index];
  const size_t to = index + 1 < fields ? (*starts)[index + 1] : body.size();
  // Even an empty value holds its '~', so a zero-length span or another last byte means a damaged
  // text, and nothing is cut.
  if (to == from || body[to - 1] != '~') return std::nullopt;
  const size_t length = to - from;
  std::string out;
  out.reserve(text.size() - 4 - length);
  for (size_t i = 0; i < fields; ++i) {
    if (i == index) continue;
    appendOffset(out, i < index ? (*starts)[i] : (*starts)[i] - length);
  }
  out.append(body.substr(0, from));
  out.append(body.substr(to));
  return out;
}

// An empty value is a lone '~', so later starts move by one. With starts 0, 3, 5 over "AB~C~D~",
// position 1 gives 0, 3, 4, 6 over "AB~~C~D~". A position equal to `fields` appends.
std::optional<std::string> insertEmptyValue(std::string_view text, size_t fields, size_t position) {
  if (position > fields) return std::nullopt;
  const auto starts = valueStarts(text, fields);
  if (!starts) return std::nullopt;
  const std::string_view body = text.substr(fields * 4);
  const size_t at = position < fields ? (*starts)[position] : body.size();
  std::string out;
  out.reserve(text.size() + 5);
  for (size_t i = 0; i <= fields; ++i) {
    if (i < position) appendOffset(out, (*starts)[i]);
    else if (i == position) appendOffset(out, at);
    else appendOffset(out, (*starts)[i - 1] + 1);
  }
  out.append(body.substr(0, at));
  out.push_back('~');
  out.append(body.substr(at));
  return out;
}

std::optional<size_t> fieldNamed(const FieldList& list, const std::string& name) {
  for (size_t i = 0; i < list.fieldCount(); ++i) {
    if (list.nodes[i].name == name) return i;
  }
  return std::nullopt;
}

bool onlyField(const FieldList& list, const std::string& name) {
  return list.fieldCount() == 1 && list.nodes[0].name == name;
}

// The first other named field whose type is outside this list settles the answer as false; unnamed
// nodes are passed over.
bool deletionLeavesNoIndex(const FieldList& list, const std::string& name) {
  for (size_t i = 0; i < list.fieldCount(); ++i) {
    const FieldDef& f = list.nodes[i];
    if (f.name == name || f.name.empty()) continue;
    if (!isOneOf(f.type, {kFullTextNotIndexed, kAlphanumericNotIndexed, kImage, kAutomaticCode, kMultiNotIndexed,
                          kOleObject}))
      return false;
  }
  return true;
}

// Here an automatic code or OLE object field makes the answer false, though deletionLeavesNoIndex
// passes over both. An empty list gives true.
bool nothingIndexedAfterDeletion(const FieldList& list) {
  for (size_t i = 0; i < list.fieldCount(); ++i) {
    if (!isOneOf(list.nodes[i].type, {kFullTextNotIndexed, kAlphanumericNotIndexed, kImage, kMultiNotIndexed}))
      return false;
  }
  return true;
}

std::optional<FieldList> listWithout(const FieldList& list, const std::string& name) {
  const auto at = fieldNamed(list, name);
  if (!at) return std::nullopt;
  FieldList out = list;
  // Copied, because the erase below would leave a reference to the node's code dangling.
  const std::string code = out.nodes[*at].code;
  out.autonumbers.remove(code);
  out.nodes.erase(out.nodes.begin() + static_cast<std::ptrdiff_t>(*at));
  for (FieldDef& f : out.nodes) {
    // A condition naming the removed field's code would point at nothing, so it goes too.
    if (f.checks.condition && f.checks.condition->secondCode == code) f.checks.condition.reset();
  }
  // The list keeps at least one node, a blank one if need be.
  if (out.nodes.empty()) out.nodes.emplace_back();
  return out;
}

// One past the highest number, not the count: 1, 2, 5 gives 6, so gaps aren't filled; an empty
// list gives 1.
int newFieldNumber(const FieldList& list) {
  int highest = 0;
  for (size_t i = 0; i < list.fieldCount(); ++i) highest = std::max(highest, list.nodes[i].number);
  return highest + 1;
}

// The field's number is kept as passed; only its state is reset.
std::optional<FieldList> listWith(const FieldList& list, const std::string& anchor, bool after, FieldDef field) {
  const auto at = fieldNamed(list, anchor);
  if (!at) return std::nullopt;
  FieldList out = list;
  field.state = 0;
  out.nodes.insert(out.nodes.begin() + static_cast<std::ptrdiff_t>(*at + (after ? 1 : 0)), std::move(field));
  return out;
}

namespace {

// Trailing spaces are trimmed from the item's name only, so `name` must come without them.
bool itemOf(const definition::FormItem& item, const std::string& name) {
  std::string shown = item.name;
  while (!shown.empty() && shown.back() == ' ') shown.pop_back();
  return shown == name;
}

}  // namespace

void dropFormItems(definition::FormLayout& form, const std::string& name) {
  std::erase_if(form.items, [&](const definition::FormItem& item) { return itemOf(item, name); });
}

void renameFormItems(definition::FormLayout& form, const std::string& oldName, const std::string& newName,
                     int newType) {
  for (definition::FormItem& item : form.items) {
    if (!itemOf(item, oldName)) continue;
    item.name = newName;
    // A caption stays a caption; the other items take the field's new type as their kind.
    if (item.kind != kCaptionSlot) item.kind = static_cast<uint16_t>(newType);
  }
}

void addFormItems(definition::FormLayout& form, const definition::FieldEntry& field, int textWidth) {
  if (field.type == kAutomaticCode) return;
  int bottom = 0, highest = 0;
  for (const definition::FormItem& item : form.items) {
    bottom = std::max(bottom, item.top + item.height);
    highest = std::max<int>(highest, item.id);
  }
  const int top = bottom + 10;
  // This cap keeps `width + 15` below within 16 bits.
  const int width = std::clamp(textWidth, 0, 0x7FFF);
  const int height = formValueHeight(field.type);
  auto w = [](int v) { return static_cast<uint16_t>(std::clamp(v, 0, 0xFFFF)); };
  form.items.push_back({field.name, 10, w(top), w(width), 26, w(highest + 1), kCaptionSlot});
  // The value starts 5 past the caption's right edge, which is at 10 + width.
  form.items.push_back(
      {field.name, w(width + 15), w(top), w(field.type == kImage ? 200 : 150), w(height), w(highest + 2), field.type});
  const int lowest = top + std::max(26, height);
  // The height leaves 20 under the new items but stops at the larger of the old height and 350:
  // items ending at 436 in a form 300 high give 350, not 456.
  form.height = w(std::min(lowest + 20, std::max<int>(form.height, 350)));
}

}  // namespace tolmeris::definer::modify
