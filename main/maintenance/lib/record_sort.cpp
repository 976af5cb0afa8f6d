/*
 * Frames each record of a result as a length-prefixed sort record and, once the bytes are sorted,
 * recovers the record numbers. writeSortRecords reads a record's entry and text, splits out the
 * chosen value, lets sortKey shape it and appendSortRecord frame it, then hands the bytes to the
 * sink. readSortedRecords walks the same framing, so the two sides must change together.
 */
#include "record_sort.h"

#include "tolmeris/byte_order.h"
#include "tolmeris/record_store.h"

namespace tolmeris::maintenance {

namespace {
constexpr size_t kSinkChunk = size_t{1} << 20;
}

bool isSortable(uint16_t type) {
  switch (type) {
    case 4: case 6: case 10: case 15: case 19: case 20: case 22: case 25: case 26: case 27: case 30: case 31:
      return true;
    default:
      return false;
  }
}

std::string sortKey(const definition::FieldEntry& field, std::string_view value) {
  if (field.type == 10 || field.type == 30) {
    if (value.size() < 8) return std::string(1, '\0');
    std::string key;
    // 25121999 becomes 19991225, so byte order is date order.
    key.append(value.substr(4, 4)).append(value.substr(2, 2)).append(value.substr(0, 2));
    key += '\0';
    return key;
  }
  if (field.type == 19) {
    const size_t length = field.length;
    if (value.size() >= length) return std::string(value.substr(0, length));
    // With length 5, "42" gives "00042": equal widths make digit strings compare by value.
    return std::string(length - value.size(), '0') + std::string(value);
  }
  std::string key(value);
  key += '\0';
  return key;
}

void appendSortRecord(std::string* out, std::string_view key, int32_t record) {
  char head[2];
  // The word counts key and number but not itself: a 9-byte date key gives 13, and the record
  // takes 15 bytes.
  packWord(static_cast<uint32_t>(key.size() + 4), head);
  out->append(head, 2);
  out->append(key);
  char number[4];
  packLong(record, number);
  out->append(number, 4);
}

SortStatus writeSortRecords(File& pnt, File& text, const definition::Definition& definition, size_t position,
                            const std::vector<int32_t>& records,
                            const std::function<bool(std::string_view)>& sink,
                            const std::function<bool()>& stopRequested, int32_t* failedRecord) {
  const bool coded = definition.textsCoded();
  const definition::FieldEntry& field = definition.fields.at(position);
  std::string pending, stored;
  for (const int32_t record : records) {
    // Set before the reads, so that on failure it names the record at fault.
    if (failedRecord) *failedRecord = record;
    records::RecordPnt entry;
    records::TextStatus status = records::readEntry(pnt, record, &entry);
    if (status == records::TextStatus::ok) status = records::readStoredText(text, entry, &stored);
    if (status == records::TextStatus::readError) return SortStatus::readError;
    std::string value;
    if (status == records::TextStatus::ok) {
      auto values = records::finishText(&stored, coded) == records::TextStatus::ok
                        ? records::splitRecordText(stored, definition.fields.size())
                        : std::nullopt;
      if (!values) return SortStatus::damagedText;
      value = std::move((*values)[position]);
    }
    // A record deleted since the query sorts with an empty value.
    appendSortRecord(&pending, sortKey(field, value), record);
    // Tested after a whole record is appended, so no piece splits a sort record.
    if (pending.size() >= kSinkChunk) {
      if (!sink(pending)) return SortStatus::readError;
      pending.clear();
    }
    // Stopping here leaves the pending bytes unsent.
    if (stopRequested && stopRequested()) return SortStatus::stopped;
  }
  if (!pending.empty() && !sink(pending)) return SortStatus::readError;
  return SortStatus::ok;
}

bool readSortedRecords(std::string_view bytes, size_t count, std::vector<int32_t>* out) {
  out->clear();
  size_t at = 0;
  while (out->size() < count && at < bytes.size()) {
    if (bytes.size() - at < 2) return false;
    const size_t length = unpackWord(bytes.data() + at);
    // At least two bytes remain here, so the subtraction cannot wrap.
    if (length < 4 || bytes.size() - at - 2 < length) return false;
    out->push_back(unpackLong(bytes.data() + at + 2 + length - 4));
    at += 2 + length;
  }
  // Running out of bytes before count is still true; the size of out tells how many were read.
  return true;
}

}  // namespace tolmeris::maintenance
