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
// with FileError::busy. With `waitOnMoves`, a replacing move onto a file
// another user holds open, or of one, waits the same way, so that a whole
// file written beside the live one (replaceFileContent) goes in once the
// holder lets go; a user who gives up leaves both files as they were, and
// the move fails. Without, such a move fails at once.
std::unique_ptr<FileSystem> makeWaitingFileSystem(HWND owner, bool waitOnMoves = false);

}  // namespace tolmeris::win
