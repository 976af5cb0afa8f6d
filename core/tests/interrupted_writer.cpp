// A writer of the suite that is stopped in the middle of an update: it
// deletes record 2 of a database through bastrel's journal, step by step,
// and after the step given on its command line it says so (a file named
// "<root>\stopped") and waits to be killed.
//   interrupted_writer <database root> <database code> <step>
#include <windows.h>

#include <cstdlib>
#include <string>

#include "tolmeris/bastrel.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/index_files.h"
#include "tolmeris/recovery_journal.h"
#include "win_test_support.h"

using namespace tolmeris;

namespace {

std::string root;
int stopAfter = 0;
int step = 0;

void reached() {
  if (++step != stopAfter) return;
  const std::string marker = root + "\\stopped";
  HANDLE h = CreateFileA(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  CloseHandle(h);
  for (;;) Sleep(1000);
}

HANDLE openData(HGLOBAL session, const char* name) {
  HGLOBAL path = componiNomeFile(name, session);
  const std::string p = test::Session::text(path);
  GlobalFree(path);
  return CreateFileA(p.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}

bool readAt(HANDLE h, DWORD at, void* data, DWORD n) {
  OVERLAPPED o{};
  o.Offset = at;
  DWORD got = 0;
  return ReadFile(h, data, n, &got, &o) && got == n;
}
bool writeAt(HANDLE h, DWORD at, const void* data, DWORD n) {
  OVERLAPPED o{};
  o.Offset = at;
  DWORD done = 0;
  return WriteFile(h, data, n, &done, &o) && done == n && FlushFileBuffers(h);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  root = argv[1];
  stopAfter = std::atoi(argv[3]);
  test::Session session;
  session.setDatabaseRoot(root);
  session.setLocalRoot(root + "\\local");
  session.setDatabaseCode(std::atoi(argv[2]));
  if (testLockLock(nullptr, nullptr, session.handle()) <= 0) return 3;
  ContestoRecovery context{};
  if (initRecovery(nullptr, &context, session.handle(), 1) != 1) return 4;
  reached();
  HANDLE pnt = openData(session.handle(), "fpnt.pnt");
  HANDLE numbers = openData(session.handle(), "find2.ind");
  HANDLE log = openData(session.handle(), "flogdb.log");
  if (pnt == INVALID_HANDLE_VALUE || numbers == INVALID_HANDLE_VALUE || log == INVALID_HANDLE_VALUE) return 5;
  char entry[30];
  if (!readAt(pnt, 30, entry, 30) ||
      writeRecovery(nullptr, &context, entry, 0, journal::kRecordPointers, -1, 30, 30, session.handle()) != 1)
    return 6;
  reached();
  packLong(-1, entry);
  if (!writeAt(pnt, 30, entry, 30)) return 7;
  reached();
  // The number 13 is record 2's only key of field 2: the second key record.
  char key[27];
  if (!readAt(numbers, 27, key, 27) ||
      writeRecovery(nullptr, &context, key, 2, journal::kKeyIndex, -1, 27, 27, session.handle()) != 1)
    return 8;
  reached();
  packLong(0, key + 10 + 5);
  packLong(0, key + 10 + 9);
  if (!writeAt(numbers, 27, key, 27)) return 9;
  reached();
  const DWORD logSize = GetFileSize(log, nullptr);
  if (writeRecovery(nullptr, &context, "\0\0\0\0", 0, journal::kDeletionLog, -1, static_cast<LONG>(logSize), 4,
                    session.handle()) != 1)
    return 10;
  reached();
  char number[4];
  packLong(2, number);
  if (!writeAt(log, logSize, number, 4)) return 11;
  reached();
  CloseHandle(pnt);
  CloseHandle(numbers);
  CloseHandle(log);
  if (closeRecovery(&context, session.handle()) != 1) return 12;
  reached();
  unlockDB(session.handle());
  return 0;
}
