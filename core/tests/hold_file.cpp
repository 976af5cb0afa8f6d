// Holds a file open from another process for a while, as another user of a
// shared database would:
//   hold_file <file> exclusive|read|reader <milliseconds> <ready file>
// "read" reads sharing everything; "reader" opens as the suite's readers open
// fdef.def: for reading, sharing reading. The ready file is created once the
// file is held.
#include <windows.h>

#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  if (argc != 5) return 2;
  const bool exclusive = std::strcmp(argv[2], "exclusive") == 0;
  const bool reader = std::strcmp(argv[2], "reader") == 0;
  const DWORD share = exclusive ? 0 : reader ? FILE_SHARE_READ : FILE_SHARE_READ | FILE_SHARE_WRITE;
  HANDLE h = CreateFileA(argv[1], exclusive ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ, share, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 1;
  HANDLE ready = CreateFileA(argv[4], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  CloseHandle(ready);
  Sleep(static_cast<DWORD>(std::atoi(argv[3])));
  CloseHandle(h);
  return 0;
}
