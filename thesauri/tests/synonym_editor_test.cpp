#include "synonym_editor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <utility>

#include "forwarding_file_system.h"

#include "test_support.h"
#include "thesauri_test_support.h"
#include "tolmeris/byte_order.h"

using namespace tolmeris;
using namespace tolmeris::thesauri;
using thesaurus::SynonymRecord;

namespace {

std::string head(int32_t length, int32_t status) {
  return test::longs({length, status});
}

std::string group(std::string_view text, int32_t status = 0) {
  return head(static_cast<int32_t>(text.size()), status) + std::string(text);
}

class SynonymEditTest : public ::testing::Test {
 protected:
  FileSystem& fs() { return test::platformFileSystem(); }
  std::string path() { return dir_.file("sino_003.ths"); }
  test::TempDir dir_;
};

// A scripted session: two groups inserted, the first replaced, the second
// deleted. The file grows only at its end; what was replaced or deleted
// keeps its place marked -1.
TEST_F(SynonymEditTest, InsertReplaceDeleteGoldenBytes) {
  SynonymEdit edit;
  ASSERT_TRUE(SynonymEdit::open(fs(), path(), &edit));
  // A dictionary without a file gets an empty one at its opening: an empty
  // dictionary, which every reader takes (its file was once made only by the
  // first OK, and a query of a database attached to it failed until then).
  EXPECT_TRUE(fs().exists(path()));
  uint32_t a = 0, b = 0, c = 0;
  ASSERT_TRUE(edit.appendGroup({"casa", "abitazione"}, &a));
  ASSERT_TRUE(edit.appendGroup({"auto", "vettura"}, &b));
  ASSERT_TRUE(edit.setStatus(a, thesaurus::kDeletedGroup));
  ASSERT_TRUE(edit.appendGroup({"casa", "dimora"}, &c));
  ASSERT_TRUE(edit.setStatus(b, thesaurus::kDeletedGroup));
  EXPECT_EQ(a, 0u);
  EXPECT_EQ(b, 23u);
  EXPECT_EQ(c, 43u);
  ASSERT_TRUE(edit.commit());
  const std::string golden = std::string(
                                 "\x0f\0\0\0\xff\xff\xff\xff"
                                 "casa|abitazione",
                                 23) +
                             std::string(
                                 "\x0c\0\0\0\xff\xff\xff\xff"
                                 "auto|vettura",
                                 20) +
                             std::string(
                                 "\x0b\0\0\0\0\0\0\0"
                                 "casa|dimora",
                                 19);
  EXPECT_EQ(test::readFile(path()), golden);
  bool damaged = true;
  const auto groups = thesaurus::readSynonymGroups(test::bytes(golden), &damaged);
  EXPECT_FALSE(damaged);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0], (std::vector<std::string>{"casa", "dimora"}));
}

TEST_F(SynonymEditTest, AnnullaLeavesTheDictionaryAsItWas) {
  const std::string before = group("casa|dimora") + group("auto|vettura", -1);
  test::writeFile(path(), before);
  {
    SynonymEdit edit;
    ASSERT_TRUE(SynonymEdit::open(fs(), path(), &edit));
    uint32_t at = 0;
    ASSERT_TRUE(edit.appendGroup({"mare", "oceano"}, &at));
    ASSERT_TRUE(edit.setStatus(0, thesaurus::kDeletedGroup));
    edit.cancel();
  }
  EXPECT_EQ(test::readFile(path()), before);
  // The working copy was the only file written, and it went with Annulla.
  const auto files = std::distance(std::filesystem::directory_iterator(dir_.path()), {});
  EXPECT_EQ(files, 1);
}

// Nuovo then Annulla: the dictionary the list now names has a file, empty,
// which reads as a dictionary of no groups.
TEST_F(SynonymEditTest, OpeningWithoutAFileMakesAnEmptyDictionary) {
  {
    SynonymEdit edit;
    ASSERT_TRUE(SynonymEdit::open(fs(), path(), &edit));
    EXPECT_TRUE(edit.records().empty());
    edit.cancel();
  }
  ASSERT_TRUE(fs().exists(path()));
  const std::string bytes = test::readFile(path());
  EXPECT_EQ(bytes, "");
  bool damaged = true;
  EXPECT_TRUE(thesaurus::readSynonymGroups(test::bytes(bytes), &damaged).empty());
  EXPECT_FALSE(damaged);
  SynonymEdit again;
  EXPECT_TRUE(SynonymEdit::open(fs(), path(), &again));
}

// Two editors of one dictionary, the second opened (and left with Annulla)
// in the moment between the first's letting go and its move: each writes a
// working copy of its own, so the first moves its groups, not the copy the
// second made. (The second lets go before the move: a move onto a file that
// a handle holds is refused on Windows.)
TEST_F(SynonymEditTest, AnEditorOpenedDuringAnotherOkKeepsItsOwnCopy) {
  const std::string before = group("casa|dimora");
  test::writeFile(path(), before);
  struct SecondAtMove : test::ForwardingFileSystem {
    using ForwardingFileSystem::ForwardingFileSystem;
    std::function<void()> atMove;
    bool rename(const std::string& from, const std::string& to, bool replace) override {
      if (atMove) std::exchange(atMove, nullptr)();
      return ForwardingFileSystem::rename(from, to, replace);
    }
  } first(fs());
  std::string secondWork;
  first.atMove = [&] {
    SynonymEdit second;
    ASSERT_TRUE(SynonymEdit::open(fs(), path(), &second));
    secondWork = second.workPath();
    second.cancel();
  };
  SynonymEdit edit;
  ASSERT_TRUE(SynonymEdit::open(first, path(), &edit));
  uint32_t at = 0;
  ASSERT_TRUE(edit.appendGroup({"mare", "oceano"}, &at));
  ASSERT_TRUE(edit.commit());
  EXPECT_EQ(test::readFile(path()), before + group("mare|oceano"));
  EXPECT_NE(secondWork, edit.workPath());
  EXPECT_FALSE(fs().exists(secondWork));
}

// The working copy is filled in pieces of 32,000 bytes; a group whose record
// crosses a boundary of them is read whole, and all words reach the index.
TEST_F(SynonymEditTest, GroupAcrossThe32000ByteBoundaryIsWhole) {
  std::string file;
  int n = 0;
  for (; file.size() < kCopyPiece - 20; ++n)
    file += group("parola" + std::to_string(n) + "|termine" + std::to_string(n));
  const uint32_t across = static_cast<uint32_t>(file.size());
  const std::string long_text = std::string(90, 'x') + "|" + std::string(90, 'y') + "|fine";
  file += group(long_text);
  ASSERT_LT(across, kCopyPiece);
  ASSERT_GT(across + 8 + long_text.size(), kCopyPiece);
  file += group("dopo|ultimo");
  test::writeFile(path(), file);
  SynonymEdit edit;
  ASSERT_TRUE(SynonymEdit::open(fs(), path(), &edit));
  SynonymRecord r;
  ASSERT_TRUE(edit.readGroup(across, &r));
  EXPECT_EQ(r.text, long_text);
  EXPECT_EQ(thesaurus::synonymWords(r.text).back(), "fine");
  const SynonymIndex index = edit.index(1252);
  EXPECT_EQ(index.find("FINE"), across);
  EXPECT_EQ(index.find("ultimo"), across + 8 + long_text.size());
  EXPECT_EQ(index.size(), static_cast<size_t>(2 * n + 3 + 2));
}

// What no dictionary holds is named and left alone: a group longer than 999,
// or one running past the end.
TEST_F(SynonymEditTest, DamagedDictionaryIsNamedAndKept) {
  for (const std::string& bad :
       {group("casa|dimora") + group(std::string(1000, 'a')), group("casa|dimora") + head(40, 0) + "corto"}) {
    test::writeFile(path(), bad);
    SynonymEdit edit;
    const StoreResult r = SynonymEdit::open(fs(), path(), &edit);
    EXPECT_EQ(r.code, "F003");
    EXPECT_EQ(r.insert, path());
    edit.cancel();
    EXPECT_EQ(test::readFile(path()), bad);
  }
}

TEST(SynonymWords, TypedWordRules) {
  const struct {
    const char* what;
    std::vector<std::string> group;
    std::string typed;
    TypedWord result;
    size_t size;
  } cases[] = {
      {"a word", {"casa"}, "dimora", TypedWord::added, 2},
      {"one character", {}, "a", TypedWord::added, 1},
      {"trailing blanks cut", {"casa"}, "dimora   ", TypedWord::added, 2},
      {"nothing typed", {"casa"}, "", TypedWord::empty, 1},
      {"blanks only", {"casa"}, "   ", TypedWord::rejected, 1},
      {"already there in another case", {"casa"}, "CASA", TypedWord::rejected, 1},
      {"a word of 99", {}, std::string(99, 'w'), TypedWord::added, 1},
      {"a word of 100", {}, std::string(100, 'w'), TypedWord::rejected, 0},
      {"a bar", {}, "a|b", TypedWord::rejected, 0},
  };
  for (const auto& c : cases) {
    std::vector<std::string> g = c.group;
    EXPECT_EQ(addTypedWord(g, c.typed, 1252), c.result) << c.what;
    EXPECT_EQ(g.size(), c.size) << c.what;
  }
  // Greek letters compare regardless of case in the Greek code page.
  std::vector<std::string> greek = {"\xe1\xe2"};  // lower alpha beta
  EXPECT_EQ(addTypedWord(greek, "\xc1\xc2", 1253), TypedWord::rejected);
}

// verificaGruppo: a word of the group or the typed word that another group
// holds, in any case, refuses the group ("S023") and changes nothing; a
// typed word joins only with two characters or more.
TEST(SynonymWords, CheckGroupTable) {
  SynonymIndex index(1252);
  index.add("casa", 0);
  index.add("dimora", 0);
  index.add("auto", 20);
  const struct {
    const char* what;
    std::vector<std::string> group;
    std::string typed;
    GroupCheck::Kind kind;
    std::string clash;
    std::vector<std::string> after;
    std::string typedAfter;
  } cases[] = {
      {"new words", {"mare", "oceano"}, "", GroupCheck::accepted, "", {"mare", "oceano"}, ""},
      {"a clash in another case", {"mare", "CASA"}, "", GroupCheck::clash, "CASA", {"mare", "CASA"}, ""},
      {"a typed clash", {"mare"}, "Auto", GroupCheck::clash, "Auto", {"mare"}, "Auto"},
      {"a typed clash with trailing blanks", {"mare"}, "auto ", GroupCheck::clash, "auto", {"mare"}, "auto "},
      {"a typed word of two", {"mare"}, "lago ", GroupCheck::accepted, "", {"mare", "lago"}, ""},
      {"a typed word of one", {"mare"}, "x", GroupCheck::accepted, "", {"mare"}, ""},
      {"typed blanks", {"mare"}, "   ", GroupCheck::accepted, "", {"mare"}, ""},
      {"typed, already in the group", {"mare"}, "MARE", GroupCheck::accepted, "", {"mare"}, ""},
      {"only typed", {}, "fiume", GroupCheck::accepted, "", {"fiume"}, ""},
      {"a group past 999", std::vector<std::string>(10, std::string(99, 'a')),  // 999: full
       "bb", GroupCheck::tooLong, "", std::vector<std::string>(10, std::string(99, 'a')), "bb"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> g = c.group;
    std::string typed = c.typed;
    const GroupCheck r = checkGroup(g, typed, index);
    EXPECT_EQ(r.kind, c.kind) << c.what;
    EXPECT_EQ(r.word, c.clash) << c.what;
    EXPECT_EQ(g, c.after) << c.what;
    EXPECT_EQ(typed, c.typedAfter) << c.what;
  }
}

TEST(SynonymWords, IndexFollowsGroups) {
  SynonymIndex index(1252);
  index.add("Casa", 8);
  EXPECT_EQ(index.find("cAsA"), 8u);
  EXPECT_FALSE(index.remove("casa", 9));
  EXPECT_TRUE(index.remove("CASA", 8));
  EXPECT_FALSE(index.find("casa"));
}

}  // namespace
