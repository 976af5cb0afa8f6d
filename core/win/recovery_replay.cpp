// The repair of databases left in the middle of an update: the replay of the
// journal under the database lock, the rebuild offered when it fails, and the
// pass over the catalogue that repairs the first such database.
#include <windows.h>

#include <string>

#include "file_wait.h"
#include "recovery_hook.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/catalogue.h"
#include "tolmeris/notelk.h"
#include "tolmeris/paths.h"
#include "tolmeris/recovery_replay.h"
#include "tolmeris/sessione.h"
#include "tolmeris/win/export_guard.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/message_box.h"
#include "tolmeris/win/session_snapshot.h"
#include "tolmeris/win/win32_file_system.h"

using namespace tolmeris;
using tolmeris::win::Locked;

namespace {

constexpr size_t kCatalogueLimit = 1 << 20;

void setDatabaseCode(HGLOBAL session, int32_t code) {
  Locked<SessioneDB> s(session);
  if (s) s->databaseCode = code;
}

// The name under which the catalogue keeps the session's current database.
std::string catalogueName(HGLOBAL session, int32_t code) {
  char name[24] = {};
  LONG kind = 0;
  if (!GetNameBD(name, code, session, &kind)) return {};
  return name;
}

enum class Answer { yes, no, notAsked };

// "S051" with the database's name, asked Yes/No.
Answer askRebuild(HWND owner, HGLOBAL session, const std::string& name) {
  HGLOBAL text = errore("S051", name.c_str(), session);
  if (!text) return Answer::notAsked;
  const std::string question = win::blockText(text);
  GlobalFree(text);
  return win::askYesNo(owner, question.c_str()) == IDYES ? Answer::yes : Answer::no;
}

// 0 when the definition of `code` is missing or marked consistent, the code
// when it is not, -1 when it cannot be read ("F002" with "FDEF.DEF").
LONG testConsistenza(HWND owner, HGLOBAL session, int32_t code) {
  setDatabaseCode(session, code);
  const std::string path = databaseFileName(win::readSession(session).databaseRoot, code, "fdef.def");
  if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) return 0;
  HANDLE h = CreateFileWait(owner, path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, 0);
  if (h == reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(kWaitCancelled)) || h == INVALID_HANDLE_VALUE) {
    if (h == INVALID_HANDLE_VALUE) messErrore("F002", "FDEF.DEF", session);
    return -1;
  }
  char mark = 0;
  const bool read = core::readAt(h, 0, &mark, 1);
  CloseHandle(h);
  if (!read) {
    messErrore("F002", "FDEF.DEF", session);
    return -1;
  }
  return mark == 'T' ? 0 : code;
}

}  // namespace

namespace tolmeris::core {

LONG eseguiRecovery(HWND owner, HGLOBAL session) {
  const LONG_PTR lock = testLockLock(owner, owner, session);
  if (lock == -1 || lock == kWaitCancelled || lock == 0) return -1;
  const win::SessionSnapshot v = win::readSession(session);
  auto definition = win::borrowedFile(reinterpret_cast<HANDLE>(lock));
  uint64_t size = 0;
  if (!definition->size(&size) || size == 0) {
    unlockDB(session);
    return -1;
  }
  recovery::Database db{win::win32FileSystem(), databaseFolder(v.databaseRoot, v.databaseCode) + "\\", *definition,
                        static_cast<int16_t>(v.databaseCode), v.language == kLanguageGreek ? 1253 : 1252};
  const recovery::Outcome outcome =
      recovery::replay(db, [&](const char* code, const std::string& insert) { messErrore(code, insert.c_str(), session); });
  unlockDB(session);
  return outcome == recovery::Outcome::failed ? -1 : 1;
}

LONG repairInterruptedUpdate(HWND owner, HGLOBAL session) { return recoveryDatabase(owner, session); }

}  // namespace tolmeris::core

LONG WINAPI recoveryDatabase(HWND owner, HGLOBAL session) {
  return win::guardExport(-1, session, [&]() -> LONG {
    if (core::eseguiRecovery(owner, session) > 0) {
      messErrore("S047", "", session);
      return 1;
    }
    const std::string name = catalogueName(session, win::readSession(session).databaseCode);
    const Answer answer = askRebuild(owner, session, name);
    if (answer == Answer::notAsked) return -1;
    if (answer == Answer::no) return 0;
    if (core::ricostruisciDatabase(owner, session) < 1) {
      messErrore("S048", "", session);
      return 0;
    }
    messErrore("S049", "", session);
    return 1;
  });
}

LONG WINAPI recoveryDB(HWND owner, HGLOBAL session, LONG) {
  return win::guardExport(-1, session, [&]() -> LONG {
    const std::string path = systemFileName(win::readSession(session).databaseRoot, catalogue::kFileName);
    HANDLE h = CreateFileWait(owner, path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, 0);
    if (h == reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(kWaitCancelled))) return -1;
    if (h == INVALID_HANDLE_VALUE) {
      messErrore("F002", "DATABASE", session);
      return -1;
    }
    std::string bytes;
    const bool read = core::readWhole(h, &bytes, kCatalogueLimit);
    CloseHandle(h);
    if (!read) {
      messErrore("F002", "DATABASE", session);
      return -1;
    }
    // A damaged catalogue is named: a pass over part of it would leave a
    // database it hides unrepaired without a word.
    if (!catalogue::isSound({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()})) {
      messErrore("F003", path.c_str(), session);
      return -1;
    }
    LONG result = 0;
    for (const auto& entry :
         catalogue::readCatalogue({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()})) {
      const LONG code = testConsistenza(owner, session, entry.code);
      if (code == -1) {
        result = -1;
        break;
      }
      if (code == 0) continue;
      result = code;
      if (core::eseguiRecovery(owner, session) <= 0) {
        // The question names the database being repaired, from its catalogue record.
        if (askRebuild(owner, session, entry.name) == Answer::yes && core::ricostruisciDatabase(owner, session) < 1) {
          messErrore("S046", "", session);
          result = 0;
        }
      }
      break;
    }
    setDatabaseCode(session, 0);
    return result;
  });
}
