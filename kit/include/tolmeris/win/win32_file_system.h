// Win32 files behind the file interface of the format code.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "tolmeris/file_system.h"

namespace tolmeris::win {

std::unique_ptr<FileSystem> makeWin32FileSystem();

// The CreateFileA arguments of an open of the file interface.
struct OpenArguments {
  DWORD access;
  DWORD share;
  DWORD disposition;
};
OpenArguments openArguments(OpenMode mode, Share share);

// A file behind the file interface over a handle that the caller opened (for
// instance through the waiting open); the file closes the handle. With
// `lockPath`, the handle holds the database lock on that definition file, and
// the file tells its release when it closes (lock_release.h).
std::unique_ptr<File> adoptHandle(void* handle, const std::string& lockPath = {});

// The process-wide Win32 file system.
FileSystem& win32FileSystem();

// A file opened elsewhere (the definition file that the database lock holds),
// read and written through the file interface; the handle stays open.
std::unique_ptr<File> borrowedFile(HANDLE handle);

}  // namespace tolmeris::win
