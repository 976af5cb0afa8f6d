#include "tolmeris/unique_keys.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "entry_test_host.h"
#include "forwarding_file_system.h"
#include "test_support.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/fdati_store.h"
#include "tolmeris/index_files.h"
#include "tolmeris/key_compare.h"
#include "tolmeris/value_list.h"

using namespace tolmeris;
using namespace tolmeris::entry;

namespace {

definition::FieldEntry field(uint16_t number, const char* name, const char* code, uint16_t type, uint16_t length) {
  definition::FieldEntry f;
  f.number = number, f.name = name, f.code = code, f.type = type, f.length = length;
  f.checks.noDuplicates = true;
  return f;
}

// Title (4, 50), date (10, 10), integer (19, 6), autonumber (20, 7), table (6, 12), decimal (22, 8).
std::vector<definition::FieldEntry> fields() {
  return {field(1, "Titolo", "TIT", 4, 50),     field(2, "Data", "DAT", 10, 10), field(3, "Numero", "NUM", 19, 6),
          field(4, "Protocollo", "PRO", 20, 7), field(5, "Tipo", "TIP", 6, 12),  field(6, "Importo", "IMP", 22, 8)};
}

class UniqueKeys : public ::testing::Test {
 protected:
  EntryDatabase db() {
    return EntryDatabase{test::platformFileSystem(),   dir_.path(), test::separator(), fields(), host_,
                         dir_.file(fdati::kStoreName), current_};
  }
  // A key index of field `number` holding these keys (postings -1 for a removed key).
  void index(int number, std::vector<std::pair<std::string, int32_t>> keys) {
    const EntryDatabase d = db();
    const auto* f = d.field(number);
    const size_t length = keyindex::keyLength(*f, 0);
    std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return compareKeys(a.first, b.first) < 0; });
    std::string bytes;
    for (const auto& [key, postings] : keys) {
      std::string record(length + keyindex::kEntryBytes, '\0');
      keyindex::KeyEntry entry;
      entry.postings = postings;
      keyindex::encodeKeyRecord(reinterpret_cast<uint8_t*>(record.data()), length, key, entry);
      bytes += record;
    }
    test::writeFile(dir_.file(keyindex::keyIndexFileName(number, 0, keyindex::kValueKey)), bytes);
  }
  void store(const std::vector<std::vector<std::string>>& records) {
    fdati::Store s(test::platformFileSystem(), fdati::storeFiles(dir_.path(), test::separator()), fields(), host_);
    ASSERT_EQ(s.apriArchivioEntry(), 1);
    for (const auto& r : records) ASSERT_EQ(s.append(fdati::composeBody(r)), 1);
  }
  // fdef.def whose autonumber table gives field PRO the prefix "AB", 5 digits, next `next`.
  void definitionWithCounter(int32_t next) {
    const auto header = definition::makeHeader("Leggi", 1, 1, 2024, 0, 0, 0, {{"PRO", "AB", 5, next}});
    test::writeFile(dir_.file("fdef.def"), std::string(header.begin(), header.end()) + std::string(512, '\0'));
  }
  int32_t counterInFile() { return unpackLong(test::readFile(dir_.file("fdef.def")).data() + 100 + 14); }

  test::TempDir dir_;
  test::RecordingEntryHost host_;
  int32_t current_ = 0;
};

// The index holds keys in their indexed form and in signed-byte order.
TEST_F(UniqueKeys, TheIndexIsSearchedWithTheKeyThatIndexingWrites) {
  index(1, {{"alfa", 0}, {"beta", -1}, {"\xE8lite", 0}, {"zeta", 0}});
  index(2, {{"20200131", 0}});
  index(3, {{"000042", 0}});
  index(6, {{"0012|500", 0}});
  struct Case {
    int field;
    const char* value;
    int expected;
  };
  const Case cases[] = {
      {1, "alfa", 0},     {1, "alfa   ", 0},  {1, "beta", 1},    {1, "\xE8lite", 0}, {1, "delta", 1},
      {2, "31012020", 0}, {2, "01312020", 1}, {3, "42", 0},      {3, "0042", 0},     {3, "43", 1},
      {6, "12,5", 0},     {6, "0012|500", 0}, {4, "AB00001", 1},  // no index of field 4 yet
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(cercaChiaveFind(db(), c.field, c.value), c.expected);
  }
  EXPECT_TRUE(host_.messages.empty());
  EXPECT_EQ(controllaUnico(db(), 1, "alfa"), 0);
  EXPECT_EQ(host_.messages, std::vector<std::string>{"Q046 alfa Titolo"});
  // An empty index holds nothing.
  index(1, {});
  EXPECT_EQ(cercaChiaveFind(db(), 1, "alfa"), 1);
}

TEST_F(UniqueKeys, TheStoreIsSearchedSkippingTheRecordShown) {
  store({{"uno", "01022020", "", "", "", ""}, {"due", "", "", "", "", ""}, {"tre", "", "", "", "", ""}});
  EXPECT_EQ(cercaValoreArchivio(db(), 1, "due"), 0);
  EXPECT_EQ(cercaValoreArchivio(db(), 1, "quattro"), 1);
  EXPECT_EQ(cercaValoreArchivio(db(), 2, "01022020"), 0);
  // Rewriting record 2 with its own value passes; record 1 shown still checks the others.
  current_ = 2;
  EXPECT_EQ(controllaUnico(db(), 1, "due"), 1);
  current_ = 1;
  EXPECT_EQ(controllaUnico(db(), 1, "tre"), 0);
  EXPECT_EQ(host_.messages, std::vector<std::string>{"Q046 tre Titolo"});
  std::vector<std::string> list = {"nuovo  ", "", "uno "};
  current_ = 0;
  EXPECT_EQ(controllaUnicoLista(db(), 1, list), 0);
  EXPECT_EQ(list, (std::vector<std::string>{"nuovo", "", "uno"}));
  EXPECT_EQ(host_.messages.back(), "Q046 uno Titolo");
}

TEST_F(UniqueKeys, AutonumbersAreCheckedAndTakenFromTheSharedCounter) {
  struct Case {
    const char* name;
    int32_t inFile;  // the next number in fdef.def
    int32_t slot;    // the form's counter
    const char* typed;
    bool yes;
    int result;
    const char* text;
    int32_t fileAfter;
    std::vector<std::string> messages;
  };
  const std::vector<Case> cases = {
      {"the proposed number", 7, 7, "AB00007", true, 1, "AB00007", 8, {}},
      {"prefix in the wrong case", 7, 7, "ab00007", true, 0, "ab00007", 7, {"E025 Protocollo AB"}},
      {"one digit too many", 7, 7, "AB000007", true, 0, "AB000007", 7, {"E022 Protocollo 5"}},
      {"beyond the next, refused", 7, 7, "AB00020", false, 1, "AB00020", 7, {}},
      {"beyond the next, confirmed", 7, 7, "AB00020", true, 1, "AB00020", 21, {}},
      {"below the next", 7, 7, "AB00003", true, 1, "AB00003", 7, {}},
      {"taken by another user", 12, 7, "AB00007", true, 1, "AB00012", 13, {"E024 Protocollo"}},
      {"already indexed", 7, 7, "AB00005", true, 0, "AB00005", 7, {"Q046 AB00005 Protocollo"}},
  };
  index(4, {{"AB00005", 0}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host_.messages.clear();
    host_.answer = c.yes;
    definitionWithCounter(c.inFile);
    AutonumberSlot slot{"AB", 5, c.slot};
    std::string text = c.typed;
    EXPECT_EQ(codiceAutomatico(db(), 4, slot, text), c.result);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(counterInFile(), c.fileAfter);
    EXPECT_EQ(host_.messages, c.messages);
  }
  // A number raised by another user's is checked again.
  host_.messages.clear();
  index(4, {{"AB00009", 0}});
  definitionWithCounter(9);
  AutonumberSlot slot{"AB", 5, 7};
  std::string text = "AB00007";
  EXPECT_EQ(codiceAutomatico(db(), 4, slot, text), 0);
  EXPECT_EQ(host_.messages, (std::vector<std::string>{"E024 Protocollo", "Q046 AB00009 Protocollo"}));
  // A field code missing from the table is refused.
  host_.messages.clear();
  const auto header = definition::makeHeader("Leggi", 1, 1, 2024, 0, 0, 0, {{"XYZ", "AB", 5, 1}});
  test::writeFile(dir_.file("fdef.def"), std::string(header.begin(), header.end()));
  text = "AB00007";
  EXPECT_EQ(codiceAutomatico(db(), 4, slot, text), 0);
  EXPECT_EQ(host_.messages, std::vector<std::string>{"E025 Protocollo"});
}

// The counter is written in one piece: a stop anywhere leaves the old or the new number.
TEST_F(UniqueKeys, ACounterWriteCutShortLeavesOneNumberOrTheOther) {
  definitionWithCounter(7);
  const std::string before = test::readFile(dir_.file("fdef.def"));
  uint64_t operations = 0;
  {
    FaultInjectingFileSystem counting(test::platformFileSystem());
    EntryDatabase d{counting, dir_.path(), test::separator(), fields(), host_, "", 0};
    AutonumberSlot slot{"AB", 5, 7};
    std::string text = "AB00007";
    ASSERT_EQ(codiceAutomatico(d, 4, slot, text), 1);
    operations = counting.operations();
  }
  std::string after = before;
  packLong(8, after.data() + 114);
  int tried = 0, recovered = 0;
  for (uint64_t k = 1; k <= operations; ++k) {
    test::writeFile(dir_.file("fdef.def"), before);
    {
      FaultInjectingFileSystem crashing(test::platformFileSystem());
      crashing.losePowerOnCrash();
      crashing.crashAt(k);
      EntryDatabase d{crashing, dir_.path(), test::separator(), fields(), host_, "", 0};
      AutonumberSlot slot{"AB", 5, 7};
      std::string text = "AB00007";
      EXPECT_EQ(codiceAutomatico(d, 4, slot, text), 0);
    }
    ++tried;
    const std::string now = test::readFile(dir_.file("fdef.def"));
    if (now == before || now == after) ++recovered;
  }
  std::printf("autonumber crash points tried: %d, recovered: %d\n", tried, recovered);
  EXPECT_EQ(recovered, tried);
  EXPECT_GT(tried, 0);
}

// Files that another user holds: every open of a name ending as given is busy.
class HeldByAnother : public test::ForwardingFileSystem {
 public:
  HeldByAnother(FileSystem& inner, std::string held) : ForwardingFileSystem(inner), held_(std::move(held)) {}
  std::unique_ptr<File> open(const std::string& path, OpenMode mode, Share share, FileError* error) override {
    if (path.size() >= held_.size() && path.compare(path.size() - held_.size(), held_.size(), held_) == 0) {
      if (error) *error = FileError::busy;
      return nullptr;
    }
    return ForwardingFileSystem::open(path, mode, share, error);
  }

 private:
  std::string held_;
};

// fdef.def held by an indexing run: the user waits, and giving up refuses the number quietly.
TEST_F(UniqueKeys, ADefinitionHeldByAnotherUserIsWaitedFor) {
  definitionWithCounter(7);
  HeldByAnother held(test::platformFileSystem(), "fdef.def");
  EntryDatabase d{held, dir_.path(), test::separator(), fields(), host_, "", 0};
  AutonumberSlot slot{"AB", 5, 7};
  std::string text = "AB00007";
  EXPECT_EQ(codiceAutomatico(d, 4, slot, text), 0);
  EXPECT_EQ(host_.waits, std::vector<std::string>{dir_.file("fdef.def")});
  EXPECT_TRUE(host_.messages.empty());
  EXPECT_EQ(counterInFile(), 7);
  EXPECT_EQ(slot.counter, 7);
  // A key index held by an indexing run counts as holding nothing.
  index(1, {{"alfa", 0}});
  HeldByAnother heldIndex(test::platformFileSystem(), "find1.ind");
  EntryDatabase e{heldIndex, dir_.path(), test::separator(), fields(), host_, "", 0};
  EXPECT_EQ(cercaChiaveFind(e, 1, "alfa"), 1);
}

TEST_F(UniqueKeys, TableValuesAreAddedOnceAfterTheLastWholeRecord) {
  const std::string path = dir_.file("ft5.tab");
  test::writeFile(path, std::string("legge\0\0\0\0\0\0\0dec", 15));  // a record cut short at the end
  EXPECT_EQ(aggiungiValoreTabella(db(), 5, "decreto  "), 1);
  EXPECT_EQ(aggiungiValoreTabella(db(), 5, "legge"), 1);
  EXPECT_EQ(aggiungiValoreTabella(db(), 5, "   "), 1);
  EXPECT_EQ(aggiungiTabella(db(), 5, {"circolare", "legge", "circolare", ""}), 1);
  EXPECT_EQ(test::readFile(path), std::string("legge\0\0\0\0\0\0\0decreto\0\0\0\0\0circolare\0\0\0", 36));
  EXPECT_TRUE(host_.messages.empty());
}

// A record is compared exactly up to its NUL: a deleted value ("*") or one
// padded with blanks is another value, and the value is added.
TEST_F(UniqueKeys, TableValuesAreComparedExactly) {
  const std::string path = dir_.file("ft5.tab");
  const std::string before = std::string("*legge\0\0\0\0\0\0", 12) + "decreto     ";
  test::writeFile(path, before);
  EXPECT_EQ(aggiungiTabella(db(), 5, {"legge", "decreto", "Legge"}), 1);
  EXPECT_EQ(test::readFile(path), before + std::string("legge\0\0\0\0\0\0\0decreto\0\0\0\0\0Legge\0\0\0\0\0\0\0", 36));
}

// A list whose records hold what no value holds (control bytes, the "~"
// that ends a value in a record text) is named with its path and left as it
// is; the same list sound is extended.
TEST_F(UniqueKeys, ADamagedValueListIsNamedAndNotExtended) {
  const std::string path = dir_.file("ft5.tab");
  const std::string sound = std::string("legge\0\0\0\0\0\0\0", 12) + "decreto     ";
  const struct {
    const char* what;
    std::string list;
  } damaged[] = {
      {"a control byte", std::string(sound).replace(14, 1, "\x01")},
      {"a value end", std::string(sound).replace(2, 1, "~")},
      {"bytes flipped", std::string(sound).replace(12, 8, std::string(8, '\x1F'))},
  };
  for (const auto& c : damaged) {
    test::writeFile(path, c.list);
    host_.messages.clear();
    EXPECT_EQ(aggiungiValoreTabella(db(), 5, "circolare"), -1) << c.what;
    EXPECT_EQ(host_.messages, std::vector<std::string>{"F003 " + path}) << c.what;
    EXPECT_EQ(test::readFile(path), c.list) << c.what;
  }
  test::writeFile(path, sound);
  host_.messages.clear();
  EXPECT_EQ(aggiungiValoreTabella(db(), 5, "circolare"), 1);
  EXPECT_EQ(test::readFile(path), sound + std::string("circolare\0\0\0", 12));
  EXPECT_TRUE(host_.messages.empty());
}

// A value list larger than any sound one is not read into memory: "F003",
// and the list stays as it is.
TEST_F(UniqueKeys, AnOversizedValueListIsRefused) {
  const std::string path = dir_.file("ft5.tab");
  {
    auto f = test::platformFileSystem().open(path, OpenMode::createAlways);
    ASSERT_TRUE(f && f->truncate(value_list::kMaxBytes + 1) && f->flush());
  }
  EXPECT_EQ(aggiungiValoreTabella(db(), 5, "legge"), -1);
  EXPECT_EQ(host_.codes(), std::vector<std::string>{"F003"});
  uint64_t size = 0;
  ASSERT_TRUE(test::platformFileSystem().open(path, OpenMode::read)->size(&size));
  EXPECT_EQ(size, value_list::kMaxBytes + 1);
}

}  // namespace
