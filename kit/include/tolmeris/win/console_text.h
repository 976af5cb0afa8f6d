// Lines of text for the command-line tools. The suite's texts are in the
// language's code page (1252 or 1253); a tool's standard output or error may
// be a console, or a file or pipe read by a script or a terminal.
#pragma once

#include <windows.h>

#include <string_view>

namespace tolmeris::win {

// Writes `text` and a line end to the standard handle `which`
// (STD_OUTPUT_HANDLE or STD_ERROR_HANDLE): to a console as its characters,
// to a file or pipe as UTF-8. The C library's buffer of that stream is
// flushed first, so that lines keep their order.
void writeTextLine(DWORD which, std::string_view text, int codePage);

}  // namespace tolmeris::win
