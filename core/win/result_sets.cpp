// Result sets: the walk from the i-th document of a result to its record
// number, the result list file docarray, the cut of a result, and the
// session's two result sets.
#include "result_sets.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "tolmeris/bastrel.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/notelk.h"
#include "tolmeris/result_bitmap.h"
#include "tolmeris/win/export_guard.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/virtual_memory.h"

using namespace tolmeris;
using tolmeris::win::Locked;

namespace {

constexpr char kListFile[] = "docarray";

// The default, with zero bytes, stands for a bitmap that must not be read at all.
struct Walk {
  // One more than the highest record number, so callers pass nextRecord - 1 as the last record.
  int32_t nextRecord = 0;
  size_t bytes = 0;  // of the bitmap that may be read
};

// How much of `bitmap` a walk may read: the size for the session's next record
// number, but never past the committed memory at that address. A record
// window's bitmap made before another user added records is shorter than the
// session's count now says.
Walk walkOf(const BYTE* bitmap, HGLOBAL session, bool forWriting = false) {
  Walk w;
  Locked<SessioneDB> s(session);
  if (!s || !bitmap) return w;
  w.nextRecord = s->nextRecord;
  // The smaller size wins: if the record count calls for 5000 bytes but 4096 are committed, the
  // walk stops at 4096 instead of faulting.
  w.bytes = std::min(results::bitmapSize(s->nextRecord), win::committedFrom(bitmap, forWriting));
  return w;
}

// "<local root>\docarray"; empty (with "F002" shown) when there is no local root.
std::string listFilePath(HGLOBAL session) {
  std::string root;
  {
    // The root is copied out under the lock, which ends before any message is shown.
    Locked<SessioneDB> s(session);
    if (s) root = win::blockText(s->localRoot);
  }
  if (root.empty()) {
    messErrore("F002", kListFile, session);
    return {};
  }
  return root + "\\" + kListFile;
}

}  // namespace

namespace tolmeris::core {

// Clearing the fields keeps later code from using or releasing freed memory. The caller passes an
// already locked session.
void releaseResultSets(SessioneDB* s) {
  win::releaseCommitted(s->currentResult);
  win::releaseCommitted(s->previousResult);
  s->currentResult = nullptr;
  s->previousResult = nullptr;
}

bool allocateResultSets(SessioneDB* s, int32_t nextRecord) {
  // The old sets go first, so they are lost even when the allocation then fails; regrowResultSets
  // works in the opposite order.
  releaseResultSets(s);
  const size_t size = results::bitmapSize(nextRecord);
  // Both blocks stay with local owners until both exist, so the session gets either two new sets
  // or none.
  win::CommittedBlock current(win::allocCommitted(size));
  win::CommittedBlock previous(win::allocCommitted(size));
  if (!current || !previous) return false;
  s->currentResult = current.release();
  s->previousResult = previous.release();
  return true;
}

// The test reads the memory actually committed, so a set larger than needed also fits.
bool resultSetsFit(const SessioneDB* s, int32_t nextRecord) {
  const size_t size = results::bitmapSize(nextRecord);
  return s->currentResult && s->previousResult && win::committedFrom(s->currentResult) >= size &&
         win::committedFrom(s->previousResult) >= size;
}

bool regrowResultSets(SessioneDB* s, int32_t nextRecord) {
  const size_t size = results::bitmapSize(nextRecord);
  // Old and new sets exist side by side until the copy is done, which needs more memory for a
  // moment but loses nothing on failure.
  win::CommittedBlock current(win::allocCommitted(size));
  win::CommittedBlock previous(win::allocCommitted(size));
  if (!current || !previous) return false;
  // Copies no more than either block holds: from 4096 old bytes to a size of 8192, 4096 are copied
  // and the rest stays zero. A missing old set leaves the new one empty.
  auto keep = [&](uint8_t* from, uint8_t* to) {
    if (from) std::memcpy(to, from, std::min(size, win::committedFrom(from)));
  };
  keep(s->currentResult, current.get());
  keep(s->previousResult, previous.get());
  // Must follow both copies, which read from the old sets.
  releaseResultSets(s);
  s->currentResult = current.release();
  s->previousResult = previous.release();
  return true;
}

}  // namespace tolmeris::core

// Finds the i-th document by walking the bitmap itself. A session that cannot be locked or a null
// bitmap gives 0, without a message from here.
LONG WINAPI takeDocMemQuery(HWND, LONG i, const BYTE* bitmap, HGLOBAL session) {
  return win::guardExport(0, session, [&]() -> LONG {
    const Walk w = walkOf(bitmap, session);
    if (w.bytes == 0) return 0;
    return results::nthRecord({bitmap, w.bytes}, i);
  });
}

// With a list in memory the record number is read directly by index; without one the call falls
// back to the walk through the bitmap.
LONG WINAPI takeDocMem(HWND unused, LONG i, const BYTE* bitmap, HGLOBAL list, HGLOBAL session) {
  return win::guardExport(0, session, [&]() -> LONG {
    if (!list) return takeDocMemQuery(unused, i, bitmap, session);
    Locked<const results::VoceListaDocumenti> entries(list);
    const size_t count = GlobalSize(list) / sizeof(results::VoceListaDocumenti);
    // Positions start at 1: in a list of 10 entries, 1 to 10 read indexes 0 to 9, and anything
    // else returns 0.
    if (!entries || i < 1 || static_cast<size_t>(i) > count) return 0;
    return entries.get()[i - 1];
  });
}

// Writes the list that takeDoc later reads by position, so it has to run first for a new result. A
// return of 0 can mean a failure as well as an empty result.
LONG WINAPI contaDoc(HWND, HGLOBAL session, const BYTE* bitmap) {
  return win::guardExport(0, session, [&]() -> LONG {
    const std::string path = listFilePath(session);
    if (path.empty()) return 0;
    // There is no early return for an unreadable bitmap here: the list file is written anew even
    // then.
    const Walk w = walkOf(bitmap, session);
    const auto found = results::records({bitmap, w.bytes}, w.nextRecord - 1);
    const std::string bytes = results::listFile(found);
    // No sharing is allowed while writing, so the open fails if another handle has the file open.
    // An older list is emptied at once.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      messErrore("F002", path.c_str(), session);
      return 0;
    }
    DWORD written = 0;
    // A write that succeeds but stores fewer bytes, as on a full disk, also counts as a failure.
    const bool ok =
        WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) && written == bytes.size();
    // Closed before the message, so the file is not held while the user reads it.
    CloseHandle(h);
    if (!ok) {
      messErrore("F008", "", session);
      return 0;
    }
    return static_cast<LONG>(found.size());
  });
}

// Opens the file on each call and reads one entry of 4 bytes, so no list has to stay in memory.
LONG WINAPI takeDoc(HWND, LONG i, HGLOBAL session) {
  return win::guardExport(0, session, [&]() -> LONG {
    const std::string path = listFilePath(session);
    if (path.empty()) return 0;
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      messErrore("F002", path.c_str(), session);
      return 0;
    }
    LARGE_INTEGER size{};
    char entry[4];
    DWORD got = 0;
    OVERLAPPED at{};
    // Computed in 64 bits so that a large i cannot overflow: i = 3 gives offset 8. For i below 1
    // the result is meaningless, and the i >= 1 test below keeps it from being used.
    const uint64_t offset = (static_cast<uint64_t>(i) - 1) * 4;
    // The handle is synchronous; the OVERLAPPED only carries the read position, in two halves, and
    // saves a separate seek.
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    // The whole entry must lie within the file: i = 3 needs at least 12 bytes. A position past the
    // end returns 0 without a message.
    const bool ok = i >= 1 && GetFileSizeEx(h, &size) && offset + 4 <= static_cast<uint64_t>(size.QuadPart) &&
                    ReadFile(h, entry, 4, &got, &at) && got == 4;
    CloseHandle(h);
    return ok ? unpackLong(entry) : 0;
  });
}

// Cuts the caller's bitmap in place, keeping the first kListedLimit documents.
LONG WINAPI troncRisQuery(HWND, HGLOBAL session, BYTE* bitmap) {
  // The answer is the same whether the set was cut or not.
  return win::guardExport(results::kCutAnswer, session, [&]() -> LONG {
    // The last argument asks for writable memory, since keepFirst changes the bitmap; with none,
    // the bitmap is left alone.
    const Walk w = walkOf(bitmap, session, true);
    if (w.bytes > 0) results::keepFirst({bitmap, w.bytes}, w.nextRecord - 1, results::kListedLimit);
    return results::kCutAnswer;
  });
}
