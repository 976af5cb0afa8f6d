// A thesaurus in memory (tree Q) and the dictionary of a dictionary field, as
// the core loads them and the dictionaries library edits them.
//
// Every node is a movable block; the handles are pointer-sized, so blocks are
// allocated with sizeof. The tree hangs from an empty root of level 0 whose
// first son is the first top-level term.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

struct NodoQ {
  HGLOBAL nextBrother;    // 0: the last of its brothers
  HGLOBAL firstSon;       // 0: none
  HGLOBAL text;           // a 257-byte block with the NUL-ended term
  HGLOBAL parent;         // 0 for the root
  int32_t textOffset;     // where the term's text lies in the thesaurus file
  int32_t brotherOffset;  // where the next brother's node lies in the file; -1 none
  int32_t level;          // 0 root, 1 top-level terms, a son its parent's + 1
  int32_t ordinal;        // among its brothers, from 1
};

struct Dizionario {
  char name[32];     // the thesaurus's name (the dictionary field's name) and a NUL
  int32_t number;    // NNN of its file dict_NNN.ths
  int32_t reserved;  // not set by the core
  HGLOBAL root;      // root of tree Q; 0 when not loaded
};

// The block of a term's text: at most 256 bytes and a NUL.
inline constexpr size_t kTermTextBlock = 257;

// Room that the callers give to the texts and codes of the translations
// (traduciLivelli, convertiLivelli), NUL included; a result that would not
// fit is a failure.
inline constexpr size_t kTranslationCapacity = 4096;
