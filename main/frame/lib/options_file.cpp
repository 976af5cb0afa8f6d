/*
 * Encodes, decodes and saves options per database in a file made of one header and records of
 * fixed size. A save reads the whole file, finds the record of the same database or the place
 * after the last complete one, builds the new content in memory and replaces the file by way of a
 * temporary name. Records carry no index or length, so their position alone tells where each
 * begins.
 */
#include "options_file.h"

#include <algorithm>
#include <cstring>

#include "tolmeris/byte_order.h"

namespace tolmeris::frame {
namespace {

// Fills the whole field: longer text is cut at size, shorter text is followed by zeros, and text
// of exactly size bytes gets no terminator.
void putText(uint8_t* out, size_t size, const std::string& text) {
  std::memset(out, 0, size);
  std::memcpy(out, text.data(), std::min(text.size(), size));
}

// An incomplete record at the end is not counted, so decoding skips it and a newly added record is
// written over it.
size_t completeRecords(std::span<const uint8_t> file) {
  if (file.size() < kOptionsHeaderSize) return 0;
  return (file.size() - kOptionsHeaderSize) / kOptionRecordSize;
}

}  // namespace

std::array<uint8_t, kOptionsHeaderSize> optionsHeader() {
  std::array<uint8_t, kOptionsHeaderSize> header{};
  std::memcpy(header.data(), kOptionsHeaderText, sizeof(kOptionsHeaderText) - 1);
  return header;
}

std::array<uint8_t, kOptionRecordSize> encodeOptionRecord(const OptionRecord& record) {
  std::array<uint8_t, kOptionRecordSize> out{};
  putText(out.data(), kOptionNameMax, record.database);
  putText(out.data() + 20, kOptionFieldMax, record.listField);
  // Words lie from offset 50 in steps of 2, the flag at 60 and the distance unaligned at 61.
  // decodeOptionRecord repeats these offsets, so both must change together.
  for (size_t i = 0; i < record.reserved.size(); ++i) packWord(record.reserved[i], out.data() + 50 + 2 * i);
  out[60] = record.caseFlag;
  packWord(record.distance, out.data() + 61);
  return out;
}

OptionRecord decodeOptionRecord(std::span<const uint8_t, kOptionRecordSize> bytes) {
  OptionRecord record;
  ByteReader r(bytes);
  record.database = r.textAt(0, kOptionNameMax);
  while (!record.database.empty() && record.database.back() == ' ') record.database.pop_back();
  record.listField = r.textAt(20, kOptionFieldMax);
  for (size_t i = 0; i < record.reserved.size(); ++i) record.reserved[i] = r.wordAt(50 + 2 * i);
  record.caseFlag = r.byteAt(60);
  record.distance = r.wordAt(61);
  return record;
}

std::vector<OptionRecord> decodeOptions(std::span<const uint8_t> file) {
  std::vector<OptionRecord> records;
  const size_t count = completeRecords(file);
  records.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    records.push_back(
        decodeOptionRecord(file.subspan(kOptionsHeaderSize + i * kOptionRecordSize).first<kOptionRecordSize>()));
  }
  return records;
}

// Encoding cuts names to kOptionNameMax, so two longer names that agree up to there count as the
// same database.
bool sameOptionName(const std::string& stored, const std::string& name) {
  return stored.substr(0, kOptionNameMax) == name.substr(0, kOptionNameMax);
}

uint64_t optionRecordOffset(std::span<const uint8_t> file, const std::string& name) {
  const size_t count = completeRecords(file);
  for (size_t i = 0; i < count; ++i) {
    const OptionRecord record =
        decodeOptionRecord(file.subspan(kOptionsHeaderSize + i * kOptionRecordSize).first<kOptionRecordSize>());
    // The first match wins if a name occurs twice.
    if (sameOptionName(record.database, name)) return kOptionsHeaderSize + i * kOptionRecordSize;
  }
  return kOptionsHeaderSize + count * kOptionRecordSize;
}

std::string withOptionRecord(std::span<const uint8_t> file, const OptionRecord& record) {
  const uint64_t offset = optionRecordOffset(file, record.database);
  std::string out(reinterpret_cast<const char*>(file.data()), file.size());
  // The file never shrinks: replacing a record keeps its size, and adding one grows it just far
  // enough to hold the record.
  out.resize(std::max<size_t>(out.size(), static_cast<size_t>(offset) + kOptionRecordSize));
  const auto header = optionsHeader();
  const auto encoded = encodeOptionRecord(record);
  // A file shorter than its header gets the header before any record.
  std::memcpy(out.data(), header.data(), header.size());
  std::memcpy(out.data() + offset, encoded.data(), encoded.size());
  return out;
}

OptionsSave saveOptionRecord(FileSystem& fs, const std::string& path, const OptionRecord& record) {
  std::string bytes;
  {
    FileError error = FileError::none;
    // Opened unshared, and closed at the end of this block so that the handle does not stand in
    // the way of the replacement below.
    auto file = fs.open(path, OpenMode::read, Share::none, &error);
    if (!file && error == FileError::busy) return OptionsSave::busy;
    // A missing file is no error: size stays 0 and the save starts from empty content.
    if (!file && error != FileError::notFound) return OptionsSave::failed;
    uint64_t size = 0;
    if (file && (!file->size(&size) || size > kOptionsFileLimit)) return OptionsSave::failed;
    bytes.resize(static_cast<size_t>(size));
    if (size && !file->readExact(0, bytes.data(), bytes.size())) return OptionsSave::failed;
  }
  const std::string saved = withOptionRecord({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, record);
  FileError createError = FileError::none;
  if (replaceFileContentVia(fs, path, path + ".tmp", saved, &createError)) return OptionsSave::saved;
  return createError == FileError::busy ? OptionsSave::busy : OptionsSave::failed;
}

}  // namespace tolmeris::frame
