#include "tolmeris/dump_file.h"

#include <algorithm>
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

}  // namespace tolmeris::dump
