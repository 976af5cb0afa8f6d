// The field table of an open database (TabellaCampi) and the sub-field table
// of a structure field (TabellaSottoCampi), as leggiInfo builds them from the
// definition file and every library of the suite reads them.
//
// Both are movable blocks of entries that live only in memory: handle fields
// are pointer-sized, and blocks are allocated with sizeof of the entries.
#pragma once

#include <windows.h>

#include <cstdint>

// One entry per field, in the order of the field records of fdef.def.
struct TabellaCampi {
  char code[4];           // the field's three-character code and a NUL
  int32_t length;         // field length
  int32_t type;           // field type code (TipoCampo)
  int32_t number;         // field number
  int32_t fieldCount;     // entry 0 only: the number of entries; 0 in the others
  char name[31];          // field name, trailing blanks cut
  HGLOBAL dictionary;     // the Dizionario of a dictionary field; 0 otherwise
  HGLOBAL subFields;      // the TabellaSottoCampi of a structure field; 0 otherwise
  int32_t keyPosition;    // fields of type 11: where their first key beginning with "D" lies
  int32_t stopWords;      // entry 0 only: definition block 1 byte 21
  int32_t keyRuleFirst;   // entry 0 only: block 1 byte 22
  int32_t keyRuleSecond;  // entry 0 only: block 1 byte 23
  int32_t noDuplicates;   // 1: the field's values must not repeat
  int32_t required;       // 1: the field must have a value
};

// A sub-field table has this many entries, numbered 1 to 256; an entry that
// no sub-field fills still carries its number.
inline constexpr size_t kSubFieldSlots = 256;

struct TabellaSottoCampi {
  char name[31];  // sub-field name
  char code[4];   // three-character code and a NUL
  int32_t type;
  int32_t length;
  int32_t number;        // 1 for the first sub-field, then counting
  int32_t noDuplicates;  // 1: the sub-field's values must not repeat
};

// Fields of this type keep in the field table the position of the first key
// of their index that begins with "D".
inline constexpr int32_t kTypeWithKeyPosition = 11;
