// The expression tree of the standard query dialog, handed to the query
// engine's searchBool: one movable block per node, all zero when made.
//
// The block lives only in memory: its handle fields are pointer-sized, and a
// node is allocated with sizeof(NodoEspressione).
#pragma once

#include <windows.h>

#include <cstdint>

// Operator text of an operator node: one byte, then a NUL.
inline constexpr char kNodeAnd = 0x03;
inline constexpr char kNodeOr = 0x04;

struct NodoEspressione {
  HGLOBAL text;      // NUL-ended: a leaf's term as typed (TI='legge'), or kNodeAnd / kNodeOr
  HGLOBAL right;     // right child; 0 for none
  HGLOBAL left;      // left child; 0 for none
  HGLOBAL parent;    // 0 for the root
  int32_t negation;  // 1: the node is negated
  int32_t reserved;  // always 0
};
