// Feeds arbitrary input files to the record analysis, then sorts and builds
// the keys it wrote. The first bytes choose the input's form, the options and
// a field table of up to eight fields of any types; the rest is the file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_database.h"
#include "tolmeris/byte_order.h"

using namespace tolmeris;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t count = 1 + data[1] % 8;
  if (size < 2 + count) return 0;
  const std::string rest(reinterpret_cast<const char*>(data) + 2 + count, size - 2 - count);
  std::vector<definition::FieldEntry> fields;
  const auto& types = test::fuzzFieldTypes();
  for (size_t i = 0; i < count; ++i) {
    const uint8_t b = data[2 + i];
    fields.push_back(test::fuzzField(static_cast<uint16_t>(i + 1), types[b % types.size()], 12, b & 0x20, b & 0x40));
  }
  test::KeyOptions options;
  options.shortWords = data[0] & 1;
  options.digits = (data[0] >> 1) & 3;
  options.coded = (data[0] >> 3) & 1;
  test::IndexedDatabase db(test::indexingDefinition(fields, options, test::fuzzAutonumbers(fields)));
  test::FuzzHost host;
  std::string input;
  switch (data[0] >> 6) {
    case 0:
      input = rest;
      break;  // as it is: plain input or any header
    case 1:
      input = test::dumpInput({}) + rest;
      break;  // a dump
    case 2:
      input = test::recordStoreInput(fields, {}, false) + rest;
      break;  // a store with a directory of its own
    default: {
      // A hand-off file whose one record is the rest.
      input = test::recordStoreInput(fields, {}, true);
      packWord(1, input.data() + 400);
      packLong(1536, input.data() + 1024);
      packLong(static_cast<int32_t>(rest.size()), input.data() + 1028);
      input += rest;
      break;
    }
  }
  db.fs.put("db/input.dat", input);
  indexing::AnalysisSettings s;
  s.databaseFolder = "db";
  s.separator = '/';
  s.inputPath = "db/input.dat";
  s.definition = &db.def;
  indexing::MemoryKeySink sink;
  const indexing::AnalysisResult r = indexing::analizzaRecord(db.fs, s, host, sink);
  if (r.result == 1 && r.stored > 0) {
    db.analysis = r;
    db.keyRecords = std::move(sink.bytes);
    // Every key the analysis wrote is one the build takes; with no key at all there is nothing to build.
    const int expected = db.keyRecords.empty() ? 0 : 1;
    if (db.build().result != expected) __builtin_trap();
  }
  return 0;
}
