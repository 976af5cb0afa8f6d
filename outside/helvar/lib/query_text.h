// The query text of the suite as the engine reads it: a list of terms joined
// by ";" and blanks (all of which must hold), ended by "#" outside quotes.
//   term   := field | group | braces
//   field  := CODE "=" markers value        CODE: 1 to 4 characters
//   markers:= ["-"] ["<" | ">"] ["!" | "!!" ["d"]]   (in any order, each once)
//   value  := "'" text "'" ("''" a quote)  |  unquoted text up to ; ) ] } #
//   group  := ["!" | "!!"] NAME "(" terms ")"   NAME: OR, SIN, SIN+, HIER,
//             ADJn, NEARn, &c; "[" "]" stand for "(" ")" (the expression tree form)
//   braces := "{" terms "}"
// Values: a "$" ends a prefix (what follows it is dropped), "$" alone is any
// value, "?" is any one character, "~" is no condition.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tolmeris::query {

enum class Span : uint8_t { none, words, extended };
enum class Compare : uint8_t { equal, less, greater };
enum class NodeKind : uint8_t { field, all, any, adjacent, near };
// What a thesaurus group adds to its field terms: SIN( the synonyms of the
// value, HIER( the terms below it in the thesaurus, SIN+( both.
enum class Expansion : uint8_t { none, synonyms, hierarchy, both };

struct QueryNode {
  NodeKind kind = NodeKind::all;
  // field terms
  std::string code;
  bool negated = false;
  Compare compare = Compare::equal;
  Span span = Span::none;
  std::string value;  // as written, quotes undone
  Expansion expansion = Expansion::none;  // any: SIN, SIN+, HIER
  // groups: all (top level, braces, "&"), any (OR, SIN, SIN+, HIER),
  // adjacent (ADJn: in order) and near (NEARn: any order)
  int distance = 0;
  bool sameLine = false;  // braces and "&": sub-field members must hold in one row
  std::vector<QueryNode> members;
};

struct ParseError {
  std::string code;    // message code
  std::string insert;  // its insert, when the message takes one
};

// Parses a query text. False with `error` set for a text that breaks the
// grammar ("Q086"). Group depth is limited, so no text can exhaust the stack.
bool parseQueryText(std::string_view text, QueryNode* root, ParseError* error);

// Parses one leaf of the expression tree of the standard query dialog (a
// field term, a group in square brackets or a brace group).
bool parseTreeLeaf(std::string_view text, QueryNode* leaf, ParseError* error);

}  // namespace tolmeris::query
