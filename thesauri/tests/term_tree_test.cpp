/*
 * Drives a tree of terms through adding, renaming, removing and flattening to a list, with no
 * files involved. Terms are reached by ids that the tree hands out, and the top level hangs from a
 * root id that is not itself a term. Each test builds its own tree, but the steps or table rows
 * inside a test share it, so an earlier change is still there for later checks. Refusals are
 * checked twice where it matters: by the outcome returned and by the tree being left as it was.
 */
#include "term_tree.h"

#include <gtest/gtest.h>

using namespace tolmeris;
using namespace tolmeris::thesauri;
using Outcome = TermTree::Outcome;

namespace {

constexpr TermTree::Id kRoot = TermTree::kRoot;

// A refusal is reported without stopping the test, so the caller goes on with whatever id holds,
// which starts as -1.
TermTree::Id add(TermTree& tree, TermTree::Id parent, const std::string& text) {
  TermTree::Id id = -1;
  EXPECT_EQ(tree.add(parent, text, &id), Outcome::done) << text;
  return id;
}

// Ordinals come in the order of the sons, so one comparison checks both the order and the gaps
// left by removals.
std::vector<int32_t> ordinals(const TermTree& tree, TermTree::Id parent) {
  std::vector<int32_t> out;
  for (TermTree::Id s : tree.sons(parent)) out.push_back(tree.ordinal(s));
  return out;
}

TEST(TermTree, ANewTermIsTheLastSonWithTheLastOrdinalPlusOne) {
  TermTree tree;
  const auto diritto = add(tree, kRoot, "Diritto");
  add(tree, diritto, "Civile");
  const auto penale = add(tree, diritto, "Penale");
  add(tree, diritto, "Amministrativo");
  EXPECT_EQ(tree.level(diritto), 1);
  EXPECT_EQ(tree.level(penale), 2);
  EXPECT_EQ(ordinals(tree, diritto), (std::vector<int32_t>{1, 2, 3}));
  // The middle son goes: the others keep their ordinals, the next is 4.
  ASSERT_TRUE(tree.remove(penale));
  EXPECT_EQ(ordinals(tree, diritto), (std::vector<int32_t>{1, 3}));
  const auto tributario = add(tree, diritto, "Tributario");
  // The next ordinal follows the last son, not the count: two sons remain, and count plus one
  // would give 3, which "Amministrativo" already has.
  EXPECT_EQ(tree.ordinal(tributario), 4);
  EXPECT_EQ(tree.sons(diritto).back(), tributario);
  // A first son of a term, and a second top-level term.
  EXPECT_EQ(tree.ordinal(add(tree, tributario, "IVA")), 1);
  EXPECT_EQ(tree.ordinal(add(tree, kRoot, "Economia")), 2);
}

TEST(TermTree, AddingAndRenamingRefuseWhatABrotherAlreadyHolds) {
  TermTree tree;
  const auto diritto = add(tree, kRoot, "Diritto");
  const auto civile = add(tree, diritto, "Civile");
  const auto penale = add(tree, diritto, "Penale");
  add(tree, kRoot, "Economia");
  struct Case {
    const char* name;
    bool rename;
    TermTree::Id at;  // the parent of an addition, the term renamed
    std::string text;
    Outcome outcome;
  };
  const Case cases[] = {
      {"the same text under one parent", false, diritto, "Civile", Outcome::duplicate},
      {"the same with trailing blanks", false, diritto, "Civile  ", Outcome::duplicate},
      {"another letter case", false, diritto, "civile", Outcome::done},
      {"under another parent", false, penale, "Civile", Outcome::done},
      {"a top-level text at the top", false, kRoot, "Economia", Outcome::duplicate},
      {"a rename to its own text", true, civile, "Civile", Outcome::duplicate},
      {"a rename to a brother's text", true, civile, "Penale", Outcome::duplicate},
      {"a rename to a text of another level", true, civile, "Diritto", Outcome::done},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = tree.size();
    const std::string oldText = c.rename ? tree.text(c.at) : "";
    const Outcome got = c.rename ? tree.rename(c.at, c.text) : tree.add(c.at, c.text);
    EXPECT_EQ(got, c.outcome);
    if (c.rename) {
      EXPECT_EQ(tree.text(c.at), got == Outcome::done ? c.text : oldText);
      // Undone so that the next rename row starts again from "Civile". Accepted additions stay in
      // the tree, and no later row depends on their absence.
      if (got == Outcome::done) tree.rename(c.at, oldText);
    } else {
      // The size covers the whole tree, so a duplicate that slipped in under any parent would show
      // here.
      EXPECT_EQ(tree.size(), before + (got == Outcome::done ? 1 : 0));
    }
  }
}

TEST(TermTree, TextsAreCheckedBeforeTheyReachTheTree) {
  TermTree tree;
  const auto term = add(tree, kRoot, "Diritto");
  const std::string longest(256, 'x');
  struct Case {
    std::string text;
    Outcome added;
    Outcome renamed;
  };
  const Case cases[] = {
      {"Diritto|Civile", Outcome::refusedCharacter, Outcome::refusedCharacter},
      {"a~b", Outcome::refusedCharacter, Outcome::refusedCharacter},
      {"", Outcome::empty, Outcome::empty},
      {"    ", Outcome::empty, Outcome::empty},
      {longest, Outcome::done, Outcome::done},
      {longest + "y", Outcome::done, Outcome::tooLong},  // an addition cuts the 257th character
      {"(a; b-c)", Outcome::done, Outcome::done},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 20));
    TermTree::Id added = -1;
    // Each addition under its own parent, so that none is another's brother.
    const auto parent = add(tree, kRoot, "p" + std::to_string(++n));
    EXPECT_EQ(tree.add(parent, c.text, &added), c.added);
    if (c.added == Outcome::done) {
      // The cut applies only to the text of 257 characters; shorter ones come back whole from
      // substr.
      EXPECT_EQ(tree.text(added), c.text.substr(0, 256));
    }
    EXPECT_EQ(tree.rename(term, c.text), c.renamed);
    // The same term serves every row, so its text is put back. The check below then holds both
    // after a refusal, which must change nothing, and after an accepted rename.
    if (c.renamed == Outcome::done) tree.rename(term, "Diritto");
    EXPECT_EQ(tree.text(term), "Diritto");
  }
}

TEST(TermTree, ATermGoesWithItsWholeSubtree) {
  TermTree tree;
  const auto a = add(tree, kRoot, "A");
  const auto a1 = add(tree, a, "A1");
  const auto a11 = add(tree, a1, "A11");
  const auto b = add(tree, kRoot, "B");
  EXPECT_TRUE(tree.remove(a));
  EXPECT_FALSE(tree.exists(a1));
  EXPECT_FALSE(tree.exists(a11));
  // Four terms less "A", "A1" and "A11" leave one; the root is not counted.
  EXPECT_EQ(tree.size(), 1u);
  EXPECT_EQ(tree.sons(kRoot), std::vector<TermTree::Id>{b});
  EXPECT_FALSE(tree.remove(a11));
  EXPECT_FALSE(tree.remove(kRoot));
  // An id whose term went with an ancestor is refused as a parent too, not only as the term to
  // rename or remove.
  EXPECT_EQ(tree.add(a1, "X"), Outcome::noSuchTerm);
  EXPECT_EQ(tree.rename(a11, "X"), Outcome::noSuchTerm);
}

TEST(TermTree, TermsComeOutDepthFirstAsTheFileReadThem) {
  // The fields are text, index of the parent in this same list (-1 at the top), level and ordinal.
  // A parent stands before its sons.
  std::vector<thesaurus::Term> file(5);
  file[0] = {"Diritto", -1, 1, 1};
  file[1] = {"Civile", 0, 2, 2};  // ordinals as the file keeps them, gaps included
  file[2] = {"Famiglia", 1, 3, 1};
  file[3] = {"Penale", 0, 2, 5};
  file[4] = {"Economia", -1, 1, 3};
  TermTree tree(file);
  EXPECT_EQ(tree.terms(), file);
  // A new son of "Penale" lands after its subtree's place in the order.
  const auto penale = tree.sons(tree.sons(TermTree::kRoot)[0])[1];
  TermTree::Id id = -1;
  ASSERT_EQ(tree.add(penale, "Reati", &id), Outcome::done);
  const auto terms = tree.terms();
  ASSERT_EQ(terms.size(), 6u);
  // "Penale" is at index 3, so its first son follows at 4 with parent 3, level 3 and ordinal 1.
  // "Economia" moves to 5 and is otherwise unchanged, its parent being -1.
  EXPECT_EQ(terms[4], (thesaurus::Term{"Reati", 3, 3, 1}));
  EXPECT_EQ(terms[5], file[4]);
}

TEST(TermTree, ATermWithoutTextIsNotWritten) {
  std::vector<thesaurus::Term> file(3);
  file[0] = {"", -1, 1, 1};
  file[1] = {"Sotto", 0, 2, 1};
  file[2] = {"Economia", -1, 1, 2};
  TermTree tree(file);
  const auto terms = tree.terms();
  // "Sotto" has a text but goes with its parent, since its parent index would have nothing to
  // point to. "Economia" keeps ordinal 2 though it now comes first.
  ASSERT_EQ(terms.size(), 1u);
  EXPECT_EQ(terms[0], (thesaurus::Term{"Economia", -1, 1, 2}));
  EXPECT_TRUE(TermTree().terms().empty());
}

}  // namespace
