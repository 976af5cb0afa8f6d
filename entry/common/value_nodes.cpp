/*
 * Builds, walks and edits a singly linked list whose nodes and texts are separate global memory
 * blocks, each reached by locking its handle. Editing functions take the address of the head
 * handle because the first node can change. Removal unlinks a node first, then hands it to the
 * routine that frees whole lists.
 */
#include "value_nodes.h"

#include <algorithm>
#include <cstring>

#include "tolmeris/win/global_memory.h"

namespace tolmeris::entry {

using win::GlobalBlock;
using win::Locked;

namespace {

// A new node holding a copy of `text` in a block of at least `size` bytes.
HGLOBAL newNode(std::string_view text, size_t size) {
  // The larger need wins: "ROMA" with size 0 gets 5 bytes, with size 31 it gets 31.
  GlobalBlock textBlock(win::allocBlock(std::max(size, text.size() + 1)));
  if (!textBlock) return nullptr;
  {
    Locked<char> t(textBlock.get());
    if (!t) return nullptr;
    std::memcpy(t.get(), text.data(), text.size());
  }
  GlobalBlock node(win::allocBlock(sizeof(ValueNode)));
  if (!node) return nullptr;
  Locked<ValueNode> n(node.get());
  if (!n) return nullptr;
  // Ownership of the text passes to the node only here, once nothing more can fail.
  n->text = textBlock.release();
  return node.release();
}

// A node that cannot be locked ends the walk like the last one.
HGLOBAL nextOf(HGLOBAL node) {
  Locked<ValueNode> n(node);
  return n ? n->next : nullptr;
}

}  // namespace

void liberaListaValori(HGLOBAL head) {
  while (head) {
    HGLOBAL next = nullptr;
    {
      Locked<ValueNode> n(head);
      if (n) {
        // Read before the node is freed, since the link goes with it.
        next = n->next;
        if (n->text) GlobalFree(n->text);
      }
    }
    GlobalFree(head);
    head = next;
  }
}

std::vector<std::string> valueTexts(HGLOBAL head) {
  std::vector<std::string> out;
  for (HGLOBAL node = head; node; node = nextOf(node)) {
    Locked<ValueNode> n(node);
    // A node that cannot be locked still adds an entry, so indexes match list positions.
    out.push_back(n ? win::blockText(n->text) : std::string());
  }
  return out;
}

bool listHolds(HGLOBAL head, std::string_view text) {
  for (HGLOBAL node = head; node; node = nextOf(node)) {
    Locked<ValueNode> n(node);
    if (n && win::blockText(n->text) == text) return true;
  }
  return false;
}

bool pushFrontValue(HGLOBAL* head, std::string_view text, size_t size) {
  HGLOBAL node = newNode(text, size);
  if (!node) return false;
  {
    Locked<ValueNode> n(node);
    n->next = *head;
  }
  *head = node;
  return true;
}

bool appendValues(HGLOBAL* head, const std::vector<std::string>& texts, size_t size) {
  HGLOBAL last = *head;
  while (last && nextOf(last)) last = nextOf(last);
  for (const std::string& text : texts) {
    HGLOBAL node = newNode(text, size);
    if (!node) return false;
    if (last) {
      Locked<ValueNode> l(last);
      l->next = node;
    } else {
      *head = node;
    }
    // Keeping the tail spares a new walk for each text.
    last = node;
  }
  return true;
}

bool removeValue(HGLOBAL* head, std::string_view text) {
  HGLOBAL previous = nullptr;
  for (HGLOBAL node = *head; node; previous = node, node = nextOf(node)) {
    HGLOBAL next = nullptr;
    {
      Locked<ValueNode> n(node);
      if (!n || win::blockText(n->text) != text) continue;
      next = n->next;
      // Cut off from its successors, the node can go to liberaListaValori without the rest of the
      // list being freed.
      n->next = nullptr;
    }
    if (previous) {
      Locked<ValueNode> p(previous);
      p->next = next;
    } else {
      *head = next;
    }
    liberaListaValori(node);
    return true;
  }
  return false;
}

void removeNodesAt(HGLOBAL* head, const std::vector<bool>& drop) noexcept {
  HGLOBAL previous = nullptr;
  HGLOBAL node = *head;
  for (size_t i = 0; node; ++i) {
    const HGLOBAL next = nextOf(node);
    // Positions past the end of `drop` are kept. `i` counts original positions: with A, B, C, D
    // and drop {0,1,1}, `previous` stays at A while A is linked to C, then to D.
    if (i >= drop.size() || !drop[i]) {
      previous = node;
      node = next;
      continue;
    }
    if (previous) {
      Locked<ValueNode> p(previous);
      p->next = next;
    } else {
      *head = next;
    }
    {
      Locked<ValueNode> n(node);
      if (n) n->next = nullptr;
    }
    liberaListaValori(node);
    node = next;
  }
}

std::string joinedValues(HGLOBAL head) {
  std::string out;
  bool first = true;
  for (const std::string& text : valueTexts(head)) {
    // A flag rather than a test for empty output, so a leading empty text keeps its separator: ""
    // and "B" give "|B".
    if (!first) out += '|';
    out += text;
    first = false;
  }
  return out;
}

}  // namespace tolmeris::entry
