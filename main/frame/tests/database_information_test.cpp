// The database information: dates and total read from a definition's first
// bytes, and how they are shown.
#include "database_information.h"

#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace tolmeris::frame {
namespace {

// A definition's first bytes with the two dates' texts and the total.
std::string definitionBytes(const std::string& created, const std::string& updated, int32_t total) {
  std::string bytes(600, '\0');
  bytes.replace(70, created.size(), created);
  bytes.replace(89, updated.size(), updated);
  bytes.replace(546, 4, test::longs({total}));
  return bytes;
}

DatabaseInformation read(const std::string& bytes) {
  return readDatabaseInformation({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
}

TEST(DatabaseInformation, DatesAndTotalTable) {
  struct Case {
    const char* what;
    std::string bytes;
    const char* created;
    const char* updated;
    int32_t total;
  };
  std::string neverIndexed = definitionBytes("", "", 0);
  neverIndexed.replace(59, 11, "Definizioni");  // the title's NUL falls on byte 70
  const std::vector<Case> cases = {
      {"two dates", definitionBytes("14/12/26", "01/02/98", 1234), "14/12/26", "1/2/98", 1234},
      {"year 05 is 5", definitionBytes("05/05/05", "31/12/05", 7), "5/5/5", "31/12/5", 7},
      {"year 00 is missing", definitionBytes("14/12/00", "00/12/26", 3), "-", "-", 3},
      {"never indexed", neverIndexed, "-", "-", 0},
      {"not digits", definitionBytes("1a/12/26", "  /  /  ", 1), "-", "-", 1},
      {"a short file reads as zeros", definitionBytes("14/12/26", "15/12/26", 9).substr(0, 93), "14/12/26", "-", 0},
      {"an empty file", "", "-", "-", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const DatabaseInformation info = read(c.bytes);
    EXPECT_EQ(formatDefinitionDate(info.created), c.created);
    EXPECT_EQ(formatDefinitionDate(info.updated), c.updated);
    EXPECT_EQ(info.total, c.total);
  }
  EXPECT_EQ(databaseFolderLabel(7), "TOLM_007");
  EXPECT_EQ(databaseFolderLabel(99), "TOLM_099");
}

}  // namespace
}  // namespace tolmeris::frame
