// Every stored file of an indexed database that a query reads, damaged one at
// a time (cut to half, cut at a record boundary, cut to zero bytes, bytes
// flipped): each query answers as on the sound files, or stops with F003
// naming the damaged file; no query changes a file.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "helvar_fixture.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/field_types.h"
#include "tolmeris/index_files.h"
#include "tolmeris/record_store.h"

namespace tolmeris::query {
namespace {

using test::indexField;

enum Damage { half, boundary, zero, flipped };
const char* const kDamageNames[] = {"cut to half", "cut at a record boundary", "cut to zero", "bytes flipped"};

// Title (full text), number, subjects (a span field: value and word index)
// and a structure of kind (span) and year; word positions kept, texts coded.
std::vector<definition::FieldEntry> damageFields() {
  auto str = indexField(4, "Atti", "STR", kStructure, 0);
  str.structure = true;
  str.subFields = {indexField(1, "Tipo", "TIP", kAlphanumericSpan, 30), indexField(2, "Anno", "ANO", kInteger, 4)};
  return {indexField(1, "Titolo", "TIT", kFullText, 200), indexField(2, "Numero", "NUM", kAlphanumeric, 10),
          indexField(3, "Materie", "MAT", kAlphanumericSpan, 40), str};
}

std::vector<std::vector<std::string>> damageRecords() {
  std::vector<std::vector<std::string>> records;
  for (int r = 1; r <= 3000; ++r) {
    std::string title = r % 2 ? "alfa beta gamma" : "beta alfa delta";
    if (r % 100 == 0) title += " rara";
    std::string rows = "legge regionale|" + std::to_string(1990 + r % 10);
    if (r % 7 == 0) rows += "\r\ndecreto legislativo|2001";
    records.push_back({title, "A" + std::to_string(r % 50), r % 3 ? "diritto penale" : "diritto civile", rows});
  }
  return records;
}

// The queries, over every kind of file: a phrase (word index, both pools,
// positions), a rare word (record lists), exact, prefix and negated values, a
// word and a phrase of a span field, a span field's value, a structure's
// rows, a phrase of a sub-field.
const char* const kQueries[] = {
    "TIT='alfa beta'",
    "TIT='rara'",
    "NUM='A7'",
    "NUM='A1$'",
    "NUM=-'A7'",
    "MAT=!'civile'",
    "MAT=!'diritto civile'",
    "MAT='diritto penale'",
    "{TIP='decreto legislativo'; ANO='2001'}",
    "TIP=!'legge regionale'",
};

// Each file the queries read, and the damages that its format lets the
// engine see. A key index cut at a key-record boundary is a shorter sound
// index: nothing in the database counts its keys. Cut to zero, it is seen
// only where its word index or its adjacency file still holds keys.
struct FileRow {
  const char* name;
  std::set<Damage> seen;
};
const FileRow kFiles[] = {
    {"find1.ind", {half, zero, flipped}},
    {"fadj1.ind", {half, boundary, zero, flipped}},
    {"find2.ind", {half, flipped}},
    {"find3.ind", {half, zero, flipped}},
    {"find3.ftx", {half, zero, flipped}},
    {"fadj3.ind", {half, boundary, zero, flipped}},
    {"st004001.ind", {half, zero, flipped}},
    {"st004001.ftx", {half, zero, flipped}},
    {"ad004001.ind", {half, boundary, zero, flipped}},
    {"st004002.ind", {half, flipped}},
    {"fstrbin1.pnt", {half, boundary, zero, flipped}},
    {"fstrbin2.pnt", {half, boundary, zero, flipped}},
    {"fpnt.pnt", {half, boundary, zero, flipped}},
    {"ftext.ind", {half, boundary, zero, flipped}},
};

void flip(std::string* bytes, size_t at, size_t n = 16) {
  for (size_t i = at; i < at + n && i < bytes->size(); ++i) (*bytes)[i] = static_cast<char>((*bytes)[i] ^ 0xFF);
}

class DamageTable : public ::testing::Test {
 protected:
  DamageTable() : archive_(damageFields(), damageRecords(), coded(), {5, 77}) { archive_.settings.textsCoded = true; }
  static test::KeyOptions coded() {
    test::KeyOptions o;
    o.coded = true;
    return o;
  }

  std::string path(const std::string& name) const { return archive_.db.path(name); }
  std::string file(const std::string& name) const { return archive_.db.fs.get(path(name)); }
  // The entry of `key` in a key index of key length `k`.
  keyindex::KeyEntry entry(const std::string& index, size_t k, const std::string& key) const {
    const std::string bytes = file(index);
    const int64_t at = keyindex::findKey({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, k, key);
    EXPECT_GE(at, 0) << index << " " << key;
    return at < 0 ? keyindex::KeyEntry{}
                  : keyindex::decodeKeyEntry(reinterpret_cast<const uint8_t*>(bytes.data()) + at, k);
  }
  // The key length of an index: 20 for the full text's words, else the
  // length of the field or sub-field, for its values and its words alike.
  static size_t keyLength(const std::string& name) {
    if (name == "find1.ind") return keyindex::kWordKeyLength;
    if (name == "find2.ind") return 10;
    if (name.starts_with("find3.")) return 40;
    if (name.starts_with("st004001.")) return 30;
    return 4;  // st004002.ind
  }
  // Where a record's text begins in ftext.ind.
  size_t textOf(int32_t record) const {
    return static_cast<size_t>(unpackLong(file("fpnt.pnt").data() + (record - 1) * 30));
  }

  // The file damaged as asked.
  std::string damaged(const std::string& name, Damage d) const {
    std::string bytes = file(name);
    const bool keyIndex = name.ends_with(".ftx") || name.starts_with("find") || name.starts_with("st");
    const size_t width = keyIndex ? keyLength(name) + keyindex::kEntryBytes : 1;
    switch (d) {
      case zero:
        return {};
      case half: {
        size_t n = bytes.size() / 2;
        if (keyIndex && n % width == 0) --n;  // a whole number of records is the boundary's case
        bytes.resize(n);
        return bytes;
      }
      case boundary:
        if (keyIndex) {
          bytes.resize(bytes.size() / width / 2 * width);
        } else if (name == "fstrbin1.pnt") {
          bytes.resize(static_cast<size_t>(entry("find1.ind", 20, "rara").postings));
        } else if (name == "fstrbin2.pnt") {
          bytes.resize(static_cast<size_t>(entry("find1.ind", 20, "alfa").postings));
        } else if (name == "fadj1.ind") {
          bytes.resize(static_cast<size_t>(entry("find1.ind", 20, "alfa").adjacency));
        } else if (name == "fadj3.ind") {
          bytes.resize(static_cast<size_t>(entry("find3.ftx", 40, "civile").adjacency));
        } else if (name == "ad004001.ind") {
          bytes.resize(static_cast<size_t>(entry("st004001.ftx", 30, "legge").adjacency));
        } else if (name == "fpnt.pnt") {
          bytes.resize(1500 * records::kPntEntrySize);
        } else if (name == "ftext.ind") {
          bytes.resize(textOf(1500));
        }
        return bytes;
      case flipped:
        if (keyIndex) {
          flip(&bytes, bytes.size() / width / 2 * width);  // the key of the middle record
        } else if (name == "fstrbin1.pnt") {
          flip(&bytes, static_cast<size_t>(entry("find1.ind", 20, "rara").postings));
        } else if (name == "fstrbin2.pnt") {
          flip(&bytes, static_cast<size_t>(entry("find1.ind", 20, "alfa").postings));
        } else if (name == "fadj1.ind") {
          flip(&bytes, static_cast<size_t>(entry("find1.ind", 20, "alfa").adjacency) + 4);
        } else if (name == "fadj3.ind") {
          flip(&bytes, static_cast<size_t>(entry("find3.ftx", 40, "civile").adjacency) + 4);
        } else if (name == "ad004001.ind") {
          flip(&bytes, static_cast<size_t>(entry("st004001.ftx", 30, "legge").adjacency) + 4);
        } else if (name == "fpnt.pnt") {
          flip(&bytes, 1500 * records::kPntEntrySize);
        } else if (name == "ftext.ind") {
          flip(&bytes, textOf(7 * 215));  // a record whose rows the structure's query reads
        }
        return bytes;
    }
    return bytes;
  }

  std::map<std::string, std::string> snapshot() const {
    std::map<std::string, std::string> out;
    for (const auto& [name, bytes] : archive_.db.fs.files()) out[name] = *bytes;
    return out;
  }

  test::Archive archive_;
};

TEST_F(DamageTable, EachDamagedFileIsNamedOrNotRead) {
  std::vector<QueryResult> sound;
  for (const char* q : kQueries) {
    sound.push_back(archive_.engine()->runText(q));
    ASSERT_TRUE(sound.back().ok) << q << " " << sound.back().error.code << " " << sound.back().error.insert;
    ASSERT_FALSE(sound.back().records.empty()) << q;
  }
  std::set<std::string> read;
  for (const FileRow& row : kFiles) {
    read.insert(row.name);
    ASSERT_FALSE(file(row.name).empty()) << row.name;
  }
  // Every file of the folder: those the queries read and the others.
  std::vector<std::string> names;
  const std::string folder = path("");
  for (const auto& [name, bytes] : archive_.db.fs.files())
    if (name.starts_with(folder) && !bytes->empty()) names.push_back(name.substr(folder.size()));
  for (const std::string& name : names) {
    const FileRow* row = nullptr;
    for (const FileRow& r : kFiles)
      if (name == r.name) row = &r;
    const std::string good = file(name);
    for (const Damage d : {half, boundary, zero, flipped}) {
      SCOPED_TRACE(name + ", " + kDamageNames[d]);
      // Files that no query reads are damaged only to be passed over.
      if (!row && d != zero) continue;
      archive_.db.fs.put(path(name), row ? damaged(name, d) : std::string());
      const auto before = snapshot();
      const bool seen = row && row->seen.count(d);
      bool named = false;
      for (size_t q = 0; q < std::size(kQueries); ++q) {
        const QueryResult r = archive_.engine()->runText(kQueries[q]);
        if (r.ok) {
          // A damage the format cannot show may change what is found.
          if (seen || !row) EXPECT_EQ(r.records, sound[q].records) << kQueries[q];
          continue;
        }
        EXPECT_EQ(r.error.code, "F003") << kQueries[q];
        EXPECT_EQ(r.error.insert, path(name)) << kQueries[q];
        EXPECT_TRUE(r.records.empty()) << kQueries[q];
        named = true;
      }
      if (seen) EXPECT_TRUE(named);
      EXPECT_EQ(snapshot(), before);
      archive_.db.fs.put(path(name), good);
    }
  }
}

// Damage that leaves each value plausible by itself and shows only against
// what another part says: a record count against its postings, a record
// number against the entries after it, a key against its neighbours.
TEST_F(DamageTable, DamageSeenAgainstCountsAndOrder) {
  const keyindex::KeyEntry alfa = entry("find1.ind", 20, "alfa"), rara = entry("find1.ind", 20, "rara");
  ASSERT_EQ(alfa.pool, keyindex::Pool::bitmapRuns);
  ASSERT_EQ(rara.pool, keyindex::Pool::recordList);
  const size_t width = keyLength("find2.ind") + keyindex::kEntryBytes;
  struct Row {
    const char* what;
    const char* file;
    std::function<void(std::string&)> damage;
    const char* query;
  };
  const Row rows[] = {
      // Every record holds alfa: its runs are bytes 0xFF, its block one
      // entry of 12 bytes a record.
      {"a byte of a bitmap run cleared", "fstrbin2.pnt",
       [&](std::string& f) { f[static_cast<size_t>(alfa.postings) + 12 + 100] = 0; }, "TIT='alfa beta'"},
      {"a list shorter than its key's count", "fstrbin1.pnt",
       [&](std::string& f) {
         const size_t at = static_cast<size_t>(rara.postings);
         packLong(unpackLong(f.data() + at) - 4, f.data() + at);
       },
       "TIT='rara'"},
      {"a record number raised past the last one wanted", "fadj1.ind",
       [&](std::string& f) { packLong(1 << 24, f.data() + alfa.adjacency + 4 + 12 * 1000); }, "TIT='alfa beta'"},
      {"two keys that change places", "find2.ind",
       [&](std::string& f) {
         // "A1", "A10", ...: the second and third keys of the prefix's block.
         const int64_t at = keyindex::findKey({reinterpret_cast<const uint8_t*>(f.data()), f.size()}, 10, "A10");
         ASSERT_GT(at, 0);
         std::swap_ranges(f.begin() + at, f.begin() + at + 10, f.begin() + at + static_cast<int64_t>(width));
       },
       "NUM='A1$'"},
  };
  for (const Row& row : rows) {
    const std::string good = file(row.file);
    std::string bytes = good;
    row.damage(bytes);
    ASSERT_NE(bytes, good) << row.what;
    archive_.db.fs.put(path(row.file), bytes);
    const QueryResult r = archive_.engine()->runText(row.query);
    EXPECT_FALSE(r.ok) << row.what;
    EXPECT_TRUE(r.records.empty()) << row.what;
    EXPECT_EQ(r.error.code, "F003") << row.what;
    EXPECT_EQ(r.error.insert, path(row.file)) << row.what;
    archive_.db.fs.put(path(row.file), good);
    EXPECT_TRUE(archive_.engine()->runText(row.query).ok) << row.what;
  }
}

}  // namespace
}  // namespace tolmeris::query
