#include "tolmeris/value_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tolmeris;

namespace {

using Values = std::vector<std::string>;

std::string records(const Values& values, size_t width) {
  std::string bytes;
  for (const std::string& v : values) bytes += value_list::record(v, width);
  return bytes;
}

// What each kind of reader makes of the same records: the writers compare
// the records exactly up to their NUL; the forms show them without blanks,
// deleted and empty ones left out; the core's list filler for outside
// programs sends the empty ones too.
TEST(ValueList, EachReaderTakesTheRecordsByItsOwnOptions) {
  constexpr value_list::ReadOptions kExact{};
  constexpr value_list::ReadOptions kItems{.cutTrailingBlanks = true, .skipDeleted = true, .skipEmpty = false};
  // Bytes after a NUL carry no meaning; a record of the whole width has no
  // NUL; a tail shorter than a record is none.
  const std::string bytes = records({"legge", "decreto   ", "*abrogata", "", "   ", "*", "A*B"}, 12) +
                            std::string("Bari\0junk  xy", 12) + "ABCDEFGHIJKL" + "cut";
  struct Case {
    const char* reader;
    value_list::ReadOptions options;
    Values values;
  };
  const Case cases[] = {
      {"exact", kExact, {"legge", "decreto   ", "*abrogata", "", "   ", "*", "A*B", "Bari", "ABCDEFGHIJKL"}},
      {"shown", value_list::kShownValues, {"legge", "decreto", "A*B", "Bari", "ABCDEFGHIJKL"}},
      {"items", kItems, {"legge", "decreto", "", "", "A*B", "Bari", "ABCDEFGHIJKL"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reader);
    EXPECT_EQ(value_list::values(bytes, 12, c.options), c.values);
  }
}

// Whole records only, however the file ends; an append starts after the
// last whole record, over a record cut short.
TEST(ValueList, OnlyWholeRecordsCount) {
  struct Case {
    std::string bytes;
    size_t width;
    size_t records;
    uint64_t appendAt;
  };
  const Case cases[] = {
      {"", 8, 0, 0},
      {"Rom", 8, 0, 0},
      {records({"Roma", "Bari"}, 8), 8, 2, 16},
      {records({"Roma", "Bari"}, 8) + "Pis", 8, 2, 16},
      {"abc", 1, 3, 3},
      {"abc", 0, 0, 3},  // no width: nothing to read, nothing to cut
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bytes.size()) + " bytes, width " + std::to_string(c.width));
    const auto read = value_list::records(c.bytes, c.width);
    ASSERT_EQ(read.size(), c.records);
    for (size_t i = 0; i < read.size(); ++i) EXPECT_EQ(read[i], std::string_view(c.bytes).substr(i * c.width, c.width));
    EXPECT_EQ(value_list::appendOffset(c.bytes.size(), c.width), c.appendAt);
  }
}

// A record is the value NUL-padded; a value of the whole width has no NUL and
// reads back whole; a longer one keeps the width's bytes.
TEST(ValueList, ARecordReadsBackAsItsValue) {
  EXPECT_EQ(value_list::record("Roma", 8), std::string("Roma\0\0\0\0", 8));
  EXPECT_EQ(value_list::record("Cagliari", 8), "Cagliari");
  EXPECT_EQ(value_list::record("Campobasso", 8), "Campobas");
  EXPECT_EQ(value_list::values(value_list::record("Cagliari", 8), 8), Values{"Cagliari"});
  EXPECT_EQ(value_list::recordValue(std::string("Bari\0xyz", 8)), "Bari");
  EXPECT_EQ(value_list::fileName(12), "ft12.tab");
}

}  // namespace
