// Win32 files behind the file interface of the format code.
#pragma once

#include <windows.h>

#include <memory>

#include "tolmeris/file_system.h"

namespace tolmeris::win {

std::unique_ptr<FileSystem> makeWin32FileSystem();

// The process-wide Win32 file system.
FileSystem& win32FileSystem();

// A file over a handle that someone else opened and closes (the database
// lock's handle of fdef.def).
std::unique_ptr<File> borrowedFile(HANDLE handle);

}  // namespace tolmeris::win
