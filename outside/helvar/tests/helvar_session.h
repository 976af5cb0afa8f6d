// A session on a database written by the indexing library, for the tests of
// helvar.dll under Wine, with a result set between guard bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "helvar_fixture.h"
#include "test_support.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/expression_tree.h"
#include "tolmeris/field_table.h"
#include "tolmeris/field_types.h"
#include "tolmeris/helvar.h"
#include "tolmeris/paths.h"
#include "tolmeris/result_bitmap.h"
#include "tolmeris/thesaurus_file.h"
#include "tolmeris/win/global_memory.h"
#include "win_test_support.h"

namespace tolmeris::test {

// Puts a small indexed archive on disk and sets up the session through which helvar.dll searches
// it. The constructor writes the files, then the definition, then builds the field table and the
// result set. A test calls setNextRecord() to refill the result before a query, and found() to
// read it back. The session holds plain pointers and handles to what the fixture owns, so the
// destructor unhooks them.
inline constexpr size_t kGuard = 16;
// Neither 0 nor 0xFF, so an overrun that writes cleared or full bytes shows.
inline constexpr uint8_t kGuardByte = 0xA5;

// The fourth field is a structure: a value such as "decreto|1998" gives TIP and ANO their parts.
inline std::vector<definition::FieldEntry> fields() {
  auto str = indexField(4, "Atti", "STR", kStructure, 0);
  str.structure = true;
  str.subFields = {indexField(1, "Tipo", "TIP", kAlphanumericSpan, 12), indexField(2, "Anno", "ANO", kInteger, 4)};
  return {indexField(1, "Titolo", "TIT", kFullText, 2000), indexField(2, "Numero", "NUM", kAlphanumeric, 10),
          indexField(3, "Data", "DAT", kDate, 8), str};
}

class HelvarTest : public ::testing::Test {
 protected:
  // Record 4 is deleted but repeats the number, date and structure of record 1 and has "legge" in
  // its title, so a search that missed the deletion would return it: TIT='legge' must give 1 and
  // 3.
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
    // Drops the memory folder's name up to the first slash; a path without one is kept whole, as
    // npos + 1 is 0.
    for (const auto& [path, bytes] : archive_.db.fs.files())
      writeFile(folder + "\\" + path.substr(path.find('/') + 1), *bytes);
    // The definition holds the database lock; its counters say more records
    // than the session knows of (another user indexed since).
    definition::Definition def = archive_.db.def;
    def.setOptionLong(definition::kNextRecord, archive_.settings.nextRecord + 40);
    fdef_ = folder + "\\fdef.def";
    // Written after the loop, so that it replaces any definition copied there.
    writeFile(fdef_, definition::writeDefinition(def));
    buildFieldTable();
    setNextRecord(archive_.settings.nextRecord);
  }

  // Members go in reverse order, bitmap_ before session_, so the session's pointer to it is
  // cleared here first.
  ~HelvarTest() override {
    win::Locked<SessioneDB> s(session_.handle());
    for (HGLOBAL sub : subTables_) GlobalFree(sub);
    if (s->fieldTable) GlobalFree(s->fieldTable);
    s->fieldTable = nullptr;
    s->currentResult = nullptr;
  }

  void buildFieldTable() {
    const auto& f = archive_.db.def.fields;
    // GHND zeroes the memory: members and subfield slots not set below read as 0.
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
      // The first entry alone carries the count, 4 for these fields.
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
    // Any byte the search leaves unwritten shows up as extra records in found().
    std::memset(bitmap_.data(), 0xFF, size_);
    win::Locked<SessioneDB> s(session_.handle());
    s->nextRecord = next;
    // assign() may move the bytes, so the session needs the pointer again each time.
    s->currentResult = bitmap_.data();
  }

  // Goes through every bit of the result, not just up to the next record number, so stray bits at
  // its end are reported too.
  std::vector<int32_t> found() const {
    for (size_t i = size_; i < bitmap_.size(); ++i) EXPECT_EQ(bitmap_[i], kGuardByte) << "byte " << i;
    std::vector<int32_t> out;
    for (int32_t r = 1; r <= static_cast<int32_t>(size_ * 8); ++r)
      if (results::contains(std::span<const uint8_t>(bitmap_.data(), size_), r)) out.push_back(r);
    return out;
  }

  // Children are linked by handle only; nodes_ owns every node, so a test frees none itself.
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
    // Takes the flat list without following left and right, so each node is freed once.
    for (HGLOBAL h : nodes_) {
      {
        // The text handle is read from the locked node, so it is freed before the node itself.
        win::Locked<NodoEspressione> n(h);
        GlobalFree(n->text);
      }
      GlobalFree(h);
    }
  }

  TempDir dir_;
  std::string fdef_;
  Archive archive_;
  Session session_;
  MessageLog log_;
  std::vector<HGLOBAL> subTables_;
  std::vector<HGLOBAL> nodes_;
  std::vector<uint8_t> bitmap_;
  // Bytes of the result proper, without the guard.
  size_t size_ = 0;
};

}  // namespace tolmeris::test
