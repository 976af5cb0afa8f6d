// The typed query of the standard query dialog: the translation of its
// operators, the two checks that the dialog runs before a search, and the
// expression tree that the query engine receives.
//
// The typed text joins terms with " AND " and " OR " (capitals, one blank on
// each side); translation turns each into one byte, 0x03 or 0x04, without
// regard to quotes. Parentheses group, each pair holding at most one
// operator; "-" before a term or a group negates it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tolmeris::frame {

inline constexpr char kQueryAnd = 0x03;
inline constexpr char kQueryOr = 0x04;

// The index of the quote that closes the value opened at `open`, a doubled
// quote standing for a quote inside it; npos when the text ends first.
size_t closingQuote(std::string_view text, size_t open);

// A key between single quotes, each quote inside it doubled.
std::string quotedKey(std::string_view key);

// " AND " -> 0x03 and " OR " -> 0x04, left to right; lower case stays text.
// With `origin`, the index in `typed` of each translated character, and one
// more entry for the end of the text.
std::string translateOperators(std::string_view typed, std::vector<size_t>* origin = nullptr);

// A finding of a check: the message code and its inserts ("" when none).
struct QueryFinding {
  int error = 0;  // the syntax check's code 1 to 8; 1 for an operand finding; 0: none
  std::string code;
  std::string insert;
  std::string insert2;  // only "Q019" has two
  bool twoInserts = false;
  // Where the fault is, an index into the checked text (its length at the
  // end); npos when the finding has no place.
  size_t at = std::string_view::npos;
};

// The first fault of a typed query that a new user makes, found on the text
// as typed so that `at` and the position in the message (from 1) are what
// the user sees: the empty text, a word without a field code, a code that
// names no field of `codes` (when given), a missing "=", quote, closing
// quote or bracket, an empty value, an operator missing or not in capitals,
// the prefix operators and ";" of complete query texts, an operator or a
// parenthesis inside a value. Error 0 when none of these is found; the two
// checks below still run after it.
QueryFinding diagnoseQuery(std::string_view typed, const std::vector<std::string>* codes = nullptr);

// A finding of a check on the translated text with its place and positions
// moved to the typed text (`origin` from translateOperators).
QueryFinding placedInTyped(QueryFinding finding, const std::vector<size_t>& origin);

// The syntax check of the translated text: parentheses, operators per level,
// quotes and comparisons. error 0 when the text passes.
QueryFinding checkQuerySyntax(std::string_view translated);

// The operand check of the translated text: operators in a row, "-" before
// an operator, proximity group words, empty values, operands against operators.
QueryFinding checkQueryOperands(std::string_view translated);

// One node of the expression tree; children and parent are indexes into the
// tree's nodes, -1 for none.
struct QueryTreeNode {
  std::string text;  // a leaf's term as typed, or one byte kQueryAnd / kQueryOr
  int left = -1;
  int right = -1;
  int parent = -1;
  bool negated = false;
};

struct QueryTree {
  std::vector<QueryTreeNode> nodes;
  int root = -1;  // -1: no term at all
};

// The tree of a translated text that passed both checks. Any text gives a
// tree without cycles; a text the checks refuse may give operators with a
// missing child, which the engine refuses.
QueryTree buildQueryTree(std::string_view translated);

// The tree written out in order, for tests and traces: a leaf as its text, an
// operator as "(left AND right)", a negated node behind "NOT ".
std::string describeQueryTree(const QueryTree& tree);

}  // namespace tolmeris::frame
