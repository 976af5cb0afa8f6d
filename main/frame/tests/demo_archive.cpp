/*
 * Builds a searchable archive by running three programs in turn: one defines the database from a
 * description, one writes a dump of records, one indexes that dump. The stop word list is written
 * under the roots before any of them starts. A program that returns nonzero ends the run with a
 * test failure and -1. After the last one, the database's code is looked up by name in the
 * catalogue file.
 */
#include "demo_archive.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "test_support.h"
#include "tolmeris/catalogue.h"
#include "win_test_support.h"

namespace tolmeris::test {

namespace {

// Keeps a path or name with blanks, such as the demo's own name, one argument on a command line.
std::string quoted(const std::string& s) { return "\"" + s + "\""; }

// The demo's stop words as the demo run lays them out: each word padded with
// blanks to 20 bytes, in byte order, once.
std::string stopWordList() {
  std::ifstream in(buildPath("TOLMERIS_SOURCE_DIR", "tools/demo/stopword_ita.txt"));
  std::set<std::string> words;
  for (std::string line; std::getline(in, line);) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    // The cut to 20 bytes keeps the padding length below from wrapping round, and the set merges
    // words that become equal once cut.
    if (!line.empty() && line[0] != '#') words.insert(line.substr(0, 20));
  }
  std::string out;
  // A 5-byte word gets 15 blanks.
  for (const std::string& w : words) out += w + std::string(20 - w.size(), ' ');
  return out;
}

// The records of a dump: a 512-byte header, then each value followed by "~"
// and each record by byte 2.
DemoRecords readDemoDump(const std::string& path) {
  const std::string bytes = readFile(path);
  DemoRecords records;
  std::vector<std::string> record;
  std::string value;
  // A file shorter than the header starts at its own end and gives no records.
  for (size_t i = bytes.size() < 512 ? bytes.size() : 512; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '~') {
      record.push_back(value);
      value.clear();
    } else if (c == '\x02') {
      // A record's last value needs its "~" too: "a~b~" and byte 2 give the values a and b.
      records.push_back(record);
      record.clear();
    } else {
      value += c;
    }
  }
  return records;
}

}  // namespace

int makeDemoArchive(const Roots& roots, int records, DemoRecords* dump) {
  writeFile(roots.system("stopword.ths"), stopWordList());
  const std::string description = buildPath("TOLMERIS_SOURCE_DIR", "tools/demo/archivio_legislativo.txt");
  if (runProgram(quoted(besideTest("create_database.exe")) + " --database-root " + quoted(roots.databaseRoot()) +
                 " --local-root " + quoted(roots.localRoot()) + " --index-options stopwords,digits,positions,coded " +
                 quoted(description)) != 0) {
    ADD_FAILURE() << "the definition tool failed on " << description;
    return -1;
  }
  const std::string input = roots.local("demo.dat");
  if (runProgram(quoted(besideTest("gen-archive.exe")) + " --records " + std::to_string(records) + " --seed 1 " +
                 quoted(input)) != 0) {
    ADD_FAILURE() << "the archive generator failed";
    return -1;
  }
  if (dump) *dump = readDemoDump(input);
  if (runProgram(quoted(besideTest("tolm-index.exe")) + " " + quoted(roots.databaseRoot()) + " " + quoted(kDemoName) +
                 " " + quoted(input)) != 0) {
    ADD_FAILURE() << "the indexer failed on " << input;
    return -1;
  }
  const std::string bytes = readFile(roots.system(catalogue::kFileName));
  const auto demo = catalogue::findByName(
      catalogue::readCatalogue({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}), kDemoName);
  if (!demo) {
    ADD_FAILURE() << "the catalogue names no " << kDemoName;
    return -1;
  }
  return demo->code;
}

}  // namespace tolmeris::test
