/*
 * Writes stored records to a file in one of three formats: free text with chosen separators, an
 * input dump, or a data-entry file with pointer blocks. For each chosen record `exportRecords`
 * reads the pointer entry, then the stored text, splits it into field values and appends the
 * formatted result to a buffered `Output`. In the data-entry format the header, list and pointer
 * blocks go out first as zeros and are overwritten at the end, once the offsets are known, so
 * `Output::finish` has to come before `PointerBlocks::write`.
 */
#include "record_export.h"

#include <algorithm>

#include "tolmeris/byte_order.h"
#include "tolmeris/citation.h"
#include "tolmeris/dump_file.h"
#include "tolmeris/fdati_store.h"
#include "tolmeris/field_types.h"
#include "tolmeris/record_store.h"

namespace tolmeris::maintenance {

namespace {

// The buffer is written out once it reaches this size; a larger single append is not split.
constexpr size_t kWriteChunk = size_t{1} << 20;

// Each CR becomes "|"; with `dropLf` an LF right after it goes, else every
// LF becomes "|" too.
std::string barredLines(std::string_view v, bool dropLf) {
  std::string out;
  out.reserve(v.size());
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i] == '\r') {
      out += '|';
      // "a\r\nb" becomes "a|b" with `dropLf` and "a||b" without it. An LF with no CR before it is
      // copied unchanged when `dropLf` is set.
      if (dropLf && i + 1 < v.size() && v[i + 1] == '\n') ++i;
    } else if (v[i] == '\n' && !dropLf) {
      out += '|';
    } else {
      out += v[i];
    }
  }
  return out;
}

std::string replaced(std::string_view v, char from, char to) {
  std::string out(v);
  std::replace(out.begin(), out.end(), from, to);
  return out;
}

std::string citationText(std::string_view key) {
  std::string out;
  citation::formattaEstremi(key, &out);
  return out;
}

// The lines of a value (up to each CR, an LF after it skipped).
std::vector<std::string_view> linesOf(std::string_view v) {
  // An empty value gives one empty line, and a value ending in CR gives an empty last line, so
  // callers skip empty ones. The views point into `v` and must not outlive it.
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start <= v.size()) {
    const size_t cr = std::min(v.find('\r', start), v.size());
    lines.push_back(v.substr(start, cr - start));
    start = cr + 1;
    if (start < v.size() && v[start] == '\n') ++start;
    if (cr == v.size()) break;
  }
  return lines;
}

std::string_view relationPhrase(char digit) {
  // \xE8 is a single byte, "è" in Latin-1. An unknown digit gives an empty phrase rather than an
  // error.
  switch (digit) {
    case '0': return " \xE8 citato da ";
    case '1': return " \xE8 abrogato da ";
    case '2': return " \xE8 modificato da ";
    case '3': return " \xE8 sostituito da ";
    default: return {};
  }
}

std::string joinedByBar(const std::vector<std::string>& parts) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += '|';
    out += parts[i];
  }
  return out;
}

// Output streamed through a buffer; the position is the bytes appended.
class Output {
 public:
  explicit Output(File& file) : file_(file) {}
  // False means that a write failed; the bytes then stay in the buffer and `written_` does not
  // move.
  bool append(std::string_view bytes) {
    buffer_.append(bytes);
    return buffer_.size() < kWriteChunk || drain();
  }
  // Counts bytes still in the buffer, so an offset can be taken before its data reaches the file.
  uint64_t position() const { return written_ + buffer_.size(); }
  bool drain() {
    if (buffer_.empty()) return true;
    if (!file_.write(written_, buffer_.data(), buffer_.size())) return false;
    written_ += buffer_.size();
    buffer_.clear();
    return true;
  }
  // The drain comes first so that `written_` covers everything; the truncation then cuts off
  // whatever a longer earlier file had beyond it.
  bool finish() { return drain() && file_.truncate(written_) && file_.flush(); }

 private:
  File& file_;
  std::string buffer_;
  uint64_t written_ = 0;
};

// The pointer blocks of a data-entry file, kept until the records are out.
class PointerBlocks {
 public:
  explicit PointerBlocks(Output& out) : out_(out) {}
  // Makes room for the next entry: a new block at the end of the data when
  // the last one is full (the first at 1024).
  bool reserve() {
    // Entries are counted by `set`, so a new block is added only when the count is a multiple of
    // the block's capacity, zero included. The zeros appended here hold the block's place until
    // `write` fills it.
    if (entries_ % fdati::kEntriesPerBlock != 0) return true;
    offsets_.push_back(static_cast<int32_t>(out_.position()));
    blocks_.emplace_back(fdati::kBlock, '\0');
    return out_.append(blocks_.back());
  }
  // The entry reserved last: the record's offset and length (a record
  // without a text: deleted, -1 and 0).
  void set(int32_t offset, int32_t length) {
    // Needs a successful `reserve` before each call: without one, the entry after a full block
    // would wrap round and overwrite that block's first entry.
    char* entry = blocks_.back().data() + (entries_ % fdati::kEntriesPerBlock) * 8;
    packLong(offset, entry);
    packLong(length, entry + 4);
    ++entries_;
  }
  // Writes the blocks and their list over the room kept for them.
  bool write(File& file, std::string header) {
    // The list follows the header directly, so `header` must be exactly one block long for the
    // list to land in the second. Unused list places stay zero.
    std::string list(fdati::kBlock, '\0');
    for (size_t i = 0; i < offsets_.size(); ++i) packLong(offsets_[i], list.data() + 4 * i);
    header += list;
    if (!file.write(0, header.data(), header.size())) return false;
    for (size_t i = 0; i < blocks_.size(); ++i) {
      if (!file.write(static_cast<uint64_t>(offsets_[i]), blocks_[i].data(), blocks_[i].size())) return false;
    }
    return file.flush();
  }

 private:
  Output& out_;
  size_t entries_ = 0;
  std::vector<int32_t> offsets_;
  std::vector<std::string> blocks_;
};

}  // namespace

std::string freeValue(const definition::FieldEntry& field, std::string_view v) {
  switch (field.type) {
    case kFullText:
    case kTextFile:
    case kFullTextNotIndexed:
      return "\"" + std::string(v) + "\"";
    case 7: case 8: case 17: case 25: case 28: case 29: case 31:
      return barredLines(v, true);
    case 14: case 21:
      return barredLines(v, false);
    case 10: case 30:
      // "01022024" becomes "01/02/2024". Characters past the eighth are dropped, and a shorter
      // value goes out as it stands.
      if (v.size() < 8) return std::string(v);
      return std::string(v.substr(0, 2)) + "/" + std::string(v.substr(2, 2)) + "/" + std::string(v.substr(4, 4));
    case 18:
      return replaced(v, '|', '/');
    case 22:
      return replaced(v, '|', ',');
    case 13: {
      std::vector<std::string> parts;
      for (std::string_view line : linesOf(v)) {
        if (!line.empty()) parts.push_back(citationText(line));
      }
      return joinedByBar(parts);
    }
    case 23: {
      std::vector<std::string> parts;
      for (std::string_view item : linesOf(v)) {
        if (item.empty()) continue;
        // An item is a citation key, a relation digit and a second citation key at fixed places.
        // Each part is added only if the item is long enough to reach it, so a short item yields
        // just the parts it has.
        std::string text = citationText(item.substr(0, std::min<size_t>(item.size(), citation::kKeyLength)));
        if (item.size() > citation::kRelationAt) text += relationPhrase(item[citation::kRelationAt]);
        if (item.size() > citation::kOwnKeyAt)
          text += citationText(item.substr(citation::kOwnKeyAt, citation::kKeyLength + 1));
        parts.push_back(std::move(text));
      }
      return joinedByBar(parts);
    }
    default:
      return std::string(v);
  }
}

std::string freeRecord(const std::vector<definition::FieldEntry>& fields, const std::vector<std::string>& values,
                       const FreeSeparators& separators) {
  std::string out;
  for (size_t i = 0; i < fields.size(); ++i) {
    // An automatic code leaves out its separator as well as its value, while a missing value still
    // gets its separator, so later fields keep their places. The last field is also followed by
    // one.
    if (fields[i].type == kAutomaticCode) continue;
    if (i < values.size()) out += freeValue(fields[i], values[i]);
    out += separators.field;
  }
  out += separators.record;
  return out;
}

ExportResult exportRecords(File& pnt, File& text, const definition::Definition& definition, const ExportRequest& request,
                           File& file) {
  ExportResult result;
  uint64_t pntSize = 0;
  if (!pnt.size(&pntSize)) return {ExportStatus::readError, 0, 0};
  // Without a list, every whole entry of the pointer file is taken, from record 1 up; an
  // incomplete entry at the end is ignored by the division.
  const bool all = !request.records;
  std::vector<int32_t> chosen;
  if (all) {
    for (uint64_t k = 1; k <= pntSize / records::kPntEntrySize; ++k) chosen.push_back(static_cast<int32_t>(k));
  } else {
    chosen = *request.records;
  }
  const ExportFormat format = request.format;
  // Checked before anything is appended, so a refused request leaves the output file as it was.
  if (format == ExportFormat::dataEntry && chosen.size() > kMaxDataEntryRecords)
    return {ExportStatus::tooManyRecords, 0, 0};

  Output out(file);
  PointerBlocks pointers(out);
  if (format == ExportFormat::input && !out.append(dump::header(0))) return {ExportStatus::writeError, 0, 0};
  // Room for the header and the pointer-block list, which is why the first pointer block starts
  // right after two blocks.
  if (format == ExportFormat::dataEntry && !out.append(std::string(2 * fdati::kBlock, '\0')))
    return {ExportStatus::writeError, 0, 0};

  const bool coded = definition.textsCoded();
  std::string stored;
  for (const int32_t record : chosen) {
    records::RecordPnt entry;
    records::TextStatus status = records::readEntry(pnt, record, &entry);
    if (status == records::TextStatus::readError) return {ExportStatus::readError, result.records, record};
    if (status == records::TextStatus::ok) status = records::readStoredText(text, entry, &stored);
    if (status == records::TextStatus::readError) return {ExportStatus::readError, result.records, record};
    if (status != records::TextStatus::ok) {
      // No text: deleted, or an entry outside the files.
      if (format == ExportFormat::input && !all) return {ExportStatus::noText, result.records, record};
      // In a full data-entry export a record without text still takes an entry, so entry k stays
      // record k: if record 3 is deleted, record 4 still gets the fourth entry. A chosen list in
      // that format simply closes up, and free text skips such records either way.
      if (format == ExportFormat::dataEntry && all) {
        if (!pointers.reserve()) return {ExportStatus::writeError, result.records, record};
        pointers.set(fdati::kDeleted, 0);
      }
      continue;
    }
    auto values = records::finishText(&stored, coded) == records::TextStatus::ok
                      ? records::splitRecordText(stored, definition.fields.size())
                      : std::nullopt;
    if (!values) return {ExportStatus::damagedText, result.records, record};
    bool written = false;
    if (format == ExportFormat::free) {
      written = out.append(freeRecord(definition.fields, *values, request.separators));
    } else {
      const std::string body = dump::dumpRecord(definition.fields, *values);
      // Comes before the position is taken because it may append a pointer block; the other way
      // round, the offset would point at that block instead of the text.
      if (format == ExportFormat::dataEntry && !pointers.reserve())
        return {ExportStatus::writeError, result.records, record};
      const uint64_t at = out.position();
      written = out.append(body);
      if (format == ExportFormat::dataEntry) pointers.set(static_cast<int32_t>(at), static_cast<int32_t>(body.size()));
    }
    if (!written) return {ExportStatus::writeError, result.records, record};
    ++result.records;
    // Asked only after a record has been written, not after a skipped one. Like the error returns
    // in this loop, it leaves without `finish`, so buffered bytes and pointer entries are not in
    // the file.
    if (request.stopRequested && request.stopRequested()) return {ExportStatus::stopped, result.records, record};
  }
  if (!out.finish()) return {ExportStatus::writeError, result.records, 0};
  if (format == ExportFormat::dataEntry) {
    std::string header = fdati::newHeader(definition.fields);
    // Pads the header to a full block, as `PointerBlocks::write` needs.
    header.resize(fdati::kBlock, '\0');
    packWord(static_cast<uint16_t>(result.records), header.data() + fdati::kCountOffset);
    if (!pointers.write(file, header)) return {ExportStatus::writeError, result.records, 0};
  }
  return result;
}

}  // namespace tolmeris::maintenance
