/*
 * Decides what changing one field entails and does the byte-level rewrites that need no sorting.
 * planModification compares two FieldState snapshots, takes the class from changeClass and, for a
 * type change, the work from typeChangeWork, and turns them into the flags and commit numbers of a
 * Plan. The rewriting functions are the tools such a plan calls for: they take file contents or
 * texts already in memory and hand back new ones, with nullopt for input that lacks the expected
 * shape. No state is kept between calls.
 */
#include "field_modification.h"

#include <algorithm>
#include <cstring>

#include "tolmeris/byte_order.h"
#include "tolmeris/field_types.h"
#include "tolmeris/index_files.h"
#include "tolmeris/record_store.h"

namespace tolmeris::definer::modify {

namespace {

bool isOneOf(int value, std::initializer_list<int> set) {
  return std::find(set.begin(), set.end(), value) != set.end();
}

bool isFullTextType(int type) { return isOneOf(type, {kFullText, kTextFile, kFullTextNotIndexed}); }
bool isListType(int type) { return isOneOf(type, {kTableMulti, kMulti, kTableMultiSpan, kMultiSpan}); }
bool isTableType(int type) { return isOneOf(type, {kTable, kTableSpan}); }

}  // namespace

FieldState stateOf(const FieldDef& field) {
  return {field.name, field.code, field.type, field.length, field.number, field.checks.noDuplicates};
}

// The tests run from the mildest change down, so a later return can count on what the earlier ones
// ruled out. A table of length 20 made 30 long gives 2, made an alphanumeric of 20 gives 3, made
// an alphanumeric of 30 gives 4. A dblink with nothing changed falls through to 1.
int changeClass(const FieldState& before, const FieldState& after) {
  const bool sameType = before.type == after.type;
  const bool sameLength = before.length == after.length;
  const bool sameNames = before.name == after.name && before.code == after.code;
  const bool dbLink = after.type == kDbLink || after.type == kDbLinkSpan;
  if (sameType && sameLength && sameNames && !dbLink) return 0;
  if (sameType && (sameLength || after.type == kTextFile)) return 1;
  if (sameType) return 2;
  return sameLength ? 3 : 4;
}

// Starts as refused (result -1, no work), and a case opens only the pairs it accepts: a currency,
// for instance, can be made only from an integer. In the braced results the flags stand in the
// order warn, valueKeys, wordIndex.
TypeChangeWork typeChangeWork(int newType, int oldType) {
  TypeChangeWork w;
  const bool fromFullText = oldType == kFullText || oldType == kFullTextNotIndexed;
  switch (newType) {
    case kFullText:
      if (oldType == kTextFile) {
        w.result = 0;
      } else {
        w.result = 1;
        w.valueKeys = true;
      }
      break;
    case kTextFile:
      if (oldType == kFullText) w.result = 0;
      break;
    case kFullTextNotIndexed:
    case kAlphanumericNotIndexed:
    case kMultiNotIndexed:
      w.result = 3;
      break;
    case kAlphanumeric:
    case kTable:
    case kAlphanumericSpan:
    case kTableSpan:
      w.result = newType;
      w.warn = fromFullText;
      w.valueKeys = true;
      w.wordIndex = newType == kAlphanumericSpan || newType == kTableSpan;
      break;
    case kTableMulti:
    case kMulti:
    case kTableMultiSpan:
    case kMultiSpan:
      w.result = newType;
      w.valueKeys = true;
      w.wordIndex = newType == kTableMultiSpan || newType == kMultiSpan;
      break;
    case kDateSecondForm:
      if (oldType == kDate) w = {30, false, false, true};
      break;
    case kDbLinkSpan:
      if (oldType == kDbLink) w = {31, false, false, true};
      break;
    case kCurrency:
      if (oldType == kInteger) w = {15, false, true, false};
      break;
    case kDate:
      if (oldType == kDateSecondForm) w.result = 10;
      break;
    case kDbLink:
      if (oldType == kDbLinkSpan) w.result = 25;
      break;
    default:
      break;
  }
  return w;
}

bool shorteningRefusedInDialog(int oldType, int newLength, int oldLength) {
  return newLength < oldLength && isOneOf(oldType, {kCurrency, kInteger, kAutonumber, kDecimal});
}

bool shorteningRefused(int oldType, int newType, int newLength, int oldLength) {
  return newLength < oldLength && !isFullTextType(oldType) && !isFullTextType(newType);
}

bool keepsValueIndex(int type) {
  return !isOneOf(type, {kFullTextNotIndexed, kAlphanumericNotIndexed, kMultiNotIndexed, kImage, kAutomaticCode,
                         kStructure});
}
// A range test: it relies on the span types having consecutive numbers, so a type numbered between
// these two ends counts as word-indexed too.
bool keepsWordIndex(int type) { return type >= kAlphanumericSpan && type <= kDbLinkSpan; }
bool keepsValueList(int type) { return isOneOf(type, {kTable, kTableMulti, kTableSpan, kTableMultiSpan}); }

std::optional<Plan> planModification(const FieldState& before, const FieldState& after, bool hasRecords) {
  Plan p;
  p.changeClass = changeClass(before, after);
  p.type = 0;
  p.storesSetAside = before.type != after.type || before.length != after.length;
  p.scanDuplicates = after.noDuplicates && !before.noDuplicates;
  // The early return leaves the rewrite flags false, so only the definition is replaced. It is the
  // old type that is tested for an image.
  if (!hasRecords || before.type == kImage) {
    p.kind = kDefinitionOnly;
    if (!hasRecords) p.scanDuplicates = false;
    return p;
  }
  const int newType = after.type;
  const bool longer = after.length > before.length;
  const bool shorter = after.length < before.length;
  switch (p.changeClass) {
    case 2:
      if (!keepsValueIndex(newType)) {
        p.kind = kDefinitionOnly;
        break;
      }
      // Values of these types grow by zeros in front, in the keys and in the record texts; an
      // integer's texts are left alone and only its keys take the zeros.
      if (isOneOf(newType, {kCurrency, kInteger, kDecimal, kAutonumber})) {
        p.lengthenKeys = longer;
        p.zeroPrefix = true;
        p.prefixTexts = longer && newType != kInteger;
      } else if (shorter) {
        // Keys cut to the new length could fall together: they are built
        // again from the cut texts instead.
        p.cutTexts = true;
        p.rebuildValueKeys = true;
        p.rebuildWordIndex = keepsWordIndex(newType);
      } else {
        // Class 2 means that the lengths differ, so what is not shorter is longer here. The keys
        // are extended with zero bytes and no record text changes.
        p.lengthenKeys = true;
      }
      p.valueList = keepsValueList(newType);
      p.kind = (shorter || isOneOf(newType, {kCurrency, kAutonumber, kDecimal})) ? kKeysAndTexts : kKeyIndex;
      if (isOneOf(newType, {26, 27, 28, 29, 31})) p.type = newType;
      break;
    case 3:
    case 4: {
      const TypeChangeWork w = typeChangeWork(newType, before.type);
      if (w.result < 0) return std::nullopt;
      const bool sameLength = before.length == after.length;
      p.warnFullText = w.warn;
      p.rebuildWordIndex = w.wordIndex;
      p.rebuildValueKeys = w.valueKeys;
      // Keys that stand as they are: a table made a span table or a list of
      // the same length, a list of the same length whose values were indexed.
      if (isTableType(newType) && before.type == kTable && sameLength) p.rebuildValueKeys = false;
      // Replaces what typeChangeWork asked for. An alphanumeric of 20 made a span list of 20 keeps
      // its value keys and gets only a word index; made 30 long, it gets both built again.
      if (isListType(newType)) p.rebuildValueKeys = !sameLength || !keepsValueIndex(before.type);
      p.valueList = keepsValueList(newType) && !(before.type == kTable && sameLength);
      // Classes 3 and 4 have the same numbers as kTypeSameLength and kTypeOtherLength, and this
      // assignment depends on that.
      p.kind = p.changeClass;
      p.type = w.result;
      break;
    }
    default:
      p.kind = kDefinitionOnly;
      break;
  }
  return p;
}

// With add 2 and prefix 2, "AB12" becomes "AB0012". A value shorter than the prefix takes the
// zeros at its end: "A" becomes "A00".
std::string zeroPrefixed(std::string_view value, size_t add, size_t prefix) {
  if (value.empty() || value.front() == '~' || add == 0) return std::string(value);
  const size_t at = std::min(prefix, value.size());
  std::string out(value.substr(0, at));
  out.append(add, '0');
  out.append(value.substr(at));
  return out;
}

// The records are copied in the order they are read, each with its entry bytes unchanged behind
// the wider key. The size check comes first because the loop steps by whole records and would
// otherwise read past the end. An empty index gives an empty result.
std::optional<std::string> lengthenKeyIndex(std::span<const uint8_t> index, size_t oldKeyLength, size_t newKeyLength,
                                            bool zeroPrefix, size_t prefix) {
  const size_t oldRecord = oldKeyLength + keyindex::kEntryBytes;
  if (newKeyLength < oldKeyLength || oldKeyLength == 0 || index.size() % oldRecord != 0) return std::nullopt;
  const size_t newRecord = newKeyLength + keyindex::kEntryBytes;
  // The buffer starts as zeros, so whatever a key does not fill in its wider slot is already zero
  // padding.
  std::string out(index.size() / oldRecord * newRecord, '\0');
  auto* to = reinterpret_cast<uint8_t*>(out.data());
  std::string key;
  for (size_t at = 0; at < index.size(); at += oldRecord, to += newRecord) {
    const uint8_t* from = index.data() + at;
    if (zeroPrefix) {
      key = zeroPrefixed(keyindex::recordKey(from, oldKeyLength), newKeyLength - oldKeyLength, prefix);
      std::memcpy(to, key.data(), std::min(key.size(), newKeyLength));
    } else {
      std::memcpy(to, from, oldKeyLength);
    }
    std::memcpy(to + newKeyLength, from + oldKeyLength, keyindex::kEntryBytes);
  }
  return out;
}

std::optional<std::string> changeFieldValue(std::string_view text, size_t fields, size_t index,
                                            const std::function<std::string(std::string_view)>& change) {
  if (index >= fields) return std::nullopt;
  auto values = records::splitRecordText(text, fields);
  if (!values) return std::nullopt;
  std::string& v = (*values)[index];
  v = change(v);
  // A "~" closes a value inside a record text, so a changed value that contains one would break
  // the split of that text the next time it is read.
  if (v.find('~') != std::string::npos) return std::nullopt;
  return records::composeRecordText(*values);
}

std::optional<std::string> carryEntrySettings(std::span<const uint8_t> file,
                                              const std::vector<definition::FieldEntry>& oldFields,
                                              const std::vector<EntrySettingsField>& newFields) {
  const size_t oldCount = oldFields.size();
  const size_t newCount = newFields.size();
  const size_t textsAt = kEntrySettingsHead + oldCount * kEntrySettingsEntry;
  if (file.size() < textsAt) return std::nullopt;
  ByteReader r(file);
  // The texts start right after the entries, so they move by 21 bytes per field gained or lost:
  // +21 for one field inserted, -21 for one deleted, 0 for a modification.
  const int64_t shift = (static_cast<int64_t>(newCount) - static_cast<int64_t>(oldCount)) *
                        static_cast<int64_t>(kEntrySettingsEntry);
  // An offset of -1 means that there is no text, and its length is not looked at. The lower bound
  // is tested first, so the casts to unsigned see no negative number.
  auto sound = [&](int32_t offset, int32_t length) {
    if (offset == -1) return true;
    return offset >= static_cast<int64_t>(textsAt) && length >= 0 &&
           static_cast<uint64_t>(offset) + static_cast<uint64_t>(length) <= file.size();
  };
  std::string out(reinterpret_cast<const char*>(file.data()), kEntrySettingsHead);
  for (const EntrySettingsField& f : newFields) {
    uint8_t entry[kEntrySettingsEntry] = {};
    std::memcpy(entry, f.code.data(), std::min<size_t>(3, f.code.size()));
    packLong(-1, entry + 3);
    packLong(-1, entry + 11);
    std::optional<size_t> found;
    for (size_t i = 0; i < oldCount; ++i) {
      if (std::memcmp(file.data() + kEntrySettingsHead + i * kEntrySettingsEntry, f.oldCode.data(),
                      std::min<size_t>(3, f.oldCode.size())) == 0 &&
          f.oldCode.size() == 3) {
        found = i;
        break;
      }
    }
    const definition::FieldEntry* old = nullptr;
    for (const auto& e : oldFields) {
      if (e.code == f.oldCode) old = &e;
    }
    // An entry is carried only when the old code is found both in the file and in the old field
    // table. A newly inserted field matches neither and keeps the empty entry prepared above.
    if (found && old && old->type == f.type && f.length >= old->length) {
      const size_t at = kEntrySettingsHead + *found * kEntrySettingsEntry;
      const int32_t defaultAt = r.longAt(at + 3), defaultLength = r.longAt(at + 7);
      const int32_t helpAt = r.longAt(at + 11), helpLength = r.longAt(at + 15);
      if (!sound(defaultAt, defaultLength) || !sound(helpAt, helpLength)) return std::nullopt;
      packLong(defaultAt == -1 ? -1 : static_cast<int32_t>(defaultAt + shift), entry + 3);
      packLong(defaultLength, entry + 7);
      packLong(helpAt == -1 ? -1 : static_cast<int32_t>(helpAt + shift), entry + 11);
      packLong(helpLength, entry + 15);
      std::memcpy(entry + 19, file.data() + at + 19, 2);
    }
    out.append(reinterpret_cast<const char*>(entry), kEntrySettingsEntry);
  }
  // The text block is copied whole, including texts that no entry points to any more; this is what
  // lets one shift serve every offset.
  out.append(reinterpret_cast<const char*>(file.data()) + textsAt, file.size() - textsAt);
  return out;
}

// Starts from the built definition for its fields, lays the live header over it, then puts the
// built autonumber table back, since that table must describe the new fields. The order matters:
// copying the header last would restore the old table.
definition::Definition carryHeader(const definition::Definition& live, const definition::Definition& built) {
  definition::Definition d = built;
  d.header = live.header;
  std::copy(built.header.begin() + definition::kAutonumberTable, built.header.begin() + definition::kImageNaming,
            d.header.begin() + definition::kAutonumberTable);
  d.options = live.options;
  d.layout = live.layout;
  return d;
}

DuplicateScan scanDuplicateKeys(File& index, size_t keyLength) {
  bool found = false;
  const auto status = keyindex::forEachKey(index, keyLength, [&](std::string_view, const keyindex::KeyEntry& e) {
    // Returning false ends the walk at the first key with more than one record, so `found` keeps
    // the answer of the last key visited.
    found = e.records > 1;
    return !found;
  });
  if (status != keyindex::ReadStatus::ok) return DuplicateScan::damaged;
  return found ? DuplicateScan::found : DuplicateScan::none;
}

}  // namespace tolmeris::definer::modify
