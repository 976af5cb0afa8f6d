// Stops every change of the dictionary files at each of its file operations
// in turn, with a power loss, then reads the files again as the next user
// would: the list names each file and number once and is the old list or
// the new one, and the thesaurus reads as the old tree or the new one, whole.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <set>

#include "dictionary_list.h"
#include "test_support.h"
#include "thesauri_test_support.h"
#include "thesaurus_store.h"

using namespace tolmeris;
using namespace tolmeris::thesauri;
using test::bytes;
using thesaurus::Term;

namespace {

const Date kDate{14, 12, 2026};

// Terms stand in depth-first order, and the second member is the index of the parent in the same
// vector, -1 at the top. Penale {0, 2, 2} is thus under Diritto, on level 2, as its second son.
std::vector<Term> oldTree() {
  return {{"Diritto", -1, 1, 1}, {"Civile", 0, 2, 1}, {"Penale", 0, 2, 2}, {"Economia", -1, 1, 2}};
}
// One term goes and another comes, so the count stays at four and only a comparison of the terms
// tells this tree from the old one.
std::vector<Term> newTree() {
  return {{"Diritto", -1, 1, 1}, {"Civile", 0, 2, 1}, {"Famiglia", 1, 3, 1}, {"Economia", -1, 1, 2}};
}

// The same tree in the older layout.
std::string olderFile() {
  std::string f = thesaurusHeader("Materie", {1, 2, 1995});
  // The ninth byte tells the layouts apart: the header is built with 'N' there, and 'V' makes the
  // loader convert the file.
  f[8] = 'V';
  std::vector<int> textAt;
  for (const Term& t : oldTree()) {
    textAt.push_back(static_cast<int>(f.size()));
    char len[3];
    std::snprintf(len, sizeof len, "%02d", static_cast<int>(t.text.size()));
    f += len + t.text;
  }
  // The offset of the records is known only once all texts are in and before the first record
  // follows: 256 + 9 + 8 + 8 + 10 = 291.
  f.replace(57, 4, test::longs({static_cast<int32_t>(f.size())}));
  // Each pair says whether the term has a son and a following brother, 1 for yes and -1 for no.
  // Diritto has both; Civile has only its brother Penale.
  const int marks[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {-1, -1}};
  for (size_t i = 0; i < 4; ++i) {
    char r[32];
    // Each record is 30 characters: six zeros, three numbers of six places and two of three.
    // Diritto gets 1, 1, 256, 1, 1.
    std::snprintf(r, sizeof r, "000000%6d%6d%6d%3d%3d", marks[i][0], marks[i][1], textAt[i], oldTree()[i].level,
                  oldTree()[i].ordinal);
    f += r;
  }
  return f;
}

class DictionaryCrash : public ::testing::Test {
 protected:
  FileSystem& fs() { return test::platformFileSystem(); }
  SystemFolder system() { return {dir_.path(), test::separator()}; }
  std::string thesaurusPath() { return dir_.file("dict_002.ths"); }

  // Every file of the folder, by name.
  using Files = std::map<std::string, std::string>;
  // Only the names listed here are seen. A change that writes a file of another name needs it
  // added, or restore would leave that file behind for the next round.
  Files capture() {
    Files files;
    for (const char* name : {"tabdict.ths", "tabdict.tmp", "dict_001.ths", "dict_002.ths", "dict_002.old",
                             "dict_002.tmp", "dict_003.ths", "dict_004.ths", "sino_003.ths"}) {
      if (fs().exists(dir_.file(name))) files[name] = test::readFile(dir_.file(name));
    }
    return files;
  }
  // Files the snapshot lacks are removed first, then the rest are written back; an empty snapshot
  // therefore clears the folder.
  void restore(const Files& files) {
    for (const auto& [name, content] : capture()) {
      if (!files.count(name)) fs().remove(dir_.file(name));
    }
    for (const auto& [name, content] : files) test::writeFile(dir_.file(name), content);
  }

  // The list and the thesaurus as the next reader finds them.
  struct State {
    std::vector<std::string> list;  // "name kind number"
    bool listSound = true;
    bool hasTree = false;
    std::vector<Term> tree;
    // A tree that could not be loaded counts as absent and its terms are ignored. listSound takes
    // no part here, so callers check it themselves.
    bool operator==(const State& o) const {
      return list == o.list && hasTree == o.hasTree && (!hasTree || tree == o.tree);
    }
  };
  State read() {
    State s;
    // A missing list reads as an empty one. No case starts or ends with an empty list, so losing
    // the file still counts as a failure.
    const std::string list = fs().exists(system().list()) ? test::readFile(system().list()) : "";
    std::set<int> numbers;
    std::set<std::string> files;
    for (const DictionaryEntry& e : readDictionaryList(bytes(list))) {
      s.list.push_back(e.name + " " + std::to_string(e.kind) + " " + std::to_string(e.number));
      s.listSound &= numbers.insert(e.number).second && files.insert(e.fileName).second &&
                     e.fileName == dictionaryFileName(e.kind, e.number);
      // Every thesaurus the list names can be read.
      if (e.kind == thesaurus::kKindThesaurus) {
        std::vector<Term> terms;
        // This load may write: it puts an interrupted edit back from its .old file and converts
        // the older layout, so recovery itself is under test here.
        const StoreResult r = loadThesaurus(fs(), dir_.file(e.fileName), kDate, &terms);
        s.listSound &= static_cast<bool>(r);
        if (e.number == 2) {
          s.hasTree = static_cast<bool>(r);
          s.tree = terms;
        }
      }
    }
    return s;
  }

  test::TempDir dir_;
};

// Each case runs once undisturbed to count its file operations, then once for each operation with
// the crash placed there.
TEST_F(DictionaryCrash, EveryChangeLeavesTheOldFilesOrTheNew) {
  using Change = std::function<bool(FileSystem&)>;
  struct Case {
    const char* name;
    std::function<void()> setUp;
    Change change;
  };
  auto listOf = [&](std::initializer_list<std::pair<const char*, int>> records) {
    std::string list;
    for (const auto& [name, number] : records) list += thesaurus::listRecord(name, 1, dictionaryFileName(1, number));
    test::writeFile(system().list(), list);
    for (const auto& [name, number] : records) {
      // Number 2 is left to the case's own set-up; the others get 256 blanks, which load as an
      // empty thesaurus.
      if (number != 2) test::writeFile(dir_.file(dictionaryFileName(1, number)), std::string(256, ' '));
    }
  };
  auto complete = [&](const std::vector<Term>& terms) {
    test::writeFile(thesaurusPath(), thesaurus::writeThesaurus(terms, thesaurusHeader("Materie", kDate)));
  };
  // Leaves the file marked as being edited with its backup beside it, so "save" and "restore"
  // start in the middle of an edit.
  auto edited = [&] {
    complete(oldTree());
    OpenedThesaurus opened;
    ASSERT_TRUE(openForEditing(fs(), thesaurusPath(), kDate, &opened));
  };
  const std::vector<Case> cases = {
      {"registration",
       [&] {
         listOf({{"Primo", 1}, {"Materie", 2}});
         complete(oldTree());
       },
       [&](FileSystem& f) { return static_cast<bool>(registerDictionary(f, system(), "Nuovo", 1, false, nullptr)); }},
      {"registration over a name",
       [&] {
         listOf({{"Primo", 1}, {"Materie", 2}, {"Altro", 4}});
         complete(oldTree());
       },
       [&](FileSystem& f) { return static_cast<bool>(registerDictionary(f, system(), "Primo", 1, true, nullptr)); }},
      {"deletion",
       [&] {
         listOf({{"Primo", 1}, {"Materie", 2}});
         complete(oldTree());
       },
       [&](FileSystem& f) { return static_cast<bool>(removeDictionary(f, system(), "Materie", 1)); }},
      {"save",
       [&] {
         listOf({{"Materie", 2}});
         edited();
       },
       [&](FileSystem& f) {
         return static_cast<bool>(saveThesaurus(f, thesaurusPath(), "Materie", kDate, newTree()));
       }},
      {"opening for editing",
       [&] {
         listOf({{"Materie", 2}});
         complete(oldTree());
       },
       [&](FileSystem& f) {
         OpenedThesaurus opened;
         return static_cast<bool>(openForEditing(f, thesaurusPath(), kDate, &opened));
       }},
      {"restore",
       [&] {
         listOf({{"Materie", 2}});
         edited();
       },
       [&](FileSystem& f) { return static_cast<bool>(restoreBackup(f, thesaurusPath())); }},
      {"conversion",
       [&] {
         listOf({{"Materie", 2}});
         test::writeFile(thesaurusPath(), olderFile());
       },
       [&](FileSystem& f) {
         std::vector<Term> terms;
         return static_cast<bool>(loadThesaurus(f, thesaurusPath(), kDate, &terms));
       }},
  };
  int tried = 0, recovered = 0;
  // For opening, restore and conversion, the states before and after are equal, because the reader
  // ends with the old tree either way; a crash there must not lose it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restore({});
    c.setUp();
    const Files start = capture();
    // The state before, as a reader finds it (a reader may itself repair:
    // so it reads a copy).
    const State before = read();
    restore(start);
    uint64_t operations = 0;
    {
      // Without a crash set, the wrapper only counts, and the count becomes the upper bound of k
      // below.
      FaultInjectingFileSystem counting(fs());
      ASSERT_TRUE(c.change(counting));
      operations = counting.operations();
    }
    const State after = read();
    ASSERT_TRUE(before.listSound);
    ASSERT_TRUE(after.listSound);
    ASSERT_GT(operations, 0u);
    for (uint64_t k = 1; k <= operations; ++k) {
      SCOPED_TRACE("crash at " + std::to_string(k));
      restore(start);
      {
        FaultInjectingFileSystem crashing(fs());
        crashing.losePowerOnCrash();
        crashing.crashAt(k);
        // The deletions of files no list names any more may fail unseen.
        c.change(crashing);
      }
      ++tried;
      const State s = read();
      // Soundness is asked for separately, since a list with a doubled number or an unreadable
      // thesaurus is wrong whatever state it resembles.
      if (s.listSound && (s == before || s == after)) {
        ++recovered;
      } else {
        ADD_FAILURE() << "not recovered";
      }
    }
  }
  std::printf("dictionary crash points tried: %d, recovered: %d\n", tried, recovered);
  EXPECT_EQ(recovered, tried);
  // Keeps the test from passing on hardly any crash points, when recovered would equal tried all
  // the same.
  EXPECT_GT(tried, 30);
}

}  // namespace
