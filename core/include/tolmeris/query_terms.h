// The terms of the query just run, as the result windows highlight them: a
// chain of movable blocks, zero-filled when made, read from the query log.
//
// The block lives only in memory: its handle fields are pointer-sized, and a
// term is allocated with sizeof(TermineQuery).
#pragma once

#include <windows.h>

#include <cstdint>

struct TermineQuery {
  char code[4];      // the field (or sub-field) code, up to three characters and a NUL
  int32_t distance;  // the number after ADJ or NEAR; 0 for a plain term
  int32_t span;      // 1: the term carried "!" and applies to every full-text field too
  HGLOBAL value;     // NUL-ended value without quotes; a proximity group's words joined by "~"; 0 for none
  HGLOBAL next;      // the next term; 0 at the end
  int32_t reserved[2];
};
