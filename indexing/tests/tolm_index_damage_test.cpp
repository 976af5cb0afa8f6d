// An addition by the headless runner to a database one of whose files is
// damaged: the run reads the old files through their checks before it
// changes anything, so it names the damaged file (its full path), exits
// with the failure status and leaves every file of the database as it was.
//
// Damage that no check can tell is left out of the table: a key index cut
// at a record boundary or to nothing, a value list or stop-word list cut at
// an entry's end, a pool or adjacency file cut past every place its keys
// name (no file holds a count of its keys, values, postings or blocks); and
// the deletion log, which the addition only appends to, is not walked.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>

#include "indexing_fixtures.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/catalogue.h"
#include "tolmeris/field_types.h"
#include "tolmeris/index_files.h"
#include "tolmeris/indexing/indexing_run.h"
#include "tolmeris/platform_file_system.h"
#include "tolmeris/record_store.h"
#include "tolm_index_program.h"

namespace tolmeris::indexing {
namespace {

namespace fsys = std::filesystem;
using test::indexField;
using test::readDiskFile;
using test::runIndexer;
using test::writeDiskFile;
using Records = std::vector<std::vector<std::string>>;
using Folder = std::map<std::string, std::string>;

std::vector<definition::FieldEntry> fields() {
  return {indexField(1, "Titolo", "TIT", kFullText, 20), indexField(2, "Numero", "NUM", kAlphanumeric, 10),
          indexField(3, "Tipo", "TIP", kTable, 12),      indexField(4, "Materie", "MAT", kAlphanumericSpan, 30),
          indexField(5, "Foto", "FOT", kImage, 20),      indexField(6, "Data", "DAT", kDate, 10)};
}

const char* const kWords[] = {"legge", "bilancio", "regione", "tributi", "sanita", "comune", "lavoro", "scuola"};

// Every record holds "legge" (its postings are bitmap runs); the other words
// come and go.
Records records(int first, int count) {
  Records out;
  for (int n = first; n < first + count; ++n) {
    std::string title = "legge";
    for (int w = 1; w < 8; ++w) {
      if (n % (w + 2) == 0) title += std::string(" ") + kWords[w];
    }
    if (n == 1 || n == 29 || n == 33) title += " rara";  // a record list, merged by the addition
    out.push_back({title + " n" + std::to_string(n), std::to_string(n) + "/2024", n % 2 ? "legge" : "decreto",
                   std::string(kWords[n % 8]) + " " + kWords[(n + 3) % 8], "foto" + std::to_string(n) + ".bmp",
                   "1203" + std::to_string(1990 + n % 30)});
  }
  return out;
}

Folder readFolder(const fsys::path& folder) {
  Folder out;
  for (const auto& entry : fsys::directory_iterator(folder)) out[entry.path().filename().string()] = readDiskFile(entry.path());
  return out;
}
void writeFolder(const fsys::path& folder, const Folder& files) {
  fsys::remove_all(folder);
  fsys::create_directories(folder);
  for (const auto& [name, bytes] : files) writeDiskFile(folder / name, bytes);
}

// The record (key and entry) of `key` in an index file's bytes.
size_t keyRecordAt(const std::string& index, size_t keyLength, const std::string& key) {
  const size_t size = keyLength + keyindex::kEntryBytes;
  for (size_t at = 0; at + size <= index.size(); at += size) {
    if (keyindex::recordKey(reinterpret_cast<const uint8_t*>(index.data() + at), keyLength) == key) return at;
  }
  ADD_FAILURE() << "no key " << key;
  return 0;
}
keyindex::KeyEntry entryOf(const std::string& index, size_t keyLength, const std::string& key) {
  return keyindex::decodeKeyEntry(reinterpret_cast<const uint8_t*>(index.data() + keyRecordAt(index, keyLength, key)),
                                  keyLength);
}

// A host for the library's own run: its messages as the program prints them.
class LockedRunHost final : public RunHost {
 public:
  void message(std::string_view code, std::string_view insert, std::string_view) override {
    text += std::string(code) + " " + std::string(insert) + "\n";
  }
  int sortKeyFile(const std::string&) override { return -1; }  // the keys of these runs fit in memory
  std::string text;
};

class TolmIndexDamage : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fsys::temp_directory_path() / ("tolm_index_damage_" + std::to_string(getpid()));
    fsys::remove_all(root_);
    test::KeyOptions options;
    options.stopWords = 1;
    const auto def = test::indexingDefinition(fields(), options);
    writeDiskFile(root_ / "tolm_000" / "database", *catalogue::writeCatalogue({{7, "Leggi", 1}}));
    writeDiskFile(root_ / "tolm_000" / "stopword.ths", test::stopWordFile({"del", "della", "sul"}));
    writeDiskFile(folder() / "fdef.def", definition::writeDefinition(def));
    const char* binary = std::getenv("TOLMERIS_BINARY_DIR");
    if (binary && fsys::exists(fsys::path(binary) / "system" / "fmsging.fus"))
      fsys::copy_file(fsys::path(binary) / "system" / "fmsging.fus", root_ / "tolm_000" / "fmsging.fus");
    writeDiskFile(input(), test::dumpInput(records(1, 30)));
    const test::RunnerOutput full = add();
    ASSERT_EQ(full.status, 0) << full.text;
    indexed_ = readFolder(folder());
  }
  void TearDown() override { fsys::remove_all(root_); }

  fsys::path folder() const { return root_ / "tolm_007"; }
  fsys::path input() const { return root_ / "DBASE.DAT"; }
  std::string pathOf(const std::string& name) const { return (folder() / name).string(); }
  test::RunnerOutput add() { return runIndexer(root_.string() + " Leggi " + input().string()); }
  // The settings of a run that takes the lock at its start and walks the old
  // files beside its reading and merge.
  RunSettings lockedRun() const {
    RunSettings s;
    s.databaseFolder = folder().string();
    s.systemFolder = (root_ / "tolm_000").string();
    s.localFolder = s.databaseFolder;
    s.separator = kPathSeparator;
    s.inputPath = input().string();
    s.checkBeside = true;
    return s;
  }

  fsys::path root_;
  Folder indexed_;  // the database after its full run over records 1-30
};

// The addition, undamaged: it passes the checks (and so must every row's
// database but for its one damage).
TEST_F(TolmIndexDamage, ASoundDatabasePassesTheChecks) {
  writeDiskFile(input(), test::dumpInput(records(31, 6)));
  const test::RunnerOutput added = add();
  EXPECT_EQ(added.status, 0) << added.text;
  EXPECT_NE(added.text.find("incremental run: result 1, next record 37"), std::string::npos) << added.text;
}

TEST_F(TolmIndexDamage, ADamagedFileIsNamedAndNothingChanges) {
  const std::string find1 = indexed_.at("find1.ind");
  const size_t k1 = keyindex::kWordKeyLength, r1 = k1 + keyindex::kEntryBytes;
  const keyindex::KeyEntry runs = entryOf(find1, k1, "legge");
  ASSERT_EQ(runs.pool, keyindex::Pool::bitmapRuns);
  // A key whose postings are a record list, which the addition merges.
  const keyindex::KeyEntry list = entryOf(find1, k1, "rara");
  ASSERT_EQ(list.pool, keyindex::Pool::recordList);
  const std::string& pnt = indexed_.at("fpnt.pnt");
  const records::RecordPnt last =
      records::unpackPnt({reinterpret_cast<const uint8_t*>(pnt.data() + pnt.size() - 30), 30});

  auto cutTo = [](size_t size) { return [size](std::string& b) { b.resize(std::min(size, b.size())); }; };
  auto half = [](std::string& b) { b.resize(b.size() / 2); };
  auto zero = [](std::string& b) { b.clear(); };
  auto put = [](size_t at, std::string bytes) {
    return [at, bytes](std::string& b) { b.replace(at, bytes.size(), bytes); };
  };
  auto putLong = [&](size_t at, int32_t value) {
    std::string word(4, '\0');
    packLong(value, word.data());
    return put(at, word);
  };
  struct Case {
    const char* file;
    const char* damage;
    std::function<void(std::string&)> apply;
    const char* named;  // the file the message names: the damaged one unless given
  };
  const Case cases[] = {
      {"fdef.def", "cut to half", half, nullptr},
      {"fpnt.pnt", "cut to half", half, nullptr},
      {"fpnt.pnt", "cut at an entry's end", cutTo(pnt.size() - 3 * 30), nullptr},
      {"fpnt.pnt", "cut to nothing", zero, nullptr},
      // A text offset of a gigabyte: no cut of ftext.ind explains it.
      {"fpnt.pnt", "a text offset changed", put(10 * 30 + 3, "\x40"), nullptr},
      {"fpnt.pnt", "a text length made negative", putLong(12 * 30 + 4, -5), nullptr},
      {"fpnt.pnt", "an image offset changed", put(7 * 30 + 15, "\x40"), nullptr},
      {"ftext.ind", "cut to half", half, nullptr},
      {"ftext.ind", "cut at the last text's start", cutTo(size_t(last.textOffset)), nullptr},
      {"ftext.ind", "cut to nothing", zero, nullptr},
      {"fimg.ind", "cut to half", half, nullptr},
      {"fimg.ind", "cut at the last names' start", cutTo(size_t(last.imageOffset)), nullptr},
      {"fimg.ind", "cut to nothing", zero, nullptr},
      {"find1.ind", "cut inside a key record", cutTo(find1.size() - r1 / 2), nullptr},
      {"find1.ind", "a key out of order", put(5 * r1, "\x7E\x7E\x7E"), nullptr},
      {"find1.ind", "a pool byte of 9", put(4 * r1 + k1 + 4, "\x09"), nullptr},
      {"find1.ind", "a record count past the records", putLong(6 * r1 + k1 + 5, 31), nullptr},
      {"find1.ind", "a postings offset past its pool", putLong(3 * r1 + k1, 0x30000000), nullptr},
      {"find1.ind", "an adjacency head past its file", putLong(3 * r1 + k1 + 13, 0x30000000), nullptr},
      {"find4.ftx", "cut inside a key record", cutTo(indexed_.at("find4.ftx").size() - 7), nullptr},
      {"fstrbin1.pnt", "cut to half", half, nullptr},
      {"fstrbin1.pnt", "cut to nothing", zero, nullptr},
      {"fstrbin1.pnt", "a merged key's list length", putLong(size_t(list.postings), 0x7FFFFFF0), nullptr},
      {"fstrbin2.pnt", "cut to half", half, nullptr},
      {"fstrbin2.pnt", "cut to nothing", zero, nullptr},
      {"fstrbin2.pnt", "a merged key's runs length", putLong(size_t(runs.postings), 0x7FFFFFF0), nullptr},
      {"fadj1.ind", "cut to half", half, nullptr},
      {"fadj1.ind", "cut to nothing", zero, nullptr},
      {"fadj1.ind", "a merged key's block length", putLong(size_t(runs.adjacency), 0x7FFFFFF1), nullptr},
      {"stopword.ths", "cut inside an entry", cutTo(30), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + ", " + c.damage);
    Folder damaged = indexed_;
    ASSERT_TRUE(damaged.count(c.file));
    c.apply(damaged.at(c.file));
    ASSERT_NE(damaged.at(c.file), indexed_.at(c.file));
    writeFolder(folder(), damaged);
    const std::string addition = test::dumpInput(records(31, 6));
    writeDiskFile(input(), addition);

    auto namedAndUnchanged = [&](const std::string& text) {
      const std::string named = pathOf(c.named ? c.named : c.file);
      bool said = false;
      for (size_t at = text.find("F003 "); at != std::string::npos; at = text.find("F003 ", at + 1)) {
        const std::string line = text.substr(at, text.find('\n', at) - at);
        said = said || line.find(named) != std::string::npos;
      }
      EXPECT_TRUE(said) << text;
      // Every file as it was; the run's own new texts, pointers and image
      // names (left by the last run that ended) when it failed after reading
      // the records are gone.
      Folder after = readFolder(folder());
      for (const auto& [name, bytes] : damaged) {
        if (name.ends_with(".new")) continue;
        EXPECT_TRUE(after.count(name) && after[name] == bytes) << name;
      }
      for (const auto& [name, bytes] : after) EXPECT_TRUE(damaged.count(name)) << name;
      EXPECT_EQ(readDiskFile(input()), addition);
    };
    // The program: the records read and merged before the lock, the old
    // files walked beside them.
    const test::RunnerOutput added = add();
    EXPECT_EQ(added.status, 1) << added.text;
    namedAndUnchanged(added.text);
    // The library's run that holds the lock from its start, the old files
    // walked beside it as well.
    writeFolder(folder(), damaged);
    LockedRunHost host;
    const RunResult locked = runIndexing(platformFileSystem(), lockedRun(), host);
    EXPECT_EQ(locked.result, -1) << host.text;
    namedAndUnchanged(host.text);
  }
}

}  // namespace
}  // namespace tolmeris::indexing
