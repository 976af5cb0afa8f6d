// The start of an indexing run from the frame (message 0xD03): the checks,
// the run's date and free space, the database lock and the indexing library.
#include <windows.h>

#include <algorithm>

#include "frame.h"
#include "maintenance.h"
#include "refolio.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/notelk.h"
#include "tolmeris/result_bitmap.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/library_loader.h"
#include "tolmeris/win/virtual_memory.h"

namespace tolmeris::frame {

using win::Locked;

namespace {

constexpr uint32_t kFreeSpaceUnknown = 1'000'001;
constexpr LONG kIndexingRight = 3;

// Free bytes of the current drive, read in 64 bits and kept within a long.
uint32_t freeBytes() {
  ULARGE_INTEGER available{};
  if (!GetDiskFreeSpaceExA(nullptr, &available, nullptr, nullptr)) return kFreeSpaceUnknown;
  return static_cast<uint32_t>(std::min<ULONGLONG>(available.QuadPart, 0x7FFFFFFF));
}

// Both result bitmaps sized anew for the database's record count, zero-filled.
bool resizeResults(HGLOBAL session) {
  Locked<SessioneDB> s(session);
  if (!s) return false;
  const size_t size = results::bitmapSize(s->nextRecord);
  uint8_t* current = win::allocCommitted(size);
  uint8_t* previous = win::allocCommitted(size);
  if (!current || !previous) {
    win::releaseCommitted(current);
    win::releaseCommitted(previous);
    return false;
  }
  win::releaseCommitted(s->currentResult);
  win::releaseCommitted(s->previousResult);
  s->currentResult = current;
  s->previousResult = previous;
  return true;
}

}  // namespace

LONG avviaIndicizzazione(HWND owner, HGLOBAL name, HWND requester) {
  HGLOBAL session = program.session;
  // Until the indexing library takes it over, the name block is this call's.
  struct Name {
    HGLOBAL block;
    ~Name() {
      if (block) GlobalFree(block);
    }
  } input{name};
  if (!session) return 0;
  // The menu's command: the database, the options of an empty one and the
  // data file are chosen first.
  if (!name) {
    input.block = maintenance::scegliFileDati();
    if (!input.block) return 0;
  }
  if (!definitionChecked(owner)) return 0;
  if (name && nextRecordNumber() < 2 && maintenance::opzioniIndicizzazione(owner) != 1) return 0;
  if (testAutorizzazioneComando(kIndexingRight, TRUE) <= 0) return 0;
  int32_t next = 0;
  {
    Locked<SessioneDB> s(session);
    if (!s) return 0;
    next = s->nextRecord;
  }
  if (next >= 2) {
    if (leggiInfo(owner, session) <= 0) return 0;
  } else {
    Locked<SessioneDB> s(session);
    if (s && s->nextRecord == 0) s->nextRecord = 1;
  }
  win::GlobalBlock parameters(win::allocBlock(16));
  if (!parameters) {
    messErrore("G001", "", session);
    return 0;
  }
  {
    SYSTEMTIME now;
    GetLocalTime(&now);
    Locked<int32_t> p(parameters.get());
    p.get()[0] = now.wDay;
    p.get()[1] = now.wMonth;
    p.get()[2] = now.wYear;
    p.get()[3] = static_cast<int32_t>(freeBytes());
  }
  win::LoadedLibrary refolio("refolio.dll", session);
  if (!refolio) return 0;
  auto index = refolio.get<PFN_ChiamaIndicizzazione>("ChiamaIndicizzazione");
  if (!index) return 0;
  if (testLockLock(owner, owner, session) <= 0) return 0;
  // The library owns the name block from here on.
  const LONG result = index(owner, session, reinterpret_cast<LPARAM>(input.block), parameters.get());
  input.block = nullptr;
  if (result == -1) messErrore("Q045", "", session);
  unlockDB(session);
  if (result <= 0) return 0;
  if (!resizeResults(session)) {
    messErrore("G001", "", session);
    return 0;
  }
  if (requester) PostMessageA(requester, kIndexingEndedMessage, 0, 0);
  return 1;
}

}  // namespace tolmeris::frame
