/*
 * Keeps the tree as a flat vector of nodes in which an Id is an index, 0 being the root. Removal
 * unlinks nodes and marks them dead without erasing them, so an Id is not reused and a stale one
 * fails exists. The constructor and add both build nodes through make. terms flattens the tree
 * again with parents ahead of their sons, the order the constructor needs.
 */
#include "term_tree.h"

#include <algorithm>

namespace tolmeris::thesauri {

namespace {

std::string_view withoutTrailingBlanks(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

}  // namespace

bool hasRefusedCharacter(std::string_view text) {
  return text.find_first_of(kRefusedTermCharacters) != std::string_view::npos;
}

TermTree::TermTree() {
  nodes_.push_back(Node{});
  nodes_[kRoot].live = true;
}

TermTree::TermTree(std::span<const thesaurus::Term> terms) : TermTree() {
  nodes_.reserve(terms.size() + 1);
  std::vector<Id> ids(terms.size(), kRoot);
  for (size_t i = 0; i < terms.size(); ++i) {
    const thesaurus::Term& t = terms[i];
    // A parent index that is negative or does not point to an earlier term puts the term under the
    // root. The text is shortened if too long, but not tested for duplicates, refused characters
    // or emptiness.
    const Id parent = t.parent >= 0 && static_cast<size_t>(t.parent) < i ? ids[static_cast<size_t>(t.parent)] : kRoot;
    ids[i] = make(parent, t.text.substr(0, thesaurus::kMaxTermText), t.ordinal);
  }
}

TermTree::Id TermTree::make(Id parent, std::string text, int32_t ordinal) {
  const Id id = static_cast<Id>(nodes_.size());
  Node n;
  n.parent = parent;
  n.text = std::move(text);
  n.ordinal = ordinal;
  n.level = nodes_[parent].level + 1;
  nodes_.push_back(std::move(n));
  nodes_[parent].sons.push_back(id);
  ++live_;
  return id;
}

bool TermTree::exists(Id term) const {
  // The root does not count as a term here, so methods that accept it test for kRoot themselves.
  return term > kRoot && static_cast<size_t>(term) < nodes_.size() && nodes_[term].live;
}

bool TermTree::duplicateAmong(Id parent, std::string_view text) const {
  const auto& sons = nodes_[parent].sons;
  return std::any_of(sons.begin(), sons.end(), [&](Id s) { return nodes_[s].text == text; });
}

TermTree::Outcome TermTree::add(Id parent, std::string_view text, Id* added) {
  if (parent != kRoot && !exists(parent)) return Outcome::noSuchTerm;
  // Shortened before the checks, so a "|" past the limit goes unnoticed, whereas rename looks at
  // the whole text.
  const std::string_view cut = withoutTrailingBlanks(text.substr(0, thesaurus::kMaxTermText));
  if (hasRefusedCharacter(cut)) return Outcome::refusedCharacter;
  if (cut.empty()) return Outcome::empty;
  if (duplicateAmong(parent, cut)) return Outcome::duplicate;
  const auto& sons = nodes_[parent].sons;
  // Worked out before make, whose push_back may leave the sons reference dangling. A last ordinal
  // of 5 gives 6, even with only two sons left.
  const int32_t ordinal = sons.empty() ? 1 : nodes_[sons.back()].ordinal + 1;
  const Id id = make(parent, std::string(cut), ordinal);
  if (added) *added = id;
  return Outcome::done;
}

TermTree::Outcome TermTree::rename(Id term, std::string_view text) {
  if (!exists(term)) return Outcome::noSuchTerm;
  if (hasRefusedCharacter(text)) return Outcome::refusedCharacter;
  const std::string_view cut = withoutTrailingBlanks(text);
  if (cut.empty()) return Outcome::empty;
  if (cut.size() > thesaurus::kMaxTermText) return Outcome::tooLong;
  if (duplicateAmong(nodes_[term].parent, cut)) return Outcome::duplicate;
  nodes_[term].text = std::string(cut);
  return Outcome::done;
}

bool TermTree::remove(Id term) {
  if (!exists(term)) return false;
  auto& brothers = nodes_[nodes_[term].parent].sons;
  brothers.erase(std::find(brothers.begin(), brothers.end(), term));
  std::vector<Id> stack{term};
  while (!stack.empty()) {
    const Id id = stack.back();
    stack.pop_back();
    Node& n = nodes_[id];
    n.live = false;
    --live_;
    // The sons go on the stack before their list is cleared, or the subtree below would stay live.
    stack.insert(stack.end(), n.sons.begin(), n.sons.end());
    n.sons.clear();
    n.text.clear();
  }
  return true;
}

TermTree::Id TermTree::parent(Id term) const {
  return exists(term) ? nodes_[term].parent : -1;
}

// The reference points into nodes_: adding a term can invalidate it, and removing a son changes
// the list under a running loop.
const std::vector<TermTree::Id>& TermTree::sons(Id term) const {
  static const std::vector<Id> none;
  return term == kRoot || exists(term) ? nodes_[term].sons : none;
}

const std::string& TermTree::text(Id term) const {
  static const std::string none;
  return exists(term) ? nodes_[term].text : none;
}

int32_t TermTree::ordinal(Id term) const {
  return exists(term) ? nodes_[term].ordinal : 0;
}

int32_t TermTree::level(Id term) const {
  return exists(term) ? nodes_[term].level : 0;
}

std::vector<thesaurus::Term> TermTree::terms() const {
  std::vector<thesaurus::Term> out;
  struct Pending {
    Id id;
    int32_t parentIndex;
  };
  std::vector<Pending> stack;
  const auto& top = nodes_[kRoot].sons;
  // Pushed in reverse so that the first son is popped first. For A with a son B, followed by C,
  // the parent indexes are A -1, B 0, C -1.
  for (auto it = top.rbegin(); it != top.rend(); ++it) stack.push_back({*it, -1});
  while (!stack.empty()) {
    const Pending p = stack.back();
    stack.pop_back();
    const Node& n = nodes_[p.id];
    // The sons are not stacked either, which drops the whole subtree. Such terms come from the
    // constructor, since add and rename refuse empty text.
    if (n.text.empty()) continue;
    thesaurus::Term t;
    t.text = n.text;
    t.parent = p.parentIndex;
    t.level = n.level;
    t.ordinal = n.ordinal;
    const int32_t index = static_cast<int32_t>(out.size());
    out.push_back(std::move(t));
    for (auto it = n.sons.rbegin(); it != n.sons.rend(); ++it) stack.push_back({*it, index});
  }
  return out;
}

}  // namespace tolmeris::thesauri
