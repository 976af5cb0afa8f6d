// Another user's program for the tests of helvar.dll: changes a database's
// files in a process of its own, as a deletion or an indexing run of another
// program does, while the test's process keeps helvar.dll loaded.
//   other_user write FILE OFFSET NUMBER   a 32-bit number at OFFSET (a deletion's -1)
//   other_user move FROM TO               FROM replaces TO (indexing puts its files in place)
//   other_user touch FILE                 its first byte written again as it is (a writer's
//                                         write of fdef.def under the lock)
// Exit code 0 when done.
#include <windows.h>

#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "write") == 0) {
    HANDLE f = CreateFileA(argv[2], GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return 2;
    const long number = std::strtol(argv[4], nullptr, 10);
    unsigned char bytes[4];
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(static_cast<unsigned long>(number) >> (8 * i));
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(std::strtoul(argv[3], nullptr, 10));
    DWORD written = 0;
    const bool ok = WriteFile(f, bytes, 4, &written, &at) && written == 4;
    CloseHandle(f);
    return ok ? 0 : 3;
  }
  if (argc == 3 && std::strcmp(argv[1], "touch") == 0) {
    HANDLE f = CreateFileA(argv[2], GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return 2;
    char first = 0;
    DWORD done = 0;
    OVERLAPPED at{};
    bool ok = ReadFile(f, &first, 1, &done, &at) && done == 1;
    at = OVERLAPPED{};
    ok = ok && WriteFile(f, &first, 1, &done, &at) && done == 1;
    CloseHandle(f);
    return ok ? 0 : 3;
  }
  if (argc == 4 && std::strcmp(argv[1], "move") == 0)
    return MoveFileExA(argv[2], argv[3], MOVEFILE_REPLACE_EXISTING) ? 0 : 4;
  return 1;
}
