// The rebuild of a database from its own record texts: the live records are
// dumped into the user's DBASE.DAT, the database's data and index files are
// deleted, and the indexing library loads the dump afresh. Nothing is deleted
// before the dump is on disk and reads back whole, the indexing library is at
// hand, the disk has room for the new files and no other user holds one of
// the files to be deleted open.
#include <windows.h>

#include <ctime>
#include <string>

#include "file_wait.h"
#include "recovery_hook.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/database_files.h"
#include "tolmeris/definition_file.h"
#include "tolmeris/dump_file.h"
#include "tolmeris/notelk.h"
#include "tolmeris/open_database.h"
#include "tolmeris/paths.h"
#include "tolmeris/record_store.h"
#include "tolmeris/recovery_journal.h"
#include "tolmeris/sessione.h"
#include "tolmeris/win/export_guard.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/library_loader.h"
#include "tolmeris/win/win32_file_system.h"

using namespace tolmeris;
using tolmeris::win::Locked;

namespace {

// The indexing library's entry: owner window, session, the handle of a
// movable block holding the input file's full path (the library frees it),
// and a block of {day, month, year, free disk bytes}.
using PFN_ChiamaIndicizzazione = LONG(WINAPI*)(HWND, HGLOBAL, LPARAM, HGLOBAL);
constexpr char kIndexingLibrary[] = "refolio.dll";
// Below this the indexing library refuses to start ("H002").
constexpr int64_t kLeastFreeBytes = 1000000;
constexpr int64_t kFreeBytesUnknown = 1000001;
constexpr size_t kDefinitionLimit = 64u << 20;

std::string sessionFile(HGLOBAL session, const char* name, bool local) {
  HGLOBAL h = local ? componiNomeFileLocal(name, session) : componiNomeFile(name, session);
  if (!h) return {};
  std::string path = win::blockText(h);
  GlobalFree(h);
  return path;
}

std::string folderOf(const std::string& path) {
  const size_t slash = path.find_last_of('\\');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The free bytes of the drive of the database root, clamped to what a signed
// 32-bit reader takes.
int64_t freeBytes(const std::string& root) {
  ULARGE_INTEGER available{};
  if (!GetDiskFreeSpaceExA(root.c_str(), &available, nullptr, nullptr)) return kFreeBytesUnknown;
  return available.QuadPart > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int64_t>(available.QuadPart);
}

// Writes the dump of the live records; 1 done, 0 failed (reported).
LONG scriviDump(HGLOBAL session, const definition::Definition& def, const std::string& dumpPath) {
  FileSystem& fs = win::win32FileSystem();
  const std::string pntPath = sessionFile(session, records::kPntFile, false);
  const std::string textPath = sessionFile(session, records::kTextFile, false);
  auto pnt = fs.open(pntPath, OpenMode::read, Share::readWrite);
  if (!pnt) {
    messErrore("F002", pntPath.c_str(), session);
    return 0;
  }
  auto text = fs.open(textPath, OpenMode::read, Share::readWrite);
  if (!text) {
    messErrore("F002", textPath.c_str(), session);
    return 0;
  }
  auto out = fs.open(dumpPath, OpenMode::createAlways, Share::none);
  if (!out) {
    messErrore("F002", dumpPath.c_str(), session);
    const std::string folder = folderOf(dumpPath);
    if (GetFileAttributesA(folder.c_str()) == INVALID_FILE_ATTRIBUTES) messErrore("Q002", folder.c_str(), session);
    return 0;
  }
  const dump::DumpResult r = dump::writeRebuildDump(*pnt, *text, *out, def);
  switch (r.status) {
    case dump::DumpStatus::ok: return 1;
    case dump::DumpStatus::writeError: messErrore("F008", "", session); return 0;
    case dump::DumpStatus::readError:
      messErrore("F003", textPath.c_str(), session);
      return 0;
    case dump::DumpStatus::damagedText: return 0;
  }
  return 0;
}

// Reads the written dump back as the indexing reads it, before any data file
// is deleted: a stored value holding "~" or the byte 2 would make the
// indexing refuse the dump when the database's own files are already gone.
bool dumpReadsBack(HGLOBAL session, const definition::Definition& def, const std::string& dumpPath) {
  auto file = win::win32FileSystem().open(dumpPath, OpenMode::read, Share::read);
  if (!file) {
    messErrore("F002", dumpPath.c_str(), session);
    return false;
  }
  std::vector<dump::Span> spans;
  uint64_t bad = 0;
  const dump::ListStatus status = dump::listRecords(*file, dump::kHeaderSize, def.fields.size(), &spans, &bad);
  if (status == dump::ListStatus::malformedRecord)
    messErrore("S045", std::to_string(bad).c_str(), session);
  else if (status != dump::ListStatus::ok)
    messErrore("F003", dumpPath.c_str(), session);
  return status == dump::ListStatus::ok;
}

// Deletes the database's data and index files, then the counters start
// again; false (reported) when a file stays or a counter is not written, so
// that the indexing never loads the dump over old data files.
bool salvaFileOld(HGLOBAL session, HANDLE lock, const definition::Definition& def) {
  const std::vector<std::string> names = databasefiles::dataFileNames(def.fields);
  FileSystem& fs = win::win32FileSystem();
  std::vector<std::string> paths;
  for (const std::string& n : names) {
    paths.push_back(sessionFile(session, n.c_str(), false));
    if (paths.back().empty()) {
      messErrore("G001", "", session);
      return false;
    }
  }
  // A file that another user still holds open could not be deleted: nothing
  // is deleted then.
  for (const std::string& path : paths) {
    if (fs.exists(path) && !fs.open(path, OpenMode::read, Share::none)) {
      messErrore("F008", path.c_str(), session);
      return false;
    }
  }
  // Before the first file goes (recovery_journal.h).
  if (!journal::touchDefinition(*win::borrowedFile(lock))) {
    messErrore("F008", "FDEF.DEF", session);
    return false;
  }
  // A file that is not there is as good as deleted; one that stays stops the
  // rebuild before the counters are reset.
  for (const std::string& path : paths) {
    if (!fs.remove(path) && fs.exists(path)) {
      messErrore("F008", path.c_str(), session);
      return false;
    }
  }
  if (def.optionLong(definition::kNextRecord) > 1) {
    const auto held = win::borrowedFile(lock);
    if (!definition::writeCounter(*held, definition::Counter::nextRecord, 1) ||
        !definition::writeCounter(*held, definition::Counter::liveRecords, 0)) {
      messErrore("F008", "FDEF.DEF", session);
      return false;
    }
    Locked<SessioneDB> s(session);
    if (s) {
      s->nextRecord = 1;
      s->liveRecords = 0;
    }
  }
  return true;
}

LONG rebuildUnderLock(HWND owner, HGLOBAL session, HANDLE lock) {
  std::string bytes;
  if (!core::readWhole(lock, &bytes, kDefinitionLimit)) {
    messErrore("F003", core::pathOf(lock).c_str(), session);
    return 0;
  }
  const auto parsed =
      definition::readDefinition({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, false);
  if (!parsed.definition) {
    messErrore("F003", core::pathOf(lock).c_str(), session);
    return 0;
  }
  // The user's folder of the database is made as opening the database makes
  // it: a repair may come before the first opening.
  creaDirLocale(session);
  const std::string dumpPath = sessionFile(session, dump::kFileName, true);
  if (dumpPath.empty() || scriviDump(session, *parsed.definition, dumpPath) != 1 ||
      !dumpReadsBack(session, *parsed.definition, dumpPath)) {
    return 0;
  }

  win::LoadedLibrary indexing(kIndexingLibrary, session);
  if (!indexing) return 0;
  auto index = indexing.get<PFN_ChiamaIndicizzazione>("ChiamaIndicizzazione");
  if (!index) return 0;
  std::string root;
  {
    Locked<SessioneDB> s(session);
    root = s ? win::blockText(s->databaseRoot) : std::string();
  }
  const int64_t free = freeBytes(root + "\\");
  if (free <= kLeastFreeBytes) {
    messErrore("H002", std::to_string(free).c_str(), session);
    return 0;
  }

  if (!salvaFileOld(session, lock, *parsed.definition)) return 0;

  win::GlobalBlock run(win::allocBlock(16));
  win::GlobalBlock path(win::newText(dumpPath));
  if (!run || !path) {
    messErrore("G001", "", session);
    return 0;
  }
  {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_s(&local, &now);
    Locked<char> block(run.get());
    if (!block) return 0;
    packLong(local.tm_mday, block.get());
    packLong(local.tm_mon + 1, block.get() + 4);
    packLong(local.tm_year + 1900, block.get() + 8);
    packLong(static_cast<int32_t>(free), block.get() + 12);
  }
  // The path block belongs to the indexing library from here on.
  const LONG result = index(owner, session, reinterpret_cast<LPARAM>(path.release()), run.get());
  if (result <= 0) {
    messErrore("S050", "", session);
    return 0;
  }
  const char mark = 'T';
  OVERLAPPED o{};
  DWORD written = 0;
  if (!WriteFile(lock, &mark, 1, &written, &o) || written != 1 || !FlushFileBuffers(lock)) {
    messErrore("F008", "", session);
    return 0;
  }
  return 1;
}

}  // namespace

namespace tolmeris::core {

// A rebuild that fails on the way answers 0, which its callers report; the
// lock it took is given back whatever happens.
LONG ricostruisciDatabase(HWND owner, HGLOBAL session) {
  return win::guardExport(0, session, [&]() -> LONG {
    const LONG_PTR lock = testLockLock(owner, owner, session);
    if (lock == -1 || lock == 0) return -1;
    if (lock == kWaitCancelled) return 0;
    struct Unlock {
      HGLOBAL session;
      ~Unlock() { unlockDB(session); }
    } unlock{session};
    HCURSOR previous = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    const LONG result = rebuildUnderLock(owner, session, reinterpret_cast<HANDLE>(lock));
    SetCursor(previous);
    return result;
  });
}

}  // namespace tolmeris::core
