// helvar.dll under Wine: both exports loaded by name over a database written
// by the indexing library, the result set they write and the messages of bad
// queries.
#include "helvar_session.h"

namespace tolmeris::test {
namespace {

TEST_F(HelvarTest, BothExportsFoundByTheirPlainNames) {
  HMODULE library = LoadLibraryA("helvar.dll");
  ASSERT_NE(library, nullptr);
  auto byName = reinterpret_cast<PFN_search>(reinterpret_cast<void (*)()>(GetProcAddress(library, "search")));
  auto boolByName =
      reinterpret_cast<PFN_searchBool>(reinterpret_cast<void (*)()>(GetProcAddress(library, "searchBool")));
  ASSERT_NE(byName, nullptr);
  ASSERT_NE(boolByName, nullptr);
  EXPECT_EQ(byName("TIT='legge'#", session_.handle(), nullptr, 1), 2);
  EXPECT_EQ(found(), (std::vector<int32_t>{1, 3}));  // 4 is deleted
  EXPECT_EQ(boolByName(nullptr, session_.handle(), nullptr, 0), 0);
  FreeLibrary(library);
  EXPECT_TRUE(log_.codes().empty());
}

TEST_F(HelvarTest, QueriesFillTheCurrentSet) {
  const std::vector<std::pair<const char*, std::vector<int32_t>>> rows = {
      {"TIT='legge quadro'; DAT='15/05/1999'#", {1}},
      {"OR(NUM='A200'; NUM='abc')#", {2, 3}},
      {"TIT=-'legge'#", {2}},
      {"{TIP='legge'; ANO='1998'}#", {3}},
      {"NUM='$'#", {1, 2, 3}},
  };
  for (const auto& [query, expected] : rows) {
    setNextRecord(archive_.settings.nextRecord);
    EXPECT_EQ(search(query, session_.handle(), nullptr, 0), static_cast<LONG>(expected.size())) << query;
    EXPECT_EQ(found(), expected) << query;
  }
  EXPECT_TRUE(log_.codes().empty());
}

TEST_F(HelvarTest, ThesaurusGroupsExpandFromTheSystemFolder) {
  const std::string system = databaseFolder(dir_.path(), 0);
  CreateDirectoryA(system.c_str(), nullptr);
  writeFile(system + "\\" + thesaurus::kListFile,
            thesaurus::listRecord("Sinonimi", thesaurus::kKindSynonyms, "sino_001.ths"));
  const std::string words = "marine|quadro";
  std::string group(thesaurus::kGroupHeadBytes, '\0');
  packLong(static_cast<int32_t>(words.size()), group.data());
  writeFile(system + "\\sino_001.ths", group + words);
  writeFile(databaseFolder(dir_.path(), 1) + "\\" + thesaurus::kAttachedFile, std::string(60, ' ').replace(0, 8, "Sinonimi"));
  setNextRecord(archive_.settings.nextRecord);
  EXPECT_EQ(search("SIN(TIT='marine')#", session_.handle(), nullptr, 1), 3);
  EXPECT_EQ(found(), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_TRUE(log_.codes().empty());
}

TEST_F(HelvarTest, NoBitAtOrAfterTheSessionsNextRecord) {
  setNextRecord(3);  // records 3 and 4 were indexed by another user since
  EXPECT_EQ(search("TIT='legge'#", session_.handle(), nullptr, 1), 1);
  EXPECT_EQ(found(), (std::vector<int32_t>{1}));
  setNextRecord(3);
  EXPECT_EQ(search("TIT=-'aree'#", session_.handle(), nullptr, 1), 0);
  EXPECT_EQ(found(), (std::vector<int32_t>{}));
}

// While another user holds the database lock (an update is rewriting the
// files), a query waits in the core's file wait; the session keeps the next
// record number that its result sets were made for.
TEST_F(HelvarTest, QueriesWaitWhileTheDatabaseIsLocked) {
  {
    win::Locked<SessioneDB> s(session_.handle());
    s->resourceLibrary = GetModuleHandleA(nullptr);
  }
  initLib(nullptr, GetModuleHandleA(nullptr), session_.handle());
  {
    HeldFile held(fdef_, true, 1500);
    DialogWatcher watcher(false);
    EXPECT_EQ(search("TIT='legge'#", session_.handle(), nullptr, 1), 2);
    EXPECT_TRUE(watcher.seen());
  }
  EXPECT_EQ(found(), (std::vector<int32_t>{1, 3}));
  EXPECT_EQ(session_.fields().nextRecord, archive_.settings.nextRecord);
  {
    HeldFile held(fdef_, true, 60000);
    DialogWatcher watcher(true);
    setNextRecord(archive_.settings.nextRecord);
    EXPECT_EQ(searchBool(node("TIT='legge'"), session_.handle(), nullptr, 0), 0);
  }
  EXPECT_EQ(found(), (std::vector<int32_t>{}));  // given up: nothing found
  EXPECT_TRUE(log_.codes().empty());
  initLib(nullptr, nullptr, nullptr);
}

TEST_F(HelvarTest, BadQueriesZeroTheSetWithTheirMessage) {
  const std::vector<std::pair<const char*, const char*>> rows = {
      {"TIT='legge", "Q086"},
      {"", "Q086"},
      {"OR(TIT='a'#", "Q086"},
      {"XYZ='a'#", "A092"},
      {"TIT='la'; OR(TIT='e')#", "Q052"}};  // only words that the indexes leave out
  for (const auto& [query, code] : rows) {
    setNextRecord(archive_.settings.nextRecord);
    log_.clear();
    EXPECT_EQ(search(query, session_.handle(), nullptr, 1), 0) << query;
    EXPECT_EQ(found(), (std::vector<int32_t>{})) << query;
    ASSERT_EQ(log_.codes().size(), 1u) << query;
    EXPECT_EQ(log_.codes()[0].substr(0, 4), code) << query;
  }
  EXPECT_EQ(search(nullptr, session_.handle(), nullptr, 1), 0);
}

TEST_F(HelvarTest, TreesOfTheQueryDialog) {
  // (TIT='legge' AND NUM='A100') OR NOT ADJ1[TIT='aree'; TIT='marine']
  HGLOBAL both = node("\x03", node("TIT='legge'"), node("NUM='A100'"));
  HGLOBAL root = node("\x04", both, node("ADJ1[TIT='aree'; TIT='marine']", nullptr, nullptr, 1));
  EXPECT_EQ(searchBool(root, session_.handle(), nullptr, 0), 2);
  EXPECT_EQ(found(), (std::vector<int32_t>{1, 3}));
  setNextRecord(archive_.settings.nextRecord);
  HGLOBAL negatedGroup = node("\x03", node("TIT='legge'"), node("NUM='A100'"), 1);
  EXPECT_EQ(searchBool(negatedGroup, session_.handle(), nullptr, 0), 2);
  EXPECT_EQ(found(), (std::vector<int32_t>{2, 3}));
  setNextRecord(archive_.settings.nextRecord);
  // The dialog flags a term written with "=-" as negated: one negation, not
  // two. A tree built elsewhere may leave the flag 0: the text still negates.
  for (int32_t flag : {1, 0}) {
    HGLOBAL negatedTerm = node("TIT=-'legge'", nullptr, nullptr, flag);
    EXPECT_EQ(searchBool(negatedTerm, session_.handle(), nullptr, 0), 1) << flag;
    EXPECT_EQ(found(), (std::vector<int32_t>{2})) << flag;
    setNextRecord(archive_.settings.nextRecord);
  }
  HGLOBAL brokenLeaf = node("\x03", node("TIT='legge'"), node("TIT='legge"));
  HGLOBAL oneChild = node("\x04", node("TIT='legge'"), nullptr);
  for (HGLOBAL bad : {brokenLeaf, oneChild}) {
    log_.clear();
    EXPECT_EQ(searchBool(bad, session_.handle(), nullptr, 0), 0);
    EXPECT_EQ(found(), (std::vector<int32_t>{}));
    EXPECT_EQ(log_.codes().size(), 1u);
  }
  EXPECT_TRUE(log_.codes().size() == 1 && log_.codes()[0].substr(0, 4) == "Q086");
}

// A key index, a postings pool, an adjacency file or fpnt.pnt that disagrees
// with what the engine reads from it gives "F003" with the file's full name
// and no result, never a short or empty answer; nothing is written, and the
// session answers again once the file is whole.
TEST_F(HelvarTest, DamagedFilesGiveF003AndNoResult) {
  const std::string folder = databaseFolder(dir_.path(), 1) + "\\";
  const std::vector<std::string> names = {"find1.ind",
                                          keyindex::kRecordListPool,
                                          keyindex::kBitmapRunsPool,
                                          "fadj1.ind",
                                          records::kPntFile,
                                          records::kTextFile,
                                          "find2.ind",
                                          "fdef.def"};
  std::map<std::string, std::string> before;
  for (const std::string& n : names) before[n] = readFile(folder + n);
  const size_t width = keyindex::keyLength(archive_.db.def.fields[0], 0) + keyindex::kEntryBytes;
  const std::string& index = before["find1.ind"];
  ASSERT_EQ(index.size() % width, 0u);
  size_t legge = std::string::npos;  // the record of the key "legge"
  for (size_t at = 0; at < index.size() && legge == std::string::npos; at += width)
    if (index.compare(at, 6, std::string("legge\0", 6)) == 0) legge = at;
  ASSERT_NE(legge, std::string::npos);
  // The pool that holds the postings of "legge".
  const std::string pool =
      keyindex::decodeKeyEntry(reinterpret_cast<const uint8_t*>(index.data()) + legge, width - keyindex::kEntryBytes)
                  .pool == keyindex::Pool::recordList
          ? keyindex::kRecordListPool
          : keyindex::kBitmapRunsPool;
  auto cut = [](std::string bytes, size_t size) { return bytes.substr(0, size); };
  auto overwrite = [](std::string bytes, size_t at, size_t n) {
    for (size_t i = at; i < std::min(bytes.size(), at + n); ++i) bytes[i] = 0x5A;
    return bytes;
  };
  const std::string word = "TIT='legge'#", phrase = "TIT='legge quadro'#";
  struct Row {
    const char* what;
    std::string file, bytes, query;
  };
  const std::vector<Row> rows = {
      {"key index cut inside a record", "find1.ind", cut(index, index.size() / width / 2 * width + width / 2), word},
      {"key index entry overwritten", "find1.ind", overwrite(index, legge + width - keyindex::kEntryBytes, 17), word},
      {"pool cut", pool, cut(before[pool], 3), word},
      {"pool overwritten", pool, overwrite(before[pool], 0, 1 << 20), word},
      {"adjacency cut", "fadj1.ind", cut(before["fadj1.ind"], 10), phrase},
      {"adjacency overwritten", "fadj1.ind", overwrite(before["fadj1.ind"], 0, 1 << 20), phrase},
      {"pointers cut", records::kPntFile, cut(before[records::kPntFile], records::kPntEntrySize * 2 + 7), word},
      {"pointers overwritten", records::kPntFile, overwrite(before[records::kPntFile], 0, 1 << 20), word},
  };
  for (const Row& row : rows) {
    ASSERT_NE(row.bytes, before[row.file]) << row.what;
    writeFile(folder + row.file, row.bytes);
    log_.clear();
    setNextRecord(archive_.settings.nextRecord);
    EXPECT_EQ(search(row.query.c_str(), session_.handle(), nullptr, 1), 0) << row.what;
    EXPECT_EQ(found(), (std::vector<int32_t>{})) << row.what;
    ASSERT_EQ(log_.codes(), std::vector<std::string>{"F003"}) << row.what;
    EXPECT_EQ(log_.lines()[0], "code\tF003\t" + folder + row.file + "\t") << row.what;
    for (const std::string& n : names)
      EXPECT_EQ(readFile(folder + n), n == row.file ? row.bytes : before[n]) << row.what << ": " << n;
    writeFile(folder + row.file, before[row.file]);
    log_.clear();
    setNextRecord(archive_.settings.nextRecord);
    EXPECT_EQ(search(row.query.c_str(), session_.handle(), nullptr, 1), row.query == word ? 2 : 1) << row.what;
    EXPECT_TRUE(log_.codes().empty()) << row.what;
  }
}

// searchOutcome tells the callers a query that found nothing from one that
// could not run (its message shown) and from a wait given up, both of which
// also answer 0 with an empty set.
TEST_F(HelvarTest, TheOutcomeTellsNothingFoundFromAFailure) {
  HMODULE library = LoadLibraryA("helvar.dll");
  ASSERT_NE(library, nullptr);
  const std::string index = databaseFolder(dir_.path(), 1) + "\\find1.ind";
  const std::string good = readFile(index);
  struct Row {
    const char* what;
    const char* query;
    std::string indexBytes;
    LONG count, outcome;
    bool searchedOnly;  // the reliable form: true for search, false for searchBool
  };
  const Row rows[] = {
      {"records found", "TIT='legge'", good, 2, 1, true},
      {"nothing found", "TIT='assente'", good, 0, 1, true},
      {"words the indexes leave out", "TIT='la'", good, 0, 1, true},
      {"a malformed query", "TIT='legge", good, 0, -1, true},
      {"a damaged key index", "TIT='legge'", good.substr(0, good.size() - 3), 0, -1, true},
      {"a damaged key index, from a tree", "TIT='legge'", good.substr(0, good.size() - 3), 0, -1, false},
      {"records found, from a tree", "TIT='legge'", good, 2, 1, false},
  };
  for (const Row& row : rows) {
    writeFile(index, row.indexBytes);
    setNextRecord(archive_.settings.nextRecord);
    const LONG count = row.searchedOnly ? search((std::string(row.query) + "#").c_str(), session_.handle(), nullptr, 1)
                                        : searchBool(node(row.query), session_.handle(), nullptr, 0);
    EXPECT_EQ(count, row.count) << row.what;
    EXPECT_EQ(searchOutcome(), row.outcome) << row.what;
    EXPECT_EQ(searchFailed(library), row.outcome < 0) << row.what;
  }
  writeFile(index, good);
  EXPECT_EQ(searchBool(nullptr, session_.handle(), nullptr, 0), 0);
  EXPECT_EQ(searchOutcome(), 0);  // nothing to search
  // A wait for the database that the user gives up.
  {
    win::Locked<SessioneDB> s(session_.handle());
    s->resourceLibrary = GetModuleHandleA(nullptr);
  }
  initLib(nullptr, GetModuleHandleA(nullptr), session_.handle());
  {
    HeldFile held(fdef_, true, 60000);
    DialogWatcher watcher(true);
    setNextRecord(archive_.settings.nextRecord);
    EXPECT_EQ(search("TIT='legge'#", session_.handle(), nullptr, 1), 0);
    EXPECT_EQ(searchOutcome(), kWaitCancelled);
  }
  initLib(nullptr, nullptr, nullptr);
  FreeLibrary(library);
}

}  // namespace
}  // namespace tolmeris::test
