// Holds a file exclusively from another process until told to let it go, and
// records the moment it did, for the tests of how soon a waiter gets in:
//   signalled_holder <file> <event name> <delay ms> <ready file> <release file>
// The ready file is created once the file is held. When the named event is
// set, the holder waits <delay ms>, closes the file and writes the
// performance counter read just before and just after the close to the
// release file ("before after", decimal). Exit status: 0 released on the
// signal, 1 the file could not be held, 2 bad usage, 3 no signal came.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 6) return 2;
  HANDLE release = OpenEventA(SYNCHRONIZE, FALSE, argv[2]);
  if (!release) return 2;
  HANDLE h =
      CreateFileA(argv[1], GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 1;
  HANDLE ready = CreateFileA(argv[4], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  CloseHandle(ready);
  const bool signalled = WaitForSingleObject(release, 120000) == WAIT_OBJECT_0;
  Sleep(static_cast<DWORD>(std::atoi(argv[3])));
  LARGE_INTEGER before, after;
  QueryPerformanceCounter(&before);
  CloseHandle(h);
  QueryPerformanceCounter(&after);
  if (FILE* out = std::fopen(argv[5], "w")) {
    std::fprintf(out, "%lld %lld\n", static_cast<long long>(before.QuadPart), static_cast<long long>(after.QuadPart));
    std::fclose(out);
  }
  CloseHandle(release);
  return signalled ? 0 : 3;
}
