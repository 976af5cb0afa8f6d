// What the opening of a database asks of the dictionaries and of the key
// indexes for single fields of its field table.
#pragma once

#include <windows.h>

#include <string>

namespace tolmeris::core {

// Loads the dictionary of a dictionary field, named as the field is, with
// its thesaurus tree (empty for a thesaurus that holds no terms). True with
// the dictionary's handle in *dictionary, false when it cannot be loaded
// (already reported).
bool loadFieldDictionary(const char* name, HGLOBAL session, HGLOBAL* dictionary);

// Frees a dictionary that loadFieldDictionary gave; 0 is left alone.
void freeFieldDictionary(HGLOBAL dictionary);

// The position of the first key of a field's index that begins with "D"
// (`folder` ends with a backslash); -1 on error (already reported).
LONG firstKeyPosition(const std::string& folder, int field, int length, HGLOBAL session);

}  // namespace tolmeris::core
