// The typed query of the standard query dialog: translation, the syntax and
// operand checks with their messages, and the expression tree.
#include "query_parse.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace tolmeris::frame {
namespace {

struct CheckCase {
  const char* typed;
  const char* code;  // "" when the text passes both checks
  const char* insert;
  const char* insert2 = "";
};

// Both checks in the dialog's order.
QueryFinding check(const std::string& typed) {
  const std::string translated = translateOperators(typed);
  QueryFinding f = checkQuerySyntax(translated);
  if (f.error) return f;
  return checkQueryOperands(translated);
}

TEST(QueryParse, TranslationTakesCapitalOperatorsBetweenBlanksOnly) {
  EXPECT_EQ(translateOperators("TI='a' AND AU='b' OR DA='c'"),
            "TI='a'\x03"
            "AU='b'\x04"
            "DA='c'");
  EXPECT_EQ(translateOperators("TI='a' and AU='b'"), "TI='a' and AU='b'");
  EXPECT_EQ(translateOperators("TI='a'AND AU='b'"), "TI='a'AND AU='b'");
  EXPECT_EQ(translateOperators("TI='a' AND"), "TI='a' AND");
  // Quotes are not regarded: an operator inside a value is still split.
  EXPECT_EQ(translateOperators("TI='rock AND roll'"), "TI='rock\x03roll'");
}

TEST(QueryParse, KeysAreQuotedWithTheirQuotesDoubled) {
  EXPECT_EQ(quotedKey("legge"), "'legge'");
  EXPECT_EQ(quotedKey("l'atto"), "'l''atto'");
  EXPECT_EQ(quotedKey(""), "''");
}

TEST(QueryParse, ChecksGiveTheirMessagesAndPositions) {
  const CheckCase cases[] = {
      {"TI='a' AND AU='b'", "", ""},
      {"TI='a' AND AU='b' AND DA='c'", "Q004", "14"},
      {"(TI='a' AND AU='b') AND DA='c'", "", ""},
      {"TI='a' AND AU='b' AND (DA='c' OR TX='d')", "", ""},
      {"(TI='a' AND AU='b' OR DA='c')", "Q004", "15"},
      {"TI='a' AND", "Q086", ""},  // the trailing word is not translated
      {"TI='a' AND ", "Q022", ""},
      {"TI='it''s' AND AU='b'", "", ""},
      {"TI='a", "Q024", ""},
      {"TI=a", "Q024", ""},
      {"TI=x'a'", "Q024", ""},
      {"TI=<'a' AND AU=!!3'b'", "", ""},
      {"TI=-'a' AND AU=>'b'", "", ""},
      {"TI='a')", "Q018", "7"},
      {"(TI='a'", "Q049", "1"},
      {"((TI='a' AND AU='b')", "Q049", "1"},
      {"(TI='a' AND )", "Q020", "9"},
      {"(TI='a') X", "Q021", "8"},
      {"TI='a' AND -(AU='b' OR DA='c')", "", ""},
      {"TI='a' AND  OR (AU='b')", "Q019", "6", "7"},
      {"TI='a' AND - OR (AU='b')", "Q023", ""},
      {"ADJ2[TI='a' TI='b'] AND AU='c'", "", ""},
      {"!!NEAR3[TI='a' TI='b']", "", ""},
      {"{TI='a'; &x[AU='b' AU='c']}", "", ""},
      {"XYZ2[TI='a' TI='b']", "Q086", ""},
      {"TI='a' (AU='b')", "Q086", ""},
  };
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.typed);
    const QueryFinding f = check(c.typed);
    EXPECT_EQ(f.code, c.code);
    EXPECT_EQ(f.insert, c.insert);
    EXPECT_EQ(f.insert2, c.insert2);
    EXPECT_EQ(f.error != 0, *c.code != '\0');
  }
}

TEST(QueryParse, TreesOfTypedQueries) {
  const struct {
    const char* typed;
    const char* tree;
  } cases[] = {
      {"TI='legge'", "TI='legge'"},
      {"TI='a' AND AU='b'", "(TI='a' AND AU='b')"},
      {"(TI='a' OR AU='b') AND DA='c'", "((TI='a' OR AU='b') AND DA='c')"},
      {"TI='a' AND (AU='b' OR DA='c')", "(TI='a' AND (AU='b' OR DA='c'))"},
      {"TI='a' AND AU='b' AND (DA='c' OR TX='d')", "((TI='a' AND AU='b') AND (DA='c' OR TX='d'))"},
      {"TI='a' AND (AU='b' OR (DA='c' AND TX='d'))", "(TI='a' AND (AU='b' OR (DA='c' AND TX='d')))"},
      {"((TI='a'))", "TI='a'"},
      // Negation: "=-" after the code, "-" before a term or a group.
      {"TI=-'5'", "NOT TI=-'5'"},
      {"TI='-5'", "TI='-5'"},
      {"-TI=-'5'", "TI=-'5'"},  // negated twice
      {"A='-x'", "A='-x'"},
      {"TI='a' AND -(AU='b' OR DA='c')", "(TI='a' AND NOT (AU='b' OR DA='c'))"},
      {"TI='a' AND --(AU='b' OR DA='c')", "(TI='a' AND (AU='b' OR DA='c'))"},
      {"-(TI='a' OR AU='b') AND DA='c'", "(NOT (TI='a' OR AU='b') AND DA='c')"},
      {"TI='a' AND -AU='b'", "(TI='a' AND NOT AU='b')"},
      // A group leaf is not negated by a member's comparison.
      {"{TI=-'a'; AU='b'}", "{TI=-'a'; AU='b'}"},
      {"ADJ2[TI='a' TI='b'] OR AU='it''s'", "(ADJ2[TI='a' TI='b'] OR AU='it''s')"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const std::string translated = translateOperators(c.typed);
    ASSERT_EQ(check(c.typed).code, "");
    EXPECT_EQ(describeQueryTree(buildQueryTree(translated)), c.tree);
  }
}

TEST(QueryParse, TreeLinksAreConsistent) {
  const QueryTree tree = buildQueryTree(translateOperators("TI='a' AND (AU='b' OR DA='c')"));
  ASSERT_EQ(tree.nodes.size(), 5u);
  ASSERT_GE(tree.root, 0);
  EXPECT_EQ(tree.nodes[tree.root].parent, -1);
  for (size_t i = 0; i < tree.nodes.size(); ++i) {
    const QueryTreeNode& n = tree.nodes[i];
    for (int child : {n.left, n.right}) {
      if (child >= 0) {
        EXPECT_EQ(tree.nodes[child].parent, static_cast<int>(i));
      }
    }
    const bool isOperator = n.text.size() == 1 && (n.text[0] == kQueryAnd || n.text[0] == kQueryOr);
    EXPECT_EQ(isOperator, n.left >= 0 && n.right >= 0) << i;
  }
}

// Texts that the checks refuse still give a tree without cycles, every node
// reachable at most once.
TEST(QueryParse, AnyTextGivesAnAcyclicTree) {
  const char* texts[] = {"",       "\x03",   "\x03\x03(",         "A\x03\x03(B)",     ")))(((", "A\x03(B\x04(C\x03",
                         "-(-(-(", "(\x03)", "A\x03\x04\x03\x04", "((A)\x03B))\x03(C"};
  for (const char* t : texts) {
    SCOPED_TRACE(t);
    const QueryTree tree = buildQueryTree(t);
    std::vector<int> seen(tree.nodes.size(), 0);
    std::function<void(int)> walk = [&](int i) {
      if (i < 0) return;
      ASSERT_LT(static_cast<size_t>(i), tree.nodes.size());
      ASSERT_EQ(seen[i]++, 0);
      walk(tree.nodes[i].left);
      walk(tree.nodes[i].right);
    };
    walk(tree.root);
  }
}

}  // namespace
}  // namespace tolmeris::frame
