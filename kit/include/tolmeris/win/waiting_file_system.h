// The files of a shared database as an update opens them: an open that meets
// a file another user holds waits in the file-wait dialog (retried quietly
// first, then once a second until the file is free or the user gives up),
// as every open of the suite's shared files does.
#pragma once

#include <windows.h>

#include <memory>

#include "tolmeris/file_system.h"

namespace tolmeris::win {

// `owner` owns the wait dialog. An open the user gave up waiting for fails
// with FileError::busy.
std::unique_ptr<FileSystem> makeWaitingFileSystem(HWND owner);

}  // namespace tolmeris::win
