// The headless runner on a database folder on disk: a full run, then an
// incremental one, give the files of one full run over both inputs; its
// exit status and printed codes tell the outcome.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>

#include "tolmeris/indexing/in_process_sort.h"
#include "index_decoding.h"
#include "indexing_fixtures.h"
#include "tolmeris/indexing/indexing_run.h"
#include "tolmeris/catalogue.h"
#include "tolmeris/field_types.h"
#include "tolmeris/thesaurus_file.h"
#include "tolm_index_program.h"

namespace tolmeris::indexing {
namespace {

namespace fsys = std::filesystem;
using test::indexField;
using Output = test::RunnerOutput;
using test::readDiskFile;
using test::runIndexer;
using test::writeDiskFile;

std::vector<definition::FieldEntry> fields() {
  return {indexField(1, "Titolo", "TIT", kFullText, 20), indexField(2, "Numero", "NUM", kAlphanumeric, 10),
          indexField(3, "Tipo", "TIP", kTable, 12)};
}
using Records = std::vector<std::vector<std::string>>;
const Records kFirst = {{"legge regionale sul bilancio", "1/2024", "legge"},
                        {"decreto sulla sanit\xE0", "2/2024", "decreto"},
                        {"norme sul bilancio e sui tributi", "3/2024", "legge"}};
const Records kSecond = {{"nuove norme sul lavoro", "4/2024", "circolare"}, {"bilancio annuale", "5/2024", "legge"}};

// The files of a database folder, in a memory file system under "db".
test::MemoryFileSystem loadFolder(const fsys::path& folder) {
  test::MemoryFileSystem fs;
  for (const auto& entry : fsys::directory_iterator(folder)) fs.put("db/" + entry.path().filename().string(), readDiskFile(entry.path()));
  return fs;
}

class Host : public RunHost {
 public:
  explicit Host(FileSystem& fs) : fs_(fs) {}
  int sortKeyFile(const std::string& path) override { return sortKeyFileInProcess(fs_, path, "local", '/', *this); }

 private:
  FileSystem& fs_;
};

TEST(TolmIndex, FullThenIncrementalGiveTheFilesOfOneFullRun) {
  const fsys::path root = fsys::temp_directory_path() / ("tolm_index_test_" + std::to_string(getpid()));
  fsys::remove_all(root);
  const auto def = test::indexingDefinition(fields());
  writeDiskFile(root / "tolm_000" / "database", *catalogue::writeCatalogue({{7, "Leggi", 1}}));
  writeDiskFile(root / "tolm_007" / "fdef.def", definition::writeDefinition(def));
  const char* binary = std::getenv("TOLMERIS_BINARY_DIR");
  if (binary && fsys::exists(fsys::path(binary) / "system" / "fmsging.fus"))
    fsys::copy_file(fsys::path(binary) / "system" / "fmsging.fus", root / "tolm_000" / "fmsging.fus");
  const fsys::path input = root / "DBASE.DAT";

  EXPECT_EQ(runIndexer("").status, 2);
  EXPECT_EQ(runIndexer(root.string() + " Altro " + input.string()).status, 1);

  writeDiskFile(input, test::dumpInput(kFirst));
  const Output full = runIndexer(root.string() + " Leggi " + input.string());
  EXPECT_EQ(full.status, 0) << full.text;
  EXPECT_NE(full.text.find("H004"), std::string::npos) << full.text;
  EXPECT_NE(full.text.find("phase: keys sorting"), std::string::npos) << full.text;
  EXPECT_FALSE(fsys::exists(input));

  writeDiskFile(input, test::dumpInput(kSecond));
  const Output added = runIndexer(root.string() + " 007 " + input.string());
  EXPECT_EQ(added.status, 0) << added.text;
  EXPECT_NE(added.text.find("H004"), std::string::npos) << added.text;
  EXPECT_NE(added.text.find("incremental run: result 1, next record 6"), std::string::npos) << added.text;

  // An input that is missing: nothing done, status 4, the code printed.
  const Output missing = runIndexer(root.string() + " Leggi " + input.string());
  EXPECT_EQ(missing.status, 4);
  EXPECT_NE(missing.text.find("F002"), std::string::npos) << missing.text;

  test::MemoryFileSystem onDisk = loadFolder(root / "tolm_007");
  test::MemoryFileSystem once;
  once.put("db/fdef.def", definition::writeDefinition(def));
  Records all = kFirst;
  all.insert(all.end(), kSecond.begin(), kSecond.end());
  once.put("in", test::dumpInput(all));
  RunSettings s;
  s.databaseFolder = "db";
  s.localFolder = "local";
  s.separator = '/';
  s.inputPath = "in";
  Host host(once);
  ASSERT_EQ(runIndexing(once, s, host).result, 1);
  EXPECT_EQ(test::decodeIndexes(onDisk, "db", def.fields, true).model, test::decodeIndexes(once, "db", def.fields, true).model);
  for (const char* name : {"db/ftext.ind", "db/fpnt.pnt", "db/find1.ind", "db/find2.ind", "db/ft3.tab"})
    EXPECT_EQ(onDisk.get(name).size(), once.get(name).size()) << name;
  fsys::remove_all(root);
}

// A dictionary field's value is a path of the thesaurus named after the
// field, indexed as the code of its levels; a path the thesaurus lacks is
// rejected, and so is every value once the thesaurus cannot be found.
TEST(TolmIndex, DictionaryPathsAreIndexedAsTheCodesOfTheirLevels) {
  const fsys::path root = fsys::temp_directory_path() / ("tolm_index_dictionary_" + std::to_string(getpid()));
  fsys::remove_all(root);
  const std::vector<definition::FieldEntry> withDictionary = {indexField(1, "Titolo", "TIT", kFullText, 20),
                                                              indexField(2, "Materie", "MAT", kDictionary, 40)};
  const auto def = test::indexingDefinition(withDictionary);
  writeDiskFile(root / "tolm_000" / "database", *catalogue::writeCatalogue({{7, "Leggi", 1}}));
  writeDiskFile(root / "tolm_007" / "fdef.def", definition::writeDefinition(def));
  writeDiskFile(root / "tolm_000" / "tabdict.ths", thesaurus::listRecord("Materie", thesaurus::kKindThesaurus, "dict_002.ths"));
  // Diritto (1) > Civile (1), Penale (3); Economia (2)
  const std::vector<thesaurus::Term> terms = {
      {"Diritto", -1, 1, 1}, {"Civile", 0, 2, 1}, {"Penale", 0, 2, 3}, {"Economia", -1, 1, 2}};
  writeDiskFile(root / "tolm_000" / "dict_002.ths", thesaurus::writeThesaurus(terms, "T" + std::string(255, ' ')));
  const fsys::path input = root / "DBASE.DAT";
  writeDiskFile(input, test::dumpInput({{"uno", "Diritto|Civile"}, {"due", "Diritto|Privato"}, {"tre", "Diritto|Penale"},
                                {"quattro", "Economia"}}));
  const Output run = runIndexer(root.string() + " Leggi " + input.string());
  EXPECT_EQ(run.status, 0) << run.text;
  EXPECT_NE(run.text.find("S038 1 "), std::string::npos) << run.text;  // one reject, listed in error.txt
  test::MemoryFileSystem onDisk = loadFolder(root / "tolm_007");
  std::map<std::string, std::vector<int32_t>> keys;
  for (const auto& [key, records] : test::decodeIndexes(onDisk, "db", def.fields, true).model) {
    if (key.file.find("find2") == std::string::npos) continue;
    std::string k = key.key;
    while (!k.empty() && k.back() == ' ') k.pop_back();
    for (const auto& [record, positions] : records) keys[k].push_back(record);
  }
  // The rejected record is stored without the value's key.
  EXPECT_EQ(keys, (std::map<std::string, std::vector<int32_t>>{
                      {"0001.0001.", {1}}, {"0001.0003.", {3}}, {"0002.", {4}}}));

  // Without the thesaurus the run stops with the name it looked for.
  fsys::remove(root / "tolm_000" / "tabdict.ths");
  writeDiskFile(input, test::dumpInput({{"cinque", "Economia"}}));
  const Output missing = runIndexer(root.string() + " Leggi " + input.string());
  EXPECT_NE(missing.status, 0) << missing.text;
  EXPECT_NE(missing.text.find("F002"), std::string::npos) << missing.text;
  fsys::remove_all(root);
}

}  // namespace
}  // namespace tolmeris::indexing
