// A second writer of the suite, in a process of its own under the same Wine
// server: it takes a database's lock for writing, waiting as long as another
// writer holds it, and once it has it, it writes what it found under the
// lock into "<root>\second_writer.txt": the definition's mark and the size of
// the deletion log, then gives the lock back.
//   second_writer <database root> <database code>
// Exit code 0 when done, 3 when the lock was refused.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tolmeris/bastrel.h"
#include "tolmeris/deletion_log.h"
#include "tolmeris/sessione.h"
#include "tolmeris/win/global_memory.h"
#include "win_test_support.h"

using namespace tolmeris;

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::string root = argv[1];
  test::Session session;
  session.setDatabaseRoot(root);
  session.setLocalRoot(root + "\\local");
  session.setDatabaseCode(std::atoi(argv[2]));
  {
    // The wait dialog, as any program of the suite shows it, from this program's resources.
    win::Locked<SessioneDB> s(session.handle());
    if (s) s->resourceLibrary = GetModuleHandleA(nullptr);
  }
  initLib(nullptr, GetModuleHandleA(nullptr), session.handle());
  const LONG_PTR lock = testLockLock(nullptr, nullptr, session.handle());
  if (lock <= 0) return 3;
  char mark = '?';
  OVERLAPPED start{};
  DWORD got = 0;
  if (!ReadFile(reinterpret_cast<HANDLE>(lock), &mark, 1, &got, &start) || got != 1) mark = '?';
  HGLOBAL name = componiNomeFile(deletion_log::kFileName, session.handle());
  const std::string log = test::Session::text(name);
  GlobalFree(name);
  WIN32_FILE_ATTRIBUTE_DATA data{};
  const long logSize =
      GetFileAttributesExA(log.c_str(), GetFileExInfoStandard, &data) ? static_cast<long>(data.nFileSizeLow) : -1;
  unlockDB(session.handle());
  FILE* out = std::fopen((root + "\\second_writer.txt").c_str(), "w");
  if (!out) return 4;
  std::fprintf(out, "%c %ld", mark, logSize);
  std::fclose(out);
  return 0;
}
