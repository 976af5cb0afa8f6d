/*
 * Checks how the versions of one record are found in the deletion log and how their list is
 * sorted. Logs are built in memory from encoded heads and texts, some cut short or given false
 * lengths, and walked by cercaVersioniLog. An entry's length leads to the next one, so the walk
 * must stop at the first head it cannot rely on and keep what it found before.
 */
#include "log_versions.h"

#include <gtest/gtest.h>

#include <optional>

#include "tolmeris/byte_order.h"

namespace tolmeris::maintenance {
namespace {

// The head is 25 bytes and the text follows it directly. `length` overrides the true text size, to
// make a head that disagrees with its text.
std::string entry(uint16_t kind, int32_t record, const std::string& text, std::optional<int32_t> length = {}) {
  const auto head = deletion_log::encodeHead(kind, record, length.value_or(static_cast<int32_t>(text.size())),
                                             {2, 3, 2024, 10, 11, 12});
  return std::string(reinterpret_cast<const char*>(head.data()), head.size()) + text;
}

// Reduces each version to its kind and the offset of its text from the start of the log, past the
// head.
std::vector<std::pair<uint16_t, uint64_t>> found(const std::string& log, int32_t record) {
  std::vector<std::pair<uint16_t, uint64_t>> out;
  for (const auto& v : cercaVersioniLog({reinterpret_cast<const uint8_t*>(log.data()), log.size()}, record))
    out.emplace_back(v.kind, v.textOffset);
  return out;
}

TEST(LogVersions, OnlyDeletionsAndTextsBeforeAChangeAreOffered) {
  struct Case {
    const char* name;
    std::string log;
    std::vector<std::pair<uint16_t, uint64_t>> want;  // of record 7
  };
  const std::string a = entry(1, 7, "abc~");
  const std::string empty = entry(4, 7, "");
  // Kinds 1 and 4 are offered; 0, 2 and 3 are only stepped over. Three such entries with one-byte
  // texts take 26 bytes each, so the text after them starts at 26 * 3 + 25 = 103.
  const Case cases[] = {
      {"an empty log", "", {}},
      {"one deletion", a, {{1, 25}}},
      {"an empty text is 25 bytes and skipped correctly", empty + a, {{4, 25}, {1, 50}}},
      {"new texts, indexed records and restored entries are not offered",
       entry(2, 7, "x") + entry(3, 7, "y") + entry(0, 7, "z") + a,
       {{1, 26 * 3 + 25}}},
      {"another record's entries are passed over", entry(1, 8, "other~") + a, {{1, 31 + 25}}},
      {"a torn last entry ends the walk", a + entry(1, 7, "abc~").substr(0, 27), {{1, 25}}},
      {"a length past the end ends the walk", a + entry(1, 7, "abc", 1000), {{1, 25}}},
      {"a negative length ends the walk", entry(1, 7, "abc", -5) + a, {}},
      {"an unknown kind ends the walk", entry(9, 7, "x") + a, {}},
      {"a head cut short ends the walk", a + a.substr(0, 10), {{1, 25}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(found(c.log, 7), c.want);
  }
}

// A head that no entry holds, before the end, is damage that the restore
// names; an end cut short is an append that never finished.
TEST(LogVersions, DamagedHeadsAreToldFromATornEnd) {
  const std::string a = entry(1, 7, "abc~");
  std::string nonZero = a;
  // Byte 5 lies in the range 2 to 9, which a sound head keeps at zero.
  nonZero[5] = 'x';
  const struct {
    const char* name;
    std::string log;
    bool damaged;
  } cases[] = {
      {"sound", a + a, false},
      {"a torn last entry", a + a.substr(0, 27), false},
      {"a head cut short", a + a.substr(0, 10), false},
      {"a negative length", a + entry(1, 7, "abc", -5) + a, true},
      {"an unknown kind", a + entry(9, 7, "x") + a, true},
      {"bytes 2-9 not zero", a + nonZero, true},
  };
  for (const auto& c : cases) {
    // Starts as the opposite of the expected value, so the call has to set it in both directions.
    bool damaged = !c.damaged;
    const auto versions =
        cercaVersioniLog({reinterpret_cast<const uint8_t*>(c.log.data()), c.log.size()}, 7, &damaged);
    EXPECT_EQ(damaged, c.damaged) << c.name;
    EXPECT_FALSE(versions.empty()) << c.name;  // the entries before the damage are still read
  }
}

// Column 1 holds dates, column 0 operations. Compared as plain text, 31/12/2019 would sort after
// 01/01/2020.
TEST(LogVersions, DatesSortYearFirstAndOperationsWithoutCase) {
  struct Case {
    std::string a, b;
    int column;
    int sign;
  };
  const Case cases[] = {
      {"31/12/2019 23:59:59", "01/01/2020 00:00:00", 1, -1},
      {"01/02/2020 00:00:00", "31/01/2020 00:00:00", 1, 1},
      {"05/05/2021 10:00:00", "05/05/2021 09:59:59", 1, 1},
      {"05/05/2021 10:00:01", "05/05/2021 10:00:01", 1, 0},
      {"delete", "Modify", 0, -1},
      {"Delete", "delete", 0, 0},
      {"Modify", "Delete", 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a + " / " + c.b);
    const int got = confrontaVersioni(c.a, c.b, c.column);
    // Reduces the result to -1, 0 or 1, since only its sign matters.
    EXPECT_EQ((got > 0) - (got < 0), c.sign);
  }
  EXPECT_EQ(versionDate({2, 3, 2024, 1, 5, 9}), "02/03/2024 01:05:09");
}

}  // namespace
}  // namespace tolmeris::maintenance
