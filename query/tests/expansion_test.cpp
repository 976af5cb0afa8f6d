// Synonym and thesaurus expansion of field terms, the walks of a thesaurus
// tree, the paths of the dictionary dialogs and the alternative keys.
#include <gtest/gtest.h>

#include <map>

#include "alternative_keys.h"
#include "query_texts.h"
#include "term_encoding.h"
#include "thesaurus_walks.h"
#include "tolmeris/synonym_index.h"

namespace tolmeris::ascora {
namespace {

const std::map<std::string, FieldInfo, std::less<>> kFields = {
    {"AU", {1, 20}}, {"TI", {2, 20}}, {"DT", {10, 8}}, {"IM", {15, 10}}, {"DE", {22, 10}}, {"TD", {30, 8}},
};

std::optional<FieldInfo> lookUp(std::string_view code) {
  const auto it = kFields.find(code);
  if (it == kFields.end()) return std::nullopt;
  return it->second;
}

// A thesaurus of (text, parent index) in depth-first order.
std::vector<thesaurus::Term> termsOf(const std::vector<std::pair<std::string, int>>& shape) {
  std::vector<thesaurus::Term> terms;
  for (const auto& [text, parent] : shape) {
    thesaurus::Term t;
    t.text = text;
    t.parent = parent;
    terms.push_back(t);
  }
  return terms;
}

// A{B{C},D}, E{l'atto}
const std::vector<thesaurus::Term> kTree =
    termsOf({{"A", -1}, {"B", 0}, {"C", 1}, {"D", 0}, {"E", -1}, {"l'atto", 4}, {"casa", -1}, {"villa", 6}});

std::string walk(const std::vector<thesaurus::Term>& terms, std::string_view from) {
  const TermTree tree(terms);
  std::string out;
  const size_t node = cercaNodoTesto(tree, tree.first(), from);
  if (!node) return "<none>";
  accodaDiscendenti(tree, tree.firstSon(node), [&](std::string_view t) {
    out += std::string(t) + ";";
    return true;
  });
  return out;
}

TEST(ThesaurusWalks, PostOrderBelowAPreOrderFirstMatch) {
  EXPECT_EQ(walk(kTree, "A"), "C;B;D;");
  EXPECT_EQ(walk(kTree, "B"), "C;");
  EXPECT_EQ(walk(kTree, "C"), "") << "a leaf";
  EXPECT_EQ(walk(kTree, "a"), "<none>") << "exact case";
  // The first of two equal texts in pre-order: the one under A.
  const auto twice = termsOf({{"A", -1}, {"X", 0}, {"Y", 1}, {"X", -1}, {"Z", 3}});
  EXPECT_EQ(walk(twice, "X"), "Y;");
}

TEST(ThesaurusWalks, AChainOfAHundredThousandLevels) {
  std::vector<std::pair<std::string, int>> shape;
  for (int i = 0; i < 100'000; ++i) shape.emplace_back("t" + std::to_string(i), i - 1);
  const auto terms = termsOf(shape);
  const TermTree tree(terms);
  size_t count = 0;
  std::string first;
  EXPECT_EQ(accodaDiscendenti(tree, tree.firstSon(tree.first()),
                              [&](std::string_view t) {
                                if (!count++) first = t;
                                return true;
                              }),
            WalkEnd::done);
  EXPECT_EQ(count, 99'999u);
  EXPECT_EQ(first, "t99999");
  EXPECT_NE(cercaNodoTesto(tree, tree.first(), "t99999"), 0u);
  size_t missing = 7;
  EXPECT_EQ(findPath(tree, tree.first(), {"t0", "t1", "t2"}, &missing), 3u);
}

// A tree whose brother handles loop: damaged, never walked for ever.
struct LoopingTree {
  using Node = int;
  Node firstSon(Node) const { return 0; }
  Node nextBrother(Node n) const { return n == 1 ? 2 : 1; }
  std::string_view text(Node) const { return "x"; }
};

TEST(ThesaurusWalks, ALoopingTreeIsDamaged) {
  size_t emitted = 0;
  EXPECT_EQ(accodaDiscendenti(
                LoopingTree{}, 1,
                [&](std::string_view) {
                  ++emitted;
                  return true;
                },
                1000),
            WalkEnd::damaged);
  EXPECT_LE(emitted, 1000u);
  EXPECT_EQ(cercaNodoTesto(LoopingTree{}, 1, "y", 1000), 0);
  size_t missing = 9;
  EXPECT_EQ(findPath(LoopingTree{}, 1, {"y"}, &missing, 1000), 0);
  EXPECT_EQ(missing, 0u);
}

TEST(ThesaurusWalks, PathsOfTheDictionaryDialogs) {
  const TermTree tree(kTree);
  size_t missing = 9;
  EXPECT_EQ(tree.text(findPath(tree, tree.first(), quotedValues("1-'A'; 2-'B'; 3-'C'"), &missing)), "C");
  EXPECT_EQ(findPath(tree, tree.first(), quotedValues("1-'A'; 2-'C'"), &missing), 0u);
  EXPECT_EQ(missing, 1u) << "C is not a son of A";
  EXPECT_EQ(levelsText({"E", "l'atto"}), "1-'E'; 2-'l''atto'");
  EXPECT_EQ(quotedValues("1-'E'; 2-'l''atto'"), (std::vector<std::string>{"E", "l'atto"}));
  // The user may edit the text: only the quoted values count.
  EXPECT_EQ(quotedValues("Diritto 'Diritto' x 'Civile' 'open"), (std::vector<std::string>{"Diritto", "Civile"}));
}

TermOptions withDictionaries(int span, bool synonyms, bool hierarchy) {
  static const std::string file =
      thesaurus::synonymGroupRecord("casa|abitazione|dimora") + thesaurus::synonymGroupRecord("villa|magione");
  static const thesaurus::SynonymIndex index = thesaurus::SynonymIndex::build(
      {reinterpret_cast<const uint8_t*>(file.data()), file.size()});
  TermOptions o;
  o.spanMode = span;
  o.synonyms = synonyms;
  o.hierarchy = hierarchy;
  o.synonymGroup = [](std::string_view v) -> std::vector<std::string> {
    const auto at = index.find(v);
    if (!at) return {};
    return thesaurus::synonymGroupAt({reinterpret_cast<const uint8_t*>(file.data()), file.size()}, *at).value();
  };
  o.narrowerTerms = [](std::string_view v, const std::function<bool(std::string_view)>& emit) {
    const TermTree tree(kTree);
    const size_t node = cercaNodoTesto(tree, tree.first(), v);
    return !node || accodaDiscendenti(tree, tree.firstSon(node), emit) == WalkEnd::done;
  };
  return o;
}

TEST(Expansion, DisplayAndQueryTexts) {
  struct Row {
    const char* term;
    TermOptions options;
    const char* display;
    const char* query;
  };
  const Row rows[] = {
      {"AU='casa'", withDictionaries(0, true, false), "SIN(AU='casa')", "OR(AU='casa'; AU='abitazione'; AU='dimora')"},
      {"AU='dimora'", withDictionaries(1, true, false), "!SIN(AU='dimora')",
       "!OR(AU='dimora'; AU='casa'; AU='abitazione')"},
      {"AU='A'", withDictionaries(2, false, true), "!!HIER(AU='A')", "!!OR(AU='A'; AU='C'; AU='B'; AU='D')"},
      {"TI='E'", withDictionaries(0, false, true), "HIER(TI='E')", "OR(TI='E'; TI='l''atto')"},
      {"TI='l''atto'", withDictionaries(0, false, true), "HIER(TI='l''atto')", "OR(TI='l''atto')"},
      {"AU='casa'", withDictionaries(0, true, true), "SIN+(AU='casa')",
       "OR(AU='casa'; AU='abitazione'; AU='dimora'; AU='villa')"},
      {"AU='tetto'", withDictionaries(0, true, false), "SIN(AU='tetto')", "OR(AU='tetto')"},
      // not expanded: prefixes, dates, currency, decimals
      {"AU='cas$'", withDictionaries(0, true, true), "AU='cas$'", "AU='cas$'"},
      {"DT='01/02/1999'", withDictionaries(0, true, true), "DT='01/02/1999'", "DT='19990201'"},
      {"IM='1500'", withDictionaries(0, true, true), "IM='1.500'", "IM='0000001500'"},
      {"DE='1,5'", withDictionaries(0, true, true), "DE='1,5'", "DE='000001|500'"},
  };
  for (const Row& row : rows) {
    QueryTexts texts;
    const TermAdded r = addFieldTerm(texts, row.term, row.options, lookUp);
    EXPECT_TRUE(r.added) << row.term;
    EXPECT_FALSE(r.beep) << row.term;
    EXPECT_EQ(texts.display(), row.display) << row.term;
    EXPECT_EQ(texts.query(), row.query) << row.term;
  }
  // An expansion without its dictionary: a beep and the plain term.
  TermOptions noThesaurus = withDictionaries(0, true, true);
  noThesaurus.narrowerTerms = nullptr;
  QueryTexts texts;
  const TermAdded r = addFieldTerm(texts, "AU='casa'", noThesaurus, lookUp);
  EXPECT_TRUE(r.beep);
  EXPECT_EQ(texts.display(), "SIN(AU='casa')");
}

TEST(Expansion, ARefusalCutsBothTextsBack) {
  // A thesaurus term with more terms below it than the query text holds.
  std::vector<std::pair<std::string, int>> shape = {{"top", -1}};
  for (int i = 0; i < 3000; ++i) shape.emplace_back("narrower" + std::to_string(i), 0);
  const auto terms = termsOf(shape);
  TermOptions o;
  o.hierarchy = true;
  o.narrowerTerms = [&](std::string_view v, const std::function<bool(std::string_view)>& emit) {
    const TermTree tree(terms);
    const size_t node = cercaNodoTesto(tree, tree.first(), v);
    return !node || accodaDiscendenti(tree, tree.firstSon(node), emit) == WalkEnd::done;
  };
  QueryTexts texts;
  ASSERT_TRUE(addFieldTerm(texts, "AU='first'", {}, lookUp).added);
  const std::string display = texts.display(), query = texts.query();
  const TermAdded r = addFieldTerm(texts, "AU='top'", o, lookUp);
  EXPECT_FALSE(r.added);
  EXPECT_EQ(r.notes, (std::vector<Note>{{"S003", ""}}));
  EXPECT_EQ(texts.display(), display);
  EXPECT_EQ(texts.query(), query);
  // A synonym group too long for what the text already holds.
  TermOptions s;
  s.synonyms = true;
  s.synonymGroup = [](std::string_view) { return std::vector<std::string>(2000, std::string(15, 'w')); };
  EXPECT_EQ(addFieldTerm(texts, "AU='w'", s, lookUp).notes, (std::vector<Note>{{"S003", ""}}));
  EXPECT_EQ(texts.query(), query);
}

TEST(Expansion, APickedThesaurusTerm) {
  const TermTree tree(kTree);
  auto below = [&](std::string_view text) {
    return [&tree, text](const std::function<bool(std::string_view)>& emit) {
      const size_t node = cercaNodoTesto(tree, tree.first(), text);
      return accodaDiscendenti(tree, tree.firstSon(node), emit) == WalkEnd::done;
    };
  };
  QueryTexts texts;
  EXPECT_TRUE(addHierarchyTerm(texts, "F", 0, "A", below("A")).added);
  EXPECT_TRUE(addHierarchyTerm(texts, "TI", 1, "l'atto", below("l'atto")).added);
  EXPECT_EQ(texts.display(), "HIER(F='A'); !HIER(TI='l''atto')");
  EXPECT_EQ(texts.query(), "OR(F='A'; F='C'; F='B'; F='D'); !OR(TI='l''atto')");
  // Too many terms below: nothing of it is written.
  const std::string before = texts.query();
  const TermAdded r = addHierarchyTerm(texts, "F", 0, "A", [](const std::function<bool(std::string_view)>& emit) {
    for (int i = 0; i < 10'000; ++i)
      if (!emit("narrower")) return false;
    return true;
  });
  EXPECT_EQ(r.notes, (std::vector<Note>{{"S003", ""}}));
  EXPECT_EQ(texts.query(), before);
  EXPECT_EQ(texts.display(), "HIER(F='A'); !HIER(TI='l''atto')");
}

TEST(AlternativeKeys, LinesAndTheirTerm) {
  struct Row {
    const char* typed;
    int span;
    const char* line;  // nullptr: refused or beep
    const char* refused;
  };
  const Row rows[] = {
      {"DT=1/2/1999", 0, "DT=01/02/1999", nullptr},
      {"DT=/2/1999", 0, "DT=?\?/02/1999", nullptr},
      {"DT=?/?/1999", 0, "DT=0?/0?/1999", nullptr},
      {"DT=1/2/99", 0, nullptr, "E037"},
      {"DT=1-2-1999", 0, nullptr, "E004"},
      {"DT=1/2/19x9", 0, nullptr, "E004"},
      {"DT=$", 0, "DT=$", nullptr},
      {"TD=maggio", 1, "TD=!maggio", nullptr},
      {"AU=rossi   ", 2, "AU=!!rossi", nullptr},
      {"A=rossi", 0, nullptr, "A092"},  // a part of a code is no code
      {"AUTORE=x", 0, nullptr, "A092"},
      {"AU=", 0, nullptr, nullptr},
      {"   ", 0, nullptr, nullptr},
  };
  for (const Row& row : rows) {
    const KeyLine k = alternativeKeyLine(row.typed, row.span, lookUp);
    EXPECT_EQ(k.line, row.line ? row.line : "") << row.typed;
    EXPECT_EQ(k.refused ? k.refused->code : "", row.refused ? row.refused : "") << row.typed;
    EXPECT_EQ(k.beep, !row.line && !row.refused) << row.typed;
  }
  const auto term = alternativeKeysTerm({"AU=rossi", "TI=l'arte", "DT=??/02/1999", "AU=!x"}, lookUp);
  ASSERT_TRUE(term);
  EXPECT_EQ(term->display, "OR(AU='rossi'; TI='l''arte'; DT='?\?/02/1999'; AU=!'x')");
  EXPECT_EQ(term->query, "OR(AU='rossi'; TI='l''arte'; DT='199902$'; AU=!'x')");
  EXPECT_EQ(alternativeKeysTerm(std::vector<std::string>(3000, "AU=" + std::string(10, 'k')), lookUp), std::nullopt);
  EXPECT_TRUE(alternativeKeysTerm({}, lookUp)->query.empty());
}

}  // namespace
}  // namespace tolmeris::ascora
