// Feeds arbitrary values to the extractor of each field type: the first bytes
// choose the type, its length, its flags and the options; the rest is the value.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_database.h"

using namespace tolmeris;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const auto& types = test::fuzzFieldTypes();
  const uint16_t type = types[data[0] % types.size()];
  const uint16_t length = static_cast<uint16_t>(1 + data[1] % 40);
  std::string value(reinterpret_cast<const char*>(data) + 3, size - 3);
  // One value: its "~" and byte 2 would end it.
  for (char& c : value) {
    if (c == '~') c = '|';
    if (c == '\x02') c = '#';
  }
  const std::vector<definition::FieldEntry> fields = {test::fuzzField(1, type, length, data[2] & 1, (data[2] >> 1) & 1),
                                                      test::indexField(2, "Nota", "NOT", kFullText, 20)};
  test::KeyOptions options;
  options.shortWords = (data[2] >> 2) & 1;
  options.digits = (data[2] >> 3) & 1;
  test::IndexedDatabase db(test::indexingDefinition(fields, options, test::fuzzAutonumbers(fields)));
  test::FuzzHost host;
  const bool plain = (data[2] >> 4) & 1;  // text files name files in plain input
  db.fs.put("db/input.dat",
            plain ? test::plainInput({{value, "nota"}, {value, ""}}) : test::dumpInput({{value, "nota"}, {value, ""}}));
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
