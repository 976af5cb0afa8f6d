/*
 * Builds definitions, input files and settings in memory for the indexing tests, and chains the
 * stages of an indexing run over them. The input builders share one record encoding and differ in
 * what they put before the records. IndexedDatabase carries the state between stages: the analysis
 * leaves its result and key records in members, which the build then sorts, stores and turns into
 * indexes, so the analysis has to come first.
 */
#include "indexing_fixtures.h"

#include "tolmeris/byte_order.h"
#include "tolmeris/index_files.h"
#include "tolmeris/tokenizer.h"

namespace tolmeris::test {

definition::FieldEntry indexField(uint16_t number, const std::string& name, const std::string& code, uint16_t type,
                                  uint16_t length, bool required, bool unique) {
  definition::FieldEntry f;
  f.number = number;
  f.name = name;
  f.code = code;
  f.type = type;
  f.length = length;
  f.checks.required = required;
  f.checks.noDuplicates = unique;
  f.structure = type == 21;
  return f;
}

definition::Definition indexingDefinition(std::vector<definition::FieldEntry> fields, const KeyOptions& options,
                                          const std::vector<definition::AutonumberEntry>& autonumbers) {
  definition::Definition d;
  d.header = definition::makeHeader("Leggi", 1, 3, 2024, 10, 20, 30, autonumbers);
  d.options = definition::makeOptions();
  d.setOptionByte(definition::kStopWords, options.stopWords);
  d.setOptionByte(definition::kKeyRuleFirst, options.shortWords);
  d.setOptionByte(definition::kKeyRuleSecond, options.digits);
  d.setOptionByte(definition::kWordPositions, options.wordPositions);
  d.setOptionByte(definition::kTextsCoded, options.coded ? 1 : 0);
  d.fields = std::move(fields);
  return d;
}

// The last value gets its "~" too: {"a", "b"} gives 5 bytes, a~b~ and byte 2. Values are not
// escaped, so a "~" inside one reads as a value's end.
std::string recordBytes(const std::vector<std::string>& values) {
  std::string out;
  for (const std::string& v : values) {
    out += v;
    out += '~';
  }
  out += '\x02';
  return out;
}

std::string dumpInput(const std::vector<std::vector<std::string>>& records) {
  std::string out = "Tolmeris DBASE";
  // NULs fill the header up to 512 bytes, where the first record starts.
  out.resize(512, '\0');
  return out + plainInput(records);
}

std::string plainInput(const std::vector<std::vector<std::string>>& records) {
  std::string out;
  for (const auto& r : records) out += recordBytes(r);
  return out;
}

std::string recordStoreInput(const std::vector<definition::FieldEntry>& fields,
                             const std::vector<std::vector<std::string>>& records, bool handOff) {
  // The bodies start at 1536, after a table at 1024 with 8 bytes per record. That leaves room for
  // 64 entries, so callers must pass no more records than that.
  std::string out(1536, '\0');
  if (handOff) {
    out.replace(0, 8, "Tolmeris");
  } else {
    out.replace(0, 14, "Tolmeris FDATI");
    // Type and length pairs fill bytes 16 to 399, at most 192 fields, and stop short of the record
    // count at 400. Only the low byte of each is kept: a length of 300 is stored as 44.
    for (size_t i = 0; i < fields.size() && 16 + 2 * i < 400; ++i) {
      out[16 + 2 * i] = static_cast<char>(fields[i].type);
      out[17 + 2 * i] = static_cast<char>(fields[i].length);
    }
  }
  packWord(static_cast<uint32_t>(records.size()), out.data() + 400);
  packLong(1024, out.data() + 512);
  for (size_t r = 0; r < records.size(); ++r) {
    const std::string body = recordBytes(records[r]);
    // The size before the append is where this body will start: with a first body of 4 bytes, the
    // entries hold offsets 1536 and 1540.
    packLong(static_cast<int32_t>(out.size()), out.data() + 1024 + 8 * r);
    packLong(static_cast<int32_t>(body.size()), out.data() + 1028 + 8 * r);
    out += body;
  }
  return out;
}

std::string stopWordFile(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) {
    // Longer words are cut to 20 bytes and shorter ones filled with blanks, so "per" takes 17 of
    // them.
    std::string entry = w.substr(0, 20);
    entry.resize(20, ' ');
    out += entry;
  }
  return out;
}

indexing::RunSettings memoryRunSettings() {
  indexing::RunSettings s;
  s.databaseFolder = "db";
  s.systemFolder = "tolm_000";
  s.localFolder = "local";
  s.separator = '/';
  s.inputPath = "in/DBASE.DAT";
  return s;
}

void RecordingHost::message(std::string_view code, std::string_view insert, std::string_view insert2) {
  std::string m(code);
  // An empty insert leaves no mark, so a message with only its second insert reads like one with
  // only its first.
  if (!insert.empty()) m += ":" + std::string(insert);
  if (!insert2.empty()) m += ":" + std::string(insert2);
  messages.push_back(m);
}

indexing::DictionaryAnswer RecordingHost::translateDictionary(const definition::FieldEntry&, std::string_view value,
                                                              std::string* key) {
  auto it = dictionary.find(std::string(value));
  // The value must match exactly; on a miss the caller's key is left as it was.
  if (it == dictionary.end()) return indexing::DictionaryAnswer::notFound;
  *key = it->second;
  return indexing::DictionaryAnswer::found;
}

bool RecordingHost::convertDocument(const std::string& path, std::string* text) {
  auto it = documents.find(path);
  if (it == documents.end()) return false;
  *text = it->second;
  return true;
}

IndexedDatabase::IndexedDatabase(definition::Definition definition) : def(std::move(definition)) {
  fs.put(path(indexing::kTextsFile), "");
  fs.put(path(indexing::kImagesFile), "");
}

indexing::AnalysisResult IndexedDatabase::analyse(const std::string& input, int32_t firstRecord) {
  fs.put(path("input.dat"), input);
  indexing::AnalysisSettings s;
  s.databaseFolder = folder;
  s.separator = '/';
  s.inputPath = path("input.dat");
  s.definition = &def;
  s.codePage = codePage;
  s.firstRecord = firstRecord;
  s.threads = threads;
  indexing::MemoryKeySink sink;
  // Only the analysis goes through the wrapper; the input above is put straight into fs. Each call
  // replaces the result and key records of the one before.
  analysis = indexing::analizzaRecord(through ? *through : fs, s, host, sink);
  keyRecords = std::move(sink.bytes);
  return analysis;
}

indexing::BuildResult IndexedDatabase::build() {
  std::string sorted;
  indexing::sortKeyRecords(keyRecords, &sorted);
  fs.put(path("fsortind.ind"), sorted);
  indexing::BuildSettings s;
  s.databaseFolder = folder;
  s.separator = '/';
  s.fields = &def.fields;
  s.wordPositions = def.optionByte(definition::kWordPositions) == 1;
  // The range starts at 1 whatever first record the analysis was given; its end comes from the
  // last analysis.
  s.firstRecord = 1;
  s.nextRecord = analysis.nextRecord;
  return indexing::costruisciIndici(fs, path("fsortind.ind"), s, host);
}

}  // namespace tolmeris::test
