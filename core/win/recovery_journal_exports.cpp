// The recovery journal of a database: before-images and steps of an update,
// each on disk before the change that it covers, and the consistency mark of
// fdef.def written through the database lock. The journal's own writer does
// the writing; these exports open the files, keep the journal's handle in the
// caller's context and report.
#include <windows.h>

#include <memory>
#include <span>
#include <string>

#include "file_wait.h"
#include "recovery_hook.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/notelk.h"
#include "tolmeris/recovery_journal.h"
#include "tolmeris/sessione.h"
#include "tolmeris/win/export_guard.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/win32_file_system.h"

using namespace tolmeris;
using tolmeris::win::Locked;

namespace {

// Copies the composed name out of its global block and frees the block here, so callers own only
// the string. An empty string means that no name could be composed.
std::string databaseFile(const char* name, HGLOBAL session) {
  HGLOBAL h = componiNomeFile(name, session);
  if (!h) return {};
  std::string path = win::blockText(h);
  GlobalFree(h);
  return path;
}

// The session keeps ownership of this handle, so callers must not close it. Null means that the
// session could not be locked or holds no database lock.
HANDLE heldLock(HGLOBAL session) {
  Locked<SessioneDB> s(session);
  return s ? s->databaseLock : nullptr;
}

// The journal and the definition behind the handles that the context and
// the lock hold, for the journal's writer; the handles stay open.
std::unique_ptr<File> fileOf(HANDLE handle) {
  return win::borrowedFile(handle);
}

// Shared by both write exports: returns 1 once the record is written and -1 otherwise. Null data
// is accepted only with length 0, which gives a record with an empty image.
LONG appendRecord(ContestoRecovery* context, LPCSTR data, LONG field, LONG kind, LONG subField, LONG offset,
                  LONG length, HGLOBAL session, bool overwriteFirst) {
  if (!context || !context->journal || length < 0 || (length > 0 && !data)) return -1;
  const std::span<const uint8_t> image(reinterpret_cast<const uint8_t*>(data), static_cast<size_t>(length));
  // Code, operation, field, kind and sub-field are narrowed to 16 bits, so a field of 65537 would
  // be stored as 1; offset keeps its full width.
  const std::string bytes = journal::encodeRecord(journal::journalRecord(
      static_cast<int16_t>(context->databaseCode), static_cast<int16_t>(context->operation),
      static_cast<int16_t>(field), static_cast<int16_t>(kind), static_cast<int16_t>(subField), offset, image));
  const std::unique_ptr<File> journalFile = fileOf(context->journal);
  const bool written =
      overwriteFirst ? journal::writeJournalAt(*journalFile, 0, bytes) : journal::appendToJournal(*journalFile, bytes);
  if (!written) {
    messErrore("F008", "", session);
    return -1;
  }
  return 1;
}

}  // namespace

// Must run with the database lock already held, and before any record is written through the
// context. On success the context owns the open journal until closeRecovery.
LONG WINAPI initRecovery(HWND owner, ContestoRecovery* context, HGLOBAL session, LONG operation) {
  return win::guardExport(-1, session, [&]() -> LONG {
    if (!context) return -1;
    HANDLE lock = heldLock(session);
    const std::string fdef = databaseFile("fdef.def", session);
    if (!lock) {
      // An update without the database lock would race the other users.
      messErrore("F002", fdef.c_str(), session);
      return -1;
    }
    {
      Locked<SessioneDB> s(session);
      context->databaseCode = s ? s->databaseCode : 0;
    }
    context->operation = operation;
    // Cleared before the steps that can still fail, so after such a failure appendRecord refuses
    // the context and closeRecovery finds no handle to close.
    context->record = nullptr;
    context->journal = nullptr;
    // A journal that still holds an update that did not finish is the only
    // way back for it: repair first, never empty it.
    char mark = 0;
    // The lock handle is also the open definition file, whose first byte is the consistency mark.
    if (!core::readAt(lock, 0, &mark, 1)) {
      messErrore("F003", fdef.c_str(), session);
      return -1;
    }
    if (mark != 'T' && core::eseguiRecovery(owner, session) <= 0) return -1;
    const std::string path = databaseFile(journal::kFileName, session);
    // OF_CREATE empties an existing journal, which is why the mark has to be checked first.
    HFILE f = OpenFileWait(owner, path.c_str(), OF_CREATE | OF_WRITE | OF_SHARE_EXCLUSIVE, 0);
    if (f == kWaitCancelled) return -1;
    if (f == HFILE_ERROR) {
      messErrore("F002", path.c_str(), session);
      return -1;
    }
    HANDLE journalFile = core::fromHfile(f);
    // Starts as a failure so that running out of memory, caught below, still reaches the branch
    // that closes the journal handle.
    journal::JournalError started = journal::JournalError::cannotCreate;
    try {
      started = journal::startJournal(*fileOf(journalFile), *fileOf(lock));
    } catch (const std::bad_alloc&) {
    }
    if (started != journal::JournalError::none) {
      CloseHandle(journalFile);
      messErrore("F008", "", session);
      return -1;
    }
    context->journal = journalFile;
    return 1;
  });
}

LONG WINAPI writeRecovery(HWND, ContestoRecovery* context, LPCSTR data, LONG field, LONG kind, LONG subField,
                          LONG offset, LONG length, HGLOBAL session) {
  return win::guardExport(-1, session, [&]() -> LONG {
    return appendRecord(context, data, field, kind, subField, offset, length, session, false);
  });
}

// Differs from writeRecovery in writing at position 0 of the journal, so each call overwrites its
// start instead of adding a record at the end.
LONG WINAPI writeRecoveryRistruttura(HWND, ContestoRecovery* context, LPCSTR data, LONG field, LONG kind,
                                     LONG subField, LONG offset, LONG length, HGLOBAL session) {
  return win::guardExport(-1, session, [&]() -> LONG {
    return appendRecord(context, data, field, kind, subField, offset, length, session, true);
  });
}

// Call it while the database lock is still held, since the update is finished through that handle.
// The journal is closed and its field cleared first, even if the lock turns out to be gone, so a
// second call cannot close the handle twice.
LONG WINAPI closeRecovery(ContestoRecovery* context, HGLOBAL session) {
  return win::guardExport(-1, session, [&]() -> LONG {
    if (!context) return -1;
    if (context->journal) CloseHandle(context->journal);
    context->journal = nullptr;
    HANDLE lock = heldLock(session);
    if (!lock || !journal::finishJournal(*fileOf(lock))) {
      messErrore("F008", "", session);
      return -1;
    }
    return 1;
  });
}

// Records the present length of the log in the journal. It takes no context, so it opens the
// journal by name and closes it again itself.
LONG WINAPI writeRecoveryMod(HWND owner, HGLOBAL session, LONG) {
  return win::guardExport(-1, session, [&]() -> LONG {
    const std::string logPath = databaseFile("flogdb.log", session);
    // OPEN_ALWAYS creates a missing log, which is then recorded with length 0.
    HANDLE log = CreateFileA(logPath.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (log == INVALID_HANDLE_VALUE) {
      messErrore("F002", "FLOGDB.LOG", session);
      return -1;
    }
    LARGE_INTEGER size{};
    // The record holds the length as a signed 32-bit number: 2147483647 bytes still fit, one more
    // is reported as "F003".
    const bool sized = GetFileSizeEx(log, &size) && size.QuadPart <= 0x7FFFFFFF;
    CloseHandle(log);
    if (!sized) {
      messErrore("F003", logPath.c_str(), session);
      return -1;
    }
    int16_t code = 0;
    {
      Locked<SessioneDB> s(session);
      code = s ? static_cast<int16_t>(s->databaseCode) : 0;
    }
    const std::string record =
        journal::encodeRecord(journal::logLengthRecord(code, static_cast<int32_t>(size.QuadPart)));
    const std::string path = databaseFile(journal::kFileName, session);
    // Without OF_CREATE the journal must already exist, and the records in it are kept.
    HFILE f = OpenFileWait(owner, path.c_str(), OF_WRITE | OF_SHARE_EXCLUSIVE, 0);
    if (f == kWaitCancelled) return -1;
    if (f == HFILE_ERROR) {
      messErrore("F002", "RECOVERY.TMP", session);
      return -1;
    }
    HANDLE journalFile = core::fromHfile(f);
    // Stays false when memory runs out, so the handle is closed and "F008" reported just as for a
    // failed write.
    bool ok = false;
    try {
      ok = journal::appendToJournal(*fileOf(journalFile), record);
    } catch (const std::bad_alloc&) {
    }
    CloseHandle(journalFile);
    if (!ok) {
      messErrore("F008", "", session);
      return -1;
    }
    return 1;
  });
}
