// Key index lookup: one key by binary search, every key of a field in file
// order, the first key of a field that begins with "D"; the key length of a
// field from the definition; and the signed-byte text compares that the other
// libraries use for keys.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "file_wait.h"
#include "open_database.h"
#include "process_state.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/definition_file.h"
#include "tolmeris/field_table.h"
#include "tolmeris/index_files.h"
#include "tolmeris/key_compare.h"
#include "tolmeris/notelk.h"
#include "tolmeris/paths.h"
#include "tolmeris/win/export_guard.h"
#include "tolmeris/win/field_table_view.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/whole_file.h"
#include "tolmeris/win/win32_file_system.h"

using namespace tolmeris;
using tolmeris::win::Locked;

namespace {

constexpr size_t kDefinitionLimit = 64 << 20;
constexpr size_t kEnumBlock = 32768;

// An open Win32 handle behind the file interface, for the index readers; the
// handle stays the caller's.
std::string fieldNumberText(LONG number) {
  return std::to_string(number);
}

// The definition of the session's database, read whole: through the lock
// when the session holds it (the handle's file pointer is left alone), else
// opened for reading with a wait. False when it cannot be had (reported,
// except a cancelled wait); its full name in *name.
bool readSessionDefinition(HGLOBAL session, std::string* bytes, std::string* name) {
  HANDLE held = nullptr;
  std::string& path = *name;
  {
    Locked<SessioneDB> s(session);
    if (!s) return false;
    held = s->databaseLock;
    path = databaseFileName(win::blockText(s->databaseRoot), s->databaseCode, "fdef.def");
  }
  if (held) {
    if (win::readOpenFile(held, bytes, kDefinitionLimit)) return true;
    messErrore("F003", path.c_str(), session);
    return false;
  }
  core::letWaitingWriterIn(path);
  win::WholeFile file =
      win::readWholeFile(core::processState().owner, path, session, {.mode = OF_READ, .limit = kDefinitionLimit});
  if (!file) return false;
  *bytes = std::move(file.bytes);
  return true;
}

}  // namespace

// ---- Compares ----

LONG WINAPI myhstrcmp(LPCSTR a, LPCSTR b) {
  return win::guardExport(0, nullptr, [&]() -> LONG {
    if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
    for (size_t i = 0;; ++i) {
      const LONG d = static_cast<signed char>(a[i]) - static_cast<signed char>(b[i]);
      if (d != 0 || a[i] == '\0') return d;
    }
  });
}

LONG WINAPI mylstrncmp(LPCSTR a, LPCSTR b, LONG n) {
  return win::guardExport(0, nullptr, [&]() -> LONG {
    if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
    for (LONG i = 0; i < n; ++i) {
      if (a[i] == '\0') return 0;  // a prefix of b matches
      const LONG d = static_cast<signed char>(a[i]) - static_cast<signed char>(b[i]);
      if (d != 0) return d;
    }
    return 0;
  });
}

LONG WINAPI myhstrlen(LPCSTR text) {
  return win::guardExport(0, nullptr, [&]() -> LONG { return text ? static_cast<LONG>(std::strlen(text)) : 0; });
}

// ---- Key length and field lookup ----

LONG WINAPI GetLenghtField(LONG field, LONG level, HGLOBAL session) {
  return win::guardExport(-1, session, [&]() -> LONG {
    std::string bytes, path;
    if (!readSessionDefinition(session, &bytes, &path)) return -1;
    const auto parsed =
        definition::readDefinition({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, false);
    if (!parsed.definition) {
      // A definition without fields knows no field; any other damage is a read error.
      if (parsed.error == definition::ReadError::noFields)
        messErrore("A092", fieldNumberText(field).c_str(), session);
      else
        messErrore("F003", path.c_str(), session);
      return -1;
    }
    for (const definition::FieldEntry& f : parsed.definition->fields) {
      if (f.number != field) continue;
      const size_t length = keyindex::keyLength(f, level);
      if (length == 0) break;
      return static_cast<LONG>(length);
    }
    messErrore("A092", fieldNumberText(field).c_str(), session);
    return -1;
  });
}

LONG WINAPI GetIndexClass(LPCSTR code, LONG* subField, HGLOBAL session) {
  return win::guardExport(-1, session, [&]() -> LONG {
    if (!code) return -1;
    Locked<SessioneDB> s(session);
    if (!s || !s->fieldTable) return -1;
    const win::FieldTableView entries(s->fieldTable);
    if (!entries) return -1;
    for (size_t i = 0; i < entries.size(); ++i) {
      const TabellaCampi& e = entries[i];
      if (e.type != 21) {
        if (std::strncmp(e.code, code, sizeof e.code) == 0) return static_cast<LONG>(i);
        continue;
      }
      // A structure field answers for its sub-fields, not for its own code.
      const win::SubFieldTableView subs(e.subFields);
      for (size_t m = 0; m < subs.named(); ++m) {
        if (std::strncmp(subs[m].code, code, sizeof subs[m].code) == 0) {
          if (subField) *subField = static_cast<LONG>(m);
          return static_cast<LONG>(i);
        }
      }
    }
    return -1;
  });
}

// ---- Lookups ----

LONG WINAPI getKey(LPCSTR buffer, LONG offset, LONG field, LONG level, HFILE index, HGLOBAL session) {
  return win::guardExport(-1, session, [&]() -> LONG {
    if (!buffer || offset < 0) return -1;
    const LONG length = GetLenghtField(field, level, session);
    if (length <= 0) return -1;
    const char* wanted = buffer + offset;
    const std::string_view key(wanted, strnlen(wanted, static_cast<size_t>(length)));
    const auto file = win::borrowedFile(core::fromHfile(index));
    keyindex::ReadStatus status = keyindex::ReadStatus::ok;
    const int64_t at = keyindex::findKey(*file, static_cast<size_t>(length), key, &status);
    return at < 0 || at > 0x7FFFFFFF ? -1 : static_cast<LONG>(at);
  });
}

LONG WINAPI EnumKeys(HWND window, HWND owner, LPCSTR database, LPCSTR fieldCode, LPARAM user, EnumKeysProc function) {
  return win::guardExport(0, nullptr, [&]() -> LONG {
    if (!database || !fieldCode || !function) return 0;
    win::GlobalBlock session(win::allocBlock(sizeof(SessioneDB)));
    if (!session) return 0;
    std::string path;
    size_t keyLength = 0;
    HGLOBAL sessionHandle = session.get();
    {
      Locked<SessioneDB> s(sessionHandle);
      if (!s) return 0;
      strncpy_s(s->databaseName, database, _TRUNCATE);
    }
    struct Cleanup {
      HGLOBAL session;
      ~Cleanup() { core::releaseSessionDatabase(session, true); }
    } cleanup{sessionHandle};
    if (!core::readFolders(owner, sessionHandle)) return 0;
    LONG kind = 0;
    const LONG code = GetCodeBD(database, sessionHandle, &kind);
    if (code <= 0) return 0;
    {
      Locked<SessioneDB> s(sessionHandle);
      if (!s) return 0;
      s->databaseCode = code;
    }
    if (leggiInfo(window, sessionHandle) != 1) return 0;
    {
      Locked<SessioneDB> s(sessionHandle);
      const win::FieldTableView entries(s ? s->fieldTable : nullptr);
      if (!entries) return 0;
      for (const TabellaCampi& e : entries) {
        if (std::strncmp(e.code, fieldCode, sizeof e.code) != 0) continue;
        keyLength = keyindex::keyLengthOfType(static_cast<uint16_t>(e.type), static_cast<uint16_t>(e.length));
        path = databaseFileName(win::blockText(s->databaseRoot), code, keyindex::keyIndexFileName(e.number, 0, 0));
        break;
      }
    }
    if (path.empty() || keyLength == 0) {
      messErrore("A092", fieldCode, sessionHandle);
      return 0;
    }
    const HFILE f = OpenFileWait(owner, path.c_str(), OF_READ, 0);
    if (f == kWaitCancelled) return 0;
    if (f == HFILE_ERROR) {
      messErrore("F002", path.c_str(), sessionHandle);
      return 0;
    }
    HANDLE h = core::fromHfile(f);
    // The keys are handed on once the private session is gone.
    core::releaseSessionDatabase(sessionHandle, false);
    // The file is streamed in blocks; a partial record at its end is not a key.
    const auto file = win::borrowedFile(h);
    std::string key;
    keyindex::forEachKey(*file, keyLength, [&](std::string_view k, const keyindex::KeyEntry&) {
      key.assign(k);
      function(window, key.c_str(), user);
      return true;
    });
    CloseHandle(h);
    return 1;
  });
}

LONG WINAPI contaChiavi(LPCSTR folder, LONG field, LONG length, HGLOBAL session) {
  return win::guardExport(-1, session, [&]() -> LONG {
    if (!folder || length <= 0) return -1;
    // The name is formed apart: the caller's folder text stays as it is.
    const std::string path = std::string(folder) + keyindex::keyIndexFileName(field, 0, 0);
    if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) return 1;
    const HFILE f = OpenFileWait(core::processState().owner, path.c_str(), OF_READ, 0);
    if (f == kWaitCancelled) return -1;
    if (f == HFILE_ERROR) {
      messErrore("F002", path.c_str(), session);
      return -1;
    }
    HANDLE h = core::fromHfile(f);
    const auto file = win::borrowedFile(h);
    const size_t keyLength = static_cast<size_t>(length);
    uint64_t position = 0;
    bool found = false;
    const auto status = keyindex::forEachKey(*file, keyLength, [&](std::string_view key, const keyindex::KeyEntry&) {
      if (!key.empty() && key[0] == 'D') {
        found = true;
        return false;
      }
      position += keyLength + keyindex::kEntryBytes;
      return true;
    });
    uint64_t size = 0;
    const bool sized = file->size(&size);
    CloseHandle(h);
    if (status == keyindex::ReadStatus::ioError || !sized) {
      messErrore("F003", path.c_str(), session);
      return -1;
    }
    const uint64_t result = found ? position : size;
    return result > 0x7FFFFFFF ? -1 : static_cast<LONG>(result);
  });
}
