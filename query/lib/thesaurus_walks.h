// Walks of a thesaurus tree, without recursion, so that a tree of any depth
// is walked in constant stack: the terms below a term in post-order (all the
// terms under a term before it, brothers in their order), the first term of
// a text in pre-order, and the node of a path of level texts.
//
// A tree is anything with
//   Node (a handle, Node{} for none), Node firstSon(Node), Node nextBrother(Node),
//   std::string_view text(Node) (or anything convertible to it).
// A walk stops as damaged after `limit` nodes (kMaxWalk, far more than any
// thesaurus file holds): only a tree whose handles loop comes there.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tolmeris/thesaurus_file.h"

namespace tolmeris::ascora {

inline constexpr size_t kMaxWalk = 5'000'000;

enum class WalkEnd { done, stopped, damaged };

// Calls `emit` with the text of every node of the brother list from `first`
// and of everything below them, in post-order; `emit` returns false to stop.
template <class Tree>
WalkEnd accodaDiscendenti(const Tree& tree, typename Tree::Node first,
                          const std::function<bool(std::string_view)>& emit, size_t limit = kMaxWalk) {
  using Node = typename Tree::Node;
  std::vector<Node> path;
  Node node = first;
  size_t walked = 0;
  for (;;) {
    for (; node != Node{}; node = tree.firstSon(node)) {
      if (++walked > limit) return WalkEnd::damaged;
      path.push_back(node);
    }
    if (path.empty()) return WalkEnd::done;
    const Node done = path.back();
    path.pop_back();
    if (!emit(tree.text(done))) return WalkEnd::stopped;
    node = tree.nextBrother(done);
  }
}

// The first node, in pre-order from `first` and its brothers, whose text is
// `text` (exactly, case-sensitive); Node{} when none is (or on a damaged tree).
template <class Tree>
typename Tree::Node cercaNodoTesto(const Tree& tree, typename Tree::Node first, std::string_view text,
                                   size_t limit = kMaxWalk) {
  using Node = typename Tree::Node;
  std::vector<Node> brothers;
  Node node = first;
  size_t walked = 0;
  for (;;) {
    for (; node != Node{}; node = tree.firstSon(node)) {
      if (++walked > limit) return Node{};
      if (std::string_view(tree.text(node)) == text) return node;
      const Node b = tree.nextBrother(node);
      if (b != Node{}) brothers.push_back(b);
    }
    if (brothers.empty()) return Node{};
    node = brothers.back();
    brothers.pop_back();
  }
}

// The node of a path of level texts from the top of the tree: each level is
// looked for among the sons of the node of the level before it (the top
// level among the brothers from `first`). `*missing` gets the index of the
// first level not found.
template <class Tree>
typename Tree::Node findPath(const Tree& tree, typename Tree::Node first, const std::vector<std::string>& levels,
                             size_t* missing, size_t limit = kMaxWalk) {
  using Node = typename Tree::Node;
  Node found{};
  Node brothers = first;
  for (size_t i = 0; i < levels.size(); ++i) {
    Node n = brothers;
    size_t walked = 0;
    while (n != Node{} && std::string_view(tree.text(n)) != levels[i] && ++walked <= limit) n = tree.nextBrother(n);
    if (n == Node{} || walked > limit) {
      if (missing) *missing = i;
      return Node{};
    }
    found = n;
    brothers = tree.firstSon(n);
  }
  if (levels.empty() && missing) *missing = 0;
  return found;
}

// A tree over the terms of a thesaurus file (depth-first, parents before
// sons); Node is the term's index + 1.
class TermTree {
 public:
  using Node = size_t;
  explicit TermTree(const std::vector<thesaurus::Term>& terms);
  Node first() const { return terms_.empty() ? 0 : 1; }
  Node firstSon(Node n) const { return sons_[n - 1]; }
  Node nextBrother(Node n) const { return brothers_[n - 1]; }
  std::string_view text(Node n) const { return terms_[n - 1].text; }

 private:
  const std::vector<thesaurus::Term>& terms_;
  std::vector<Node> sons_, brothers_;
};

// The quoted values of a text, in order ('' inside one is a quote): the
// levels of a path as the dictionary and hierarchy dialogs show it,
// 1-'Diritto'; 2-'Civile'.
std::vector<std::string> quotedValues(std::string_view text);

// The text of a path from the top of the tree down: "1-'Diritto'; 2-'Civile'".
std::string levelsText(const std::vector<std::string>& levels);

}  // namespace tolmeris::ascora
