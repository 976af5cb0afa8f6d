// Win32 files behind the file interface of the format code.
#pragma once

#include <memory>

#include "tolmeris/file_system.h"

namespace tolmeris::win {

std::unique_ptr<FileSystem> makeWin32FileSystem();

// A file behind the file interface over a handle that the caller opened (for
// instance through the waiting open); the file closes the handle.
std::unique_ptr<File> adoptHandle(void* handle);

// The process-wide Win32 file system.
FileSystem& win32FileSystem();

}  // namespace tolmeris::win
