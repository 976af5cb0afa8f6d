// A hierarchical thesaurus as its editor changes it: terms under a root,
// each with its text and its ordinal among its brothers.
//
// A new term becomes the last son of its parent with the last son's ordinal
// + 1 (1 for a first son). Deleting a term does not renumber its brothers:
// a term keeps its ordinal, and the dotted code derived from the ordinals,
// for its whole life. Only deleting the last son and adding another hands
// the deleted term's ordinal out again, since the file keeps no highest
// ordinal.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tolmeris/thesaurus_file.h"

namespace tolmeris::thesauri {

// Characters a term may not hold: "|" separates the levels of a path in a
// dictionary field's value, "~" the fields of the data files.
inline constexpr std::string_view kRefusedTermCharacters = "|~";
bool hasRefusedCharacter(std::string_view text);

class TermTree {
 public:
  using Id = int32_t;
  static constexpr Id kRoot = 0;

  enum class Outcome {
    done,
    empty,             // nothing left once the trailing blanks are cut
    tooLong,           // a label of more than 256 characters
    refusedCharacter,  // "|" or "~"
    duplicate,         // a brother has exactly that text (case counts)
    noSuchTerm,
  };

  TermTree();
  // The terms of a file, in depth-first order with parent indexes.
  explicit TermTree(std::span<const thesaurus::Term> terms);

  // A new last son of `parent` (kRoot: a top-level term). The text is cut
  // to 256 characters and its trailing blanks cut.
  Outcome add(Id parent, std::string_view text, Id* added = nullptr);
  // A term's new text: trailing blanks cut; empty or longer than 256
  // characters is refused, and so is a text equal to that of any son of the
  // term's parent, the term itself included.
  Outcome rename(Id term, std::string_view text);
  // Removes a term with its whole subtree.
  bool remove(Id term);

  bool exists(Id term) const;
  Id parent(Id term) const;
  const std::vector<Id>& sons(Id term) const;
  const std::string& text(Id term) const;
  int32_t ordinal(Id term) const;
  int32_t level(Id term) const;
  // The live terms.
  size_t size() const { return live_; }

  // The terms in depth-first order as the writer takes them. A term with no
  // text is not written, nor is anything below it.
  std::vector<thesaurus::Term> terms() const;

 private:
  struct Node {
    Id parent = -1;
    std::vector<Id> sons;
    std::string text;
    int32_t ordinal = 0;
    int32_t level = 0;
    bool live = true;
  };
  Id make(Id parent, std::string text, int32_t ordinal);
  bool duplicateAmong(Id parent, std::string_view text) const;

  std::vector<Node> nodes_;
  size_t live_ = 0;
};

}  // namespace tolmeris::thesauri
