#include "query_parse.h"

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

// The message of a syntax error code; `stop` is the 0-based index where the
// scan stopped, `open` the parentheses left open.
QueryFinding syntaxFinding(int error, size_t stop, int open) {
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

std::string translateOperators(std::string_view typed) {
  std::string out;
  out.reserve(typed.size());
  for (size_t i = 0; i < typed.size(); ++i) {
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
  return out;
}

QueryFinding checkQuerySyntax(std::string_view t) {
  const size_t n = t.size();
  if (n > 0 && isOperator(t[n - 1])) return syntaxFinding(7, n, 0);
  enum class Last { none, open, close, op };
  int opened = 0, closed = 0, operators = 0, saved = 0, error = 0;
  Last last = Last::none;
  size_t stop = n;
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
      last = Last::open;
    } else if (c == ')') {
      ++closed;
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
  if (!error && opened != closed) error = 2;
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
        return f;
      }
      ++i;
      continue;
    }
    if (c == '-') {
      if (i + 1 < n && isOperator(t[i + 1])) return finding(1, "Q023");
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
      return finding(1, "Q086");
    std::string name;
    for (size_t k = i; k < end; ++k) {
      if (t[k] == '=') {
        if (k + 1 >= end) return finding(1, "Q086");
        break;
      }
      if (t[k] == '[') {
        if (!isGroupWord(name)) return finding(1, "Q086");
        name.clear();
        continue;
      }
      name += t[k];
      if (name.size() > 9) break;
    }
    i = end;
  }
  if (operands != operators + 1) return finding(1, "Q086");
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
