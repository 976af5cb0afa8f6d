/*
 * Writes records out as a text dump and lists the records of such files again. A record is its
 * fields, each closed by a tilde, and then an end byte, so record borders are found by counting
 * tildes. writeRebuildDump goes from the entry and text files to a dump. listInputRecords sorts an
 * input by its first bytes and lists spans either from a store's directory or by a scan;
 * RecordReader then fetches single spans. appendDuplicateKeys makes fixed-size key records from a
 * record's text.
 */
#include "tolmeris/dump_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "tolmeris/byte_order.h"
#include "tolmeris/fdati_store.h"
#include "tolmeris/field_types.h"
#include "tolmeris/record_store.h"

namespace tolmeris::dump {

namespace {

// Types whose items are parted by line breaks in the store; dumpValue turns those into bars.
bool isList(uint16_t type) {
  switch (type) {
    case kTableMulti: case kMulti: case kImage: case kLawReference: case kMultiNotIndexed: case kNormativeLink:
    case kDbLink: case kTableMultiSpan: case kMultiSpan: case kDbLinkSpan:
      return true;
    default:
      return false;
  }
}

// Types dumped byte for byte, neither cut to the field length nor split into items.
bool keptAsStored(uint16_t type) {
  switch (type) {
    case kFullText: case kTextFile: case kFullTextNotIndexed: case kDictionary: case kStructure: case kOleObject:
      return true;
    default:
      return false;
  }
}

constexpr size_t kEntriesPerRead = 1000;
constexpr size_t kWriteChunk = size_t{1} << 20;

}  // namespace

std::string header(int32_t count) {
  std::string h(kHeaderSize, '\0');
  std::memcpy(h.data(), kSignature, sizeof kSignature - 1);
  packLong(count, h.data() + kCountOffset);
  return h;
}

std::string dumpValue(const definition::FieldEntry& field, std::string_view stored) {
  // The value is left out, but dumpRecord still writes the tilde, so later fields keep their
  // place.
  if (field.type == kAutomaticCode) return {};
  if (keptAsStored(field.type)) return std::string(stored);
  // A single value is cut to the length in the field definition.
  if (!isList(field.type)) return std::string(stored.substr(0, std::min<size_t>(stored.size(), field.length)));
  std::string out;
  out.reserve(stored.size());
  for (size_t i = 0; i < stored.size();) {
    // A run of CR and LF that opens with CR becomes one bar: a, CR, LF, CR, LF, b gives a|b. An LF
    // with no CR before it is copied as it is.
    if (stored[i] == '\r') {
      out += '|';
      while (i < stored.size() && (stored[i] == '\r' || stored[i] == '\n')) ++i;
    } else {
      out += stored[i++];
    }
  }
  return out;
}

std::string dumpRecord(const std::vector<definition::FieldEntry>& fields, const std::vector<std::string>& values) {
  std::string out;
  for (size_t i = 0; i < fields.size(); ++i) {
    // A missing value counts as empty and still gets its tilde, since listRecords expects exactly
    // one for each field.
    if (i < values.size()) out += dumpValue(fields[i], values[i]);
    out += '~';
  }
  out += kRecordEnd;
  return out;
}

DumpResult writeRebuildDump(File& pnt, File& text, File& out, const definition::Definition& definition) {
  DumpResult result;
  uint64_t pntSize = 0, textSize = 0;
  if (!pnt.size(&pntSize) || !text.size(&textSize)) return {DumpStatus::readError, 0};
  const bool coded = definition.textsCoded();
  // The header is queued ahead of the first record and goes out with the first write, even when
  // there is no record at all.
  std::string pending = header(0);
  uint64_t written = 0;
  auto flushPending = [&]() {
    if (pending.empty()) return true;
    if (!out.write(written, pending.data(), pending.size())) return false;
    written += pending.size();
    pending.clear();
    return true;
  };
  std::vector<uint8_t> entries(kEntriesPerRead * records::kPntEntrySize);
  // Rounded down to whole entries, so a piece of an entry at the end of the file is not read.
  const uint64_t whole = pntSize / records::kPntEntrySize * records::kPntEntrySize;
  for (uint64_t at = 0; at < whole; at += entries.size()) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(entries.size(), whole - at));
    if (!pnt.readExact(at, entries.data(), n)) return {DumpStatus::readError, result.records};
    for (size_t e = 0; e < n; e += records::kPntEntrySize) {
      const auto entry = records::unpackPnt({entries.data() + e, records::kPntEntrySize});
      // An entry without text, or with one that lies outside the text file, is passed over. A text
      // that lies inside but cannot be read or split ends the dump with an error.
      if (entry.textOffset == records::kNone || !records::textInside(entry.textOffset, entry.textLength, textSize))
        continue;
      std::string stored;
      if (records::readStoredText(text, entry, &stored) != records::TextStatus::ok)
        return {DumpStatus::readError, result.records};
      if (records::finishText(&stored, coded) != records::TextStatus::ok)
        return {DumpStatus::damagedText, result.records};
      auto values = records::splitRecordText(stored, definition.fields.size());
      if (!values) return {DumpStatus::damagedText, result.records};
      pending += dumpRecord(definition.fields, *values);
      ++result.records;
      // Writing once about 1 MiB has gathered keeps memory use from growing with the number of
      // records.
      if (pending.size() >= kWriteChunk && !flushPending()) return {DumpStatus::writeError, result.records};
    }
  }
  // The truncation drops what a longer earlier content of the file would leave behind the last
  // record.
  if (!flushPending() || !out.truncate(written) || !out.flush()) return {DumpStatus::writeError, result.records};
  return result;
}

namespace {

constexpr size_t kBlock = 512;
constexpr size_t kSignatureStart = 16;
constexpr size_t kListChunk = size_t{1} << 20;

// 14 bytes are the length of Tolmeris FDATI, the longest head text that listInputRecords compares
// with a literal. A zero byte ends the text sooner.
std::string_view headText(std::span<const uint8_t> head) {
  const size_t n = std::min<size_t>(head.size(), 14);
  std::string_view text(reinterpret_cast<const char*>(head.data()), n);
  const size_t nul = text.find('\0');
  return nul == std::string_view::npos ? text : text.substr(0, nul);
}

// Whether the field signature of a record store's header (type and length
// byte of each field from 16 on) is that of `fields`, each byte compared
// with the whole number, so that a length above 255 never matches.
bool signatureMatches(ByteReader header, const std::vector<definition::FieldEntry>& fields) {
  // The signature ends where the record count begins, so fields that would fall beyond
  // kCountOffset are not compared.
  for (size_t i = 0; i < fields.size() && kSignatureStart + 2 * i < kCountOffset; ++i) {
    if (header.byteAt(kSignatureStart + 2 * i) != fields[i].type ||
        header.byteAt(kSignatureStart + 2 * i + 1) != fields[i].length)
      return false;
  }
  return header.ok();
}

}  // namespace

std::optional<int32_t> readRecordCount(File& file) {
  uint8_t bytes[4];
  if (!file.readExact(kCountOffset, bytes, 4)) return std::nullopt;
  return unpackLong(bytes);
}

// A record store's directory is read by the store's own reader, the one
// reader of that layout.
ListStatus listByDirectory(File& file, std::vector<Span>* out) {
  out->clear();
  // A store that counts no record lists none, whatever its directory holds.
  const auto count = readRecordCount(file);
  if (!count) return ListStatus::ioError;
  if (*count == 0) return ListStatus::ok;
  fdati::Catalogue catalogue;
  switch (fdati::readCatalogue(file, &catalogue, false)) {
    case fdati::CatalogueStatus::ok:
      break;
    case fdati::CatalogueStatus::ioError:
      return ListStatus::ioError;
    default:
      return ListStatus::damaged;
  }
  for (const fdati::Entry& e : catalogue.live())
    out->push_back({static_cast<uint64_t>(e.start), static_cast<uint32_t>(e.length)});
  return ListStatus::ok;
}

// Scans the range in chunks. recordStart and tildes live outside the chunk loop, so a record may
// begin in one chunk and end in a later one.
ListStatus listRecords(File& file, uint64_t start, uint64_t end, size_t fields, std::vector<Span>* out,
                       uint64_t* badOrdinal) {
  out->clear();
  // Records count from 1 here: with two good ones listed, the bad one is number 3.
  auto malformed = [&] {
    *badOrdinal = out->size() + 1;
    return ListStatus::malformedRecord;
  };
  std::vector<uint8_t> chunk(static_cast<size_t>(std::min<uint64_t>(kListChunk, end > start ? end - start : 1)));
  uint64_t recordStart = start;
  size_t tildes = 0;
  for (uint64_t pos = start; pos < end;) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(chunk.size(), end - pos));
    if (!file.readExact(pos, chunk.data(), n)) return ListStatus::ioError;
    size_t i = 0;
    while (i < n) {
      // While tildes are still missing, any other byte is field text, even one equal to
      // kRecordEnd. With two fields, a~b~ brings the count to 2, and only then is the next byte
      // tested as the record's end.
      if (tildes < fields) {
        const void* hit = std::memchr(chunk.data() + i, '~', n - i);
        if (!hit) break;
        i = static_cast<size_t>(static_cast<const uint8_t*>(hit) - chunk.data()) + 1;
        ++tildes;
        continue;
      }
      const uint64_t recordEnd = pos + i + 1;
      // The byte right after the last tilde must end the record, and the length must fit the 32
      // bits of a span.
      if (chunk[i] != kRecordEnd || recordEnd - recordStart > UINT32_MAX) return malformed();
      out->push_back({recordStart, static_cast<uint32_t>(recordEnd - recordStart)});
      recordStart = recordEnd;
      tildes = 0;
      ++i;
    }
    pos += n;
  }
  // Bytes left behind the last record end belong to an unfinished record. The maximum lets a range
  // that ends before its start pass as empty.
  if (recordStart != std::max(start, end)) return malformed();
  return ListStatus::ok;
}

ListStatus listRecords(File& file, uint64_t start, size_t fields, std::vector<Span>* out, uint64_t* badOrdinal) {
  uint64_t size = 0;
  if (!file.size(&size)) return ListStatus::ioError;
  return listRecords(file, start, size, fields, out, badOrdinal);
}

// Looks for the last kRecordEnd within the final 512 bytes, so that other bytes behind it are not
// taken for a record. With start 0, a size of 2000 and the end byte at 1990, the tail begins at
// 1488, i stops at 503 and the result is 1991.
std::optional<uint64_t> recordsEnd(File& file, uint64_t start) {
  uint64_t size = 0;
  if (!file.size(&size)) return std::nullopt;
  if (size <= start) return size;
  const uint64_t tailStart = std::max<uint64_t>(start, size > kBlock ? size - kBlock : 0);
  uint8_t tail[kBlock];
  const size_t n = static_cast<size_t>(size - tailStart);
  if (!file.readExact(tailStart, tail, n)) return std::nullopt;
  for (size_t i = n; i > 0; --i) {
    if (tail[i - 1] == kRecordEnd) return tailStart + i;
  }
  // With no end byte in the tail the whole size is returned, and listRecords then judges the
  // bytes.
  return size;
}

InputKind classifyInput(std::span<const uint8_t> head) {
  const std::string_view text = headText(head);
  if (text == "Tolmeris" || text == "Tolmeris FDATI") return InputKind::dataEntry;
  if (text == kSignature) return InputKind::dump;
  return InputKind::plain;
}

InputList listInputRecords(File& input, const std::vector<definition::FieldEntry>& fields) {
  InputList out;
  uint64_t size = 0;
  if (!input.size(&size)) {
    out.problem = InputProblem::ioError;
    return out;
  }
  uint8_t header[kBlock] = {};
  const size_t headSize = static_cast<size_t>(std::min<uint64_t>(size, kBlock));
  if (headSize && !input.readExact(0, header, headSize)) {
    out.problem = InputProblem::ioError;
    return out;
  }
  const std::span<const uint8_t> head(header, headSize);
  out.kind = classifyInput(head);
  if (out.kind == InputKind::plain && headText(head) == " olmeris FDATI") {
    // A record store whose write did not finish: its journal must be
    // replayed before its records can be trusted.
    out.problem = InputProblem::updating;
    return out;
  }
  auto listed = [&](ListStatus status) {
    switch (status) {
      case ListStatus::ok: return InputProblem::none;
      case ListStatus::ioError: return InputProblem::ioError;
      case ListStatus::damaged: return InputProblem::damaged;
      case ListStatus::malformedRecord: return InputProblem::malformedRecord;
    }
    return InputProblem::damaged;
  };
  if (out.kind == InputKind::dataEntry) {
    // A store must have its full first block. Under the longer head text the field signature must
    // match too; the short one goes straight to the directory.
    if (headSize < kBlock) {
      out.problem = InputProblem::damaged;
    } else if (headText(head) == "Tolmeris FDATI" && !signatureMatches(ByteReader(head), fields)) {
      out.problem = InputProblem::signature;
    } else {
      out.problem = listed(listByDirectory(input, &out.records));
    }
    return out;
  }
  // A plain input has no header, so its records begin at the first byte.
  const uint64_t start = out.kind == InputKind::dump ? kHeaderSize : 0;
  const auto end = recordsEnd(input, start);
  if (!end) {
    out.problem = InputProblem::ioError;
    return out;
  }
  out.problem = listed(listRecords(input, start, *end, fields.size(), &out.records, &out.badRecord));
  return out;
}

// The view points into the window, so it holds only until a later call refills it. Spans close
// together in rising order share one read.
bool RecordReader::read(const Span& span, std::string_view* record) {
  const uint64_t end = span.offset + span.length;
  if (span.offset < windowStart_ || end > windowStart_ + window_.size()) {
    uint64_t size = 0;
    // This also keeps size - span.offset below from wrapping.
    if (!input_.size(&size) || end > size) return false;
    // Reads ahead up to the window size, but no further than the end of the file and no less than
    // the whole record, even one longer than the window.
    const size_t n =
        static_cast<size_t>(std::max<uint64_t>(span.length, std::min<uint64_t>(windowSize_, size - span.offset)));
    window_.resize(n);
    if (!input_.readExact(span.offset, window_.data(), n)) {
      // An empty window makes the next call read again, where a kept one could serve bytes of the
      // failed read under the old offset.
      window_.clear();
      return false;
    }
    windowStart_ = span.offset;
  }
  *record = std::string_view(window_).substr(static_cast<size_t>(span.offset - windowStart_), span.length);
  return true;
}

namespace {

// Types whose value makes one key as a whole.
bool flaggedSingle(uint16_t type) {
  switch (type) {
    case kAlphanumeric: case kTable: case kDate: case kCurrency: case kNumericRange: case kInteger: case kAutonumber:
    case kDecimal: case kDbLink: case kAlphanumericSpan: case kTableSpan: case kDateSecondForm: case kDbLinkSpan:
      return true;
    default:
      return false;
  }
}

// Types whose value is split at bars, with one key for each item.
bool flaggedMulti(uint16_t type) {
  switch (type) {
    case kTableMulti: case kMulti: case kLawReference: case kDictionary: case kNormativeLink: case kTableMultiSpan:
    case kMultiSpan:
      return true;
    default:
      return false;
  }
}

bool blank(std::string_view item) { return item.find_first_not_of(' ') == std::string_view::npos; }

// Each key is a record of fixed size: a word with the size less 2, field and sub-field in four
// digits each, the item from byte 10 and the ordinal at 267. Field 12 with sub-field 3 gives
// 00120003.
void appendKey(std::string& out, int field, int subField, std::string_view item, int32_t ordinal) {
  // Empty values and those of spaces alone give no key, so they cannot count as duplicates of each
  // other.
  if (blank(item)) return;
  std::string r(kDuplicateRecordSize, '\0');
  packWord(static_cast<uint16_t>(kDuplicateRecordSize - 2), r.data());
  char numbers[16];
  std::snprintf(numbers, sizeof numbers, "%04d%04d", field % 10000, subField % 10000);
  std::memcpy(r.data() + 2, numbers, 8);
  // Longer items are cut to 256 bytes, which end at byte 265 and leave byte 266 zero before the
  // ordinal. Items that differ only after that point get the same key text.
  const size_t n = std::min<size_t>(item.size(), 256);
  std::memcpy(r.data() + 10, item.data(), n);
  packLong(ordinal, r.data() + 267);
  out += r;
}

// Calls `each` with the pieces of `text` between `separator`s, the runs of
// CR and LF around them left out.
template <typename F>
void forEachItem(std::string_view text, char separator, F each) {
  size_t at = 0;
  // at may equal the size, so a separator at the end yields a last empty item: a| gives a and an
  // empty one. Empty text yields one empty item.
  while (at <= text.size()) {
    size_t end = text.find(separator, at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view item = text.substr(at, end - at);
    while (!item.empty() && (item.front() == '\r' || item.front() == '\n')) item.remove_prefix(1);
    while (!item.empty() && (item.back() == '\r' || item.back() == '\n')) item.remove_suffix(1);
    each(item);
    at = end + 1;
  }
}

}  // namespace

bool needsDuplicateList(const std::vector<definition::FieldEntry>& fields) {
  for (const auto& f : fields) {
    // An autonumber is checked for duplicates even when its field does not ask for it.
    // appendDuplicateKeys uses the same condition, so the two must change together.
    if (f.checks.noDuplicates || f.type == kAutonumber) return true;
    if (f.type == kStructure) {
      for (const auto& s : f.subFields) {
        if (s.checks.noDuplicates) return true;
      }
    }
  }
  return false;
}

// Takes a record in its dumped form, with tildes between the fields. The fields are walked in step
// with them, so their order must be that of the record.
void appendDuplicateKeys(std::string& out, const std::vector<definition::FieldEntry>& fields, std::string_view record,
                         int32_t ordinal) {
  size_t at = 0;
  for (const auto& f : fields) {
    size_t end = record.find('~', at);
    // A record with too few tildes ends the work here; keys already added for earlier fields stay
    // in out.
    if (end == std::string_view::npos) return;
    const std::string_view value = record.substr(at, end - at);
    at = end + 1;
    if (f.type == kStructure) {
      size_t rowAt = 0;
      while (rowAt < value.size()) {
        size_t rowEnd = value.find('\r', rowAt);
        if (rowEnd == std::string_view::npos) rowEnd = value.size();
        const std::string_view row = value.substr(rowAt, rowEnd - rowAt);
        // Steps over the whole run of CR and LF, so empty rows between two others are passed over.
        rowAt = value.find_first_not_of("\r\n", rowEnd);
        if (rowAt == std::string_view::npos) rowAt = value.size();
        size_t m = 0;
        forEachItem(row, '|', [&](std::string_view item) {
          // Items beyond the defined sub-fields are ignored.
          if (m < f.subFields.size() && m < 256) {
            const auto& sub = f.subFields[m];
            const int number = static_cast<int>(m + 1);
            if (sub.checks.noDuplicates) {
              // Bars already part the columns of a row, so the items of a multiple sub-field are
              // parted by # instead.
              if (sub.type == kMulti) forEachItem(item, '#', [&](std::string_view v) { appendKey(out, f.number, number, v, ordinal); });
              else appendKey(out, f.number, number, item, ordinal);
            }
          }
          // Counts empty and unchecked items too, since the position in the row decides the
          // sub-field.
          ++m;
        });
      }
    } else if (f.checks.noDuplicates || f.type == kAutonumber) {
      // A type in neither group gives no key, even when its field forbids duplicates. Sub-field 0
      // marks a key of the field itself.
      if (flaggedSingle(f.type)) appendKey(out, f.number, 0, value, ordinal);
      else if (flaggedMulti(f.type)) forEachItem(value, '|', [&](std::string_view item) { appendKey(out, f.number, 0, item, ordinal); });
    }
  }
}

}  // namespace tolmeris::dump
