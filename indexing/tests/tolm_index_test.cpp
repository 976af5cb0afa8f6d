// The headless runner on a database folder on disk: a full run, then an
// incremental one, give the files of one full run over both inputs; its
// exit status and printed codes tell the outcome.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tolmeris/indexing/in_process_sort.h"
#include "index_decoding.h"
#include "indexing_fixtures.h"
#include "tolmeris/indexing/indexing_run.h"
#include "tolmeris/catalogue.h"
#include "tolmeris/field_types.h"

namespace tolmeris::indexing {
namespace {

namespace fsys = std::filesystem;
using test::indexField;

std::vector<definition::FieldEntry> fields() {
  return {indexField(1, "Titolo", "TIT", kFullText, 20), indexField(2, "Numero", "NUM", kAlphanumeric, 10),
          indexField(3, "Tipo", "TIP", kTable, 12)};
}
using Records = std::vector<std::vector<std::string>>;
const Records kFirst = {{"legge regionale sul bilancio", "1/2024", "legge"},
                        {"decreto sulla sanit\xE0", "2/2024", "decreto"},
                        {"norme sul bilancio e sui tributi", "3/2024", "legge"}};
const Records kSecond = {{"nuove norme sul lavoro", "4/2024", "circolare"}, {"bilancio annuale", "5/2024", "legge"}};

void write(const fsys::path& path, const std::string& bytes) {
  fsys::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}
std::string read(const fsys::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Output {
  int status = -1;
  std::string text;
};
Output runner(const std::string& arguments) {
  Output out;
  FILE* pipe = popen((std::string(TOLM_INDEX_PROGRAM) + " " + arguments + " 2>&1").c_str(), "r");
  if (!pipe) return out;
  char buffer[512];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.text.append(buffer, n);
  const int status = pclose(pipe);
  out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

// The files of a database folder, in a memory file system under "db".
test::MemoryFileSystem loadFolder(const fsys::path& folder) {
  test::MemoryFileSystem fs;
  for (const auto& entry : fsys::directory_iterator(folder)) fs.put("db/" + entry.path().filename().string(), read(entry.path()));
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
  write(root / "tolm_000" / "database", *catalogue::writeCatalogue({{7, "Leggi", 1}}));
  write(root / "tolm_007" / "fdef.def", definition::writeDefinition(def));
  const char* binary = std::getenv("TOLMERIS_BINARY_DIR");
  if (binary && fsys::exists(fsys::path(binary) / "system" / "fmsging.fus"))
    fsys::copy_file(fsys::path(binary) / "system" / "fmsging.fus", root / "tolm_000" / "fmsging.fus");
  const fsys::path input = root / "DBASE.DAT";

  EXPECT_EQ(runner("").status, 2);
  EXPECT_EQ(runner(root.string() + " Altro " + input.string()).status, 1);

  write(input, test::dumpInput(kFirst));
  const Output full = runner(root.string() + " Leggi " + input.string());
  EXPECT_EQ(full.status, 0) << full.text;
  EXPECT_NE(full.text.find("H004"), std::string::npos) << full.text;
  EXPECT_NE(full.text.find("phase: keys sorting"), std::string::npos) << full.text;
  EXPECT_FALSE(fsys::exists(input));

  write(input, test::dumpInput(kSecond));
  const Output added = runner(root.string() + " 007 " + input.string());
  EXPECT_EQ(added.status, 0) << added.text;
  EXPECT_NE(added.text.find("H004"), std::string::npos) << added.text;
  EXPECT_NE(added.text.find("incremental run: result 1, next record 6"), std::string::npos) << added.text;

  // An input that is missing: nothing done, status 4, the code printed.
  const Output missing = runner(root.string() + " Leggi " + input.string());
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

}  // namespace
}  // namespace tolmeris::indexing
