/*
 * Works out from the first bytes what kind of input it has, then lists the offset and length of
 * its records without keeping their contents. Inputs with a catalogue get their spans from the
 * store's reader, while dumps and plain text are scanned by counting '~' separators up to a
 * closing byte 2. Listing stops at the first problem, but spans found before a malformed record
 * stay in the list. RecordReader later turns a span into text through a window held in memory.
 */
#include "input_records.h"

#include <algorithm>
#include <cstring>

#include "tolmeris/byte_order.h"
#include "tolmeris/fdati_store.h"

namespace tolmeris::indexing {

namespace {

constexpr size_t kBlock = 512;
constexpr uint8_t kRecordEnd = 2;

// Cuts the head at 14 bytes or the first zero byte. Both longer marks fill all 14, so what follows
// them is ignored, whereas the bare "Tolmeris" matches only if a zero byte or the end of the input
// comes next.
std::string_view headText(std::span<const uint8_t> head) {
  const size_t n = std::min<size_t>(head.size(), 14);
  std::string_view text(reinterpret_cast<const char*>(head.data()), n);
  const size_t nul = text.find('\0');
  return nul == std::string_view::npos ? text : text.substr(0, nul);
}

bool signatureMatches(const uint8_t* header, const std::vector<definition::FieldEntry>& fields) {
  return fdati::controllaFirmaArchivio(header, fields);
}

// The store and the hand-off file are read by the store's own reader.
void listDataEntry(File& input, InputList* out) {
  fdati::Catalogue catalogue;
  switch (fdati::readCatalogue(input, &catalogue, false)) {
    case fdati::CatalogueStatus::ok:
      break;
    case fdati::CatalogueStatus::ioError:
      out->problem = InputProblem::ioError;
      return;
    default:
      out->problem = InputProblem::damaged;
      return;
  }
  for (const fdati::Entry& e : catalogue.live()) {
    out->records.push_back({static_cast<uint64_t>(e.start), static_cast<uint32_t>(e.length)});
  }
}

void listDump(File& input, uint64_t size, uint64_t start, size_t fieldCount, InputList* out) {
  // The logical end: after the last byte 2 of the last 512 bytes.
  uint64_t end = size;
  // With size 1000 and start 0, the tail covers 488 to 999. A last byte 2 at offset 987 gives end
  // 988, and the 12 bytes after it are ignored. If the tail holds no byte 2, end stays at size and
  // the scan reports a malformed record.
  if (size > start) {
    const uint64_t tailStart = std::max<uint64_t>(start, size > kBlock ? size - kBlock : 0);
    uint8_t tail[kBlock];
    const size_t n = static_cast<size_t>(size - tailStart);
    if (!input.readExact(tailStart, tail, n)) {
      out->problem = InputProblem::ioError;
      return;
    }
    for (size_t i = n; i > 0; --i) {
      if (tail[i - 1] == kRecordEnd) {
        end = tailStart + i;
        break;
      }
    }
  }
  constexpr size_t kChunk = size_t{1} << 20;
  std::vector<uint8_t> chunk(static_cast<size_t>(std::min<uint64_t>(kChunk, end > start ? end - start : 1)));
  uint64_t recordStart = start;
  // Kept outside the chunk loop, like recordStart, so a record may span chunks.
  size_t tildes = 0;
  for (uint64_t pos = start; pos < end;) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(chunk.size(), end - pos));
    if (!input.readExact(pos, chunk.data(), n)) {
      out->problem = InputProblem::ioError;
      return;
    }
    size_t i = 0;
    while (i < n) {
      // Until all separators are counted, a byte 2 is field data. With three fields, "a~b~c~" must
      // be followed at once by byte 2, giving a length of 7 with the terminator included.
      if (tildes < fieldCount) {
        const void* hit = std::memchr(chunk.data() + i, '~', n - i);
        if (!hit) break;
        i = static_cast<size_t>(static_cast<const uint8_t*>(hit) - chunk.data()) + 1;
        ++tildes;
        continue;
      }
      if (chunk[i] != kRecordEnd || pos + i + 1 - recordStart > UINT32_MAX) {
        out->problem = InputProblem::malformedRecord;
        out->badRecord = out->records.size() + 1;
        return;
      }
      out->records.push_back({recordStart, static_cast<uint32_t>(pos + i + 1 - recordStart)});
      recordStart = pos + i + 1;
      tildes = 0;
      ++i;
    }
    pos += n;
  }
  // Catches a record left open at the end, and also a dump shorter than its 512-byte header, where
  // recordStart is already past end. An empty plain input passes with no records.
  if (recordStart != end) {
    out->problem = InputProblem::malformedRecord;
    out->badRecord = out->records.size() + 1;
  }
}

}  // namespace

InputKind classifyInput(std::span<const uint8_t> head) {
  const std::string_view text = headText(head);
  if (text == "Tolmeris" || text == "Tolmeris FDATI") return InputKind::dataEntry;
  if (text == "Tolmeris DBASE") return InputKind::dump;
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
  out.kind = classifyInput({header, headSize});
  // Such a head classifies as plain, so without this test the store would be scanned as text.
  if (out.kind == InputKind::plain && headSize >= 14 && header[0] == ' ' &&
      std::memcmp(header + 1, "olmeris FDATI", 13) == 0) {
    // A record store whose write did not finish: its journal must be
    // replayed before its records can be trusted.
    out.problem = InputProblem::updating;
    return out;
  }
  switch (out.kind) {
    case InputKind::dataEntry:
      if (headSize < kBlock) {
        out.problem = InputProblem::damaged;
        return out;
      }
      if (headText({header, headSize}) == "Tolmeris FDATI" && !signatureMatches(header, fields)) {
        out.problem = InputProblem::signature;
        return out;
      }
      listDataEntry(input, &out);
      break;
    case InputKind::dump:
      listDump(input, size, kBlock, fields.size(), &out);
      break;
    case InputKind::plain:
      listDump(input, size, 0, fields.size(), &out);
      break;
  }
  return out;
}

// The returned view points into the window, so it holds only until a later read reloads it.
bool RecordReader::read(const RecordSpan& span, std::string_view* record) {
  const uint64_t end = span.offset + span.length;
  if (span.offset < windowStart_ || end > windowStart_ + window_.size()) {
    uint64_t size = 0;
    // Checking end against size also keeps the subtraction below from wrapping. A record longer
    // than windowSize_ enlarges the window to fit.
    if (!input_.size(&size) || end > size) return false;
    const size_t n =
        static_cast<size_t>(std::max<uint64_t>(span.length, std::min<uint64_t>(windowSize_, size - span.offset)));
    window_.resize(n);
    if (!input_.readExact(span.offset, window_.data(), n)) {
      // Emptied so that half-read bytes are not taken for the old range on the next call.
      window_.clear();
      return false;
    }
    windowStart_ = span.offset;
  }
  *record = std::string_view(window_).substr(static_cast<size_t>(span.offset - windowStart_), span.length);
  return true;
}

}  // namespace tolmeris::indexing
