/*
 * Checks how the two attached thesaurus names become a file and come back from it. Tables of cases
 * run attachedBytes and readAttached against each other on well-formed content, then readAttached
 * alone on short, blank-padded and NUL-cut input. The last test saves through the platform's file
 * system in a temporary folder, where the steps build on each other: one name, both, none, and
 * none again.
 */
#include "attached_thesauri.h"

#include <gtest/gtest.h>

#include "test_support.h"

using namespace tolmeris;
using namespace tolmeris::thesauri;

namespace {

TEST(AttachedThesauri, FileTable) {
  // Fills a half exactly, leaving no room for a NUL, so the reader has to stop at the width.
  const std::string thirty(30, 'n');
  const struct {
    const char* what;
    AttachedThesauri names;
    std::string bytes;
  } cases[] = {
      {"synonyms only", {"Sinonimi", ""}, std::string("Sinonimi") + std::string(52, '\0')},
      {"both", {"Sin", "Materie"}, std::string("Sin") + std::string(27, '\0') + "Materie" + std::string(23, '\0')},
      {"names of 30 without a NUL", {thirty, thirty}, thirty + thirty},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(attachedBytes(c.names), c.bytes) << c.what;
    EXPECT_EQ(readAttached(c.bytes), c.names) << c.what;
  }
  // A name longer than 30 is cut.
  EXPECT_EQ(readAttached(attachedBytes({thirty + "x", ""})).synonyms, thirty);
}

TEST(AttachedThesauri, ReadingTable) {
  // In the last case the explicit length 7 keeps the NUL inside the literal; with 23 more bytes
  // the half is full at 30.
  const struct {
    const char* what;
    std::string bytes;
    AttachedThesauri names;
  } cases[] = {
      {"empty", "", {}},
      {"short: the second half blank", "Sinonimi", {"Sinonimi", ""}},
      {"cut inside the second half", std::string(30, ' ').replace(0, 3, "Sin") + "Mat", {"Sin", "Mat"}},
      {"blank-padded halves", std::string(60, ' ').replace(0, 3, "Sin").replace(30, 3, "Mat"), {"Sin", "Mat"}},
      {"bytes after the NUL mean nothing", std::string("Sin\0xyz", 7) + std::string(23, 'q'), {"Sin", ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(readAttached(c.bytes), c.names) << c.what;
}

TEST(AttachedThesauri, SavedOrDeleted) {
  test::TempDir dir;
  FileSystem& fs = test::platformFileSystem();
  const std::string path = dir.file("locths.ths");
  ASSERT_TRUE(saveAttached(fs, path, {"Sinonimi", ""}));
  EXPECT_EQ(test::readFile(path), attachedBytes({"Sinonimi", ""}));
  EXPECT_EQ(test::readFile(path).size(), 60u);
  ASSERT_TRUE(saveAttached(fs, path, {"Sinonimi", "Materie"}));
  EXPECT_EQ(readAttached(test::readFile(path)), (AttachedThesauri{"Sinonimi", "Materie"}));
  // With both names empty the file is deleted rather than written blank.
  ASSERT_TRUE(saveAttached(fs, path, {}));
  EXPECT_FALSE(fs.exists(path));
  ASSERT_TRUE(saveAttached(fs, path, {}));  // none to delete
  EXPECT_FALSE(fs.exists(dir.file("locths.tmp")));
}

}  // namespace
