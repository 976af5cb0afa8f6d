// Databases, input files and a recording host for the indexing tests.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tolmeris/indexing/index_build.h"
#include "tolmeris/indexing/indexing_host.h"
#include "tolmeris/indexing/indexing_run.h"
#include "memory_file_system.h"
#include "tolmeris/indexing/record_analysis.h"
#include "tolmeris/definition_file.h"

namespace tolmeris::test {

definition::FieldEntry indexField(uint16_t number, const std::string& name, const std::string& code, uint16_t type,
                                  uint16_t length, bool required = false, bool unique = false);

struct KeyOptions {
  uint8_t stopWords = 0;
  uint8_t shortWords = 0;
  uint8_t digits = 0;
  uint8_t wordPositions = 1;
  bool coded = false;
};

definition::Definition indexingDefinition(std::vector<definition::FieldEntry> fields, const KeyOptions& options = {},
                                          const std::vector<definition::AutonumberEntry>& autonumbers = {});

// One record: each value and "~", then the byte 2.
std::string recordBytes(const std::vector<std::string>& values);
// A dump DBASE.DAT of these records, and the same records as plain input.
std::string dumpInput(const std::vector<std::vector<std::string>>& records);
std::string plainInput(const std::vector<std::vector<std::string>>& records);
// A record store fdati.dat (signature of `fields`), or with `handOff` the
// hand-off file tolmdoc.tmp (one record).
std::string recordStoreInput(const std::vector<definition::FieldEntry>& fields,
                             const std::vector<std::vector<std::string>>& records, bool handOff = false);

// A 20-byte-entry stop-word list.
std::string stopWordFile(const std::vector<std::string>& words);

// The settings of a run on a database in a memory file system: the folders
// "db", "tolm_000" and "local", '/' between names, the input "in/DBASE.DAT".
indexing::RunSettings memoryRunSettings();

class RecordingHost : public indexing::IndexingHost {
 public:
  void message(std::string_view code, std::string_view insert, std::string_view insert2) override;
  void showText(std::string_view text) override { texts.emplace_back(text); }
  bool interrupted() override { return interruptAt != 0 && ++looks >= interruptAt; }
  indexing::DictionaryAnswer translateDictionary(const definition::FieldEntry& field, std::string_view value,
                                                 std::string* key) override;
  bool convertDocument(const std::string& path, std::string* text) override;

  std::vector<std::string> messages;  // "code" or "code:insert"
  std::vector<std::string> texts;
  std::map<std::string, std::string> dictionary;  // value -> key
  std::map<std::string, std::string> documents;   // path -> text
  int interruptAt = 0;
  int looks = 0;
};

// A database in a memory file system: analysis, an in-memory sort and the
// full build, the way a full indexing run chains them.
struct IndexedDatabase {
  explicit IndexedDatabase(definition::Definition definition);

  std::string path(const std::string& name) const { return folder + "/" + name; }
  std::string file(const std::string& name) const { return fs.get(path(name)); }
  // Analyses `input` (given the name input.dat in the folder) from record `firstRecord`.
  indexing::AnalysisResult analyse(const std::string& input, int32_t firstRecord = 1);
  // Sorts the key records of the last analysis and builds the indexes.
  indexing::BuildResult build();
  // Analyses and builds, and puts the image names where the entries point,
  // as a run's commit does.
  indexing::BuildResult indexAll(const std::string& input) {
    analyse(input);
    if (fs.exists(path(indexing::kNewImagesFile)))
      fs.put(path(indexing::kImagesFile), file(indexing::kImagesFile) + file(indexing::kNewImagesFile));
    return build();
  }

  MemoryFileSystem fs;
  std::string folder = "db";
  definition::Definition def;
  RecordingHost host;
  indexing::AnalysisResult analysis;
  std::string keyRecords;  // as the analysis wrote them
  int codePage = 1252;
  unsigned threads = 0;  // of the analysis; 0: the machine's choice
  // When set, the analysis reaches `fs` through it (a fault-injecting wrapper).
  FileSystem* through = nullptr;
};

}  // namespace tolmeris::test
