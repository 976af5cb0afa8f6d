// The synonym editor "thsDefin" on a dictionary's file.
#pragma once

#include <windows.h>

#include <string>

namespace tolmeris::lexara {

// Runs "thsDefin" on the dictionary at `path`: 1 saved, 0 not.
INT_PTR runSynonymEditor(HWND owner, const std::string& path);

}  // namespace tolmeris::lexara
