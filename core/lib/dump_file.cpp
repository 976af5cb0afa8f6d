#include "tolmeris/dump_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "tolmeris/byte_order.h"
#include "tolmeris/field_types.h"
#include "tolmeris/record_store.h"

namespace tolmeris::dump {

namespace {

bool isList(uint16_t type) {
  switch (type) {
    case kTableMulti: case kMulti: case kImage: case kLawReference: case kMultiNotIndexed: case kNormativeLink:
    case kDbLink: case kTableMultiSpan: case kMultiSpan: case kDbLinkSpan:
      return true;
    default:
      return false;
  }
}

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
  if (field.type == kAutomaticCode) return {};
  if (keptAsStored(field.type)) return std::string(stored);
  if (!isList(field.type)) return std::string(stored.substr(0, std::min<size_t>(stored.size(), field.length)));
  std::string out;
  out.reserve(stored.size());
  for (size_t i = 0; i < stored.size();) {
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
  const bool coded = definition.optionByte(definition::kTextsCoded) == 1;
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
  const uint64_t whole = pntSize / records::kPntEntrySize * records::kPntEntrySize;
  for (uint64_t at = 0; at < whole; at += entries.size()) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(entries.size(), whole - at));
    if (!pnt.readExact(at, entries.data(), n)) return {DumpStatus::readError, result.records};
    for (size_t e = 0; e < n; e += records::kPntEntrySize) {
      const auto entry = records::unpackPnt({entries.data() + e, records::kPntEntrySize});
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
      if (pending.size() >= kWriteChunk && !flushPending()) return {DumpStatus::writeError, result.records};
    }
  }
  if (!flushPending() || !out.truncate(written) || !out.flush()) return {DumpStatus::writeError, result.records};
  return result;
}

std::optional<int32_t> readRecordCount(File& file) {
  uint8_t bytes[4];
  if (!file.readExact(kCountOffset, bytes, 4)) return std::nullopt;
  return unpackLong(bytes);
}

ListStatus listByDirectory(File& file, std::vector<Span>* out) {
  constexpr size_t kBlock = 512, kBlocks = 128, kEntries = 64;
  out->clear();
  uint64_t size = 0;
  const auto count = readRecordCount(file);
  if (!count || !file.size(&size)) return ListStatus::ioError;
  if (*count < 0) return ListStatus::damaged;
  if (*count == 0) return ListStatus::ok;
  uint8_t directory[kBlock];
  if (size < 2 * kBlock) return ListStatus::damaged;
  if (!file.readExact(kBlock, directory, kBlock)) return ListStatus::ioError;
  uint8_t block[kBlock];
  for (size_t k = 0; k < kBlocks && out->size() < static_cast<size_t>(*count); ++k) {
    const int32_t at = unpackLong(directory + 4 * k);
    if (at == 0) break;
    if (at < 0 || static_cast<uint64_t>(at) + kBlock > size) return ListStatus::damaged;
    if (!file.readExact(static_cast<uint64_t>(at), block, kBlock)) return ListStatus::ioError;
    for (size_t e = 0; e < kEntries && out->size() < static_cast<size_t>(*count); ++e) {
      const int32_t start = unpackLong(block + 8 * e);
      const int32_t length = unpackLong(block + 8 * e + 4);
      if (start == -1) continue;
      if (start == 0) break;
      if (start < 0 || length < 1 || static_cast<uint64_t>(start) + static_cast<uint64_t>(length) > size)
        return ListStatus::damaged;
      out->push_back({start, length});
    }
  }
  return out->size() == static_cast<size_t>(*count) ? ListStatus::ok : ListStatus::damaged;
}

ListStatus listRecords(File& file, uint64_t start, size_t fields, std::vector<Span>* out, size_t* badOrdinal) {
  out->clear();
  uint64_t size = 0;
  if (!file.size(&size)) return ListStatus::ioError;
  if (size > 0x7FFFFFFF) return ListStatus::damaged;
  std::vector<char> chunk(size_t{1} << 20);
  uint64_t recordStart = start;
  size_t tildes = 0;
  for (uint64_t at = start; at < size;) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(chunk.size(), size - at));
    if (!file.readExact(at, chunk.data(), n)) return ListStatus::ioError;
    for (size_t i = 0; i < n; ++i) {
      if (tildes < fields) {
        if (chunk[i] == '~') ++tildes;
        continue;
      }
      if (chunk[i] != kRecordEnd) {
        *badOrdinal = out->size() + 1;
        return ListStatus::malformedRecord;
      }
      const uint64_t end = at + i + 1;
      out->push_back({static_cast<int32_t>(recordStart), static_cast<int32_t>(end - recordStart)});
      recordStart = end;
      tildes = 0;
    }
    at += n;
  }
  if (recordStart != size) {
    *badOrdinal = out->size() + 1;
    return ListStatus::malformedRecord;
  }
  return ListStatus::ok;
}

namespace {

bool flaggedSingle(uint16_t type) {
  switch (type) {
    case kAlphanumeric: case kTable: case kDate: case kCurrency: case kNumericRange: case kInteger: case kAutonumber:
    case kDecimal: case kDbLink: case kAlphanumericSpan: case kTableSpan: case kDateSecondForm: case kDbLinkSpan:
      return true;
    default:
      return false;
  }
}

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

void appendKey(std::string& out, int field, int subField, std::string_view item, int32_t ordinal) {
  if (blank(item)) return;
  std::string r(kDuplicateRecordSize, '\0');
  packWord(static_cast<uint16_t>(kDuplicateRecordSize - 2), r.data());
  char numbers[16];
  std::snprintf(numbers, sizeof numbers, "%04d%04d", field % 10000, subField % 10000);
  std::memcpy(r.data() + 2, numbers, 8);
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
    if (f.checks.noDuplicates || f.type == kAutonumber) return true;
    if (f.type == kStructure) {
      for (const auto& s : f.subFields) {
        if (s.checks.noDuplicates) return true;
      }
    }
  }
  return false;
}

void appendDuplicateKeys(std::string& out, const std::vector<definition::FieldEntry>& fields, std::string_view record,
                         int32_t ordinal) {
  size_t at = 0;
  for (const auto& f : fields) {
    size_t end = record.find('~', at);
    if (end == std::string_view::npos) return;
    const std::string_view value = record.substr(at, end - at);
    at = end + 1;
    if (f.type == kStructure) {
      size_t rowAt = 0;
      while (rowAt < value.size()) {
        size_t rowEnd = value.find('\r', rowAt);
        if (rowEnd == std::string_view::npos) rowEnd = value.size();
        const std::string_view row = value.substr(rowAt, rowEnd - rowAt);
        rowAt = value.find_first_not_of("\r\n", rowEnd);
        if (rowAt == std::string_view::npos) rowAt = value.size();
        size_t m = 0;
        forEachItem(row, '|', [&](std::string_view item) {
          if (m < f.subFields.size() && m < 256) {
            const auto& sub = f.subFields[m];
            const int number = static_cast<int>(m + 1);
            if (sub.checks.noDuplicates) {
              if (sub.type == kMulti) forEachItem(item, '#', [&](std::string_view v) { appendKey(out, f.number, number, v, ordinal); });
              else appendKey(out, f.number, number, item, ordinal);
            }
          }
          ++m;
        });
      }
    } else if (f.checks.noDuplicates || f.type == kAutonumber) {
      if (flaggedSingle(f.type)) appendKey(out, f.number, 0, value, ordinal);
      else if (flaggedMulti(f.type)) forEachItem(value, '|', [&](std::string_view item) { appendKey(out, f.number, 0, item, ordinal); });
    }
  }
}

}  // namespace tolmeris::dump
