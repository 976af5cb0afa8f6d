/*
 * Turns a query text into a tree of QueryNode by recursive descent over one shared cursor. A list
 * of terms is read up to its closing bracket; a term is a brace group, a named group or a field,
 * tried in that order, and groups read their members as lists again. A false return goes up the
 * calls to parseQueryText, which then empties the root and sets the error. parseTreeLeaf parses
 * the same way and takes the wrapper off a single term.
 */
#include "query_text.h"

#include <cctype>

namespace tolmeris::query {
namespace {

// The outermost list has depth 0, so 64 brackets may stand inside each other and the 65th fails.
constexpr int kMaxDepth = 64;

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  // The flag stays set once raised: it tells term() that a group was broken, where false alone
  // means that no group stands here.
  bool fail() {
    failed_ = true;
    return false;
  }
  bool failed() const { return failed_; }

  bool atEnd() const { return at_ >= text_.size(); }
  char peek(size_t ahead = 0) const { return at_ + ahead < text_.size() ? text_[at_ + ahead] : '\0'; }

  void skipJoins() {
    while (!atEnd() && (peek() == ' ' || peek() == ';' || peek() == '\t')) ++at_;
  }

  // Terms up to `close` (or the end of the text / "#" when close is 0).
  bool terms(char close, int depth, std::vector<QueryNode>* out) {
    if (depth > kMaxDepth) return fail();
    for (;;) {
      skipJoins();
      if (atEnd()) return close == 0 ? true : fail();
      const char c = peek();
      if (close == 0 && c == '#') {
        at_ = text_.size();
        return true;
      }
      if (c == close && close != 0) {
        ++at_;
        return true;
      }
      if (c == ')' || c == ']' || c == '}') return fail();
      QueryNode node;
      if (!term(depth, &node)) return fail();
      out->push_back(std::move(node));
    }
  }

  bool term(int depth, QueryNode* node) {
    if (peek() == '{') {
      ++at_;
      node->kind = NodeKind::all;
      node->sameLine = true;
      return terms('}', depth + 1, &node->members) && !node->members.empty() ? true : fail();
    }
    Span span = Span::none;
    const size_t start = at_;
    if (peek() == '!') {
      span = peek(1) == '!' ? Span::extended : Span::words;
      at_ += span == Span::extended ? 2 : 1;
    }
    if (group(span, depth, node)) return true;
    if (failed_) return false;
    // The cursor goes back before the marker, so field() reads the term from its first character.
    at_ = start;
    return field(node);
  }

  // A group name and its opening bracket; false (without failing) when the
  // text here is not a group.
  bool group(Span span, int depth, QueryNode* node) {
    const size_t start = at_;
    auto word = [&](std::string_view w) {
      if (text_.substr(at_, w.size()) != w) return false;
      at_ += w.size();
      return true;
    };
    int distance = -1;
    NodeKind kind;
    Expansion expansion = Expansion::none;
    // The longer "SIN+" is tried before "SIN", which would match its start and leave the "+" where
    // the bracket must stand.
    if (word("OR")) {
      kind = NodeKind::any;
    } else if (word("SIN+")) {
      kind = NodeKind::any;
      expansion = Expansion::both;
    } else if (word("SIN")) {
      kind = NodeKind::any;
      expansion = Expansion::synonyms;
    } else if (word("HIER")) {
      kind = NodeKind::any;
      expansion = Expansion::hierarchy;
    } else if (word("ADJ") || word("NEAR")) {
      kind = text_[start] == 'A' ? NodeKind::adjacent : NodeKind::near;
      distance = 0;
      int digits = 0;
      // "ADJ12(" gives 1 * 10 + 2 = 12 and "ADJ(" gives 1. A fifth digit is left standing where
      // the bracket must be, so the text is no group.
      while (std::isdigit(static_cast<unsigned char>(peek())) && digits < 4) {
        distance = distance * 10 + (peek() - '0');
        ++at_;
        ++digits;
      }
      if (digits == 0) distance = 1;
    } else if (peek() == '&' && peek(1) != '\0') {
      at_ += 2;
      kind = NodeKind::all;
      node->sameLine = true;
    } else {
      at_ = start;
      return false;
    }
    const char open = peek();
    // A field code may begin like a group name, as "ORT=x" does; without a bracket the cursor goes
    // back and term() tries a field.
    if (open != '(' && open != '[') {
      at_ = start;
      return false;
    }
    ++at_;
    node->kind = kind;
    node->expansion = expansion;
    node->distance = distance;
    if (!terms(open == '(' ? ')' : ']', depth + 1, &node->members)) return false;
    if (node->members.empty()) return fail();
    if (span != Span::none) spread(span, node);
    return true;
  }

  // A span written before a group applies to every field term inside it.
  static void spread(Span span, QueryNode* node) {
    // A term's own span wins, and an inner group has spread its span before the outer one: in
    // "!OR(A=x;B=!!y)" A gets words and B keeps extended.
    if (node->kind == NodeKind::field) {
      if (node->span == Span::none) node->span = span;
      return;
    }
    for (auto& m : node->members) spread(span, &m);
  }

  bool field(QueryNode* node) {
    node->kind = NodeKind::field;
    const size_t equals = text_.find('=', at_);
    if (equals == std::string_view::npos || equals == at_ || equals - at_ > 4) return fail();
    node->code = std::string(text_.substr(at_, equals - at_));
    // The search for "=" may run across a join or a bracket: "A;B=1" would otherwise give the code
    // "A;B".
    for (char c : node->code) {
      if (c == ' ' || c == ';' || c == '\'' || c == '(' || c == ')' || c == '[' || c == ']' || c == '{' || c == '}' ||
          c == '#')
        return fail();
    }
    at_ = equals + 1;
    bool sawNot = false, sawCompare = false, sawSpan = false;
    for (;;) {
      const char c = peek();
      // The markers stand in any order ("-<", "!>"), each at most once.
      if (c == '-' && !sawNot && peek(1) != '\0') {
        // "-" before a quote or another marker is NOT; an unquoted value may
        // not begin with "-" then.
        sawNot = true;
        node->negated = true;
        ++at_;
      } else if ((c == '<' || c == '>') && !sawCompare) {
        sawCompare = true;
        node->compare = c == '<' ? Compare::less : Compare::greater;
        ++at_;
      } else if (c == '!' && !sawSpan) {
        sawSpan = true;
        if (peek(1) == '!') {
          node->span = Span::extended;
          at_ += 2;
          // The digit is dropped when a quote follows: "!!3'ab'" has the value ab, "!!3ab" the
          // value 3ab.
          if (std::isdigit(static_cast<unsigned char>(peek())) && peek(1) == '\'') ++at_;
        } else {
          node->span = Span::words;
          ++at_;
        }
      } else {
        break;
      }
    }
    if (peek() == '<' || peek() == '>' || peek() == '!' || (sawNot && peek() == '-')) return fail();
    if (peek() == '\'') {
      ++at_;
      for (;;) {
        if (atEnd()) return fail();
        const char c = text_[at_++];
        if (c == '\'') {
          if (peek() == '\'') {
            node->value.push_back('\'');
            ++at_;
            continue;
          }
          break;
        }
        node->value.push_back(c);
      }
    } else {
      while (!atEnd()) {
        const char c = peek();
        // Blanks do not end an unquoted value: "A=1 B=2" is one term with the value "1 B=2", so a
        // ";" is needed between two such terms.
        if (c == ';' || c == ')' || c == ']' || c == '}' || c == '#') break;
        node->value.push_back(c);
        ++at_;
      }
      while (!node->value.empty() && node->value.back() == ' ') node->value.pop_back();
    }
    if (node->value.empty()) return fail();
    // A term ends at a join, a closing bracket or the end.
    const char next = peek();
    // This catches text right behind a closing quote, as in "A='x'y"; an unquoted value has
    // already stopped at such a character or at the end.
    if (!(atEnd() || next == ';' || next == ' ' || next == ')' || next == ']' || next == '}' || next == '#'))
      return fail();
    return true;
  }

  size_t at() const { return at_; }

 private:
  std::string_view text_;
  size_t at_ = 0;
  bool failed_ = false;
};

}  // namespace

bool parseQueryText(std::string_view text, QueryNode* root, ParseError* error) {
  *root = QueryNode{};
  root->kind = NodeKind::all;
  Parser parser(text);
  // A text of joins alone, or with "#" first, has no members and fails like broken grammar.
  if (!parser.terms(0, 0, &root->members) || root->members.empty()) {
    *root = QueryNode{};
    if (error) *error = {"Q086", {}};
    return false;
  }
  return true;
}

bool parseTreeLeaf(std::string_view text, QueryNode* leaf, ParseError* error) {
  QueryNode root;
  if (!parseQueryText(text, &root, error)) return false;
  if (root.members.size() == 1) {
    *leaf = std::move(root.members.front());
  } else {
    *leaf = std::move(root);
  }
  return true;
}

}  // namespace tolmeris::query
