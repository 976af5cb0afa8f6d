// Feeds arbitrary files to the reader of record files (record stores,
// hand-off files, dumps and plain input): every record it lists lies inside
// the file, and a dump's or plain input's records each end with their byte 2
// after the fields' "~" and follow one another.
#include <cstdint>
#include <string>

#include "test_support.h"
#include "tolmeris/dump_file.h"
#include "tolmeris/field_types.h"

using namespace tolmeris;

namespace {

std::vector<definition::FieldEntry> fieldsOf(uint8_t count) {
  std::vector<definition::FieldEntry> fields(count % 4 + 1);
  for (size_t i = 0; i < fields.size(); ++i) {
    fields[i].number = static_cast<uint16_t>(i + 1);
    fields[i].type = i == 0 ? kFullText : kAlphanumeric;
    fields[i].length = static_cast<uint16_t>(10 + i);
  }
  return fields;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const auto fields = fieldsOf(data[0]);
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  test::MemoryFile file(bytes);
  const dump::InputList list = dump::listInputRecords(file, fields);
  dump::RecordReader reader(file, 64);
  uint64_t expectedStart = list.kind == dump::InputKind::dump ? dump::kHeaderSize : 0;
  for (const dump::Span& span : list.records) {
    if (span.length == 0 || span.offset + span.length > bytes.size()) __builtin_trap();
    std::string_view record;
    if (!reader.read(span, &record) || record != std::string_view(bytes).substr(span.offset, span.length))
      __builtin_trap();
    if (list.kind == dump::InputKind::dataEntry) continue;
    size_t tildes = 0;
    for (char c : record) tildes += c == '~';
    if (span.offset != expectedStart || record.back() != dump::kRecordEnd || tildes < fields.size()) __builtin_trap();
    expectedStart = span.offset + span.length;
  }
  std::vector<dump::Span> spans;
  dump::listByDirectory(file, &spans);
  uint64_t bad = 0;
  dump::listRecords(file, 0, fields.size(), &spans, &bad);
  return 0;
}
