// The files of the platform a program runs on: Win32 files in the Windows
// builds, POSIX files in the native ones, with the platform's path separator.
// For the tools, benchmarks and tests that run on both.
#pragma once

#include <memory>

#include "tolmeris/file_system.h"
#ifdef _WIN32
#include "tolmeris/win/win32_file_system.h"
#endif

namespace tolmeris {

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
inline FileSystem& platformFileSystem() {
  return win::win32FileSystem();
}
#else
inline constexpr char kPathSeparator = '/';
inline FileSystem& platformFileSystem() {
  static std::unique_ptr<FileSystem> fs = makePosixFileSystem();
  return *fs;
}
#endif

}  // namespace tolmeris
