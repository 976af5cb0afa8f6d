#include "query_parse.h"

#include <algorithm>
#include <cctype>
#include <functional>

namespace tolmeris::frame {
namespace {

bool isOperator(char c) {
  return c == kQueryAnd || c == kQueryOr;
}
bool isDelimiter(char c) {
  return isOperator(c) || c == '(' || c == ')';
}

QueryFinding finding(int error, const char* code, std::string insert = {}) {
  QueryFinding f;
  f.error = error;
  f.code = code;
  f.insert = std::move(insert);
  return f;
}

QueryFinding placedAt(QueryFinding f, size_t where) {
  f.at = where;
  return f;
}

// A finding at `at` whose first insert is that position, counted from 1.
QueryFinding placed(const char* code, size_t at, std::string second = {}, bool two = false) {
  QueryFinding f = finding(1, code, std::to_string(at + 1));
  f.at = at;
  f.insert2 = std::move(second);
  f.twoInserts = two;
  return f;
}

// The message of a syntax error code; `stop` is the 0-based index where the
// scan stopped, `open` the parentheses left open.
QueryFinding syntaxFindingText(int error, size_t stop, int open) {
  const std::string position = std::to_string(stop + 1);
  switch (error) {
    case 1:
      return finding(1, "Q018", position);
    case 2:
      return finding(2, "Q049", std::to_string(open));
    case 3:
      return finding(3, "Q004", position);
    case 4:
      return finding(4, "Q021", position);
    case 6:
      return finding(6, "Q020", position);
    case 7:
      return finding(7, "Q022");
    case 8:
      return finding(8, "Q024");
    default:
      return {};
  }
}

// The same with the place of the fault: where the scan stopped.
QueryFinding syntaxFinding(int error, size_t stop, int open) {
  QueryFinding f = syntaxFindingText(error, stop, open);
  if (f.error) f.at = stop;
  return f;
}

// The word of a proximity group, as it stands before its "[": trailing
// digits (the distance) cut, a leading "{" and then "!" or "!!" skipped.
bool isGroupWord(std::string name) {
  while (!name.empty() && std::isdigit(static_cast<unsigned char>(name.back()))) name.pop_back();
  std::string_view rest = name;
  if (!rest.empty() && rest.front() == '{') rest.remove_prefix(1);
  if (rest.starts_with("!!"))
    rest.remove_prefix(2);
  else if (rest.starts_with("!"))
    rest.remove_prefix(1);
  return rest.starts_with("ADJ") || rest.starts_with("NEAR") || rest.starts_with("&");
}

// A field term negated by its comparison: a code, then "=-". Groups carry
// their members' comparisons inside and are not negated by them.
bool comparisonNegated(std::string_view term) {
  const size_t equals = term.find('=');
  if (equals == std::string_view::npos || equals == 0) return false;
  for (size_t i = 0; i < equals; ++i)
    if (!std::isalnum(static_cast<unsigned char>(term[i]))) return false;
  return equals + 1 < term.size() && term[equals + 1] == '-';
}

}  // namespace

size_t closingQuote(std::string_view text, size_t open) {
  for (size_t i = open + 1; i < text.size(); ++i) {
    if (text[i] != '\'') continue;
    if (i + 1 < text.size() && text[i + 1] == '\'') {
      ++i;
      continue;
    }
    return i;
  }
  return std::string_view::npos;
}

std::string quotedKey(std::string_view key) {
  std::string out = "'";
  for (char c : key) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

std::string translateOperators(std::string_view typed, std::vector<size_t>* origin) {
  std::string out;
  out.reserve(typed.size());
  if (origin) origin->clear();
  for (size_t i = 0; i < typed.size(); ++i) {
    if (origin) origin->push_back(i);
    const std::string_view rest = typed.substr(i);
    if (rest.starts_with(" AND ")) {
      out += kQueryAnd;
      i += 4;
    } else if (rest.starts_with(" OR ")) {
      out += kQueryOr;
      i += 3;
    } else {
      out += typed[i];
    }
  }
  if (origin) origin->push_back(typed.size());
  return out;
}

QueryFinding placedInTyped(QueryFinding f, const std::vector<size_t>& origin) {
  auto typedAt = [&](size_t translated) {
    if (origin.empty()) return translated;
    return origin[std::min(translated, origin.size() - 1)];
  };
  auto position = [&](const std::string& insert) {
    const size_t translated = static_cast<size_t>(std::stoul(insert));
    return std::to_string(typedAt(translated == 0 ? 0 : translated - 1) + 1);
  };
  if (f.code == "Q018" || f.code == "Q004" || f.code == "Q021" || f.code == "Q020") f.insert = position(f.insert);
  if (f.code == "Q019") {
    // Its inserts count from 0 on the translated text.
    f.insert = std::to_string(typedAt(std::stoul(f.insert)) + 1);
    f.insert2 = std::to_string(typedAt(std::stoul(f.insert2)) + 1);
  }
  if (f.at != std::string_view::npos) f.at = typedAt(f.at);
  return f;
}

namespace {

// The typed query read as the standard query dialog's grammar, stopping at
// the first fault with a message that says what was expected there.
class Diagnosis {
 public:
  Diagnosis(std::string_view text, const std::vector<std::string>* codes) : t_(text), codes_(codes) {}

  QueryFinding run() {
    skipBlanks();
    if (p_ >= t_.size()) return placedAt(finding(1, "Q096"), 0);
    if (!expression(0)) return fault_;
    skipBlanks();
    // A "#" at the very end is the engine's own end mark: harmless.
    if (p_ < t_.size() && t_[p_] == '#' && p_ + 1 == t_.size()) return {};
    if (p_ < t_.size()) {
      if (t_[p_] == ')') return placed("Q018", p_);
      return unexpectedAfterTerm();
    }
    return {};
  }

 private:
  static bool codeChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
  bool at(std::string_view s) const { return t_.substr(p_).starts_with(s); }
  void skipBlanks() {
    while (p_ < t_.size() && t_[p_] == ' ') ++p_;
  }
  bool fail(QueryFinding f) {
    fault_ = std::move(f);
    return false;
  }
  // The operator that translation takes here: " AND " or " OR ".
  size_t operatorHere() const {
    if (at(" AND ")) return 5;
    if (at(" OR ")) return 4;
    return 0;
  }
  std::string wordAt(size_t from) const {
    size_t end = from;
    while (end < t_.size() && t_[end] != ' ' && t_[end] != '(' && t_[end] != ')' && t_[end] != '\'') ++end;
    return std::string(t_.substr(from, end - from));
  }

  // What stands after a term where an operator, a closing parenthesis or the
  // end was expected.
  QueryFinding unexpectedAfterTerm() {
    size_t q = p_;
    while (q < t_.size() && t_[q] == ' ') ++q;
    const std::string word = wordAt(q);
    std::string upper = word;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if ((upper == "AND" || upper == "OR") && word != upper) return placed("Q081", q, upper, true);
    if (word == upper && (upper == "AND" || upper == "OR")) {
      // An operator with nothing after it: a term was expected there.
      size_t after = q + word.size();
      while (after < t_.size() && t_[after] == ' ') ++after;
      if (after >= t_.size()) return placed("Q097", after);
    }
    if (t_[q] == '#') return placed("Q072", q, "#", true);
    return placed("Q093", q);
  }

  // terms and groups joined by the operators, up to a ")" or the end.
  bool expression(int depth) {
    for (;;) {
      if (!unary(depth)) return false;
      size_t q = p_;
      while (q < t_.size() && t_[q] == ' ') ++q;
      // Translation takes the last blank before the word with the operator.
      if (q > p_) p_ = q - 1;
      if (const size_t op = operatorHere()) {
        p_ += op;
        continue;
      }
      if (q >= t_.size() || t_[q] == ')' || (t_[q] == '#' && q + 1 == t_.size())) {
        p_ = q;
        return true;
      }
      // Terms side by side with a blank between them must all hold, as the
      // engine reads them; anything else wants an operator.
      if (q < t_.size() && t_[q] == ';') {
        ++q;
        while (q < t_.size() && t_[q] == ' ') ++q;
        if (termStart(q)) {
          p_ = q;
          continue;
        }
        p_ = q;
        return fail(placed("Q097", q));
      }
      if (q > p_ && termStart(q)) {
        p_ = q;
        continue;
      }
      p_ = q;
      return fail(unexpectedAfterTerm());
    }
  }

  bool termStart(size_t q) const {
    const std::string word = wordAt(q);
    if (word == "AND" || word == "OR" || word == "and" || word == "or" || word == "And" || word == "Or") return false;
    size_t k = q;
    while (k < t_.size() && codeChar(t_[k])) ++k;
    return k > q && k < t_.size() && t_[k] == '=';
  }

  bool unary(int depth) {
    skipBlanks();
    while (p_ < t_.size() && (t_[p_] == '-' || t_[p_] == ' ')) ++p_;
    if (p_ >= t_.size()) return fail(placed("Q097", p_));
    const char c = t_[p_];
    if (c == '(') {
      const size_t open = p_++;
      if (depth > 200) return fail(placed("Q097", p_));
      if (!expression(depth + 1)) return false;
      if (p_ >= t_.size() || t_[p_] != ')') {
        QueryFinding f = placed("Q089", p_, ")", true);
        (void)open;
        return fail(f);
      }
      ++p_;
      return true;
    }
    if (group(depth)) return true;
    if (fault_.error) return false;
    return term();
  }

  // A proximity group ("ADJn[", "NEARn[", "&c[", with "!" or "!!" before
  // it) or a group in braces; false without a fault when none starts here.
  bool group(int depth) {
    const size_t start = p_;
    size_t q = p_;
    if (q < t_.size() && t_[q] == '!') ++q;
    if (q < t_.size() && t_[q] == '!') ++q;
    char close = 0;
    if (q < t_.size() && t_[q] == '{') {
      close = '}';
      ++q;
    } else if (t_.substr(q).starts_with("ADJ") || t_.substr(q).starts_with("NEAR")) {
      q += t_[q] == 'A' ? 3 : 4;
      while (q < t_.size() && std::isdigit(static_cast<unsigned char>(t_[q]))) ++q;
      if (q >= t_.size() || t_[q] != '[') return false;
      close = ']';
      ++q;
    } else if (q + 2 < t_.size() && t_[q] == '&' && t_[q + 2] == '[') {
      close = ']';
      q += 3;
    } else {
      return false;
    }
    if (depth > 200) return fail(placed("Q097", start));
    p_ = q;
    for (;;) {
      while (p_ < t_.size() && (t_[p_] == ' ' || t_[p_] == ';')) ++p_;
      if (p_ >= t_.size()) return fail(placed("Q089", p_, std::string(1, close), true));
      if (t_[p_] == close) {
        ++p_;
        return true;
      }
      while (p_ < t_.size() && t_[p_] == '-') ++p_;
      if (group(depth + 1)) continue;
      if (fault_.error || !term()) return false;
    }
  }

  // CODE, a comparison, a span and a value in quotes.
  bool term() {
    const size_t start = p_;
    size_t q = p_;
    while (q < t_.size() && codeChar(t_[q])) ++q;
    if (q == start) {
      if (q < t_.size() && t_[q] == '\'') return fail(placed("Q098", start, valueWord(start), true));
      return fail(placed("Q097", start));
    }
    const std::string code(t_.substr(start, q - start));
    if (q < t_.size() && (t_[q] == '(' || t_[q] == '+')) {
      const size_t open = t_.find('(', q);
      const size_t end = open == std::string_view::npos ? q + 1 : open + 1;
      return fail(placed("Q072", start, std::string(t_.substr(start, end - start)), true));
    }
    if (code == "AND" || code == "OR") return fail(placed("Q097", start));
    if (q >= t_.size() || t_[q] != '=') {
      if (q < t_.size() && t_[q] == ' ') {
        size_t k = q;
        while (k < t_.size() && t_[k] == ' ') ++k;
        if (k < t_.size() && t_[k] == '=') return fail(placed("Q089", q, "=", true));
      }
      if (q < t_.size() && t_[q] != ' ' && t_[q] != ')') {
        // A word glued to other signs: the first sign is not what was expected.
        if (t_[q] == '\'' || t_[q] == ':') return fail(placed("Q089", q, "=", true));
      }
      return fail(placed("Q098", start, code, true));
    }
    if (codes_ && !knownCode(code)) return fail(placed("Q099", start, code, true));
    p_ = q + 1;
    if (p_ < t_.size() && (t_[p_] == '<' || t_[p_] == '>' || t_[p_] == '-')) ++p_;
    if (p_ < t_.size() && t_[p_] == '!') {
      ++p_;
      if (p_ < t_.size() && t_[p_] == '!') {
        ++p_;
        if (p_ < t_.size() && std::isdigit(static_cast<unsigned char>(t_[p_]))) ++p_;
      }
    }
    if (p_ >= t_.size() || t_[p_] != '\'') return fail(placed("Q089", p_, "'", true));
    return value();
  }

  // The value from its opening quote: a doubled quote is a quote inside it;
  // what translation or the tree would split it at is refused.
  bool value() {
    const size_t open = p_++;
    for (; p_ < t_.size(); ++p_) {
      const char c = t_[p_];
      if (c == '\'') {
        if (p_ + 1 < t_.size() && t_[p_ + 1] == '\'') {
          ++p_;
          continue;
        }
        if (p_ == open + 1) return fail(placed("Q057", open));
        ++p_;
        return true;
      }
      if (c == '(' || c == ')') return fail(placed("Q061", p_, std::string(1, c), true));
      if (const size_t op = operatorHere()) return fail(placed("Q061", p_ + 1, op == 5 ? "AND" : "OR", true));
    }
    return fail(placed("Q090", open));
  }

  // The text of a quoted value that stands without a code, for the message.
  std::string valueWord(size_t open) const {
    const size_t close = closingQuote(t_, open);
    const size_t end = close == std::string_view::npos ? t_.size() : close + 1;
    return std::string(t_.substr(open, std::min<size_t>(end - open, 40)));
  }

  bool knownCode(const std::string& code) const {
    for (const std::string& c : *codes_)
      if (c == code) return true;
    return false;
  }

  std::string_view t_;
  const std::vector<std::string>* codes_;
  size_t p_ = 0;
  QueryFinding fault_;
};

}  // namespace

QueryFinding diagnoseQuery(std::string_view typed, const std::vector<std::string>* codes) {
  return Diagnosis(typed, codes).run();
}

QueryFinding checkQuerySyntax(std::string_view t) {
  const size_t n = t.size();
  if (n > 0 && isOperator(t[n - 1])) return syntaxFinding(7, n, 0);
  enum class Last { none, open, close, op };
  int opened = 0, closed = 0, operators = 0, saved = 0, error = 0;
  Last last = Last::none;
  size_t stop = n;
  std::vector<size_t> unmatched;  // where the parentheses still open were opened
  for (size_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(t[i]);
    if (c < 0x03) {
      // nothing
    } else if (isOperator(static_cast<char>(c))) {
      if (last == Last::op) {
        // A second operator at one level needs a group after it.
        size_t j = i + 1;
        while (j < n && t[j] == '-') ++j;
        if (j >= n || t[j] != '(') error = 3;
      } else {
        ++operators;
      }
      last = Last::op;
      if (!error && opened > closed && operators > opened - closed) error = 3;
    } else if (c == '\'') {
      const size_t close = closingQuote(t, i);
      if (close == std::string_view::npos)
        error = 8;
      else
        i = close;
    } else if (c == '(') {
      if (opened == closed) {
        if (operators > 0) saved = operators;
        operators = 0;
      }
      ++opened;
      unmatched.push_back(i);
      last = Last::open;
    } else if (c == ')') {
      ++closed;
      if (!unmatched.empty()) unmatched.pop_back();
      if (last != Last::open) --operators;
      last = Last::close;
      if (i + 1 < n && !isOperator(t[i + 1]) && t[i + 1] != ')') {
        error = 4;
      } else if (i > 0 && (isOperator(t[i - 1]) || t[i - 1] == '-')) {
        error = 6;
      } else if (opened == closed) {
        opened = closed = 0;
      }
    } else if (c == '=') {
      size_t j = i + 1;
      if (j < n && (t[j] == '<' || t[j] == '>' || t[j] == '-')) ++j;
      if (j < n && t[j] == '!') {
        ++j;
        if (j < n && t[j] == '!') {
          ++j;
          if (j < n && std::isdigit(static_cast<unsigned char>(t[j]))) ++j;
        }
      }
      if (j >= n || t[j] != '\'')
        error = 8;
      else
        i = j - 1;  // the quote is read next
    }
    if (!error && closed > opened) error = 1;
    if (error) {
      stop = i;
      break;
    }
  }
  if (!error && saved + operators > 1) error = 3;
  if (!error && opened != closed) {
    error = 2;
    if (!unmatched.empty()) stop = unmatched.back();
  }
  return syntaxFinding(error, stop, opened - closed);
}

QueryFinding checkQueryOperands(std::string_view t) {
  const size_t n = t.size();
  int operators = 0, operands = 0;
  size_t i = 0;
  while (i < n) {
    const char c = t[i];
    if (c == ' ' || c == '(' || c == ')') {
      ++i;
      continue;
    }
    if (isOperator(c)) {
      ++operators;
      size_t j = i + 1;
      while (j < n && t[j] == ' ') ++j;
      if (j < n && isOperator(t[j])) {
        QueryFinding f = finding(1, "Q019", std::to_string(i));
        f.insert2 = std::to_string(j);
        f.twoInserts = true;
        f.at = j;
        return f;
      }
      ++i;
      continue;
    }
    if (c == '-') {
      if (i + 1 < n && isOperator(t[i + 1])) return placedAt(finding(1, "Q023"), i);
      ++i;
      continue;
    }
    ++operands;
    size_t end = i;
    while (end < n && !isDelimiter(t[end])) ++end;
    // An operator word with nothing after it stays text when translated: it
    // joins nothing, so the operand is not one term.
    std::string_view operand = t.substr(i, end - i);
    while (!operand.empty() && operand.back() == ' ') operand.remove_suffix(1);
    if (operand == "AND" || operand == "OR" || operand.ends_with(" AND") || operand.ends_with(" OR") ||
        operand.starts_with("AND ") || operand.starts_with("OR "))
      return placedAt(finding(1, "Q086"), i);
    std::string name;
    for (size_t k = i; k < end; ++k) {
      if (t[k] == '=') {
        if (k + 1 >= end) return placedAt(finding(1, "Q086"), k);
        break;
      }
      if (t[k] == '[') {
        if (!isGroupWord(name)) return placedAt(finding(1, "Q086"), k);
        name.clear();
        continue;
      }
      name += t[k];
      if (name.size() > 9) break;
    }
    i = end;
  }
  if (operands != operators + 1) return placedAt(finding(1, "Q086"), n);
  return {};
}

QueryTree buildQueryTree(std::string_view t) {
  QueryTree tree;
  auto& nodes = tree.nodes;
  auto make = [&](std::string text) {
    nodes.push_back({std::move(text)});
    return static_cast<int>(nodes.size() - 1);
  };
  // Links a child that has no parent yet under `parent`, never under one of
  // the child's own descendants.
  auto link = [&](int parent, int child, bool right) {
    if (parent < 0 || child < 0 || child == parent || nodes[child].parent != -1) return;
    for (int up = nodes[parent].parent; up != -1; up = nodes[up].parent)
      if (up == child) return;
    (right ? nodes[parent].right : nodes[parent].left) = child;
    nodes[child].parent = parent;
  };
  struct Level {
    size_t base;   // the work stack's size when the level opened
    bool pending;  // the level opened right after an operator
    bool negated;  // an odd number of "-" stood before it
  };
  std::vector<int> stack;
  std::vector<Level> levels;
  int current = -1;
  bool afterOperator = false;
  int dashes = 0;
  // The operators pushed since `base` take the current subtree, top down.
  auto unwind = [&](size_t base) {
    while (stack.size() > base) {
      const int op = stack.back();
      stack.pop_back();
      link(op, current, true);
      current = op;
    }
  };

  const size_t n = t.size();
  size_t i = 0;
  while (i < n) {
    const char c = t[i];
    if (c == ' ') {
      ++i;
    } else if (c == '-') {
      ++dashes;
      ++i;
    } else if (isOperator(c)) {
      const int op = make(std::string(1, c));
      link(op, current, false);
      stack.push_back(op);
      current = op;
      afterOperator = true;
      dashes = 0;
      ++i;
    } else if (c == '(') {
      levels.push_back({stack.size(), afterOperator, dashes % 2 == 1});
      afterOperator = false;
      dashes = 0;
      ++i;
    } else if (c == ')') {
      if (!levels.empty()) {
        const Level level = levels.back();
        levels.pop_back();
        unwind(level.base);
        if (level.negated && current >= 0) nodes[current].negated = !nodes[current].negated;
        if (level.pending && !stack.empty() && stack.size() == level.base) {
          const int op = stack.back();
          stack.pop_back();
          link(op, current, true);
          current = op;
        }
      }
      afterOperator = false;
      dashes = 0;
      ++i;
    } else {
      size_t end = i;
      while (end < n && !isDelimiter(t[end])) ++end;
      size_t last = end;
      while (last > i && t[last - 1] == ' ') --last;
      const std::string_view term = t.substr(i, last - i);
      const int leaf = make(std::string(term));
      nodes[leaf].negated = (dashes % 2 == 1) != comparisonNegated(term);
      dashes = 0;
      if (afterOperator && !stack.empty()) {
        const int op = stack.back();
        stack.pop_back();
        link(op, leaf, true);
        current = op;
      } else {
        current = leaf;
      }
      afterOperator = false;
      i = end;
    }
  }
  unwind(0);
  if (current >= 0) {
    while (nodes[current].parent != -1) current = nodes[current].parent;
  }
  tree.root = current;
  return tree;
}

std::string describeQueryTree(const QueryTree& tree) {
  std::function<std::string(int, int)> describe = [&](int index, int depth) -> std::string {
    if (index < 0 || depth > 1000) return "?";
    const QueryTreeNode& node = tree.nodes[index];
    std::string out;
    if (node.text.size() == 1 && isOperator(node.text[0])) {
      out = "(" + describe(node.left, depth + 1) + (node.text[0] == kQueryAnd ? " AND " : " OR ") +
            describe(node.right, depth + 1) + ")";
    } else {
      out = node.text;
    }
    return node.negated ? "NOT " + out : out;
  };
  return tree.root < 0 ? std::string() : describe(tree.root, 0);
}

}  // namespace tolmeris::frame
