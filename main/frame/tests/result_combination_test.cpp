// Union, intersection and complement of two result sets, each at its own
// size, with the bits past the database's last record kept clear.
#include <gtest/gtest.h>

#include "result_combination.h"
#include "tolmeris/result_bitmap.h"

using namespace tolmeris;
using namespace tolmeris::frame;

namespace {

// Builds a bitmap of exactly `bytes` bytes, so a case can choose a set smaller than the database
// needs. Record r is bit r - 1, counted from the low bit of byte 0: {2, 4} in one byte is 0x0A.
// The records must fit, so none may exceed 8 * bytes.
std::vector<uint8_t> setOf(std::initializer_list<int32_t> records, size_t bytes) {
  std::vector<uint8_t> set(bytes, 0);
  for (int32_t r : records) results::include(set, r);
  return set;
}

std::vector<int32_t> recordsOf(const std::vector<uint8_t>& set) {
  // Every byte: no bit may stand past the database's records.
  return results::records(set, static_cast<int32_t>(set.size() * 8));
}

TEST(ResultCombination, TableOnTenRecords) {
  constexpr int32_t kNext = 11;  // records 1 .. 10
  const auto all = setOf({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 2);
  const auto none = setOf({}, 2);
  const auto odd = setOf({1, 3, 5, 7, 9}, 2);
  const auto low = setOf({1, 2, 3}, 2);
  const auto shortSet = setOf({2, 4}, 1);  // made when the database held fewer records
  std::vector<uint8_t> junk = setOf({1, 2}, 2);
  junk[1] |= 0xF8;  // bits of records 12 .. 16, beyond the database
  // A complement case fills in `b` too, though only `a` decides its result: "NOT of none" passes
  // all as `b` and still expects all ten records.
  struct Case {
    const char* name;
    Combination op;
    std::vector<uint8_t> a, b;
    CombineStatus status;
    std::vector<int32_t> records;
  };
  // In "NOT of a short set", 0x0A inverts to 0xF5, which is records 1, 3 and 5 to 8; the missing
  // second byte counts as zero, which adds 9 and 10 but not 11.
  const std::vector<Case> cases = {
      {"NOT of all", Combination::complement, all, none, CombineStatus::empty, {}},
      {"NOT of none", Combination::complement, none, all, CombineStatus::done, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {"NOT of a short set", Combination::complement, shortSet, none, CombineStatus::done,
       {1, 3, 5, 6, 7, 8, 9, 10}},
      {"NOT ignores bits past the end", Combination::complement, junk, none, CombineStatus::done,
       {3, 4, 5, 6, 7, 8, 9, 10}},
      {"OR", Combination::unionOf, odd, low, CombineStatus::done, {1, 2, 3, 5, 7, 9}},
      {"OR with a short set", Combination::unionOf, shortSet, odd, CombineStatus::done, {1, 2, 3, 4, 5, 7, 9}},
      {"OR drops bits past the end", Combination::unionOf, junk, none, CombineStatus::done, {1, 2}},
      {"AND", Combination::intersection, odd, low, CombineStatus::done, {1, 3}},
      {"AND with a short set", Combination::intersection, all, shortSet, CombineStatus::done, {2, 4}},
      {"AND of disjoint sets", Combination::intersection, odd, shortSet, CombineStatus::empty, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> out;
    // Starts at -1 so that a count left unwritten fails even where 0 is expected.
    int64_t count = -1;
    EXPECT_EQ(combineResults(c.op, {c.a, 1}, {c.b, 1}, kNext, nullptr, &out, &count), c.status);
    // The result has the database's size, two bytes for ten records, even when an operand is
    // shorter or nothing is left.
    EXPECT_EQ(out.size(), 2u);
    EXPECT_EQ(recordsOf(out), c.records);
    EXPECT_EQ(count, static_cast<int64_t>(c.records.size()));
  }
}

TEST(ResultCombination, DeletedRecordsAreDropped) {
  const auto a = setOf({1, 2, 3}, 2);
  const auto b = setOf({3, 4}, 2);
  // The callback clears bits in place. It copies only the list's view, not its numbers, so
  // drop(...) must be passed straight into the call and not kept in a variable.
  auto drop = [](std::initializer_list<int32_t> deleted) {
    return [deleted](std::span<uint8_t> set) {
      for (int32_t r : deleted) results::include(set, r, false);
      return true;
    };
  };
  std::vector<uint8_t> out;
  int64_t count = 0;
  // The union is 1 to 4; dropping 2 and 4 leaves 1 and 3.
  EXPECT_EQ(combineResults(Combination::unionOf, {a, 1}, {b, 1}, 11, drop({2, 4}), &out, &count),
            CombineStatus::done);
  EXPECT_EQ(recordsOf(out), (std::vector<int32_t>{1, 3}));
  EXPECT_EQ(count, 2);
  // The sets share only record 3, so the status must be judged after the drop.
  EXPECT_EQ(combineResults(Combination::intersection, {a, 1}, {b, 1}, 11, drop({3}), &out, &count),
            CombineStatus::empty);
  EXPECT_EQ(combineResults(Combination::complement, {a, 1}, {}, 11, [](std::span<uint8_t>) { return false; }, &out,
                           &count),
            CombineStatus::dropFailed);
}

TEST(ResultCombination, TwoDatabasesAreRefusedExceptForAComplement) {
  const auto a = setOf({1}, 2);
  // Stale values, so that the count of 0 below shows a refusal resets it.
  std::vector<uint8_t> out = {7};
  int64_t count = 5;
  EXPECT_EQ(combineResults(Combination::intersection, {a, 1}, {a, 2}, 11, nullptr, &out, &count),
            CombineStatus::differentDatabases);
  EXPECT_EQ(combineResults(Combination::unionOf, {a, 1}, {a, 2}, 11, nullptr, &out, &count),
            CombineStatus::differentDatabases);
  EXPECT_EQ(count, 0);
  // The second operand's database does not matter here: ten records without record 1 leave nine.
  EXPECT_EQ(combineResults(Combination::complement, {a, 1}, {a, 2}, 11, nullptr, &out, &count), CombineStatus::done);
  EXPECT_EQ(count, 9);
}

}  // namespace
