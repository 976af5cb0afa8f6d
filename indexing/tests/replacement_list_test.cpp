#include "replacement_list.h"

#include <gtest/gtest.h>

#include <string>

namespace tolmeris::indexing {
namespace {

Replacement incremental() {
  Replacement r;
  r.first = 41, r.next = 45, r.live = 43, r.textBase = 9120, r.logBase = 2400;
  r.date = "02/03/24";
  r.input = "C:\\dati\\nuove.txt";
  r.copies = {{"find1.new", "find1.ind"}, {"fstrbin1.new", "fstrbin1.pnt"}};
  PatchSet keys{"find2.ind", 5, {}, {}};
  keys.add(0, "abcde");
  keys.add(uint64_t{1} << 33, std::string("\0\xFF\n\x02\x03", 5));
  r.patches = {keys};
  return r;
}

TEST(ReplacementList, ParsesWhatItWrites) {
  const Replacement written = incremental();
  Replacement read;
  ASSERT_TRUE(read.parse(written.serialise()));
  EXPECT_FALSE(read.full);
  EXPECT_EQ(read.first, 41);
  EXPECT_EQ(read.next, 45);
  EXPECT_EQ(read.live, 43);
  EXPECT_EQ(read.textBase, 9120u);
  EXPECT_EQ(read.logBase, 2400u);
  EXPECT_EQ(read.date, "02/03/24");
  EXPECT_EQ(read.input, "C:\\dati\\nuove.txt");
  ASSERT_EQ(read.copies.size(), 2u);
  EXPECT_EQ(read.copies[1].copy, "fstrbin1.new");
  EXPECT_EQ(read.copies[1].live, "fstrbin1.pnt");
  ASSERT_EQ(read.patches.size(), 1u);
  EXPECT_EQ(read.patches[0].file, "find2.ind");
  EXPECT_EQ(read.patches[0].offsets, (std::vector<uint64_t>{0, uint64_t{1} << 33}));
  EXPECT_EQ(read.patches[0].bytes, written.patches[0].bytes);
  EXPECT_EQ(read.serialise(), written.serialise());
}

// A list is read only whole: anything cut short, or with more or less patch
// bytes than its counts call for, is refused; so are counts no list of its
// size can hold, before room is made for them.
TEST(ReplacementList, RefusesAListThatIsNotWhole) {
  const std::string whole = incremental().serialise();
  const std::string head = "full\n1 5 4 0 0\n01/03/24\nin.txt\n";
  struct Case {
    const char* what;
    std::string text;
  };
  const Case cases[] = {
      {"empty", ""},
      {"no end", whole.substr(0, whole.find("end\n"))},
      {"patch bytes short", whole.substr(0, whole.size() - 1)},
      {"patch bytes over", whole + "x"},
      {"unknown kind", "partial\n1 5 4 0 0\n01/03/24\nin.txt\nend\n"},
      {"first record 0", "full\n0 5 4 0 0\n01/03/24\nin.txt\nend\n"},
      {"next before first", "full\n5 4 4 0 0\n01/03/24\nin.txt\nend\n"},
      {"a line neither copy nor patch", head + "find1.new find1.ind\nend\n"},
      {"a patch of no width", head + "patch find1.ind 0 1\nend\n"},
      {"counts past the list",
       [&] {
         std::string text = head;
         for (int i = 0; i < 16; ++i) text += "patch find1.ind 4096 67108864\n";
         return text + "end\n";
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Replacement r;
    EXPECT_FALSE(r.parse(c.text));
  }
}

// A last "end" without its line end is a whole list without patches; a
// list written before the log's length was kept has an unknown one.
TEST(ReplacementList, ReadsTheShortForms) {
  Replacement r;
  ASSERT_TRUE(r.parse("full\n1 5 4 0\n01/03/24\nin.txt\nfind1.new\tfind1.ind\nend"));
  EXPECT_TRUE(r.full);
  EXPECT_EQ(r.logBase, Replacement::kUnknownLength);
  ASSERT_EQ(r.copies.size(), 1u);
  EXPECT_EQ(r.copies[0].live, "find1.ind");
}

}  // namespace
}  // namespace tolmeris::indexing
