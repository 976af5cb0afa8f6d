/*
 * Reads and composes record texts, which are located through fixed-size pointer entries in a
 * second file. A read goes from record number to entry, from entry to a checked byte range, and
 * from the stored bytes through optional decoding to a text that starts with an offset table.
 * RecordRange does the first two steps for a run of records with few file reads, and falls back to
 * the single-record functions for whatever it does not hold.
 */
#include "tolmeris/record_store.h"

#include <algorithm>

#include "tolmeris/byte_order.h"
#include "tolmeris/text_codec.h"

namespace tolmeris::records {

RecordPnt unpackPnt(std::span<const uint8_t> bytes) {
  ByteReader r(bytes);
  RecordPnt e;
  e.textOffset = r.longAt(0);
  e.textLength = r.longAt(4);
  e.indexerFirst = r.longAt(8);
  e.imageOffset = r.longAt(12);
  e.imageCount = r.wordAt(16);
  e.indexerSecond = r.longAt(18);
  e.firstLinks = r.longAt(22);
  e.secondLinks = r.longAt(26);
  return e;
}

// The offsets must match unpackPnt. The image count is a 16-bit word, so the longs after it start
// at 18 and not at a multiple of four.
void packPnt(const RecordPnt& e, uint8_t* out) {
  ByteWriter w(out, kPntEntrySize);
  w.longAt(0, e.textOffset);
  w.longAt(4, e.textLength);
  w.longAt(8, e.indexerFirst);
  w.longAt(12, e.imageOffset);
  w.wordAt(16, e.imageCount);
  w.longAt(18, e.indexerSecond);
  w.longAt(22, e.firstLinks);
  w.longAt(26, e.secondLinks);
}

// Record numbers start at 1, so with 30-byte entries record 3 would begin at byte 60. An entry
// that the file holds only in part counts as absent.
std::optional<uint64_t> entryOffset(int32_t record, uint64_t pntSize) {
  if (record < 1) return std::nullopt;
  const uint64_t at = static_cast<uint64_t>(record - 1) * kPntEntrySize;
  if (at > pntSize || pntSize - at < kPntEntrySize) return std::nullopt;
  return at;
}

// Comparing the length with what is left after the offset avoids a sum that could overflow. An
// empty text at the very end of the file is accepted.
bool textInside(int32_t offset, int32_t length, uint64_t textSize) {
  return offset >= 0 && length >= 0 && static_cast<uint64_t>(offset) <= textSize &&
         static_cast<uint64_t>(length) <= textSize - static_cast<uint64_t>(offset);
}

std::string composeRecordText(const std::vector<std::string>& values) {
  std::string out;
  composeRecordText(values, &out);
  return out;
}

// Offsets count from the end of the table, not from the start of the text. For {"ab", "c"} the
// table takes 8 bytes and holds 0 and 3, followed by "ab~c~".
void composeRecordText(const std::vector<std::string>& values, std::string* out) {
  size_t bytes = values.size() * 4;
  for (const std::string& v : values) bytes += v.size() + 1;
  out->reserve(bytes);
  out->assign(values.size() * 4, '\0');
  uint32_t position = 0;
  for (size_t i = 0; i < values.size(); ++i) {
    packLong(static_cast<int32_t>(position), out->data() + i * 4);
    position += static_cast<uint32_t>(values[i].size() + 1);
  }
  for (const std::string& v : values) {
    *out += v;
    *out += '~';
  }
}

// The strict reader: one offset that is negative, past the body or lower than the one before it
// rejects the whole text. Values are cut by the table, so a '~' within a value survives and only
// one at its end is removed.
std::optional<std::vector<std::string>> splitRecordText(std::string_view text, size_t fields) {
  // Dividing the size keeps a huge field count from overflowing the multiplication below.
  if (fields > text.size() / 4) return std::nullopt;
  const size_t table = fields * 4;
  const size_t body = text.size() - table;
  std::vector<size_t> starts;
  for (size_t i = 0; i < fields; ++i) {
    const int32_t at = unpackLong(text.data() + i * 4);
    if (at < 0 || static_cast<size_t>(at) > body || (!starts.empty() && static_cast<size_t>(at) < starts.back())) {
      return std::nullopt;
    }
    starts.push_back(static_cast<size_t>(at));
  }
  std::vector<std::string> values;
  for (size_t i = 0; i < fields; ++i) {
    const size_t end = i + 1 < fields ? starts[i + 1] : body;
    std::string_view v = text.substr(table + starts[i], end - starts[i]);
    if (!v.empty() && v.back() == '~') v.remove_suffix(1);
    values.emplace_back(v);
  }
  return values;
}

// The lenient counterpart of splitRecordText: a field with an unusable offset comes back empty and
// the others are still read. The views point into `text`, which must outlive them, and each value
// ends at its first '~'.
std::vector<std::string_view> fieldValues(std::string_view text, size_t fields) {
  std::vector<std::string_view> values(fields);
  if (fields == 0 || fields > text.size() / 4) return values;
  const std::string_view body = text.substr(fields * 4);
  for (size_t i = 0; i < fields; ++i) {
    const int32_t at = unpackLong(text.data() + i * 4);
    if (at < 0 || static_cast<size_t>(at) >= body.size()) continue;
    std::string_view v = body.substr(static_cast<size_t>(at));
    if (i + 1 < fields) {
      const int32_t next = unpackLong(text.data() + (i + 1) * 4);
      // An unusable next offset is ignored; the value then runs to its first '~'.
      if (next > at && static_cast<size_t>(next) <= body.size()) v = v.substr(0, static_cast<size_t>(next - at));
    }
    values[i] = v.substr(0, v.find('~'));
  }
  return values;
}

TextStatus readEntry(File& pnt, int32_t record, RecordPnt* entry) {
  uint64_t size = 0;
  if (!pnt.size(&size)) return TextStatus::readError;
  const auto at = entryOffset(record, size);
  if (!at) return TextStatus::noEntry;
  uint8_t bytes[kPntEntrySize];
  if (!pnt.readExact(*at, bytes, sizeof bytes)) return TextStatus::readError;
  *entry = unpackPnt(bytes);
  // The entry is filled in for a deleted record too; readRecordText takes the stored length from
  // it.
  return entry->textOffset == kNone ? TextStatus::deleted : TextStatus::ok;
}

TextStatus readStoredText(File& text, const RecordPnt& entry, std::string* stored) {
  uint64_t size = 0;
  if (!text.size(&size)) return TextStatus::readError;
  // Checked before the buffer is sized, so a damaged length cannot ask for a huge allocation.
  if (!textInside(entry.textOffset, entry.textLength, size)) return TextStatus::damagedEntry;
  stored->assign(static_cast<size_t>(entry.textLength), '\0');
  if (!text.readExact(static_cast<uint64_t>(entry.textOffset), stored->data(), stored->size())) {
    return TextStatus::readError;
  }
  return TextStatus::ok;
}

TextStatus finishText(std::string* text, bool coded) {
  if (coded) {
    auto plain = TextCodec::builtin().decode({reinterpret_cast<const uint8_t*>(text->data()), text->size()});
    if (!plain) return TextStatus::damagedText;
    *text = std::move(*plain);
  }
  if (text->empty()) return TextStatus::damagedText;
  // The last byte is overwritten whatever it was, so that the last field is always terminated.
  text->back() = '~';
  return TextStatus::ok;
}

RecordText readRecordText(File& pnt, File& text, int32_t record, bool coded) {
  RecordText out;
  RecordPnt entry;
  out.status = readEntry(pnt, record, &entry);
  if (out.status == TextStatus::ok || out.status == TextStatus::deleted) out.storedLength = entry.textLength;
  if (out.status != TextStatus::ok) {
    // A deleted record is a normal state, not a fault of its entry. In the text stage below, only
    // a range outside the text file is blamed on the entry.
    out.entryFault = out.status != TextStatus::deleted;
    return out;
  }
  out.status = readStoredText(text, entry, &out.text);
  if (out.status != TextStatus::ok) {
    out.entryFault = out.status == TextStatus::damagedEntry;
    return out;
  }
  out.status = finishText(&out.text, coded);
  return out;
}

// Covers the records from `first` up to but not including `next`. Failures are not reported here:
// the buffers stay empty and later calls read the files directly.
RecordRange::RecordRange(File& pnt, File& text, int32_t first, int32_t next, uint64_t span)
    : pnt_(pnt), text_(text), first_(first) {
  uint64_t pntSize = 0, textSize = 0;
  if (first < 1 || next <= first || !pnt.size(&pntSize)) return;
  const auto at = entryOffset(first, pntSize);
  const uint64_t bytes = static_cast<uint64_t>(next - first) * kPntEntrySize;
  if (!at || pntSize - *at < bytes) return;
  entries_.resize(static_cast<size_t>(bytes));
  if (!pnt.readExact(*at, entries_.data(), entries_.size())) {
    entries_.clear();
    return;
  }
  if (!text.size(&textSize)) return;
  uint64_t low = UINT64_MAX, high = 0;
  for (size_t i = 0; i < entries_.size(); i += kPntEntrySize) {
    const RecordPnt e = unpackPnt(std::span(entries_).subspan(i, kPntEntrySize));
    if (e.textOffset == kNone || !textInside(e.textOffset, e.textLength, textSize)) continue;
    low = std::min(low, static_cast<uint64_t>(e.textOffset));
    high = std::max(high, static_cast<uint64_t>(e.textOffset) + static_cast<uint64_t>(e.textLength));
  }
  // One read spans the lowest start to the highest end, gaps included: texts at 100-150 and
  // 400-480 take 380 bytes. Without any non-empty live text, low is not below high and nothing is
  // read.
  if (low >= high || high - low > span) return;
  texts_.assign(static_cast<size_t>(high - low), '\0');
  if (!text.readExact(low, texts_.data(), texts_.size())) texts_.clear();
  textsAt_ = low;
}

TextStatus RecordRange::entry(int32_t record, RecordPnt* entry) {
  const uint64_t i = static_cast<uint64_t>(record - first_) * kPntEntrySize;
  // The second test also catches an empty buffer. Buffered entries show the file as it was at
  // construction.
  if (record < first_ || i >= entries_.size()) return readEntry(pnt_, record, entry);
  *entry = unpackPnt(std::span(entries_).subspan(static_cast<size_t>(i), kPntEntrySize));
  return entry->textOffset == kNone ? TextStatus::deleted : TextStatus::ok;
}

TextStatus RecordRange::storedText(const RecordPnt& entry, std::string* stored) {
  const uint64_t offset = static_cast<uint64_t>(entry.textOffset);
  // With 380 bytes held from 100, a text of 80 bytes at 400 just fits, since 300 + 80 = 380.
  if (entry.textOffset < 0 || entry.textLength < 0 || offset < textsAt_ ||
      offset - textsAt_ + static_cast<uint64_t>(entry.textLength) > texts_.size())
    return readStoredText(text_, entry, stored);
  stored->assign(texts_, static_cast<size_t>(offset - textsAt_), static_cast<size_t>(entry.textLength));
  return TextStatus::ok;
}

}  // namespace tolmeris::records
