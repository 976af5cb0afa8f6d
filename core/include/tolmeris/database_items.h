// What programs outside the suite get from the core to read a database's
// field list, the value lists of its fields and the keys of its indexes.
#pragma once

#include <windows.h>

#include <cstddef>

// The descriptor that CreateDBItems gives: a movable block of two handles.
struct DBItems {
  HGLOBAL fields;   // room for kDBItemsFieldRoom TabellaCampi entries, copied from the session's table
  HGLOBAL session;  // the descriptor's own SessioneDB with its database open
};

inline constexpr size_t kDBItemsFieldRoom = 100;

// Called by EnumKeys for each key of a field: (window, key with trailing
// blanks cut, the caller's value); the result is not used.
typedef LONG(CALLBACK* EnumKeysProc)(HWND window, LPCSTR key, LPARAM user);
