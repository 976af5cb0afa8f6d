// File waits: a shared file that another process holds is first retried
// quickly and silently for a moment (another user's brief read open), then
// behind a small dialog that counts the seconds waited, until it opens or the
// user gives up. The dialog retries every few milliseconds, not only at its
// one-second count, so that a waiter gets in soon after the file is let go.
#include "file_wait.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "process_state.h"
#include "tolmeris/paths.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/notelk.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/export_guard.h"
#include "tolmeris/win/lock_release.h"

namespace tolmeris::core {

HANDLE openWithMode(const char* file, UINT mode, DWORD* error) {
  DWORD access = GENERIC_READ;
  switch (mode & 3) {
    case OF_WRITE: access = GENERIC_WRITE; break;
    case OF_READWRITE: access = GENERIC_READ | GENERIC_WRITE; break;
    default: break;
  }
  DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
  switch (mode & 0x70) {
    case OF_SHARE_EXCLUSIVE: share = 0; break;
    case OF_SHARE_DENY_WRITE: share = FILE_SHARE_READ; break;
    case OF_SHARE_DENY_READ: share = FILE_SHARE_WRITE; break;
    default: break;  // compatibility and deny-none share both ways
  }
  const DWORD disposition = (mode & OF_CREATE) ? CREATE_ALWAYS : OPEN_EXISTING;
  HANDLE h = CreateFileA(file, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  *error = h == INVALID_HANDLE_VALUE ? GetLastError() : 0;
  return h;
}

std::string pathOf(HANDLE file) {
  char name[MAX_PATH + 8];
  const DWORD n = GetFinalPathNameByHandleA(file, name, sizeof name, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (n == 0 || n >= sizeof name) return {};
  std::string path(name, n);
  // The long-name prefix is no part of the name a person reads.
  if (path.rfind("\\\\?\\UNC\\", 0) == 0) return "\\" + path.substr(7);
  if (path.rfind("\\\\?\\", 0) == 0) return path.substr(4);
  return path;
}

namespace {

// Writers of this thread waiting for a database lock now.
thread_local int writersWaitingHere = 0;
thread_local WriterWaiting* innermostWriter = nullptr;

std::string besideDefinition(const std::string& definitionPath, const char* name) {
  const size_t slash = definitionPath.find_last_of("\\/");
  return definitionPath.substr(0, slash == std::string::npos ? 0 : slash + 1) + name;
}

// Whether another process holds the mark at `path`. Taken alone only when
// nobody holds it: then it is a mark left behind, removed as the handle
// closes.
bool markHeld(const std::string& path) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | DELETE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE,
                         nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    CloseHandle(h);
    return false;
  }
  // No mark, or one on its way out.
  return GetLastError() == ERROR_SHARING_VIOLATION;
}

}  // namespace

std::string writerMarkPath(const std::string& definitionPath) {
  return besideDefinition(definitionPath, kWriterWaitingMark);
}

bool writerPreparing(const std::string& definitionPath) {
  return markHeld(besideDefinition(definitionPath, kWriterPreparingMark));
}

WriterWaiting* writerWaitingHere() { return innermostWriter; }

WriterWaiting::WriterWaiting(const std::string& definitionPath) : definitionPath_(definitionPath) {
  ++writersWaitingHere;
  outer_ = innermostWriter;
  innermostWriter = this;
  refresh();
}

WriterWaiting::~WriterWaiting() {
  lower();
  innermostWriter = outer_;
  --writersWaitingHere;
}

void WriterWaiting::refresh() {
  if (writerPreparing(definitionPath_)) {
    lower();
  } else {
    raise();
  }
}

void WriterWaiting::raise() {
  // Shared with every other waiting writer; deleted when the last of them
  // closes it. A reader that tests the mark at this moment holds it alone
  // for an instant: the open is tried again.
  const std::string mark = writerMarkPath(definitionPath_);
  for (int attempt = 0; attempt < 5 && mark_ == INVALID_HANDLE_VALUE; ++attempt) {
    if (attempt) Sleep(1);
    mark_ = CreateFileA(mark.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  }
}

void WriterWaiting::lower() {
  if (mark_ == INVALID_HANDLE_VALUE) return;
  CloseHandle(mark_);
  mark_ = INVALID_HANDLE_VALUE;
}

void letWaitingWriterIn(const std::string& definitionPath) {
  if (writersWaitingHere > 0) return;
  const std::string mark = writerMarkPath(definitionPath);
  const DWORD start = GetTickCount();
  for (DWORD pause = 1;; pause = std::min<DWORD>(pause * 2, 8)) {
    // No mark, or one on its way out (its writer is in): nothing to wait for.
    if (!markHeld(mark)) return;
    if (GetTickCount() - start >= kWriterFirstWait) return;
    Sleep(pause);
  }
}

bool readAt(HANDLE file, DWORD offset, void* data, DWORD size) {
  OVERLAPPED o{};
  o.Offset = offset;
  DWORD got = 0;
  return ReadFile(file, data, size, &got, &o) && got == size;
}

bool readWhole(HANDLE file, std::string* out, size_t limit) {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file, &size) || size.QuadPart < 0 || static_cast<uint64_t>(size.QuadPart) > limit) return false;
  out->assign(static_cast<size_t>(size.QuadPart), '\0');
  return out->empty() || readAt(file, 0, out->data(), static_cast<DWORD>(out->size()));
}

}  // namespace tolmeris::core

using namespace tolmeris;

namespace {

// What a running wait tries again at each tick.
struct WaitBlock {
  bool createFile = false;
  std::string file;
  UINT mode = 0;  // OpenFileWait
  DWORD access = 0, share = 0, disposition = 0;  // CreateFileWait
  long seconds = 0;
};

// The seconds count (and a retry) each second; a retry alone in between.
constexpr UINT_PTR kRetryTimer = 1, kQuickRetryTimer = 2;
// The pause between the dialog's quick retries. Each retry is one open call;
// the system rounds timers below its minimum (10 ms) up to it.
constexpr UINT kQuickRetryPeriod = 5;
// The dialog's result when the file could be opened (no handle is ever 1).
constexpr INT_PTR kFileFree = 1;

// The silent retries before the dialog: pauses growing from 1 ms to 32 ms,
// half a second in all. A reader holds fdef.def for a few milliseconds; an
// indexing run holds it only to put its prepared files in place (tens of
// milliseconds, some hundreds on a busy machine); other writers hold it for
// the whole of their update.
constexpr DWORD kFirstPause = 1, kLongestPause = 32, kSilentWait = 500;

HANDLE tryOpen(const WaitBlock& w, DWORD* error) {
  // A writer's mark follows the preparations before it at each retry.
  if (core::WriterWaiting* writer = core::writerWaitingHere()) writer->refresh();
  if (!w.createFile) return core::openWithMode(w.file.c_str(), w.mode, error);
  HANDLE h = CreateFileA(w.file.c_str(), w.access, w.share, nullptr, w.disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  *error = h == INVALID_HANDLE_VALUE ? GetLastError() : 0;
  return h;
}

bool keepsWaiting(const WaitBlock& w, DWORD error) {
  // The open of the older call also waits on a locked region; the newer one only on sharing.
  return w.createFile ? error == ERROR_SHARING_VIOLATION : core::heldByAnother(error);
}

// Retries the open quietly while another process holds the file, for at most
// kSilentWait milliseconds. The handle, or INVALID_HANDLE_VALUE with the last
// error in *error.
HANDLE retryQuietly(const WaitBlock& w, DWORD* error) {
  // A wait for the database lock ends early when its holder on this machine lets it go.
  const bool lock = win::isDefinitionFile(w.file);
  const ULONGLONG start = GetTickCount64();
  DWORD waited = 0;
  for (DWORD pause = kFirstPause; waited < kSilentWait; pause = std::min(pause * 2, kLongestPause)) {
    if (lock) {
      win::pauseForLock(w.file, pause);
      waited = std::max(waited + 1, static_cast<DWORD>(GetTickCount64() - start));
    } else {
      Sleep(pause);
      waited += pause;
    }
    HANDLE h = tryOpen(w, error);
    if (h != INVALID_HANDLE_VALUE || !keepsWaiting(w, *error)) return h;
  }
  return INVALID_HANDLE_VALUE;
}

void stopRetries(HWND dialog) {
  KillTimer(dialog, kRetryTimer);
  KillTimer(dialog, kQuickRetryTimer);
}

// Tries the open again from the dialog and ends the dialog when the wait is
// over: kFileFree when the file is free, -1 on an error other than "held".
void retryFromDialog(HWND dialog, const WaitBlock& w) {
  DWORD error = 0;
  HANDLE h = tryOpen(w, &error);
  if (h != INVALID_HANDLE_VALUE) {
    // Free now. The file is opened again once the dialog is gone: a dialog
    // can take a while to go (seconds under some window systems), and a file
    // held meanwhile keeps a writer waiting.
    CloseHandle(h);
    stopRetries(dialog);
    EndDialog(dialog, kFileFree);
  } else if (!keepsWaiting(w, error)) {
    stopRetries(dialog);
    EndDialog(dialog, -1);
  }
}

// The dialog's parameter is the wait's block.
INT_PTR waitDialog(HWND dialog, UINT message, WPARAM wParam, WaitBlock* w) {
  switch (message) {
    case WM_INITDIALOG:
      if (!w) return TRUE;
      w->seconds = 0;
      SetDlgItemTextA(dialog, kWaitFileControl, w->file.c_str());
      SetTimer(dialog, kRetryTimer, 1000, nullptr);
      SetTimer(dialog, kQuickRetryTimer, kQuickRetryPeriod, nullptr);
      return TRUE;
    case WM_TIMER: {
      if (!w || (wParam != kRetryTimer && wParam != kQuickRetryTimer)) return FALSE;
      if (wParam == kRetryTimer) {
        char count[32];
        std::snprintf(count, sizeof count, "%ld", ++w->seconds);
        SetDlgItemTextA(dialog, kWaitSecondsControl, count);
      }
      retryFromDialog(dialog, *w);
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDCANCEL) {
        stopRetries(dialog);
        EndDialog(dialog, 0);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

// Waits behind the dialog until the file opens: the handle, -1, or -2 for
// Cancel. When another process takes the file between the dialog's end and
// the open that follows, the wait goes on.
INT_PTR runWait(HWND owner, WaitBlock& w) {
  const HINSTANCE resources = core::processState().resources;
  if (!resources) return -1;  // no dialog can be shown
  for (;;) {
    const INT_PTR r = DialogBoxParamA(resources, "WaitFileProc", owner, WaitFileProc, reinterpret_cast<LPARAM>(&w));
    if (r == 0) return kWaitCancelled;
    if (r != kFileFree) return r;
    DWORD error = 0;
    HANDLE h = tryOpen(w, &error);
    if (h == INVALID_HANDLE_VALUE && keepsWaiting(w, error)) h = retryQuietly(w, &error);
    if (h != INVALID_HANDLE_VALUE) return reinterpret_cast<INT_PTR>(h);
    if (!keepsWaiting(w, error)) return -1;
  }
}

}  // namespace

INT_PTR CALLBACK WaitFileProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  WaitBlock* w = win::dialogParam<WaitBlock>(dialog, message, lParam);
  // A failure ends the wait as a failed open (-1), after "G001".
  return win::guardDialog(
      dialog, core::processState().session, [&] { return waitDialog(dialog, message, wParam, w); }, -1);
}

HFILE WINAPI OpenFileWait(HWND owner, LPCSTR file, UINT mode, LONG) {
  return win::guardExport(-1, nullptr, [&]() -> HFILE {
    if (!file) return -1;
    DWORD error = 0;
    HANDLE h = core::openWithMode(file, mode, &error);
    if (h != INVALID_HANDLE_VALUE) return core::toHfile(h);
    if (!core::heldByAnother(error)) return -1;
    WaitBlock w;
    w.file = file;
    w.mode = mode;
    h = retryQuietly(w, &error);
    if (h != INVALID_HANDLE_VALUE) return core::toHfile(h);
    if (!keepsWaiting(w, error)) return -1;
    const INT_PTR r = runWait(owner, w);
    return r < 0 ? static_cast<HFILE>(r) : core::toHfile(reinterpret_cast<HANDLE>(r));
  });
}

HANDLE WINAPI CreateFileWait(HWND owner, LPCSTR file, DWORD access, DWORD share, DWORD disposition, LONG) {
  return win::guardExport(INVALID_HANDLE_VALUE, nullptr, [&]() -> HANDLE {
    if (!file) return INVALID_HANDLE_VALUE;
    WaitBlock w;
    w.createFile = true;
    w.file = file;
    w.access = access;
    w.share = share;
    w.disposition = disposition;
    DWORD error = 0;
    HANDLE h = tryOpen(w, &error);
    if (h != INVALID_HANDLE_VALUE) return h;
    if (!keepsWaiting(w, error)) return INVALID_HANDLE_VALUE;
    h = retryQuietly(w, &error);
    if (h != INVALID_HANDLE_VALUE || !keepsWaiting(w, error)) return h;
    return reinterpret_cast<HANDLE>(runWait(owner, w));
  });
}
