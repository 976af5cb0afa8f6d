/*
 * Loads a file into memory in one call: readWholeFile opens it through the waiting open, lets
 * readOpenFile fill the buffer, closes the handle and reports failures to the user. A cancelled
 * wait shows no message.
 */
#include "tolmeris/win/whole_file.h"

#include <algorithm>
#include <cstdint>

#include "tolmeris/bastrel.h"
#include "tolmeris/notelk.h"

namespace tolmeris::win {

bool readOpenFile(HANDLE handle, std::string* out, size_t limit) {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(handle, &size) || size.QuadPart < 0 || static_cast<uint64_t>(size.QuadPart) > limit) {
    // A file over `limit` is refused before any memory is taken for it.
    return false;
  }
  out->assign(static_cast<size_t>(size.QuadPart), '\0');
  size_t done = 0;
  while (done < out->size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(out->size() - done, 0x40000000));
    // Each read names its own offset, so the handle's current position does not matter.
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(done);
    at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(done) >> 32);
    DWORD got = 0;
    // Zero bytes before the expected size means the file became shorter; `out` then holds a
    // partial text, which readWholeFile clears.
    if (!ReadFile(handle, out->data() + done, chunk, &got, &at) || got == 0) return false;
    done += got;
  }
  return true;
}

WholeFile readWholeFile(HWND owner, const std::string& path, HGLOBAL session, const WholeFileOptions& options) {
  WholeFile result;
  const HFILE f = OpenFileWait(owner, path.c_str(), options.mode, 0);
  if (f == kWaitCancelled) {
    result.outcome = ReadOutcome::cancelled;
    return result;
  }
  if (f == HFILE_ERROR) {
    messErrore("F002", options.openInsert ? options.openInsert : path.c_str(), session);
    return result;
  }
  HANDLE handle = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(f));
  const bool whole = readOpenFile(handle, &result.bytes, options.limit);
  CloseHandle(handle);
  if (!whole) {
    result.bytes.clear();
    messErrore("F003", options.readInsert ? options.readInsert : path.c_str(), session);
    return result;
  }
  result.outcome = ReadOutcome::read;
  return result;
}

}  // namespace tolmeris::win
