// Reading a whole shared file: opened through the file wait of the core
// library (waiting in its dialog while another user holds the file), read in
// one piece, closed; the system's messages shown on failure.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

namespace tolmeris::win {

enum class ReadOutcome {
  read,       // the bytes are the whole file
  failed,     // "F002" (the file could not be opened) or "F003" (it could not be read whole) shown
  cancelled,  // the user gave up waiting: nothing shown
};

struct WholeFile {
  ReadOutcome outcome = ReadOutcome::failed;
  std::string bytes;
  explicit operator bool() const { return outcome == ReadOutcome::read; }
};

struct WholeFileOptions {
  UINT mode = OF_READ | OF_SHARE_DENY_WRITE;  // the open's mode, as OpenFileWait takes it
  size_t limit = size_t(1) << 30;             // a larger file is not read ("F003")
  const char* openInsert = nullptr;           // the insert of "F002"; nullptr: the file's name
  const char* readInsert = nullptr;           // the insert of "F003"; nullptr: the file's name
};

// Reads `path` whole, waiting in the dialog owned by `owner`; the messages in
// the language of `session`.
WholeFile readWholeFile(HWND owner, const std::string& path, HGLOBAL session, const WholeFileOptions& options = {});

// Reads the whole of a file already open through `handle` (at most `limit`
// bytes); false on a failed or short read, or a larger file. The handle stays open.
bool readOpenFile(HANDLE handle, std::string* out, size_t limit);

}  // namespace tolmeris::win
