// Opening shared files of the suite, with the modes of the older file calls.
#pragma once

#include <windows.h>

#include <string>

namespace tolmeris::core {

// Opens `file` with an OpenFile-style mode (OF_READ, OF_WRITE, OF_READWRITE,
// OF_CREATE and the OF_SHARE_ flags). Names of any length are accepted.
// Gives the handle or INVALID_HANDLE_VALUE with the system error in *error.
HANDLE openWithMode(const char* file, UINT mode, DWORD* error);

// How a reader opens fdef.def to test the database lock or to read the
// definition: for reading, sharing reading. Readers never exclude each other;
// they fail only while a writer holds the file exclusively, and a writer's
// exclusive open fails while a reader has it open (for the moment of its read).
inline constexpr UINT kDefinitionReadMode = OF_READ | OF_SHARE_DENY_WRITE;
inline constexpr DWORD kDefinitionReadShare = FILE_SHARE_READ;

// True for the errors that mean "another process holds the file".
inline bool heldByAnother(DWORD error) { return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION; }

// HFILE results carry handles, which Windows keeps within 32 bits.
inline HFILE toHfile(HANDLE h) { return static_cast<HFILE>(reinterpret_cast<INT_PTR>(h)); }
inline HANDLE fromHfile(HFILE h) { return reinterpret_cast<HANDLE>(static_cast<INT_PTR>(h)); }

// The full name of the file that an open handle reads, for the messages
// that name it ("F003"); empty when the system cannot tell.
std::string pathOf(HANDLE file);

// Reads `size` bytes at `offset` of an open handle; false on a short read.
bool readAt(HANDLE file, DWORD offset, void* data, DWORD size);

// Reads a whole open file of at most `limit` bytes; false when it is larger
// or comes short.
bool readWhole(HANDLE file, std::string* out, size_t limit);

}  // namespace tolmeris::core
