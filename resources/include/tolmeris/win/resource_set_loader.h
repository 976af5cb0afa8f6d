// Loading the language resource set of a program: the library of the
// session's language, checked to be a set of that program and language. A
// missing library, or one that is not the set it should be, shows "G007"
// with the library's file name and gives nullptr.
#pragma once

#include <windows.h>

#include "tolmeris/resources/resource_sets.h"

namespace tolmeris::win {

// Loads the set by file name (pelith.dll, ...), found beside the program.
HMODULE loadResourceSet(int language, resources::ResourceProgram program, HGLOBAL session);

// The same for the set stored at `path`.
HMODULE loadResourceSetFrom(const char* path, int language, resources::ResourceProgram program, HGLOBAL session);

}  // namespace tolmeris::win
