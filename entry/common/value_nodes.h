// The value list of a multi-value field: movable nodes {next, text}, the
// form in which the entry form and the modification of a record keep the
// values of a field slot.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

namespace tolmeris::entry {

struct ValueNode {
  HGLOBAL next;  // the next node, 0 at the end
  HGLOBAL text;  // the value, NUL-ended
};

// Frees every node of a list and its text; 0 does nothing.
void liberaListaValori(HGLOBAL head);

// The texts of a list in list order (a node without a text gives "").
std::vector<std::string> valueTexts(HGLOBAL head);

// Whether a node's text equals `text` exactly.
bool listHolds(HGLOBAL head, std::string_view text);

// Puts `text` in front of the list, in a block of `size` bytes at least (the
// field length + 1): false when memory runs out (the list is unchanged).
bool pushFrontValue(HGLOBAL* head, std::string_view text, size_t size = 0);

// A new list of `texts` in their order, appended to `*head` (which is 0 for a
// new list): false when memory runs out, with the part already built
// attached to `*head`.
bool appendValues(HGLOBAL* head, const std::vector<std::string>& texts, size_t size = 0);

// Unlinks and frees the first node whose text equals `text` exactly; false
// when no node holds it.
bool removeValue(HGLOBAL* head, std::string_view text);

// Unlinks and frees the nodes at the positions (from 0) that `drop` marks;
// throws nothing, so a list is never left half changed by an exception.
void removeNodesAt(HGLOBAL* head, const std::vector<bool>& drop) noexcept;

// The texts of a list joined by "|" (the stored form of a multi-value field).
std::string joinedValues(HGLOBAL head);

}  // namespace tolmeris::entry
