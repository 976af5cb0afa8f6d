// Releasing what opening a database left in a session of the core's own
// (a private session of a key walk, the session of a database-items
// descriptor).
#pragma once

#include <windows.h>

namespace tolmeris::core {

// Frees the field table (with its dictionaries and sub-field tables), the
// result sets and the layout that leggiInfo made in `session`, and with
// `folders` also the three folder texts of leggiPath; the fields become 0.
// The session block itself stays.
void releaseSessionDatabase(HGLOBAL session, bool folders);

// Fills the folders of a session of the core's own with leggiPath, leaving
// the process's current session and program as they were. False on failure
// (reported).
bool readFolders(HWND owner, HGLOBAL session);

}  // namespace tolmeris::core
