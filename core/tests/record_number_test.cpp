// The record number typed into a dialog: one table of texts for every dialog
// that asks for a record, each with its own messages.
#include "tolmeris/record_number.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

namespace tolmeris {
namespace {

constexpr RecordNumberMessages kBrowsing{"Q043", "Q068"};
constexpr RecordNumberMessages kModify{"Q043", "Q074"};

TEST(RecordNumber, TypedRecordNumbers) {
  struct Case {
    const char* typed;
    int64_t highest;
    const char* message;
    int32_t record;
  };
  const Case cases[] = {
      {"", 10, "Q043", 0},
      {"12a", 100, "Q068", 0},
      {"0", 10, "Q068", 0},
      {"1", 10, nullptr, 1},
      {"10", 10, nullptr, 10},
      {"11", 10, "Q068", 0},
      {"-3", 10, "Q068", 0},
      {"4294967297", INT64_MAX, "Q068", 0},
      {"99999999999999999999999", INT64_MAX, "Q068", 0},
      {"007", 10, nullptr, 7},
  };
  for (const Case& c : cases) {
    int32_t record = 0;
    const char* message = checkRecordNumber(c.typed, c.highest, kBrowsing, &record);
    EXPECT_STREQ(message, c.message) << c.typed;
    if (!c.message) {
      EXPECT_EQ(record, c.record) << c.typed;
    }
  }
}

// The dialogs that ask for a record of the database take only its digits:
// a sign, a blank, letters after the number or a number past 32 bits name
// no record (read as far as it went, "12abc" would have been record 12).
TEST(RecordNumber, TypedRecordsTakeOnlyDigitsUpToTheHighest) {
  struct Case {
    const char* typed;
    const char* message;  // the second code of the pair, or "Q043", or nullptr
    int32_t record;
  };
  const Case cases[] = {{"", "Q043", 0},      {"12abc", "refused", 0},     {"99999999999", "refused", 0},
                        {"-3", "refused", 0}, {" 7", "refused", 0},        {"7 ", "refused", 0},
                        {"+7", "refused", 0}, {"0", "refused", 0},         {"20", "refused", 0},
                        {"19", nullptr, 19},  {"7", nullptr, 7},           {"0012", nullptr, 12},
                        {"1", nullptr, 1},    {"4294967303", "refused", 0}};
  for (const RecordNumberMessages& messages : {kModify, kBrowsing}) {
    for (const Case& c : cases) {
      int32_t record = -1;
      const char* message = checkRecordNumber(c.typed, 19, messages, &record);
      const char* expected = c.message && std::string_view(c.message) == "refused" ? messages.refused : c.message;
      EXPECT_STREQ(message, expected) << c.typed;
      EXPECT_EQ(record, c.message ? -1 : c.record) << c.typed;
    }
  }
}

// Data entry's go-to box over a store of six records, and of none: the same
// reading as every other dialog, so "3abc" is refused there too.
TEST(RecordNumber, GoToNumbersOfDataEntry) {
  struct Case {
    const char* typed;
    int64_t count;
    int32_t number;  // 0: refused (or empty)
  };
  const Case cases[] = {{"3", 6, 3},    {"6", 6, 6},     {"1", 6, 1},    {"0", 6, 0},
                        {"7", 6, 0},    {"99999", 6, 0}, {"abc", 6, 0},  {"", 6, 0},
                        {"3abc", 6, 0}, {" 3", 6, 0},    {"0003", 6, 3}, {"99999999999999999999", 6, 0},
                        {"1", 0, 0},    {"12", 12, 12},  {" 12", 12, 0}, {"12abc", 12, 0}};
  for (const Case& c : cases) {
    int32_t number = 0;
    const char* message = checkRecordNumber(c.typed, c.count, kBrowsing, &number);
    EXPECT_EQ(number, c.number) << c.typed << " of " << c.count;
    EXPECT_STREQ(message, c.number ? nullptr : *c.typed ? "Q068" : "Q043") << c.typed << " of " << c.count;
  }
}

}  // namespace
}  // namespace tolmeris
