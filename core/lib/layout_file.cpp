/*
 * Reads, builds and edits a binary layout file: a fixed head that records the offset and name of
 * the current entry, then entries laid end to end, each led by its own byte length. One group of
 * functions works on bytes in memory, where writeEntry mirrors the offsets readEntry uses, so a
 * change to one needs the same change in the other. The other group edits an open file in place,
 * finding entries through walkEntries. Deleting blanks the first byte of a name and moves nothing,
 * so stored offsets stay valid. A save appends the new entry, repoints the head and then blanks
 * older entries of that name.
 */
#include "tolmeris/layout_file.h"

#include <algorithm>
#include <cstring>

#include "tolmeris/byte_order.h"

namespace tolmeris::layout {

namespace {

// Falls back to a default font when fewer than kPackedFontSize bytes are left, so unpackFont never
// reads past the data.
PackedFont fontAt(ByteReader& r, size_t at) {
  auto bytes = r.bytesAt(at, kPackedFontSize);
  return bytes.size() == kPackedFontSize ? unpackFont(bytes.data()) : PackedFont{};
}

void appendFont(ByteBuilder& out, const PackedFont& font) {
  uint8_t bytes[kPackedFontSize];
  packFont(font, bytes);
  out.append(bytes, kPackedFontSize);
}

// A text that fills its field is stored without a NUL.
void appendText(ByteBuilder& out, const std::string& text, size_t width) {
  // With a width of 30, a text of 3 bytes is followed by 27 zeros and one of 40 bytes is cut to
  // 30, so the fields after it keep their offsets.
  const size_t n = std::min(text.size(), width);
  out.append(text.data(), n);
  out.padTo(out.size() + (width - n), 0);
}

}  // namespace

// The language affects the character set alone: 102 gives 161, any other value gives 0. Fields not
// set here keep the defaults of PackedFont.
PackedFont defaultFont(int language) {
  PackedFont f;
  f.height = 8;
  f.weight = 400;
  f.charSet = language == 102 ? 161 : 0;
  f.outPrecision = 1;
  f.clipPrecision = 2;
  f.quality = 1;
  f.pitchAndFamily = 0x22;
  f.face = kDefaultFace;
  return f;
}

// The caller must supply kPackedFontSize bytes. The five measures are stored as unsigned words and
// cast back to signed ones, so a stored 0xFFF8 comes out as -8.
PackedFont unpackFont(const uint8_t* b) {
  ByteReader r(b, kPackedFontSize);
  PackedFont f;
  f.height = static_cast<int16_t>(r.wordAt(0));
  f.width = static_cast<int16_t>(r.wordAt(2));
  f.escapement = static_cast<int16_t>(r.wordAt(4));
  f.orientation = static_cast<int16_t>(r.wordAt(6));
  f.weight = static_cast<int16_t>(r.wordAt(8));
  f.italic = r.byteAt(10);
  f.underline = r.byteAt(11);
  f.strikeOut = r.byteAt(12);
  f.charSet = r.byteAt(13);
  f.outPrecision = r.byteAt(14);
  f.clipPrecision = r.byteAt(15);
  f.quality = r.byteAt(16);
  f.pitchAndFamily = r.byteAt(17);
  f.face = r.textAt(18, kFaceWidth - 1);
  return f;
}

// Fills exactly kPackedFontSize bytes at the offsets unpackFont reads. The face is cut to
// kFaceWidth - 1 bytes, and clearing the buffer first leaves a NUL after it and no stray bytes in
// the rest.
void packFont(const PackedFont& f, uint8_t* b) {
  std::memset(b, 0, kPackedFontSize);
  packWord(static_cast<uint16_t>(f.height), b);
  packWord(static_cast<uint16_t>(f.width), b + 2);
  packWord(static_cast<uint16_t>(f.escapement), b + 4);
  packWord(static_cast<uint16_t>(f.orientation), b + 6);
  packWord(static_cast<uint16_t>(f.weight), b + 8);
  b[10] = f.italic;
  b[11] = f.underline;
  b[12] = f.strikeOut;
  b[13] = f.charSet;
  b[14] = f.outPrecision;
  b[15] = f.clipPrecision;
  b[16] = f.quality;
  b[17] = f.pitchAndFamily;
  std::memcpy(b + 18, f.face.data(), std::min(f.face.size(), kFaceWidth - 1));
}

// The page header text occupies the front of the carried bytes. It may fill its width without a
// NUL, so the length search is bounded by that width.
std::string pageHeaderText(const LayoutEntry& e) {
  const char* p = reinterpret_cast<const char*>(e.carried.data());
  return std::string(p, strnlen(p, kPageHeaderWidth));
}

// Clears the whole text width first, so a shorter text leaves no tail of the old one. The carried
// bytes beyond that width are kept.
void setPageHeaderText(LayoutEntry& e, const std::string& text) {
  std::fill(e.carried.begin(), e.carried.begin() + kPageHeaderWidth, 0);
  std::memcpy(e.carried.data(), text.data(), std::min(text.size(), kPageHeaderWidth));
}

// Gives nullopt when the file is too short for the head fields. The entry offset is returned as
// stored, and entryBytes does the checking when it is followed.
std::optional<LayoutHead> readHead(std::span<const uint8_t> file) {
  ByteReader r(file);
  if (!r.has(kDefaultEntryOffset, kHeadReadSize)) return std::nullopt;
  LayoutHead head;
  head.defaultEntry = r.longAt(kDefaultEntryOffset);
  head.defaultName = r.textAt(kDefaultName, 30);
  head.useDatabaseLayout = r.byteAt(kUseDatabaseLayout) == 1;
  return head;
}

// Returns a view into the caller's buffer, which must outlive it. The stored length leaves out its
// own four bytes, hence the 4 added to each size.
std::optional<std::span<const uint8_t>> entryBytes(std::span<const uint8_t> file, int32_t offset) {
  ByteReader r(file);
  if (offset < 0 || !r.has(static_cast<size_t>(offset), 4)) return std::nullopt;
  const int32_t length = r.longAt(static_cast<size_t>(offset));
  if (length < static_cast<int32_t>(kEntryFixedSize - 4) || !r.has(static_cast<size_t>(offset), size_t(length) + 4)) {
    return std::nullopt;
  }
  auto bytes = file.subspan(static_cast<size_t>(offset), static_cast<size_t>(length) + 4);
  // A full parse whose result is dropped: it ensures that a returned view holds an entry whose
  // item counts agree with its length.
  if (!readEntry(bytes)) return std::nullopt;
  return bytes;
}

// Expects the bytes of exactly one entry, length field included. Fields named by their offset,
// such as byte46 and word302, and the carried block are kept as found so that writeEntry can put
// them back.
std::optional<LayoutEntry> readEntry(std::span<const uint8_t> bytes) {
  ByteReader r(bytes);
  const int32_t length = r.longAt(0);
  if (!r.ok() || length < 0 || static_cast<size_t>(length) + 4 != bytes.size() || bytes.size() < kEntryFixedSize) {
    return std::nullopt;
  }
  LayoutEntry e;
  e.name = r.textAt(4, 30);
  e.pageWidth = r.wordAt(34);
  e.pageHeight = r.wordAt(36);
  e.topMargin = r.wordAt(38);
  e.bottomMargin = r.wordAt(40);
  e.leftMargin = r.wordAt(42);
  e.rightMargin = r.wordAt(44);
  e.byte46 = r.byteAt(46);
  std::memcpy(e.carried.data(), r.bytesAt(47, 200).data(), 200);
  e.font = fontAt(r, 247);
  e.colour = r.longAt(297);
  e.byte301 = r.byteAt(301);
  e.word302 = r.wordAt(302);
  e.word304 = r.wordAt(304);
  e.fieldCode = r.textAt(306, 3);
  const uint16_t items = r.wordAt(309);
  size_t at = kEntryFixedSize;
  // Counts come from the file, so each item and each run of sub-items is checked against the
  // remaining bytes before it is read. With the sizes writeEntry produces, one item with two
  // sub-items ends at 311 + 190 + 2 * 421 = 1343, and the length field must then hold 1339.
  for (uint16_t i = 0; i < items; ++i) {
    if (!r.has(at, kItemFixedSize)) return std::nullopt;
    Item item;
    item.firstWord = r.wordAt(at);
    item.text = r.textAt(at + 2, kTextWidth);
    item.font = fontAt(r, at + 130);
    item.colour = r.longAt(at + 180);
    item.byte184 = r.byteAt(at + 184);
    item.byte185 = r.byteAt(at + 185);
    item.word186 = r.wordAt(at + 186);
    const uint16_t subItems = r.wordAt(at + 188);
    at += kItemFixedSize;
    if (!r.has(at, size_t(subItems) * kSubItemSize)) return std::nullopt;
    for (uint16_t k = 0; k < subItems; ++k, at += kSubItemSize) {
      SubItem s;
      s.firstText = r.textAt(at, kTextWidth);
      s.firstFont = fontAt(r, at + 128);
      s.firstColour = r.longAt(at + 178);
      s.code = r.textAt(at + 182, 3);
      s.valueFont = fontAt(r, at + 185);
      s.valueColour = r.longAt(at + 235);
      s.secondText = r.textAt(at + 239, kTextWidth);
      s.secondFont = fontAt(r, at + 367);
      s.secondColour = r.longAt(at + 417);
      item.subItems.push_back(std::move(s));
    }
    e.items.push_back(std::move(item));
  }
  // The items must fill the entry exactly.
  if (at != bytes.size() || !r.ok()) return std::nullopt;
  return e;
}

// The length is written as 0 and set once the size is known. Fields must be appended in this exact
// order, because readEntry finds them by fixed offsets.
std::string writeEntry(const LayoutEntry& e) {
  ByteBuilder b;
  b.appendLong(0);
  appendText(b, e.name, 30);
  for (uint16_t w : {e.pageWidth, e.pageHeight, e.topMargin, e.bottomMargin, e.leftMargin, e.rightMargin}) {
    b.appendWord(w);
  }
  b.appendByte(e.byte46);
  b.append(e.carried.data(), e.carried.size());
  appendFont(b, e.font);
  b.appendLong(e.colour);
  b.appendByte(e.byte301);
  b.appendWord(e.word302);
  b.appendWord(e.word304);
  // A code of three characters fills its field with no NUL; a shorter one is padded with zeros.
  char code[3] = {};
  std::memcpy(code, e.fieldCode.data(), std::min<size_t>(3, e.fieldCode.size()));
  b.append(code, 3);
  b.appendWord(static_cast<uint32_t>(e.items.size()));
  for (const Item& item : e.items) {
    b.appendWord(item.firstWord);
    appendText(b, item.text, kTextWidth);
    appendFont(b, item.font);
    b.appendLong(item.colour);
    b.appendByte(item.byte184);
    b.appendByte(item.byte185);
    b.appendWord(item.word186);
    b.appendWord(static_cast<uint32_t>(item.subItems.size()));
    for (const SubItem& s : item.subItems) {
      appendText(b, s.firstText, kTextWidth);
      appendFont(b, s.firstFont);
      b.appendLong(s.firstColour);
      char c[3] = {};
      std::memcpy(c, s.code.data(), std::min<size_t>(3, s.code.size()));
      b.append(c, 3);
      appendFont(b, s.valueFont);
      b.appendLong(s.valueColour);
      appendText(b, s.secondText, kTextWidth);
      appendFont(b, s.secondFont);
      b.appendLong(s.secondColour);
    }
  }
  b.setLongAt(0, static_cast<int32_t>(b.size() - 4));
  return b.take();
}

// Builds a complete file in memory. The first entry becomes the current one, as it starts right
// after the head at kHeadSize; with no entries the offset and name stay zero.
std::string writeLayoutFile(const std::vector<LayoutEntry>& entries, bool useDatabaseLayout) {
  ByteBuilder b;
  b.append(kTitle, sizeof kTitle);  // with its NUL
  b.padTo(kHeadSize, 0);
  std::string file = b.take();
  if (!entries.empty()) {
    packLong(static_cast<int32_t>(kHeadSize), file.data() + kDefaultEntryOffset);
    // At most 29 bytes are copied into the zeroed head, so the name there keeps a closing NUL even
    // when the entry's own name fills its 30 bytes.
    std::memcpy(file.data() + kDefaultName, entries[0].name.data(), std::min<size_t>(29, entries[0].name.size()));
  }
  file[kUseDatabaseLayout] = useDatabaseLayout ? 1 : 0;
  for (const LayoutEntry& e : entries) file += writeEntry(e);
  return file;
}

// Lists entries in file order by hopping from length to length, without parsing their bodies.
// Deleted entries are listed too, with an empty name. False means a failed read or size query; a
// bad or cut-off entry just ends the list, and endOfEntries tells those cases apart.
bool walkEntries(File& file, std::vector<EntryHead>* out) {
  out->clear();
  uint64_t size = 0;
  if (!file.size(&size)) return false;
  uint64_t at = kHeadSize;
  while (at + kEntryHeadSize <= size) {
    uint8_t head[kEntryHeadSize];
    if (!file.readExact(at, head, sizeof head)) return false;
    ByteReader r(head, sizeof head);
    const int32_t length = r.longAt(0);
    // A length must at least cover the name, which also rules out negative values and guarantees
    // that the walk moves forward. The sum is made in 64 bits, so a huge length cannot wrap
    // around.
    if (length < static_cast<int32_t>(kNameWidth) || at + 4 + static_cast<uint64_t>(length) > size) break;
    out->push_back({at, length, r.textAt(4, kNameWidth)});
    at += 4 + static_cast<uint64_t>(length);
  }
  return true;
}

// Returns the first entry of that name. An empty name matches nothing, since it would otherwise
// hit deleted entries. The optional ioError separates a failed walk from a name that is absent.
std::optional<EntryHead> findEntry(File& file, const std::string& name, bool* ioError) {
  std::vector<EntryHead> heads;
  const bool ok = walkEntries(file, &heads);
  if (ioError) *ioError = !ok;
  if (name.empty()) return std::nullopt;
  for (const EntryHead& h : heads) {
    if (h.name == name) return h;
  }
  return std::nullopt;
}

// The head must come from a walk of this same file, which has bounded its length. An entry long
// enough for the walk can still be refused by readEntry.
std::optional<LayoutEntry> readEntryAt(File& file, const EntryHead& head) {
  std::string bytes(4 + static_cast<size_t>(head.length), '\0');
  if (!file.readExact(head.offset, bytes.data(), bytes.size())) return std::nullopt;
  return readEntry(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

// Offset, name and source byte go out in a single write, so the head is not updated field by
// field. The zeroed buffer pads a short name.
bool writeCurrentRecord(File& file, int32_t offset, const std::string& name, uint8_t source) {
  uint8_t record[kHeadReadSize] = {};
  packLong(offset, record);
  std::memcpy(record + 4, name.data(), std::min(name.size(), kNameWidth));
  record[kUseDatabaseLayout - kDefaultEntryOffset] = source;
  return file.write(kDefaultEntryOffset, record, sizeof record);
}

// Makes the head for a file whose first entry will follow directly at kHeadSize. The source byte
// stays 0.
std::string newFileHead(const std::string& firstName) {
  std::string head(kHeadSize, '\0');
  std::memcpy(head.data(), kTitle, sizeof kTitle);
  packLong(static_cast<int32_t>(kHeadSize), head.data() + kDefaultEntryOffset);
  std::memcpy(head.data() + kDefaultName, firstName.data(), std::min(firstName.size(), kNameWidth));
  return head;
}

// Gives the offset just past the last walkable entry, which may lie before the end of the file.
// For example, a last entry at 2000 with length 400 ends at 2404; in a file of 2410 bytes the six
// left over are too few for an entry head, and 2404 is returned. On nullopt, damaged tells a bad
// length from a failed read or a file shorter than its head.
std::optional<uint64_t> endOfEntries(File& file, bool* damaged) {
  *damaged = false;
  std::vector<EntryHead> heads;
  uint64_t size = 0;
  if (!walkEntries(file, &heads) || !file.size(&size) || size < kHeadSize) return std::nullopt;
  const uint64_t end = heads.empty() ? kHeadSize : heads.back().offset + 4 + static_cast<uint64_t>(heads.back().length);
  if (end + kEntryHeadSize <= size) {
    // The walk stopped on an entry head that lies whole in the file: a length
    // that runs past the end is a torn append, one below 30 is damage.
    uint8_t length[4];
    if (!file.readExact(end, length, sizeof length)) return std::nullopt;
    if (unpackLong(length) < static_cast<int32_t>(kNameWidth)) {
      *damaged = true;
      return std::nullopt;
    }
  }
  return end;
}

// Cuts off any leftover of a torn append first, so the new entry starts where the walk will look
// for it. An end beyond INT32_MAX is refused because the head stores a signed 32-bit offset. The
// head record is not flushed here; saveEntry does that with its last flush.
bool appendEntry(File& file, const LayoutEntry& entry) {
  bool damaged = false;
  const auto end = endOfEntries(file, &damaged);
  uint64_t size = 0;
  if (!end || !file.size(&size) || *end > INT32_MAX) return false;
  if (size > *end && !file.truncate(*end)) return false;
  size = *end;
  // The entry is in place before the head points at it: a write cut short
  // leaves the previous current layout in force.
  const std::string bytes = writeEntry(entry);
  return file.write(size, bytes.data(), bytes.size()) && file.flush() &&
         writeCurrentRecord(file, static_cast<int32_t>(size), entry.name, kSourceThisFile);
}

// Returns 1 when something was deleted, 0 when no live entry has the name and -1 on a failed read
// or write. The length field stays intact, so later walks still step over the deleted entry.
int markDeleted(File& file, const std::string& name) {
  std::vector<EntryHead> heads;
  if (!walkEntries(file, &heads)) return -1;
  // Every live entry of the name: a save cut short after its append leaves
  // the older one live beside the new one.
  bool found = false;
  const uint8_t zero = 0;
  for (const EntryHead& h : heads) {
    if (name.empty() || h.name != name) continue;
    found = true;
    if (!file.write(h.offset + 4, &zero, 1)) return -1;
  }
  if (!found) return 0;
  uint8_t record[kHeadReadSize];
  if (!file.readExact(kDefaultEntryOffset, record, sizeof record)) return -1;
  const char* current = reinterpret_cast<const char*>(record + 4);
  // If the head names the deleted layout, it is switched to the standard name and the database
  // file as source. The stored name may lack a NUL, hence the bounded length.
  if (std::string(current, strnlen(current, kNameWidth)) == name &&
      !writeCurrentRecord(file, static_cast<int32_t>(kHeadSize), kStandardName, kSourceDatabaseFile)) {
    return -1;
  }
  return file.flush() ? 1 : -1;
}

// Names come in file order, and a name held by two live entries appears twice.
std::optional<std::vector<std::string>> liveNames(File& file) {
  std::vector<EntryHead> heads;
  if (!walkEntries(file, &heads)) return std::nullopt;
  std::vector<std::string> names;
  for (const EntryHead& h : heads) {
    if (!h.name.empty()) names.push_back(h.name);
  }
  return names;
}

// The list of old entries is taken before the append, so the new entry is not among those blanked
// afterwards. If the work stops in between, both versions remain and the next save or delete of
// that name clears them.
Saved saveEntry(File& file, const LayoutEntry& entry) {
  std::vector<EntryHead> before;
  if (!walkEntries(file, &before)) return Saved::failed;
  bool damaged = false;
  // Checked ahead of appendEntry, whose plain false could not tell the caller that the file is
  // damaged.
  if (!endOfEntries(file, &damaged)) return damaged ? Saved::damaged : Saved::failed;
  if (!appendEntry(file, entry)) return Saved::failed;
  const uint8_t zero = 0;
  for (const EntryHead& h : before) {
    if (!h.name.empty() && h.name == entry.name && !file.write(h.offset + 4, &zero, 1)) return Saved::failed;
  }
  return file.flush() ? Saved::done : Saved::failed;
}

// Puts the same code into the live entries, zero-padded to three bytes. Deleted entries and those
// too short to contain the field are skipped without an error.
bool writeTitleCode(File& file, const std::string& code) {
  std::vector<EntryHead> heads;
  if (!walkEntries(file, &heads)) return false;
  char bytes[3] = {};
  std::memcpy(bytes, code.data(), std::min<size_t>(3, code.size()));
  for (const EntryHead& h : heads) {
    if (h.name.empty() || static_cast<uint64_t>(h.length) + 4 < kTitleCodeAt + 3) continue;
    if (!file.write(h.offset + kTitleCodeAt, bytes, sizeof bytes)) return false;
  }
  return file.flush();
}

// Changes text, font and colour with one read and one write, leaving the flush to the caller. The
// entry must reach past byte 301, so a length below 298 is refused.
bool writePageHeaderAt(File& file, const EntryHead& entry, const PageHeader& header) {
  constexpr size_t kEnd = 301;  // the reserved byte stays
  if (static_cast<uint64_t>(entry.length) + 4 < kEnd + 1) return false;
  uint8_t bytes[kEnd - kPageHeaderAt] = {};
  // Bytes 47-300 as they are, so the orientation at 246 goes back unchanged.
  if (!file.readExact(entry.offset + kPageHeaderAt, bytes, sizeof bytes)) return false;
  std::memset(bytes, 0, kPageHeaderWidth);
  std::memcpy(bytes, header.text.data(), std::min(header.text.size(), kPageHeaderWidth));
  // The buffer starts at kPageHeaderAt, so offsets within the entry are reduced by it: with 47,
  // the font lands at index 200 and the colour at 250.
  packFont(header.font, bytes + (247 - kPageHeaderAt));
  packLong(header.colour, bytes + (297 - kPageHeaderAt));
  return file.write(entry.offset + kPageHeaderAt, bytes, sizeof bytes);
}

// Deleted entries are updated as well. The first failure stops the loop, and entries before it
// keep the new header.
bool writePageHeaderAll(File& file, const PageHeader& header) {
  std::vector<EntryHead> heads;
  if (!walkEntries(file, &heads)) return false;
  for (const EntryHead& h : heads) {
    if (!writePageHeaderAt(file, h, header)) return false;
  }
  return file.flush();
}

// Looks for the name first and then falls back to the entry at the head's current offset. An empty
// name goes straight to the fallback, which needs an exact match with an entry's start and does
// not check whether that entry is deleted. Nullopt with ioError false means neither was found.
std::optional<EntryHead> pageHeaderEntry(File& file, const std::string& name, bool* ioError) {
  std::vector<EntryHead> heads;
  *ioError = !walkEntries(file, &heads);
  if (*ioError) return std::nullopt;
  for (const EntryHead& h : heads) {
    if (!name.empty() && h.name == name) return h;
  }
  uint8_t record[4];
  if (!file.readExact(kDefaultEntryOffset, record, sizeof record)) {
    *ioError = true;
    return std::nullopt;
  }
  const int32_t offset = unpackLong(record);
  for (const EntryHead& h : heads) {
    if (static_cast<int64_t>(h.offset) == offset) return h;
  }
  return std::nullopt;
}

}  // namespace tolmeris::layout
