/*
 * Turns the bytes of a definition file into a Definition and back. The reader copies the two
 * leading blocks, takes the field count from the second, then walks the fixed-size entries,
 * following each nonzero offset to a control block of checks and, on request, the options' offset
 * to the form layout. The writer lays down all entries first and patches those offsets once it
 * knows where the control blocks and the layout fall. makeHeader and makeOptions build the two
 * leading blocks from scratch.
 */
#include "tolmeris/definition_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "tolmeris/byte_order.h"
#include "tolmeris/field_types.h"

namespace tolmeris::definition {

namespace {

constexpr char kProductWord[] = "Tolmeris";
constexpr char kTitle[] = "Definizioni";
constexpr size_t kNameWidth = 30;  // bytes 4-33 of an entry
// The code takes bytes 34 to 36, right after the name; length, type and control block offset
// follow at 37, 39 and 41.
constexpr size_t kCodeOffset = 34;

std::string trimmedName(ByteReader& r, size_t offset) {
  std::string name = r.textAt(offset, kNameWidth);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

// Reads the checks of the control block at `offset`. False when the block
// does not lie in the file; an unknown tag ends the walk with what it found.
bool readChecks(ByteReader& file, int32_t offset, FieldChecks* checks) {
  if (offset < 0 || !file.has(static_cast<size_t>(offset), 4)) return false;
  const int32_t length = file.longAt(static_cast<size_t>(offset));
  const size_t start = static_cast<size_t>(offset) + 4;
  if (length < 0 || !file.has(start, static_cast<size_t>(length))) return false;
  // A reader over this block alone keeps an item from running into whatever follows the block in
  // the file.
  ByteReader block(file.bytesAt(start, static_cast<size_t>(length)));
  size_t at = 0;
  while (at < block.size()) {
    // Each item opens with a tag byte and a long, even one that has no payload.
    if (!block.has(at, 5)) return false;
    const uint8_t tag = block.byteAt(at);
    const int32_t n = block.longAt(at + 1);
    at += 5;
    switch (tag) {
      // For the tags without payload n is not looked at, and nothing is skipped for it.
      case kTagRequired: checks->required = true; break;
      case kTagNoDuplicates: checks->noDuplicates = true; break;
      // Tags 2 and 3 set one content kind: the later item wins.
      case kTagDigitsOnly: checks->digitsOnly = true; checks->lettersOnly = false; break;
      case kTagLettersOnly: checks->lettersOnly = true; checks->digitsOnly = false; break;
      case kTagGreater: case kTagLess: case kTagBetween: case kTagOneOf: {
        if (n < 0 || !block.has(at, static_cast<size_t>(n))) return false;
        auto payload = block.bytesAt(at, static_cast<size_t>(n));
        // valueTest holds the tag itself. A block has one value test in memory, so a later item
        // replaces an earlier one.
        checks->valueTest = tag;
        checks->values.assign(reinterpret_cast<const char*>(payload.data()), payload.size());
        at += static_cast<size_t>(n);
        break;
      }
      case kTagCondition: {
        if (n < 0 || !block.has(at, static_cast<size_t>(n))) return false;
        ByteReader c(block.bytesAt(at, static_cast<size_t>(n)));
        // The outer position moves on before the payload is parsed, so bytes left over inside the
        // payload do not disturb the next item.
        at += static_cast<size_t>(n);
        FieldCondition cond;
        size_t p = 0;
        // Reads a long and then that many bytes at p. A negative length, or one that runs past the
        // payload, fails the whole block.
        auto values = [&](std::string* out) {
          const int32_t len = c.longAt(p);
          p += 4;
          if (len < 0 || !c.has(p, static_cast<size_t>(len))) return false;
          auto bytes = c.bytesAt(p, static_cast<size_t>(len));
          out->assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
          p += static_cast<size_t>(len);
          return true;
        };
        cond.firstTest = testOfStoredKind(c.byteAt(p++));
        if (!values(&cond.firstValues)) return false;
        std::string code = c.textAt(p, 3);
        p += 3;
        // encodeChecks pads the code to three bytes with spaces; they go here, so a one-letter
        // code comes back as one letter.
        code.erase(std::remove(code.begin(), code.end(), ' '), code.end());
        cond.secondCode = code;
        const uint8_t secondKind = c.byteAt(p++);
        cond.secondTest = secondKind ? testOfStoredKind(secondKind) : 0;
        // The single bytes and the code above are read without a test of their own, so ok() is
        // asked once at the end for all of them.
        if (!values(&cond.secondValues) || !c.ok()) return false;
        checks->condition = cond;
        break;
      }
      default:
        // No reader can step over an item it does not know.
        checks->unknownTag = true;
        return true;
    }
  }
  return true;
}

// Leaves the long at 41 to the caller, which follows it to the control block. The caller must also
// have made sure that the whole entry lies in the file.
FieldEntry readEntry(ByteReader& file, size_t at) {
  FieldEntry e;
  e.number = file.wordAt(at);
  e.structure = file.wordAt(at + 2) != 0;
  e.name = trimmedName(file, at + 4);
  auto code = file.bytesAt(at + kCodeOffset, 3);
  e.code.assign(reinterpret_cast<const char*>(code.data()), code.size());
  e.length = file.wordAt(at + 37);
  e.type = file.wordAt(at + 39);
  return e;
}

// word2 is 0 for a plain field, 1 for a structure and the position, from 1, for a sub-field. The
// start of the entry goes into offsets so that writeDefinition can patch its control long later.
void appendEntry(ByteBuilder& out, const FieldEntry& e, uint16_t word2, std::vector<size_t>* offsets) {
  offsets->push_back(out.size());
  out.appendWord(e.number);
  out.appendWord(word2);
  char name[kNameWidth] = {};
  // At most 29 of the 30 bytes are filled, so the stored name ends in a zero byte and a longer one
  // is cut.
  std::memcpy(name, e.name.data(), std::min(e.name.size(), kNameWidth - 1));
  out.append(name, kNameWidth);
  char code[3] = {' ', ' ', ' '};
  std::memcpy(code, e.code.data(), std::min<size_t>(e.code.size(), 3));
  out.append(code, 3);
  // A structure is stored with length 0, whatever e.length holds.
  out.appendWord(e.structure ? 0 : e.length);
  out.appendWord(e.type);
  out.appendLong(0);  // control block, set when it is written
}

// Counterpart of readChecks: items of tag, length and payload behind one long with their total
// size. Without any check the result is empty, and the entry keeps control offset 0.
std::string encodeChecks(const FieldChecks& c) {
  ByteBuilder items;
  auto plain = [&](uint8_t tag) {
    items.appendByte(tag);
    items.appendLong(0);
  };
  if (c.required) plain(kTagRequired);
  if (c.noDuplicates) plain(kTagNoDuplicates);
  // One content kind at most is written; digits win when both flags are set.
  if (c.digitsOnly) plain(kTagDigitsOnly);
  else if (c.lettersOnly) plain(kTagLettersOnly);
  if (c.valueTest >= kTagGreater && c.valueTest <= kTagOneOf) {
    items.appendByte(c.valueTest);
    items.appendLong(static_cast<int32_t>(c.values.size()));
    items.append(c.values);
  }
  if (c.condition) {
    const FieldCondition& k = *c.condition;
    ByteBuilder payload;
    payload.appendByte(static_cast<uint8_t>(storedKindOfTest(k.firstTest)));
    // Test 5 is stored with no values, so anything left in firstValues is dropped; the second test
    // is treated alike.
    const std::string first = k.firstTest == 5 ? std::string() : k.firstValues;
    payload.appendLong(static_cast<int32_t>(first.size()));
    payload.append(first);
    char code[3] = {' ', ' ', ' '};
    std::memcpy(code, k.secondCode.data(), std::min<size_t>(k.secondCode.size(), 3));
    payload.append(code, 3);
    // Kind 0 stands for no second test, and readChecks turns it back into 0.
    payload.appendByte(static_cast<uint8_t>(k.secondTest ? storedKindOfTest(k.secondTest) : 0));
    const std::string second = k.secondTest == 5 ? std::string() : k.secondValues;
    payload.appendLong(static_cast<int32_t>(second.size()));
    payload.append(second);
    items.appendByte(kTagCondition);
    items.appendLong(static_cast<int32_t>(payload.size()));
    items.append(payload.bytes());
  }
  if (items.size() == 0) return {};
  ByteBuilder block;
  block.appendLong(static_cast<int32_t>(items.size()));
  block.append(items.bytes());
  return block.take();
}

}  // namespace

// Inverse of testOfStoredKind over 1 to 5: test 1 is stored as kind 3, and kind 3 reads back as
// test 1. Anything outside that range gives 0. The two tables must be changed together.
int storedKindOfTest(int test) {
  static const int kStored[] = {0, 3, 4, 5, 2, 1};
  return test >= 1 && test <= 5 ? kStored[test] : 0;
}

int testOfStoredKind(int kind) {
  static const int kTest[] = {0, 5, 4, 1, 2, 3};
  return kind >= 1 && kind <= 5 ? kTest[kind] : 0;
}

// options holds the second block of the file, so a file offset less kBlockSize is an index into
// it.
uint16_t Definition::fieldCount() const { return unpackWord(options.data() + (kFieldCount - kBlockSize)); }

// The four bytes at fileOffset must lie within the second block; the same holds for setOptionLong.
int32_t Definition::optionLong(size_t fileOffset) const { return unpackLong(options.data() + (fileOffset - kBlockSize)); }

void Definition::setOptionLong(size_t fileOffset, int32_t value) {
  packLong(value, options.data() + (fileOffset - kBlockSize));
}

std::string Definition::databaseName() const {
  ByteReader r(header.data(), header.size());
  return r.textAt(kHeaderName, kHeaderNameWidth);
}

std::vector<AutonumberEntry> Definition::autonumbers() const {
  std::vector<AutonumberEntry> out;
  ByteReader r(header.data(), header.size());
  for (size_t i = 0; i < kAutonumberEntries; ++i) {
    const size_t at = kAutonumberTable + i * kAutonumberEntrySize;
    // A zero first byte of the code ends the table, so entries behind a gap are not returned.
    if (header[at] == 0) break;
    AutonumberEntry e;
    e.code = std::string(reinterpret_cast<const char*>(header.data() + at), 3);
    e.prefix = r.textAt(at + 3, 5);
    e.digits = r.wordAt(at + 8);
    e.number = r.longAt(at + 14);  // readers take the second copy
    out.push_back(e);
  }
  return out;
}

// The definition is moved into the result only at the very end, so an early return carries just
// its error.
ReadResult readDefinition(std::span<const uint8_t> bytes, bool withFormLayout) {
  ReadResult result;
  ByteReader file(bytes);
  // Covers both leading blocks, which the copies below take without a further test.
  if (!file.has(0, kFirstEntry)) {
    result.error = ReadError::truncated;
    return result;
  }
  Definition d;
  std::memcpy(d.header.data(), bytes.data(), kBlockSize);
  std::memcpy(d.options.data(), bytes.data() + kBlockSize, kBlockSize);
  const uint16_t count = d.fieldCount();
  if (count == 0) {
    result.error = ReadError::noFields;
    return result;
  }
  size_t at = kFirstEntry;
  for (uint16_t i = 0; i < count; ++i) {
    if (!file.has(at, kEntrySize)) {
      result.error = ReadError::truncated;
      return result;
    }
    FieldEntry field = readEntry(file, at);
    const int32_t control = file.longAt(at + 41);
    at += kEntrySize;
    // Offset 0 means that the field has no control block. Any other value must lead to a block
    // that can be read, or the whole file is refused.
    if (control != 0 && !readChecks(file, control, &field.checks)) {
      result.error = ReadError::damagedChecks;
      return result;
    }
    // The field count does not include sub-field entries. Structure 4 followed by entries with the
    // words (4,1), (4,2) and (5,0) takes two sub-fields, and the third entry becomes the next
    // field.
    if (field.structure) {
      // Sub-field entries follow while they belong to this field, one
      // position after the other.
      while (file.has(at, kEntrySize) && file.wordAt(at) == field.number &&
             file.wordAt(at + 2) == field.subFields.size() + 1) {
        // Tested before the next sub-field is taken, so exactly kMaxSubFields of them pass and one
        // more is an error.
        if (field.subFields.size() == kMaxSubFields) {
          result.error = ReadError::tooManySubFields;
          return result;
        }
        FieldEntry sub = readEntry(file, at);
        sub.structure = false;
        // The file stores the owner's number here, while in memory a sub-field is numbered by its
        // position. writeDefinition puts the owner's number back.
        sub.number = static_cast<uint16_t>(field.subFields.size() + 1);
        const int32_t subControl = file.longAt(at + 41);
        if (subControl != 0 && !readChecks(file, subControl, &sub.checks)) {
          result.error = ReadError::damagedChecks;
          return result;
        }
        field.subFields.push_back(std::move(sub));
        at += kEntrySize;
      }
    }
    d.fields.push_back(std::move(field));
  }
  const int32_t layout = withFormLayout ? d.optionLong(kLayoutOffset) : 0;
  if (layout != 0) {
    // The layout stores no item count of its own. It follows from the fields, which is why the
    // layout is read after them.
    const size_t items = formItemCount(d.fields);
    // Head and items are tested in one go, so the reads below need no tests of their own.
    if (layout < 0 || !file.has(static_cast<size_t>(layout), kLayoutHeadSize + items * kLayoutItemSize)) {
      result.error = ReadError::damagedLayout;
      return result;
    }
    size_t p = static_cast<size_t>(layout);
    FormLayout f;
    f.left = file.wordAt(p);
    f.top = file.wordAt(p + 2);
    f.width = file.wordAt(p + 4);
    f.height = file.wordAt(p + 6);
    std::memcpy(f.font.data(), file.bytesAt(p + 8, kPackedFontSize).data(), kPackedFontSize);
    f.background = file.longAt(p + 58);
    p += kLayoutHeadSize;
    for (size_t i = 0; i < items; ++i, p += kLayoutItemSize) {
      FormItem item;
      item.name = file.textAt(p, kNameWidth);
      item.left = file.wordAt(p + 30);
      item.top = file.wordAt(p + 32);
      item.width = file.wordAt(p + 34);
      item.height = file.wordAt(p + 36);
      item.id = file.wordAt(p + 38);
      item.kind = file.wordAt(p + 40);
      f.items.push_back(std::move(item));
    }
    d.layout = std::move(f);
  }
  result.definition = std::move(d);
  return result;
}

// Entries come first, then control blocks in field order, then the layout. Each is found through
// an offset, so an offset is patched just when its target is about to be appended.
std::string writeDefinition(const Definition& d) {
  ByteBuilder out;
  out.append(d.header.data(), kBlockSize);
  out.append(d.options.data(), kBlockSize);
  // The copied options may still hold the offset from the file they were read from; it stays 0
  // unless a layout is written below.
  out.setLongAt(kLayoutOffset, 0);
  std::vector<size_t> fieldOffsets;
  std::vector<std::vector<size_t>> subOffsets;
  for (const FieldEntry& f : d.fields) {
    appendEntry(out, f, f.structure ? 1 : 0, &fieldOffsets);
    subOffsets.emplace_back();
    if (!f.structure) continue;
    uint16_t position = 0;
    for (const FieldEntry& s : f.subFields) {
      FieldEntry owned = s;
      // The owner's number together with the position is what readDefinition uses to recognise a
      // sub-field entry.
      owned.number = f.number;
      owned.structure = false;
      appendEntry(out, owned, ++position, &subOffsets.back());
    }
  }
  std::string file = out.take();
  // Counts the fields alone and overwrites the count that came with the options, so d.fields
  // decides.
  packWord(static_cast<uint32_t>(d.fields.size()), file.data() + kFieldCount);
  for (size_t i = 0; i < d.fields.size(); ++i) {
    const FieldEntry& f = d.fields[i];
    // A structure's own checks are not written, and of a sub-field's checks only noDuplicates is.
    if (f.structure) {
      for (size_t k = 0; k < f.subFields.size(); ++k) {
        if (!f.subFields[k].checks.noDuplicates) continue;
        FieldChecks only;
        only.noDuplicates = true;
        // The size before the append is the offset of the new block, so this must come before the
        // line that adds it.
        packLong(static_cast<int32_t>(file.size()), file.data() + subOffsets[i][k] + 41);
        file += encodeChecks(only);
      }
    } else {
      const std::string block = encodeChecks(f.checks);
      if (block.empty()) continue;
      packLong(static_cast<int32_t>(file.size()), file.data() + fieldOffsets[i] + 41);
      file += block;
    }
  }
  if (d.layout) {
    const FormLayout& f = *d.layout;
    packLong(static_cast<int32_t>(file.size()), file.data() + kLayoutOffset);
    ByteBuilder b;
    b.appendWord(f.left);
    b.appendWord(f.top);
    b.appendWord(f.width);
    b.appendWord(f.height);
    b.append(f.font.data(), kPackedFontSize);
    b.appendLong(f.background);
    // readDefinition expects formItemCount of the fields as the number of items, so f.items must
    // hold that many.
    for (const FormItem& item : f.items) {
      char name[kNameWidth] = {};
      std::memcpy(name, item.name.data(), std::min(item.name.size(), kNameWidth - 1));
      b.append(name, kNameWidth);
      for (uint16_t w : {item.left, item.top, item.width, item.height, item.id, item.kind}) b.appendWord(w);
    }
    file += b.bytes();
  }
  return file;
}

std::array<uint8_t, kBlockSize> makeHeader(const std::string& databaseName, int day, int month, int year, int hour,
                                           int minute, int second, const std::vector<AutonumberEntry>& autonumbers) {
  std::array<uint8_t, kBlockSize> h{};
  ByteWriter w(h.data(), h.size());
  w.textAt(0, 8, kProductWord);
  w.textAt(kHeaderName, kHeaderNameWidth - 1, databaseName);
  w.textAt(kHeaderTitle, 11, kTitle);
  w.longAt(kCreationDate, day);
  w.longAt(kCreationDate + 4, month);
  w.longAt(kCreationDate + 8, year);
  w.byteAt(kCreationTime, static_cast<uint8_t>(hour));
  w.byteAt(kCreationTime + 1, static_cast<uint8_t>(minute));
  w.byteAt(kCreationTime + 2, static_cast<uint8_t>(second));
  if (!autonumbers.empty()) {
    std::memset(h.data() + kAutonumberTable, 0, kAutonumberEntries * kAutonumberEntrySize);
    // Entries beyond the table's room are left out without notice.
    for (size_t i = 0; i < autonumbers.size() && i < kAutonumberEntries; ++i) {
      const AutonumberEntry& e = autonumbers[i];
      const size_t at = kAutonumberTable + i * kAutonumberEntrySize;
      w.textAt(at, 3, e.code, ' ');
      w.textAt(at + 3, 5, e.prefix);
      w.wordAt(at + 8, e.digits);
      // The number is stored twice with the same value; autonumbers() reads the copy at 14.
      w.longAt(at + 10, e.number);
      w.longAt(at + 14, e.number);
    }
  }
  h[kMark] = kMarkConsistent;
  return h;
}

std::array<uint8_t, kBlockSize> makeOptions() {
  std::array<uint8_t, kBlockSize> o{};
  o[kOptionOne - kBlockSize] = '1';
  return o;
}

// Two form items for each field and none for an automatic code; sub-fields add nothing. A change
// here changes the layout size that readDefinition expects.
size_t formItemCount(const std::vector<FieldEntry>& fields) {
  size_t n = 0;
  for (const FieldEntry& f : fields) n += f.type == kAutomaticCode ? 0 : 2;
  return n;
}

std::string indexDate(int day, int month, int year) {
  char text[16];
  // The double remainder brings a negative year into 0 to 99 too: 2024 gives 24 and -1 gives 99.
  // Two digits for each number and two slashes make the 8 characters returned.
  std::snprintf(text, sizeof text, "%02d/%02d/%02d", day % 100, month % 100, ((year % 100) + 100) % 100);
  return std::string(text, 8);
}

}  // namespace tolmeris::definition
