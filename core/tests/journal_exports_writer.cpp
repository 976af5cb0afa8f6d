// A writer of the suite that deletes record 2 of a database through
// bastrel's journal exports and dies at a chosen file-changing call, its own
// or bastrel's, as a process killed there would: the call is not made.
//   journal_exports_writer <database root> <database code> <call>
// Call 0 dies nowhere: the writer runs the update whole and writes the number
// of file-changing calls it made to "<root>\calls". Exit codes: 0 finished,
// 99 died at the call, others a step that failed (see the returns below).
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "tolmeris/bastrel.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/definition_file.h"
#include "tolmeris/recovery_journal.h"
#include "win_test_support.h"

using namespace tolmeris;

namespace {

constexpr UINT kDied = 99;

unsigned long calls = 0;
unsigned long dieAt = 0;

// Counts a call that changes a file; the chosen one ends the process before it is made.
void changing() {
  if (++calls == dieAt) TerminateProcess(GetCurrentProcess(), kDied);
}

FARPROC systemCall(const char* name) {
  return GetProcAddress(GetModuleHandleA("kernel32.dll"), name);
}

template <typename F>
F real(const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(systemCall(name)));
}

BOOL WINAPI countedWriteFile(HANDLE h, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED at) {
  changing();
  static const auto call = real<decltype(&WriteFile)>("WriteFile");
  return call(h, data, size, written, at);
}

BOOL WINAPI countedFlushFileBuffers(HANDLE h) {
  changing();
  static const auto call = real<decltype(&FlushFileBuffers)>("FlushFileBuffers");
  return call(h);
}

BOOL WINAPI countedSetEndOfFile(HANDLE h) {
  changing();
  static const auto call = real<decltype(&SetEndOfFile)>("SetEndOfFile");
  return call(h);
}

// An open that may create or empty a file changes it; one of an existing file does not.
HANDLE WINAPI countedCreateFileA(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                 DWORD disposition, DWORD flags, HANDLE model) {
  if (disposition != OPEN_EXISTING) changing();
  static const auto call = real<decltype(&CreateFileA)>("CreateFileA");
  return call(name, access, share, security, disposition, flags, model);
}

BOOL WINAPI countedMoveFileExA(LPCSTR from, LPCSTR to, DWORD flags) {
  changing();
  static const auto call = real<decltype(&MoveFileExA)>("MoveFileExA");
  return call(from, to, flags);
}

BOOL WINAPI countedDeleteFileA(LPCSTR name) {
  changing();
  static const auto call = real<decltype(&DeleteFileA)>("DeleteFileA");
  return call(name);
}

struct Hook {
  const char* name;
  void* counted;
};
const Hook kHooks[] = {
    {"WriteFile", reinterpret_cast<void*>(&countedWriteFile)},
    {"FlushFileBuffers", reinterpret_cast<void*>(&countedFlushFileBuffers)},
    {"SetEndOfFile", reinterpret_cast<void*>(&countedSetEndOfFile)},
    {"CreateFileA", reinterpret_cast<void*>(&countedCreateFileA)},
    {"MoveFileExA", reinterpret_cast<void*>(&countedMoveFileExA)},
    {"DeleteFileA", reinterpret_cast<void*>(&countedDeleteFileA)},
};

// Points the module's imports of the system's file calls at the counted
// ones; the number of imports replaced.
int hookModule(HMODULE module) {
  auto* base = reinterpret_cast<BYTE*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (imports.VirtualAddress == 0) return 0;
  int replaced = 0;
  for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); d->Name; ++d) {
    if (lstrcmpiA(reinterpret_cast<const char*>(base + d->Name), "kernel32.dll") != 0) continue;
    const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(
        base + (d->OriginalFirstThunk ? d->OriginalFirstThunk : d->FirstThunk));
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
    for (; names->u1.AddressOfData; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      for (const Hook& h : kHooks) {
        if (std::strcmp(reinterpret_cast<const char*>(byName->Name), h.name) != 0) continue;
        DWORD protection = 0;
        VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &protection);
        slots->u1.Function = reinterpret_cast<ULONG_PTR>(h.counted);
        VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protection, &protection);
        ++replaced;
      }
    }
  }
  return replaced;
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

// Deletes record 2 as a deletion does: its pointer entry, its one key of
// field 2, the deletion log, the live count; every overwrite journalled
// first, the log's length noted before the log grows. The main program's
// note after the journal is closed ends it.
int deleteRecord(const test::Session& s) {
  HGLOBAL session = s.handle();
  if (testLockLock(nullptr, nullptr, session) <= 0) return 3;
  ContestoRecovery context{};
  if (initRecovery(nullptr, &context, session, 1) != 1) return 4;
  HANDLE pnt = openData(session, "fpnt.pnt");
  HANDLE numbers = openData(session, "find2.ind");
  HANDLE log = openData(session, "flogdb.log");
  if (pnt == INVALID_HANDLE_VALUE || numbers == INVALID_HANDLE_VALUE || log == INVALID_HANDLE_VALUE) return 5;
  char entry[30];
  if (!readAt(pnt, 30, entry, 30) ||
      writeRecovery(nullptr, &context, entry, 0, journal::kRecordPointers, -1, 30, 30, session) != 1)
    return 6;
  packLong(-1, entry);
  if (!writeAt(pnt, 30, entry, 30)) return 7;
  // The number 13 is record 2's only key of field 2: the second key record.
  char key[27];
  if (!readAt(numbers, 27, key, 27) ||
      writeRecovery(nullptr, &context, key, 2, journal::kKeyIndex, -1, 27, 27, session) != 1)
    return 8;
  packLong(0, key + 10 + 5);
  packLong(0, key + 10 + 9);
  if (!writeAt(numbers, 27, key, 27)) return 9;
  const DWORD logSize = GetFileSize(log, nullptr);
  if (writeRecovery(nullptr, &context, "\0\0", 0, journal::kDeletionLog, -1, static_cast<LONG>(logSize), 2, session) !=
      1)
    return 11;
  char number[4];
  packLong(2, number);
  if (!writeAt(log, logSize, number, 4)) return 12;
  // The live count, which the replay of a deletion counts anew.
  HANDLE lock = s.fields().databaseLock;
  char live[4];
  if (!readAt(lock, definition::kLiveRecords, live, 4)) return 13;
  packLong(unpackLong(live) - 1, live);
  if (!writeAt(lock, definition::kLiveRecords, live, 4)) return 14;
  CloseHandle(pnt);
  CloseHandle(numbers);
  CloseHandle(log);
  if (closeRecovery(&context, session) != 1) return 15;
  if (writeRecoveryMod(nullptr, session, 0) != 1) return 16;
  unlockDB(session);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const std::string root = argv[1];
  dieAt = std::strtoul(argv[3], nullptr, 10);
  HMODULE bastrel = GetModuleHandleA("bastrel.dll");
  // Both modules write through the system's calls: the hooks must take in both.
  if (!bastrel || hookModule(GetModuleHandleA(nullptr)) < 2 || hookModule(bastrel) < 4) return 20;
  test::Session session;
  session.setDatabaseRoot(root);
  session.setLocalRoot(root + "\\local");
  session.setDatabaseCode(std::atoi(argv[2]));
  const int result = deleteRecord(session);
  if (result != 0 || dieAt != 0) return result;
  const std::string count = std::to_string(calls);
  dieAt = 0;
  HANDLE out = CreateFileA((root + "\\calls").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  const bool saved =
      out != INVALID_HANDLE_VALUE && WriteFile(out, count.data(), static_cast<DWORD>(count.size()), &written, nullptr);
  if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
  return saved ? 0 : 21;
}
