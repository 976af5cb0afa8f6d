// Key index lookup, key lengths, the database-items interface, the copy of
// plain and compressed files, and the dictionaries with their thesaurus trees,
// through bastrel's exports on fixture databases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "database_builder.h"
#include "test_support.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/field_table.h"
#include "tolmeris/field_types.h"
#include "tolmeris/index_files.h"
#include "tolmeris/key_compare.h"
#include "tolmeris/paths.h"
#include "tolmeris/thesaurus_file.h"
#include "tolmeris/win/global_memory.h"
#include "win_test_support.h"

namespace tolmeris {
namespace {

using test::MessageLog;
using test::Session;

// The fixture database, the session and the index paths all take this code, so the files written
// by the tests are those the library looks for.
constexpr int kCode = 7;

// Reduces a compare result to -1, 0 or 1, so the tables below state the order alone and do not
// depend on how large a difference a compare returns: 32 gives 1 - 0 = 1, -32 gives 0 - 1 = -1.
int sign(LONG v) {
  return (v > 0) - (v < 0);
}

// Bytes compare as signed characters: \xE0 is -32, so it sorts before "A" (65) and also before the
// NUL that ends a shorter key. That is why "citt\xE0" comes before "citt" while "ABC" comes after
// "AB". Both compares run on the same table, since a difference between them would make a search
// miss keys that the index holds.
TEST(KeyCompares, SignedBytesAndTheEndOfAKeyAsNul) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  };
  const std::vector<Case> cases = {
      {"abc", "abc", 0},        {"abc", "abd", -1},          {"\xE0", "A", -1},       {"A", "\xE0", 1},
      {"citt\xE0", "citt", -1}, {"citt", "citt\xE0", 1},     {"AB", "ABC", -1},       {"", "", 0},
      {"", "a", -1},            {"\xE8", "\xE9", -1},        {"\xFF", "\x80", 1},     {"Z", "a", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sign(myhstrcmp(c.a, c.b)), c.expected) << c.a << " " << c.b;
    // The same order as the index files.
    EXPECT_EQ(sign(compareKeyTexts(c.a, c.b)), c.expected) << c.a << " " << c.b;
  }
  // The bounded compare: a prefix matches, the bound cuts.
  struct Bounded {
    // The bounded compare is not symmetric. "AB" against "ABC" gives 0 because the end of the
    // first text counts as a match, but "ABC" against "AB" gives 1. An empty first text therefore
    // matches anything, and so does a bound of 0.
    const char* a;
    const char* b;
    LONG n;
    int expected;
  };
  for (const Bounded& c : std::vector<Bounded>{{"AB", "ABC", 3, 0},  {"ABC", "AB", 3, 1},   {"ABX", "ABY", 2, 0},
                                               {"\xE8", "e", 1, -1}, {"", "anything", 5, 0}, {"b", "a", 0, 0}}) {
    EXPECT_EQ(sign(mylstrncmp(c.a, c.b, c.n)), c.expected) << c.a << " " << c.b << " " << c.n;
  }
  EXPECT_EQ(myhstrlen("citt\xE0"), 5);
  EXPECT_EQ(myhstrlen(""), 0);
}

// A fixture database whose folders come from the registry, as outside
// programs find them, with this process's registry roots redirected.
class KeyServices : public ::testing::Test {
 protected:
  // The standard fields take the numbers 1 to 3 and the pushed ones 4 to 9, so a field's place in
  // the list is its number less one. The database and its thesaurus are written before any test
  // opens the definition, because the dictionary field cannot load without its file.
  void SetUp() override {
    registry_.set(true, "path bd", dir_.path());
    registry_.set(true, "path local", dir_.file("local"));

    db_.code = kCode;
    db_.fields = test::standardFields();
    // The structure has no length of its own here. Its sub-fields are addressed by level, counted
    // from 1: level 1 is Articolo with 10 bytes, level 2 is Comma with 5.
    definition::FieldEntry structure = test::field(4, "Riferimenti", "RIF", kStructure, 0);
    structure.structure = true;
    structure.subFields = {test::field(0, "Articolo", "ART", kAlphanumeric, 10),
                           test::field(0, "Comma", "COM", kInteger, 5)};
    db_.fields.push_back(structure);
    db_.fields.push_back(test::field(5, "Classe", "CLA", kTypeWithKeyPosition, 12));
    db_.fields.push_back(test::field(6, "Norma", "NOR", kNormativeLink, 30));
    db_.fields.push_back(test::field(7, "Nota", "NOT", kTextFile, 100));
    db_.fields.push_back(test::field(8, "Breve", "BRE", kAlphanumericSpan, 15));
    db_.fields.push_back(test::field(9, "Materie", "MAT", kDictionary, 100));
    db_.nextRecord = 10;
    test::writeFixtureDatabase(dir_.path(), db_);
    writeThesaurus(thesaurus::writeThesaurus(terms(), header()));

    session_.setDatabaseRoot(dir_.path());
    session_.setLocalRoot(dir_.file("local"));
    session_.setDatabaseCode(kCode);
    initLib(nullptr, GetModuleHandleA(nullptr), session_.handle());
  }
  // A test that stops between taking the lock and releasing it would leave the session locked, so
  // the lock is released until the session shows none. This runs before the members are destroyed,
  // while the session handle still works.
  void TearDown() override {
    while (session_.fields().databaseLock) unlockDB(session_.handle());
  }

  // 256 bytes with "T" first. The first byte matters: the same thesaurus with a blank there loads
  // as an empty tree, as a test below shows.
  static std::string header() {
    return "T" + std::string(255, ' ');
  }
  // Diritto (1) > Civile (1); Storia (2) > Antica (1), Moderna (2), Civile (3) > Roma (1).
  static std::vector<thesaurus::Term> terms() {
    // Each term gives its text, the index of its parent in this list (-1 at the top), its level
    // and its ordinal among its brothers. A first son must directly follow its parent, because
    // olderFormat looks for it at the next index. The two "Civile" are separate terms: index 1
    // under Diritto and index 5 under Storia.
    return {{"Diritto", -1, 1, 1}, {"Civile", 0, 2, 1},  {"Storia", -1, 1, 2}, {"Antica", 2, 2, 1},
            {"Moderna", 2, 2, 2},  {"Civile", 2, 2, 3}, {"Roma", 5, 3, 1}};
  }
  // The thesaurus "Materie" of the dictionary field, as dict_003.ths.
  void writeThesaurus(const std::string& bytes) {
    // The list ties a thesaurus name to its file. "Materie" stands second, so it has to be found
    // by its name and not by being the first record.
    test::writeFile(systemFileName(dir_.path(), "tabdict.ths"),
                    thesaurus::listRecord("Sinonimi", 2, "sino_001.ths") +
                        thesaurus::listRecord("Materie", 1, "dict_003.ths"));
    test::writeFile(thesaurusPath(), bytes);
  }
  std::string thesaurusPath() const { return systemFileName(dir_.path(), "dict_003.ths"); }
  // The same terms in the older format: 30-digit records after the texts.
  static std::string olderFormat() {
    std::string old = header();
    // Byte 8 tells the formats apart: blank in the older one, "N" once the file is converted.
    old[8] = ' ';
    const auto t = terms();
    std::vector<int> textAt;
    for (const auto& term : t) {
      // The offset is taken before the text is added, so it points to the two length digits and
      // not to the text itself. With a 256-byte header "Diritto" is at 256 and takes 2 + 7 bytes,
      // which puts "Civile" at 265. Two digits limit a text to 99 bytes.
      textAt.push_back(static_cast<int>(old.size()));
      char length[3];
      std::snprintf(length, sizeof length, "%02d", static_cast<int>(term.text.size()));
      old += std::string(length) + term.text;
    }
    // At this moment the size of the file is the offset of the first node, so this must come after
    // the last text and before the first record. The seven texts take 56 bytes with their lengths,
    // which gives 256 + 56 = 312.
    packLong(static_cast<int32_t>(old.size()), old.data() + thesaurus::kFirstNode);
    for (size_t i = 0; i < t.size(); ++i) {
      // The first son is recognised by its place right after its parent. A brother may stand
      // further down, behind whole branches, so every later term is checked: Diritto finds Storia
      // two places on, while the second Civile finds none.
      const bool son = i + 1 < t.size() && t[i + 1].parent == static_cast<int32_t>(i);
      bool brother = false;
      for (size_t j = i + 1; j < t.size(); ++j) brother |= t[j].parent == t[i].parent;
      char record[31];
      // The son and brother columns hold 1 for present and -1 for none, not offsets. Storia
      // becomes "000000", "     1", "    -1", "000273", "001", "002", in all 30 characters; the
      // array's last byte is for the NUL, which is left out of the file.
      std::snprintf(record, sizeof record, "000000%6d%6d%06d%03d%03d", son ? 1 : -1, brother ? 1 : -1, textAt[i],
                    t[i].level, t[i].ordinal);
      old.append(record, 30);
    }
    return old;
  }

  // Writes an index of `keys` (sorted here) with key length `length`; every
  // other record padded with blanks, as older writers padded them.
  std::string writeIndex(int field, size_t length, std::vector<std::string> keys) {
    // The order has to be that of compareKeyTexts, as the lookups rely on it. The list is a copy,
    // so a test that needs the place of each key sorts its own list in the same way.
    std::sort(keys.begin(), keys.end(), [](const std::string& a, const std::string& b) {
      return compareKeyTexts(a, b) < 0;
    });
    std::string bytes(keys.size() * (length + keyindex::kEntryBytes), '\0');
    for (size_t i = 0; i < keys.size(); ++i) {
      uint8_t* record = reinterpret_cast<uint8_t*>(bytes.data()) + i * (length + keyindex::kEntryBytes);
      keyindex::encodeKeyRecord(record, length, keys[i], keyindex::KeyEntry{static_cast<int32_t>(i), {}, 1, 1, -1});
      // Overwrites the padding from the end of the key up to the key length and leaves the entry
      // behind it alone. With length 10, "citt" as record 1 gets blanks in bytes 4 to 9. The
      // minimum keeps the range empty for a key longer than the field.
      if (i % 2 == 1) std::fill(record + std::min(keys[i].size(), length), record + length, ' ');
    }
    const std::string path = databaseFileName(dir_.path(), kCode, keyindex::keyIndexFileName(field, 0, 0));
    test::writeFile(path, bytes);
    return path;
  }

  // Members are destroyed in reverse order, so the session goes first, while its folder and the
  // redirected registry are still there. Keep the session last.
  test::ScratchRegistry registry_;
  test::TempDir dir_;
  test::FixtureDatabase db_;
  Session session_;
};

// A plain field is asked for at level 0, a sub-field at its level from 1. The valid lengths come
// first so that the log can be checked as empty; then level 3 of a structure with two sub-fields
// and the unknown field 99 each give -1 and one A092.
TEST_F(KeyServices, KeyLengthsByFieldTypeWithAndWithoutTheLock) {
  MessageLog log;
  struct Case {
    LONG field;
    LONG level;
    LONG length;
  };
  const std::vector<Case> cases = {
      {1, 0, 20},  // full text: a word key
      {2, 0, 10}, {3, 0, 10},
      {4, 1, 10},  // sub-fields of the structure
      {4, 2, 5},   {5, 0, 12},
      {6, 0, 54},  // normative link
      {7, 0, 20},  // text file: word keys
      {8, 0, 15},
  };
  for (const Case& c : cases) EXPECT_EQ(GetLenghtField(c.field, c.level, session_.handle()), c.length) << c.field;
  EXPECT_TRUE(log.codes().empty());
  EXPECT_EQ(GetLenghtField(4, 3, session_.handle()), -1);
  EXPECT_EQ(GetLenghtField(99, 0, session_.handle()), -1);
  EXPECT_EQ(log.codes(), (std::vector<std::string>{"A092", "A092"}));
  // Under the session's own lock the definition is read through it.
  ASSERT_GT(testLockLock(nullptr, nullptr, session_.handle()), 0);
  EXPECT_EQ(GetLenghtField(2, 0, session_.handle()), 10);
  unlockDB(session_.handle());
}

TEST_F(KeyServices, GetKeyFindsEveryKeyAndNoOther) {
  MessageLog log;
  auto openIndex = [](const std::string& path) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    // A fatal assertion needs a function that returns nothing, so in this lambda, which returns
    // the handle, the check can only be a non-fatal one.
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    return h;
  };
  struct Case {
    std::vector<std::string> keys;
    std::vector<std::string> absent;
  };
  std::vector<std::string> many;
  // Only even numbers up to 1998 are used, so "K00001" falls between keys and "K01999" just behind
  // the last one. A third of the keys begin with \xE8 (-24) and sort before all those with "K";
  // the absent "\xFF" (-1) and "A" fall in the gap between the two groups.
  for (int i = 0; i < 1000; ++i) {
    char key[16];
    std::snprintf(key, sizeof key, i % 3 == 0 ? "\xE8%05d" : "K%05d", i * 2);
    many.push_back(key);
  }
  const std::vector<Case> cases = {
      {{}, {"K", "", "ABC"}},
      {{"ABCDEFGHIJ"}, {"ABCDEFGHI", "ABCDEFGHIK", "A", "Z"}},
      {{"citt\xE0", "citt"}, {"cit", "citta", "citt\xE0\xE0", "\xE0"}},
      {many, {"K00001", "K01999", "K99999", "\xE8" "00001", "K", "A", "\xFF", "L"}},
  };
  const size_t record = 10 + keyindex::kEntryBytes;
  for (const Case& c : cases) {
    const std::string path = writeIndex(2, 10, c.keys);
    HANDLE h = openIndex(path);
    // HFILE is an int, so the handle is narrowed for the call. Windows handles carry their value
    // in the low 32 bits, so nothing is lost; the full handle is kept for CloseHandle.
    const HFILE f = static_cast<HFILE>(reinterpret_cast<INT_PTR>(h));
    std::vector<std::string> sorted = c.keys;
    std::sort(sorted.begin(), sorted.end(), [](auto& a, auto& b) { return compareKeyTexts(a, b) < 0; });
    for (size_t i = 0; i < sorted.size(); ++i) {
      // A found key is answered with the byte offset of its record, not with its index: the third
      // key is at 2 * record. Offset 0 is thus a valid answer, and a miss has to be -1.
      ASSERT_EQ(getKey(sorted[i].c_str(), 0, 2, 0, f, session_.handle()), static_cast<LONG>(i * record)) << i;
    }
    for (const std::string& a : c.absent) EXPECT_EQ(getKey(a.c_str(), 0, 2, 0, f, session_.handle()), -1) << a;
    if (c.keys.size() == 1) {
      // A wanted key longer than the key length is cut to it; a key given at
      // an offset in a larger buffer.
      EXPECT_EQ(getKey("ABCDEFGHIJKLMN", 0, 2, 0, f, session_.handle()), 0);
      EXPECT_EQ(getKey("xxABCDEFGHIJ", 2, 2, 0, f, session_.handle()), 0);
    }
    CloseHandle(h);
  }
  EXPECT_TRUE(log.codes().empty());
  // A field the definition does not have.
  const std::string path = writeIndex(2, 10, {"A"});
  HANDLE h = openIndex(path);
  EXPECT_EQ(getKey("A", 0, 99, 0, static_cast<HFILE>(reinterpret_cast<INT_PTR>(h)), session_.handle()), -1);
  CloseHandle(h);
}

TEST_F(KeyServices, FirstKeyBeginningWithD) {
  MessageLog log;
  const std::string folder = databaseFolder(dir_.path(), kCode) + "\\";
  // contaChiavi gets a pointer into the folder's text, so a second copy is kept to show at the end
  // that the calls left that text as it was.
  const std::string keep = folder;
  const size_t record = 12 + keyindex::kEntryBytes;
  // A missing index answers 1, which cannot be taken for a place in the file, since places are
  // multiples of the record size. An existing but empty index answers 0.
  EXPECT_EQ(contaChiavi(folder.c_str(), 5, 12, session_.handle()), 1);  // no index yet
  writeIndex(5, 12, {});
  EXPECT_EQ(contaChiavi(folder.c_str(), 5, 12, session_.handle()), 0);
  writeIndex(5, 12, {"A1", "B2", "D1", "D2", "E"});
  EXPECT_EQ(contaChiavi(folder.c_str(), 5, 12, session_.handle()), static_cast<LONG>(2 * record));
  writeIndex(5, 12, {"A1", "B2", "E"});
  // Without a key in D the answer is the end of the file, 3 * record, and not the place of "E" at
  // 2 * record, where such a key would sort in.
  EXPECT_EQ(contaChiavi(folder.c_str(), 5, 12, session_.handle()), static_cast<LONG>(3 * record));
  EXPECT_EQ(folder, keep);
  EXPECT_TRUE(log.codes().empty());
}

// The caller passes the address of its vector as the user value. The text is copied into it, so
// nothing depends on the key pointer after the call, and the returned 0 lets the enumeration go
// on.
LONG CALLBACK collectKey(HWND, LPCSTR key, LPARAM user) {
  reinterpret_cast<std::vector<std::string>*>(user)->push_back(key);
  return 0;
}

TEST_F(KeyServices, EnumKeysHandsOnEveryKeyInFileOrder) {
  MessageLog log;
  writeIndex(2, 10, {"Beta", "Alfa", "\xE0" "ncora", "Gamma"});
  // A partial record at the end is not a key.
  {
    // This has to be the name writeIndex built for field 2; otherwise the partial record would end
    // up in a file that the enumeration does not read.
    const std::string path = databaseFileName(dir_.path(), kCode, "find2.ind");
    std::string bytes = test::readFile(path);
    test::writeFile(path, bytes + "Zeta");
  }
  std::vector<std::string> keys;
  EXPECT_EQ(EnumKeys(nullptr, nullptr, db_.name.c_str(), "NUM", reinterpret_cast<LPARAM>(&keys), collectKey), 1);
  // Records 1 and 3, "Alfa" and "Gamma", are padded with blanks in the file, so this equality also
  // shows that the padding is taken off before the callback sees a key.
  EXPECT_EQ(keys, (std::vector<std::string>{"\xE0" "ncora", "Alfa", "Beta", "Gamma"}));
  // Word keys of a full-text field are 20 bytes long.
  writeIndex(1, 20, {"parola", "altra"});
  keys.clear();
  EXPECT_EQ(EnumKeys(nullptr, nullptr, db_.name.c_str(), "TIT", reinterpret_cast<LPARAM>(&keys), collectKey), 1);
  EXPECT_EQ(keys, (std::vector<std::string>{"altra", "parola"}));
  EXPECT_TRUE(log.codes().empty());
  // Two different failures with the same result 0: "XXX" is not a field of the database (A092),
  // while "DAT" is one, but this test wrote no index for it (F002).
  EXPECT_EQ(EnumKeys(nullptr, nullptr, db_.name.c_str(), "XXX", reinterpret_cast<LPARAM>(&keys), collectKey), 0);
  EXPECT_EQ(EnumKeys(nullptr, nullptr, db_.name.c_str(), "DAT", reinterpret_cast<LPARAM>(&keys), collectKey), 0);
  EXPECT_EQ(log.codes(), (std::vector<std::string>{"A092", "F002"}));
}

TEST_F(KeyServices, IndexClassOfFieldsAndSubFields) {
  MessageLog log;
  ASSERT_EQ(leggiInfo(nullptr, session_.handle()), 1);
  // The odd start value shows whether the call writes to the variable: a plain field such as NUM
  // leaves it at -7, and the sub-field COM sets it to its index in the structure counted from 0,
  // so 1 for the second.
  LONG sub = -7;
  EXPECT_EQ(GetIndexClass("NUM", &sub, session_.handle()), 1);
  EXPECT_EQ(sub, -7);
  EXPECT_EQ(GetIndexClass("COM", &sub, session_.handle()), 3);
  EXPECT_EQ(sub, 1);
  EXPECT_EQ(GetIndexClass("RIF", &sub, session_.handle()), -1);  // a structure answers for its sub-fields only
  EXPECT_EQ(GetIndexClass("ZZZ", &sub, session_.handle()), -1);
  refreshDatabase(nullptr, session_.handle(), -1, 0);
}

// ---- Database items ----

std::vector<std::string> controlTexts(HWND control, bool list) {
  // Reads the items back in the order the control holds them. The messages take no buffer size, so
  // an item must be shorter than 64 bytes with its NUL. A count of -1, which the control gives on
  // an error, yields an empty list.
  std::vector<std::string> out;
  const LRESULT n = SendMessageA(control, list ? LB_GETCOUNT : CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    char text[64] = {};
    SendMessageA(control, list ? LB_GETTEXT : CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    out.push_back(text);
  }
  return out;
}

// The value list is 40 bytes, four records of 10. The one with "*" is skipped, which leaves the
// three values expected below, and both blank and NUL padding are taken off. The length is given
// explicitly because the text has NULs inside.
TEST_F(KeyServices, DatabaseItemsFillAListBoxAndAComboBox) {
  MessageLog log;
  // The value list of Numero: records of the field's length; "*" marks a
  // record without a value.
  test::writeFile(databaseFileName(dir_.path(), kCode, "ft2.tab"),
                  std::string("Alfa      *tolto    Beta\0\0\0\0\0\0Gamma     ", 40));
  HGLOBAL items = CreateDBItems(nullptr, db_.name.c_str());
  ASSERT_NE(items, nullptr);
  EXPECT_EQ(GetFieldsCount(nullptr, items), static_cast<LONG>(db_.fields.size()));
  char name[32] = {};
  char code[4] = {};
  EXPECT_EQ(GetField(nullptr, items, 0, name, code), 0);
  EXPECT_STREQ(name, "Titolo");
  EXPECT_STREQ(code, "TIT");
  EXPECT_EQ(GetField(nullptr, items, 8, name, nullptr), 0);
  EXPECT_STREQ(name, "Materie");
  // The index counts from 0, so the number of fields is already one past the last.
  EXPECT_EQ(GetField(nullptr, items, GetFieldsCount(nullptr, items), name, code), -1);
  EXPECT_EQ(GetField(nullptr, items, -1, name, code), -1);

  HWND list = CreateWindowExA(0, "LISTBOX", "", WS_OVERLAPPEDWINDOW | LBS_SORT, 0, 0, 200, 200, nullptr, nullptr,
                              GetModuleHandleA(nullptr), nullptr);
  HWND combo = CreateWindowExA(0, "COMBOBOX", "", WS_OVERLAPPEDWINDOW | CBS_DROPDOWNLIST, 0, 0, 200, 200, nullptr,
                               nullptr, GetModuleHandleA(nullptr), nullptr);
  ASSERT_TRUE(list && combo);
  EXPECT_EQ(GetFieldItems(nullptr, items, "Num", list, "listbox"), 3);  // a name's beginning finds the field
  EXPECT_EQ(controlTexts(list, true), (std::vector<std::string>{"Alfa", "Beta", "Gamma"}));
  EXPECT_EQ(GetFieldItems(nullptr, items, "Numero", combo, "combobox"), 3);
  EXPECT_EQ(controlTexts(combo, false), (std::vector<std::string>{"Alfa", "Beta", "Gamma"}));
  // The kind of control is matched with its case: "LISTBOX" is refused although the window is a
  // list box.
  EXPECT_EQ(GetFieldItems(nullptr, items, "Numero", list, "LISTBOX"), -1);
  EXPECT_EQ(GetFieldItems(nullptr, items, "Nessuno", list, "listbox"), -1);
  // An empty name is the beginning of every field's name, yet it finds none.
  EXPECT_EQ(GetFieldItems(nullptr, items, "", list, "listbox"), -1);
  EXPECT_EQ(GetFieldItems(nullptr, items, "Data", list, "listbox"), -1);  // no value list
  EXPECT_EQ(GetFieldItems(nullptr, nullptr, "Numero", list, "listbox"), -1);
  DestroyWindow(list);
  DestroyWindow(combo);
  EXPECT_EQ(ReleaseDBItems(nullptr, items), 1);
  EXPECT_EQ(GetFieldsCount(nullptr, nullptr), -1);

  EXPECT_EQ(CreateDBItems(nullptr, "Sconosciuto"), nullptr);
}

// ---- Copy, memory, RTF ----

// A compressed file of the platform's expander, of literal bytes only: the
// 14-byte header, then a flag byte (all ones) before each 8 bytes.
std::string compressedLiterals(const std::string& text) {
  // The literal is split before the "A" because that letter is a hex digit and would be read as
  // part of \x33. The length 10 is given because the last byte is a NUL.
  std::string out("SZDD\x88\xF0\x27\x33" "A\0", 10);
  char length[4];
  // The header ends with the length of the text once expanded, in 4 bytes, which makes 10 + 4 =
  // 14.
  packLong(static_cast<int32_t>(text.size()), length);
  out.append(length, 4);
  // Every set bit in a flag byte announces one literal, so \xFF covers 8 bytes. The 2000 bytes of
  // the test make 250 groups of 9, a file of 14 + 2250 bytes. A last group may be shorter, as
  // append stops at the end of the text.
  for (size_t at = 0; at < text.size(); at += 8) {
    out.push_back('\xFF');
    out.append(text, at, 8);
  }
  return out;
}

TEST_F(KeyServices, CopiesPlainAndCompressedFiles) {
  MessageLog log;
  std::string text;
  for (int i = 0; i < 2000; ++i) text += static_cast<char>('a' + i % 26);
  const std::string plain = dir_.file("plain.txt");
  const std::string packed = dir_.file("packed.tx_");
  const std::string out = dir_.file("out.txt");
  test::writeFile(plain, text);
  test::writeFile(packed, compressedLiterals(text));
  EXPECT_EQ(copia(plain.c_str(), out.c_str(), session_.handle()), 1);
  EXPECT_EQ(test::readFile(out), text);
  EXPECT_EQ(copia(packed.c_str(), out.c_str(), session_.handle()), 1);
  EXPECT_EQ(test::readFile(out), text);
  EXPECT_TRUE(log.codes().empty());
  // A missing source gives a result below 1 and the message F002.
  EXPECT_LT(copia(dir_.file("none.txt").c_str(), out.c_str(), session_.handle()), 1);
  EXPECT_EQ(log.codes(), std::vector<std::string>{"F002"});
}

// The arguments are the block, its old size and its new size; a null block of size 0 is a first
// allocation. The test goes on with the returned pointer each time, as the block may move. The
// bytes are filled with 1 to 100, so a lost byte cannot pass for a zeroed one.
TEST(VirtualReAllocation, KeepsThePrefixAndZeroesTheGrowth) {
  auto* block = static_cast<char*>(VirtualReAlloc(nullptr, 0, 100));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 100; ++i) block[i] = static_cast<char>(i + 1);
  auto* grown = static_cast<char*>(VirtualReAlloc(block, 100, 10000));
  ASSERT_NE(grown, nullptr);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(grown[i], static_cast<char>(i + 1));
  for (int i = 100; i < 10000; ++i) ASSERT_EQ(grown[i], 0);
  auto* shrunk = static_cast<char*>(VirtualReAlloc(grown, 10000, 10));
  ASSERT_NE(shrunk, nullptr);
  for (int i = 0; i < 10; ++i) ASSERT_EQ(shrunk[i], static_cast<char>(i + 1));
  // With MEM_RELEASE the size must be 0, or the call fails.
  VirtualFree(shrunk, 0, MEM_RELEASE);
}

TEST(RtfExport, StripsInPlace) {
  char text[] = "{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0 Parola}";
  const size_t size = sizeof text - 1;
  // The text keeps its place and size: the bytes taken out are overwritten with 127. Whoever reads
  // the result has to skip them, as the loop below does. The size passed leaves out the closing
  // NUL.
  EXPECT_EQ(toTXT(text, static_cast<LONG>(size)), 0);
  std::string left;
  for (size_t i = 0; i < size; ++i) {
    if (text[i] != 127) left += text[i];
  }
  EXPECT_EQ(left, "Parola");
}

// ---- Dictionaries ----

TEST_F(KeyServices, ADictionaryFieldOpensWithItsThesaurusAndTranslates) {
  MessageLog log;
  ASSERT_EQ(leggiInfo(nullptr, session_.handle()), 1);
  HGLOBAL dictionary = nullptr;
  {
    // The handle is copied out and both locks end with this scope, before the dictionary is handed
    // to the functions under test. Index 8 is the ninth field, Materie.
    win::Locked<SessioneDB> s(session_.handle());
    win::Locked<TabellaCampi> e(s->fieldTable);
    dictionary = e.get()[8].dictionary;
  }
  ASSERT_NE(dictionary, nullptr);
  char code[kTranslationCapacity];
  char text[kTranslationCapacity];
  struct Path {
    const char* texts;
    const char* code;
  };
  // Each level becomes the term's ordinal among its brothers, as four digits and a point. Storia
  // is the 2nd top term and its Civile the 3rd son, which gives "0002.0003."; the Civile under
  // Diritto is a 1st son, hence "0001.0001.". Each pair is translated in both directions.
  for (const Path& p : std::vector<Path>{{"Storia|Civile", "0002.0003."},
                                          {"Diritto|Civile", "0001.0001."},  // the same text under another parent
                                          {"Storia|Civile|Roma", "0002.0003.0001."},
                                          {"Storia", "0002."}}) {
    EXPECT_EQ(traduciLivelli(p.texts, code, dictionary, session_.handle()), 1);
    EXPECT_STREQ(code, p.code);
    EXPECT_EQ(convertiLivelli(p.code, text, dictionary, session_.handle()), 1);
    EXPECT_STREQ(text, p.texts);
  }
  EXPECT_EQ(traduciLivelli("", code, dictionary, session_.handle()), 1);
  EXPECT_STREQ(code, "");
  // Roma exists, but under Storia's Civile and not directly under Storia, so the path fails as a
  // whole and the output is emptied. No message is logged for it, as the check of the log further
  // down shows; the two S053 come from unknown codes.
  EXPECT_EQ(traduciLivelli("Storia|Roma", code, dictionary, session_.handle()), 0);
  EXPECT_STREQ(code, "");
  EXPECT_EQ(convertiLivelli("0002.0003", text, dictionary, session_.handle()), 1);  // a last part without a point
  EXPECT_STREQ(text, "Storia|Civile");
  EXPECT_TRUE(log.codes().empty());
  EXPECT_EQ(convertiLivelli("0002.0009.", text, dictionary, session_.handle()), 0);
  EXPECT_STREQ(text, "");
  // The function gets the address of the handle, so the text is read through the variable after
  // each call and not through an earlier copy of the handle.
  HGLOBAL block = win::newText("x");
  EXPECT_EQ(livelliInChiaro("0001.0001.", &block, dictionary, session_.handle()), 1);
  EXPECT_EQ(win::blockText(block), "Diritto|Civile");
  EXPECT_EQ(livelliInChiaro("0003.", &block, dictionary, session_.handle()), 0);
  EXPECT_EQ(win::blockText(block), "");
  GlobalFree(block);
  EXPECT_EQ(log.codes(), (std::vector<std::string>{"S053", "S053"}));

  // List boxes: the sons of a term, and each text of a level once.
  HGLOBAL root = nullptr;
  {
    win::Locked<Dizionario> d(dictionary);
    root = d->root;
  }
  HWND list = CreateWindowExA(0, "LISTBOX", "", WS_OVERLAPPEDWINDOW, 0, 0, 200, 200, nullptr, nullptr,
                              GetModuleHandleA(nullptr), nullptr);
  estraiFigliQ(esploraRamo(root, 1, "Storia"), list);
  EXPECT_EQ(controlTexts(list, true), (std::vector<std::string>{"Antica", "Moderna", "Civile"}));
  SendMessageA(list, LB_RESETCONTENT, 0, 0);
  // Level 2 is walked in tree order across all parents. Diritto's Civile comes first, then Antica
  // and Moderna, and Storia's Civile is dropped as a repeated text. The list box has no sort
  // style, so the order seen is the order of insertion.
  estraiLivelloQ(root, 2, list);
  EXPECT_EQ(controlTexts(list, true), (std::vector<std::string>{"Civile", "Antica", "Moderna"}));
  DestroyWindow(list);
  refreshDatabase(nullptr, session_.handle(), -1, 0);
}

TEST_F(KeyServices, ThesauriWithoutTermsLoadEmptyAndAreNeverRewritten) {
  MessageLog log;
  // The third input still holds all its terms; the blank first byte alone makes it load as empty.
  // That is the case in which writing the tree back would destroy data, hence the comparison of
  // the file's bytes after both the release and the conversion.
  std::string inEdit = thesaurus::writeThesaurus(terms(), header());
  inEdit[0] = ' ';
  for (const std::string& bytes : {std::string(256, ' '), thesaurus::writeThesaurus({}, header()), inEdit}) {
    writeThesaurus(bytes);
    HGLOBAL dictionary = leggiDict("Materie", session_.handle());
    ASSERT_NE(dictionary, nullptr);
    {
      win::Locked<Dizionario> d(dictionary);
      win::Locked<NodoQ> root(d->root);
      ASSERT_TRUE(root);
      EXPECT_EQ(root->firstSon, nullptr);
      EXPECT_EQ(root->level, 0);
    }
    freeDizionario(dictionary);
    EXPECT_EQ(test::readFile(thesaurusPath()), bytes);
    EXPECT_EQ(convertiAlberoQ(nullptr, "dict_003.ths", session_.handle()), 1);
    EXPECT_EQ(test::readFile(thesaurusPath()), bytes);
  }
  EXPECT_TRUE(log.codes().empty());
}

TEST_F(KeyServices, AnOlderFileIsConvertedOnceAndDamagedFilesFail) {
  MessageLog log;
  writeThesaurus(olderFormat());
  HGLOBAL root = caricaAlberoQ("dict_003.ths", session_.handle());
  ASSERT_NE(root, nullptr);
  EXPECT_NE(esploraRamo(root, 3, "Roma"), nullptr);
  freeAlberoQ(root);
  const std::string converted = test::readFile(thesaurusPath());
  EXPECT_EQ(converted[8], 'N');
  // Compared from the end of the header on, as the texts and nodes must match a freshly written
  // file; the header's format byte is checked separately above.
  EXPECT_EQ(converted.substr(thesaurus::kHeaderBytes),
            thesaurus::writeThesaurus(terms(), header()).substr(thesaurus::kHeaderBytes));
  EXPECT_EQ(GetFileAttributesA(systemFileName(dir_.path(), "dict_003.tmp").c_str()), INVALID_FILE_ATTRIBUTES);
  // The second load finds the "N" and must leave the file as it is, byte for byte.
  root = caricaAlberoQ("dict_003.ths", session_.handle());
  ASSERT_NE(root, nullptr);
  freeAlberoQ(root);
  EXPECT_EQ(test::readFile(thesaurusPath()), converted);
  EXPECT_TRUE(log.codes().empty());

  // A loop of brother offsets, a missing file, an unknown thesaurus.
  std::string loop = thesaurus::writeThesaurus(terms(), header());
  // Node 2 is Storia, and 8 bytes into a node is the offset of its brother. Pointing it at the
  // first node makes the chain Diritto, Storia, Diritto without end, which the loader has to
  // detect instead of following.
  const int32_t nodes = unpackLong(loop.data() + thesaurus::kFirstNode);
  packLong(nodes, loop.data() + nodes + 2 * thesaurus::kNodeBytes + 8);
  writeThesaurus(loop);
  EXPECT_EQ(leggiDict("Materie", session_.handle()), nullptr);
  DeleteFileA(thesaurusPath().c_str());
  EXPECT_EQ(leggiDict("Materie", session_.handle()), nullptr);
  EXPECT_EQ(leggiDict("Nessuno", session_.handle()), nullptr);
  EXPECT_EQ(log.codes(), (std::vector<std::string>{"F003", "S021", "E047"}));
  // And the database does not open without its dictionary.
  EXPECT_EQ(leggiInfo(nullptr, session_.handle()), 0);
}

// The conversion writes the new file beside the old one and moves it over:
// when the work copy cannot be made or moved, the old file stays whole and
// the conversion fails with the message of the step.
TEST_F(KeyServices, AConversionThatCannotReplaceTheFileLeavesItWhole) {
  // The wait dialog comes from this test program.
  {
    win::Locked<SessioneDB> s(session_.handle());
    s->resourceLibrary = GetModuleHandleA(nullptr);
  }
  // SetUp already called initLib, but before the resource library was set, so it is called again
  // with the new value in place.
  initLib(nullptr, GetModuleHandleA(nullptr), session_.handle());
  const std::string old = olderFormat();
  const std::string work = systemFileName(dir_.path(), "dict_003.tmp");
  const std::string converted =
      thesaurus::writeThesaurus(terms(), std::string_view(old).substr(0, thesaurus::kHeaderBytes));
  enum class Obstacle { reader, folder, holder };
  struct Case {
    const char* what;
    Obstacle obstacle;
    std::vector<std::string> lines;  // the messages' codes and inserts
    bool workLeft;                   // the work copy holds the new file
  };
  const std::vector<Case> cases = {
      {"the old file held by a reader", Obstacle::reader, {"code\tF008\t\t"}, true},
      {"a folder where the work copy goes", Obstacle::folder, {"code\tF002\t" + work + "\t"}, false},
      {"the work copy held by another user, the wait given up", Obstacle::holder, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeThesaurus(old);
    // The reader case leaves its work copy behind, and a folder cannot be created where a file of
    // that name exists, so each round starts without one.
    DeleteFileA(work.c_str());
    HANDLE reader = INVALID_HANDLE_VALUE;
    std::unique_ptr<test::HeldFile> holder;
    std::unique_ptr<test::DialogWatcher> watcher;
    if (c.obstacle == Obstacle::reader) {
      // The reader shares reading and writing but not deletion. The conversion can therefore read
      // the old file and complete the work copy, and fails only when it moves the copy over the
      // old file.
      reader = CreateFileA(thesaurusPath().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
      ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    } else if (c.obstacle == Obstacle::folder) {
      ASSERT_TRUE(CreateDirectoryA(work.c_str(), nullptr));
    } else {
      // A file has to exist before it can be held. The holder and the watcher must both be in
      // place before the conversion starts, because the call waits inside itself until the dialog
      // is answered.
      test::writeFile(work, "");
      holder = std::make_unique<test::HeldFile>(work, true, 20000);
      watcher = std::make_unique<test::DialogWatcher>(true);
    }
    MessageLog log;
    EXPECT_EQ(convertiAlberoQ(nullptr, "dict_003.ths", session_.handle()), -1);
    if (watcher) {
      EXPECT_TRUE(watcher->seen());
    }
    // The holds are let go before the files are read and before the next round writes or deletes
    // them.
    watcher.reset();
    holder.reset();
    if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
    if (c.obstacle == Obstacle::folder) RemoveDirectoryA(work.c_str());
    std::vector<std::string> codes;
    // Keeps the lines that start with "code" and a tab, so other lines in the log do not disturb
    // the comparison.
    for (const std::string& line : log.lines()) {
      if (line.rfind("code\t", 0) == 0) codes.push_back(line);
    }
    EXPECT_EQ(codes, c.lines);
    EXPECT_EQ(test::readFile(thesaurusPath()), old);
    if (c.workLeft) {
      EXPECT_EQ(test::readFile(work), converted);
    }
  }
  DeleteFileA(work.c_str());
  // Once the file is free the conversion goes through.
  MessageLog log;
  EXPECT_EQ(convertiAlberoQ(nullptr, "dict_003.ths", session_.handle()), 1);
  EXPECT_EQ(test::readFile(thesaurusPath()), converted);
  EXPECT_EQ(GetFileAttributesA(work.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(log.codes().empty());
}

// The son of the level 0 top gets level 1 and ordinal 1. Its brother takes the same level and
// parent and the next ordinal, 2, and is linked from the son. The tree is released once, through
// its top, after the scoped locks have ended.
TEST(ThesaurusTree, InsertedSonsAndBrothersTakeTheirLevelsAndOrdinals) {
  Session session;
  HGLOBAL top = win::allocBlock(sizeof(NodoQ));
  HGLOBAL son = insertSonQ(top, session.handle());
  HGLOBAL brother = insertBrotherQ(son, session.handle());
  ASSERT_TRUE(son && brother);
  {
    win::Locked<NodoQ> s(son);
    win::Locked<NodoQ> b(brother);
    EXPECT_EQ(s->level, 1);
    EXPECT_EQ(s->ordinal, 1);
    EXPECT_EQ(s->parent, top);
    EXPECT_EQ(s->nextBrother, brother);
    EXPECT_EQ(b->level, 1);
    EXPECT_EQ(b->ordinal, 2);
    EXPECT_EQ(b->parent, top);
  }
  freeAlberoQ(top);
}

}  // namespace
}  // namespace tolmeris
