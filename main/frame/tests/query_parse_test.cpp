// The typed query of the standard query dialog: translation, the syntax and
// operand checks with their messages, and the expression tree.
#include "query_parse.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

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

// The first faults a new user makes, each with the place where the parse
// stopped (from 1 in the message, from 0 for the caret) and what was expected.
TEST(QueryParse, DiagnosisSaysWhereAndWhatWasExpected) {
  const std::vector<std::string> codes = {"TI", "AU", "DA", "TX", "SA"};
  const struct {
    const char* typed;
    const char* code;
    const char* insert;
    const char* insert2;
    size_t at;
  } cases[] = {
      {"", "Q096", "", "", 0},
      {"   ", "Q096", "", "", 0},
      {"regione", "Q098", "1", "regione", 0},
      {"TI='a' AND regione", "Q098", "12", "regione", 11},
      {"'legge'", "Q098", "1", "'legge'", 0},
      {"TI='a' and AU='b'", "Q081", "8", "AND", 7},
      {"TI='a' Or AU='b'", "Q081", "8", "OR", 7},
      {"TI='a' AND", "Q097", "11", "", 10},
      {"TI='a' AND ", "Q097", "12", "", 11},
      {"TI='a' AND  OR AU='b'", "Q097", "13", "", 12},
      {"TI='a'AND AU='b'", "Q093", "7", "", 6},
      {"TI='a' (AU='b')", "Q093", "8", "", 7},
      {"XY='a'", "Q099", "1", "XY", 0},
      {"TI='a' OR ti='b'", "Q099", "11", "ti", 10},
      {"TI=legge", "Q089", "4", "'", 3},
      {"TI = 'a'", "Q089", "3", "=", 2},
      {"TI='legge", "Q090", "4", "", 3},
      {"TI=''", "Q057", "4", "", 3},
      {"(TI='a' OR AU='b'", "Q089", "18", ")", 17},
      {"TI='a')", "Q018", "7", "", 6},
      {"ADJ2[TI='a' TI='b'", "Q089", "19", "]", 18},
      {"OR(TI='a';AU='b')#", "Q072", "1", "OR(", 0},
      {"SIN+(TI='a')", "Q072", "1", "SIN+(", 0},
      {"TI='a'#AU='b'", "Q072", "7", "#", 6},
      {"TI='rock AND roll'", "Q061", "10", "AND", 9},
      {"TI='legge (quadro)'", "Q061", "11", "(", 10},
      {"TI='a'; ", "Q097", "9", "", 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const QueryFinding f = diagnoseQuery(c.typed, &codes);
    EXPECT_EQ(f.code, c.code);
    EXPECT_EQ(f.insert, c.insert);
    EXPECT_EQ(f.insert2, c.insert2);
    EXPECT_EQ(f.at, c.at);
  }
}

// The diagnosis is no stricter than the checks and the engine: what they
// take it takes, with the side-by-side terms, ";" and the end mark "#"
// that the engine reads as AND and as the end.
TEST(QueryParse, DiagnosisTakesWhatTheChecksTake) {
  const char* texts[] = {"TI='a' AND AU='b'",
                         "(TI='a' AND AU='b') AND DA='c'",
                         "TI='it''s' AND AU='b'",
                         "TI=<'a' AND AU=!!3'b'",
                         "TI=-'a' AND AU=>'b'",
                         "TI='a' AND -(AU='b' OR DA='c')",
                         "ADJ2[TI='a' TI='b'] AND AU='c'",
                         "!!NEAR3[TI='a' TI='b']",
                         "{TI='a'; &x[AU='b' AU='c']}",
                         " TI='a'  AND  AU='b' ",
                         "TI='a' AU='b'",
                         "TI='a';AU='b'",
                         "TI='legge'#",
                         "-TI=-'5'",
                         "( TI='a' OR AU='b' )",
                         "TI='$'"};
  for (const char* t : texts) {
    SCOPED_TRACE(t);
    EXPECT_EQ(diagnoseQuery(t).code, "");
    EXPECT_EQ(check(t).code, "");
  }
}

// A check's finding on the translated text is placed in the text as typed.
TEST(QueryParse, CheckFindingsArePlacedInTheTypedText) {
  std::vector<size_t> origin;
  const std::string typed = "TI='a' AND AU='b' AND DA='c'";
  const std::string translated = translateOperators(typed, &origin);
  ASSERT_EQ(origin.size(), translated.size() + 1);
  const QueryFinding f = placedInTyped(checkQuerySyntax(translated), origin);
  EXPECT_EQ(f.code, "Q004");
  EXPECT_EQ(f.insert, "18");  // the blank before the second AND, as typed
  EXPECT_EQ(f.at, 17u);
  const std::string open = "((TI='a' AND AU='b')";
  const QueryFinding g = placedInTyped(checkQuerySyntax(translateOperators(open, &origin)), origin);
  EXPECT_EQ(g.code, "Q049");
  EXPECT_EQ(g.at, 0u);  // the parenthesis left open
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
