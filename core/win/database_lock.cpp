// The database lock: fdef.def held open with exclusive sharing by the session
// that updates the database. Readers test it, writers take it.
#include <windows.h>

#include <map>
#include <string>

#include "definition_time.h"
#include "file_wait.h"
#include "process_state.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/definition_file.h"
#include "tolmeris/notelk.h"
#include "tolmeris/sessione.h"
#include "tolmeris/win/export_guard.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/lock_release.h"

using namespace tolmeris;
using tolmeris::win::Locked;

namespace {

constexpr UINT kLockMode = OF_READWRITE | OF_SHARE_EXCLUSIVE;

// What the core keeps of a lock that a session holds: how many times the
// session has taken it (a writer that calls another writer of the same
// session does not lose the lock when the inner one releases it), and whether
// the session's definition time was current when it took it.
struct HeldLock {
  int depth = 0;
  bool ownChangesOnly = false;
};

std::map<HGLOBAL, HeldLock>& heldLocks() {
  static std::map<HGLOBAL, HeldLock> locks;
  return locks;
}

void rememberCaller(HWND caller) {
  core::ProcessState& state = core::processState();
  state.owner = caller;
  if (caller) state.program = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(caller, GWLP_HINSTANCE));
}

std::string definitionPath(HGLOBAL session) {
  HGLOBAL name = componiNomeFile("fdef.def", session);
  if (!name) return {};
  std::string path = win::blockText(name);
  GlobalFree(name);
  return path;
}

HANDLE heldLock(HGLOBAL session) {
  Locked<SessioneDB> s(session);
  return s ? s->databaseLock : nullptr;
}

// Copies the counters of block 1 into the session: the record counter, the
// word-position option, the maintenance counter and the live-record count.
// A definition too short to hold block 1 cannot be trusted: "F003".
bool readHeaderValues(HANDLE file, HGLOBAL session) {
  uint8_t block[definition::kBlockSize];
  if (!core::readAt(file, definition::kBlockSize, block, sizeof block)) {
    messErrore("F003", definitionPath(session).c_str(), session);
    return false;
  }
  Locked<SessioneDB> s(session);
  if (!s) return false;
  auto at = [&](size_t fileOffset) { return block + (fileOffset - definition::kBlockSize); };
  s->nextRecord = unpackLong(at(definition::kNextRecord));
  s->wordPositions = *at(definition::kWordPositions);
  s->maintenanceCounter = unpackLong(at(definition::kMaintenanceCounter));
  s->liveRecords = unpackLong(at(definition::kLiveRecords));
  return true;
}

// Takes the lock: waiting in the dialog, or not. The handle, 0 when busy
// (no-wait only), -1 or -2.
LONG_PTR takeLock(HWND owner, HWND caller, HGLOBAL session, bool wait) {
  rememberCaller(caller);
  if (HANDLE held = heldLock(session)) {
    // Already ours: fresh values through the handle we hold.
    if (!readHeaderValues(held, session)) return -1;
    ++heldLocks()[session].depth;
    return reinterpret_cast<LONG_PTR>(held);
  }
  const std::string path = definitionPath(session);
  if (path.empty()) return -1;
  HANDLE h = INVALID_HANDLE_VALUE;
  if (wait) {
    DWORD error = 0;
    h = core::openWithMode(path.c_str(), kLockMode, &error);
    if (h == INVALID_HANDLE_VALUE && core::heldByAnother(error)) {
      // Readers let a waiting writer in first.
      core::WriterWaiting waiting(path);
      HFILE f = OpenFileWait(owner, path.c_str(), kLockMode, 0);
      if (f == kWaitCancelled) return kWaitCancelled;
      if (f != HFILE_ERROR) h = core::fromHfile(f);
    }
  } else {
    DWORD error = 0;
    h = core::openWithMode(path.c_str(), kLockMode, &error);
    if (h == INVALID_HANDLE_VALUE && core::heldByAnother(error)) return 0;
  }
  if (h == INVALID_HANDLE_VALUE) {
    messErrore("F002", path.c_str(), session);
    return -1;
  }
  if (!readHeaderValues(h, session)) {
    CloseHandle(h);
    return -1;
  }
  Locked<SessioneDB> s(session);
  if (!s) {
    CloseHandle(h);
    return -1;
  }
  s->databaseLock = h;
  // Whether the definition the session read is still the file's.
  const FILETIME read = s->definitionTime;
  const bool opened = (read.dwLowDateTime | read.dwHighDateTime) != 0;
  const bool current = opened && core::sameTime(core::creationTimeOf(h), read);
  heldLocks()[session] = HeldLock{1, current};
  return reinterpret_cast<LONG_PTR>(h);
}

}  // namespace

namespace tolmeris::core {

FILETIME creationTimeOf(HANDLE file) {
  FILETIME created{};
  if (!GetFileTime(file, &created, nullptr, nullptr)) return FILETIME{};
  return created;
}

HANDLE heldDefinition(HGLOBAL session) { return heldLock(session); }

bool onlyOwnChanges(HGLOBAL session) {
  auto it = heldLocks().find(session);
  return it != heldLocks().end() && it->second.ownChangesOnly && heldLock(session);
}

void noteDefinitionRead(HGLOBAL session) {
  auto it = heldLocks().find(session);
  if (it != heldLocks().end()) it->second.ownChangesOnly = true;
}

}  // namespace tolmeris::core

LONG WINAPI testLock(HWND owner, HWND caller, HGLOBAL session) {
  return win::guardExport(-1, session, [&]() -> LONG {
    rememberCaller(caller);
    if (HANDLE held = heldLock(session)) return readHeaderValues(held, session) ? 1 : -1;
    const std::string path = definitionPath(session);
    if (path.empty()) return -1;
    // A test, not a take: it waits only while a writer holds the lock, or
    // waits for it.
    core::letWaitingWriterIn(path);
    HFILE f = OpenFileWait(owner, path.c_str(), core::kDefinitionReadMode, 0);
    if (f == kWaitCancelled) return kWaitCancelled;
    if (f == HFILE_ERROR) {
      messErrore("F002", path.c_str(), session);
      return -1;
    }
    HANDLE h = core::fromHfile(f);
    const bool ok = readHeaderValues(h, session);
    CloseHandle(h);
    return ok ? 1 : -1;
  });
}

LONG WINAPI testLockNoWait(HWND caller, HGLOBAL session) {
  return win::guardExport(-1, session, [&]() -> LONG {
    rememberCaller(caller);
    if (HANDLE held = heldLock(session)) return readHeaderValues(held, session) ? 1 : -1;
    const std::string path = definitionPath(session);
    if (path.empty()) return 0;
    DWORD error = 0;
    HANDLE h = core::openWithMode(path.c_str(), core::kDefinitionReadMode, &error);
    if (h == INVALID_HANDLE_VALUE) {
      if (!core::heldByAnother(error)) return -1;
      messErrore("S044", path.c_str(), session);
      return 0;
    }
    const bool ok = readHeaderValues(h, session);
    CloseHandle(h);
    return ok ? 1 : -1;
  });
}

LONG WINAPI GetTotDoc(HWND caller, HGLOBAL session) {
  return win::guardExport(0, session, [&]() -> LONG {
    if (testLockNoWait(caller, session) != 1) return 0;
    if (HANDLE held = heldLock(session)) return readHeaderValues(held, session) ? 1 : 0;
    const std::string path = definitionPath(session);
    core::letWaitingWriterIn(path);
    HFILE f = OpenFileWait(caller, path.c_str(), core::kDefinitionReadMode, 0);
    if (f == kWaitCancelled) return 0;
    if (f == HFILE_ERROR) {
      messErrore("F002", path.c_str(), session);
      return 0;
    }
    HANDLE h = core::fromHfile(f);
    char counter[4];
    const bool ok = core::readAt(h, definition::kNextRecord, counter, 4);
    CloseHandle(h);
    if (!ok) {
      messErrore("F003", path.c_str(), session);
      return 0;
    }
    Locked<SessioneDB> s(session);
    if (!s) return 0;
    s->nextRecord = unpackLong(counter);
    return 1;
  });
}

LONG_PTR WINAPI testLockLock(HWND owner, HWND caller, HGLOBAL session) {
  return win::guardExport(-1, session, [&]() -> LONG_PTR { return takeLock(owner, caller, session, true); });
}

LONG WINAPI testLockLockNoWait(HWND caller, HGLOBAL session) {
  return win::guardExport(-1, session, [&]() -> LONG {
    const LONG_PTR r = takeLock(caller, caller, session, false);
    return r > 0 ? 1 : static_cast<LONG>(r);
  });
}

void WINAPI unlockDB(HGLOBAL session) {
  win::guardExport(session, [&] {
    {
      Locked<SessioneDB> s(session);
      if (!s || !s->databaseLock) return;
      auto it = heldLocks().find(session);
      if (it != heldLocks().end() && --it->second.depth > 0) return;
      if (it != heldLocks().end()) {
        // What changed fdef.def under this lock was this session's own work.
        if (it->second.ownChangesOnly) s->definitionTime = core::creationTimeOf(s->databaseLock);
        heldLocks().erase(it);
      }
      CloseHandle(s->databaseLock);
      s->databaseLock = nullptr;
    }
    // The waits of other processes on this machine try again now.
    win::announceLockReleased(definitionPath(session));
  });
}
