// Another user who only reads a database, as a program that queries it does:
// for a while it tests the database lock and checks the definition for
// changes, round after round with a pause between rounds.
//   lock_reader <database root> <database code> <milliseconds> <pause ms> <ready file>
// No wait dialog can be shown here (no language library), so a call that
// would have to wait longer than the quiet retries fails. The ready file is
// created once the first round is done. Exit status: 0 every call succeeded,
// 1 some call failed, 2 bad usage.
#include <windows.h>

#include <cstdlib>
#include <string>

#include "tolmeris/bastrel.h"
#include "win_test_support.h"

using namespace tolmeris;

int main(int argc, char** argv) {
  if (argc != 6) return 2;
  test::Session session;
  session.setDatabaseRoot(argv[1]);
  session.setLocalRoot(std::string(argv[1]) + "\\local");
  session.setDatabaseCode(std::atoi(argv[2]));
  initLib(nullptr, nullptr, nullptr);
  const DWORD length = static_cast<DWORD>(std::atoi(argv[3]));
  const DWORD pause = static_cast<DWORD>(std::atoi(argv[4]));
  int failures = 0;
  bool ready = false;
  for (const DWORD start = GetTickCount(); GetTickCount() - start < length;) {
    LONG count = 0;
    if (testLock(nullptr, nullptr, session.handle()) != 1) ++failures;
    if (testVariazioni(nullptr, session.handle(), &count) < 0) ++failures;
    if (!ready) {
      HANDLE h = CreateFileA(argv[5], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
      CloseHandle(h);
      ready = true;
    }
    if (pause) Sleep(pause);
  }
  return failures ? 1 : 0;
}
