// helvar.dll under Wine: both exports loaded by name over a database written
// by the indexing library, the result set they write and the messages of bad
// queries.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "helvar_fixture.h"
#include "test_support.h"
#include "tolmeris/expression_tree.h"
#include "tolmeris/field_table.h"
#include "tolmeris/field_types.h"
#include "tolmeris/helvar.h"
#include "tolmeris/paths.h"
#include "tolmeris/result_bitmap.h"
#include "tolmeris/win/global_memory.h"
#include "win_test_support.h"

namespace tolmeris::test {
namespace {

constexpr size_t kGuard = 16;
constexpr uint8_t kGuardByte = 0xA5;

std::vector<definition::FieldEntry> fields() {
  auto str = indexField(4, "Atti", "STR", kStructure, 0);
  str.structure = true;
  str.subFields = {indexField(1, "Tipo", "TIP", kAlphanumericSpan, 12), indexField(2, "Anno", "ANO", kInteger, 4)};
  return {indexField(1, "Titolo", "TIT", kFullText, 2000), indexField(2, "Numero", "NUM", kAlphanumeric, 10),
          indexField(3, "Data", "DAT", kDate, 8), str};
}

class HelvarTest : public ::testing::Test {
 protected:
  HelvarTest()
      : archive_(fields(),
                 {{"legge quadro sulle aree protette", "A100", "15051999", "decreto|1998"},
                  {"norme per la tutela delle aree marine", "A200", "01061999", "legge|2001"},
                  {"legge regionale quadro", "abc", "20122001", "legge|1998"},
                  {"legge abrogata", "A100", "15051999", "decreto|1998"}},
                 {}, {4}) {
    session_.setDatabaseRoot(dir_.path());
    session_.setDatabaseCode(1);
    const std::string folder = databaseFolder(dir_.path(), 1);
    CreateDirectoryA(folder.c_str(), nullptr);
    for (const auto& [path, bytes] : archive_.db.fs.files())
      writeFile(folder + "\\" + path.substr(path.find('/') + 1), *bytes);
    buildFieldTable();
    setNextRecord(archive_.settings.nextRecord);
  }

  ~HelvarTest() override {
    win::Locked<SessioneDB> s(session_.handle());
    for (HGLOBAL sub : subTables_) GlobalFree(sub);
    if (s->fieldTable) GlobalFree(s->fieldTable);
    s->fieldTable = nullptr;
    s->currentResult = nullptr;
  }

  void buildFieldTable() {
    const auto& f = archive_.db.def.fields;
    HGLOBAL table = GlobalAlloc(GHND, sizeof(TabellaCampi) * f.size());
    {
      win::Locked<TabellaCampi> t(table);
      for (size_t i = 0; i < f.size(); ++i) {
        TabellaCampi& e = t.get()[i];
        std::memcpy(e.code, f[i].code.c_str(), std::min<size_t>(3, f[i].code.size()));
        e.length = f[i].length;
        e.type = f[i].type;
        e.number = f[i].number;
        if (!f[i].subFields.empty()) {
          HGLOBAL sub = GlobalAlloc(GHND, sizeof(TabellaSottoCampi) * kSubFieldSlots);
          win::Locked<TabellaSottoCampi> s(sub);
          for (size_t m = 0; m < f[i].subFields.size(); ++m) {
            std::memcpy(s.get()[m].code, f[i].subFields[m].code.c_str(), 3);
            s.get()[m].type = f[i].subFields[m].type;
            s.get()[m].length = f[i].subFields[m].length;
            s.get()[m].number = static_cast<int32_t>(m + 1);
          }
          e.subFields = sub;
          subTables_.push_back(sub);
        }
      }
      t.get()[0].fieldCount = static_cast<int32_t>(f.size());
    }
    win::Locked<SessioneDB> s(session_.handle());
    s->fieldTable = table;
    s->wordPositions = 1;
  }

  // A result set of the session's size, full of ones, then guard bytes.
  void setNextRecord(int32_t next) {
    size_ = results::bitmapSize(next);
    bitmap_.assign(size_ + kGuard, kGuardByte);
    std::memset(bitmap_.data(), 0xFF, size_);
    win::Locked<SessioneDB> s(session_.handle());
    s->nextRecord = next;
    s->currentResult = bitmap_.data();
  }

  std::vector<int32_t> found() const {
    for (size_t i = size_; i < bitmap_.size(); ++i) EXPECT_EQ(bitmap_[i], kGuardByte) << "byte " << i;
    std::vector<int32_t> out;
    for (int32_t r = 1; r <= static_cast<int32_t>(size_ * 8); ++r)
      if (results::contains(std::span<const uint8_t>(bitmap_.data(), size_), r)) out.push_back(r);
    return out;
  }

  HGLOBAL node(const std::string& text, HGLOBAL left = nullptr, HGLOBAL right = nullptr, int32_t negation = 0) {
    HGLOBAL h = GlobalAlloc(GHND, sizeof(NodoEspressione));
    win::Locked<NodoEspressione> n(h);
    n->text = win::newText(text);
    n->left = left;
    n->right = right;
    n->negation = negation;
    nodes_.push_back(h);
    return h;
  }

  void TearDown() override {
    for (HGLOBAL h : nodes_) {
      {
        win::Locked<NodoEspressione> n(h);
        GlobalFree(n->text);
      }
      GlobalFree(h);
    }
  }

  TempDir dir_;
  Archive archive_;
  Session session_;
  MessageLog log_;
  std::vector<HGLOBAL> subTables_;
  std::vector<HGLOBAL> nodes_;
  std::vector<uint8_t> bitmap_;
  size_t size_ = 0;
};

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

TEST_F(HelvarTest, NoBitAtOrAfterTheSessionsNextRecord) {
  setNextRecord(3);  // records 3 and 4 were indexed by another user since
  EXPECT_EQ(search("TIT='legge'#", session_.handle(), nullptr, 1), 1);
  EXPECT_EQ(found(), (std::vector<int32_t>{1}));
  setNextRecord(3);
  EXPECT_EQ(search("TIT=-'aree'#", session_.handle(), nullptr, 1), 0);
  EXPECT_EQ(found(), (std::vector<int32_t>{}));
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
  // The dialog flags a term written with "=-" as negated: one negation, not two.
  HGLOBAL negatedTerm = node("TIT=-'legge'", nullptr, nullptr, 1);
  EXPECT_EQ(searchBool(negatedTerm, session_.handle(), nullptr, 0), 1);
  EXPECT_EQ(found(), (std::vector<int32_t>{2}));
  setNextRecord(archive_.settings.nextRecord);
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
