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
      {"TIT='legge", "Q086"}, {"", "Q086"}, {"OR(TIT='a'#", "Q086"}, {"XYZ='a'#", "A092"}};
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

}  // namespace
}  // namespace tolmeris::test
