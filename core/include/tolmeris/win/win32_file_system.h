// Win32 files behind the file interface of the format code.
#pragma once

#include <memory>

#include "tolmeris/file_system.h"

namespace tolmeris::win {

std::unique_ptr<FileSystem> makeWin32FileSystem();

// The process-wide Win32 file system.
FileSystem& win32FileSystem();

}  // namespace tolmeris::win
