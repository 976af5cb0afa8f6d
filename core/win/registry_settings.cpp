// Folders, language and owner from the registry key of the suite.
#include <windows.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "process_state.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/notelk.h"
#include "tolmeris/sessione.h"
#include "tolmeris/win/export_guard.h"
#include "tolmeris/win/global_memory.h"

using namespace tolmeris;
using tolmeris::win::Locked;

namespace {

// An open registry key, closed at the end of its scope.
class RegistryKey {
 public:
  // A failed open leaves key_ null, so callers must test the object before they use get().
  RegistryKey(HKEY root, const char* path) {
    if (RegOpenKeyExA(root, path, 0, KEY_READ, &key_) != ERROR_SUCCESS) key_ = nullptr;
  }
  // Two copies would hold the same handle, and the second destructor would close it again.
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;
  ~RegistryKey() {
    if (key_) RegCloseKey(key_);
  }
  explicit operator bool() const { return key_ != nullptr; }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

// The registry type is not kept: a value that is not text still gets an entry, holding its raw
// bytes up to the first zero byte.
struct RegistryValue {
  std::string name;
  std::string data;  // up to its first NUL
};

// Every value of the key, in index order. Names are matched by the callers
// exactly and case-sensitively. The buffers are sized from what the key says
// its longest name and value are, so a long value of any kind cannot stop
// the walk. nullopt when the key cannot be queried or enumerated.
std::optional<std::vector<RegistryValue>> readValues(HKEY key) {
  DWORD count = 0, maxName = 0, maxData = 0;
  if (RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, &maxName, &maxData,
                       nullptr, nullptr) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  // The longest name is reported without its terminator, hence the extra byte.
  std::vector<char> name(std::max<DWORD>(maxName + 1, 260));
  std::vector<char> data(std::max<DWORD>(maxData + 1, 260));
  std::vector<RegistryValue> values;
  for (DWORD i = 0; i < count; ++i) {
    // Both lengths are in-out: the call overwrites them with the actual sizes, so each pass must
    // set them back to the full buffer sizes.
    DWORD nameLength = static_cast<DWORD>(name.size());
    DWORD dataLength = static_cast<DWORD>(data.size());
    DWORD type = 0;
    LONG r = RegEnumValueA(key, i, name.data(), &nameLength, nullptr, &type,
                           reinterpret_cast<BYTE*>(data.data()), &dataLength);
    // Values deleted since the count was taken only end the walk early; what was read so far is
    // still returned.
    if (r == ERROR_NO_MORE_ITEMS) break;
    // Any other failure drops the whole list, including a value that has outgrown its buffer since
    // the query.
    if (r != ERROR_SUCCESS) return std::nullopt;
    if (dataLength > data.size()) dataLength = static_cast<DWORD>(data.size());
    // Stored text may or may not end in a NUL. "Greco" stored with its NUL has dataLength 6 and
    // gives 5 characters; stored without it, the length is 5 and the bound stops the scan.
    const size_t textLength = strnlen(data.data(), dataLength);
    values.push_back({std::string(name.data(), nameLength), std::string(data.data(), textLength)});
  }
  return values;
}

// The result points into `values` and is valid only while that vector lives unchanged. Null means
// the value is absent, which callers treat differently from a value that is present but empty.
const std::string* findValue(const std::vector<RegistryValue>& values, const char* name) {
  const std::string* found = nullptr;
  for (const RegistryValue& v : values) {
    if (v.name == name) found = &v.data;  // a later value of the same name wins
  }
  return found;
}

// Replaces the text held in a session field with a new text block.
bool storeText(HGLOBAL* field, const std::string& text, HGLOBAL session) {
  // The new block is made before the old one is freed, so when memory runs out the field keeps its
  // former text.
  HGLOBAL block = win::newText(text);
  if (!block) {
    messErrore("G001", "", session);
    return false;
  }
  if (*field) GlobalFree(*field);
  *field = block;
  return true;
}

std::string cut(const std::string& text, size_t limit) { return text.size() > limit ? text.substr(0, limit) : text; }

}  // namespace

// The steps take effect one by one: a 0 from a later step leaves the fields already stored with
// their new text. The program folder, for instance, is set even when the registry key is missing.
LONG WINAPI leggiPath(HWND owner, HGLOBAL session) {
  return win::guardExport(0, session, [&]() -> LONG {
    core::ProcessState& state = core::processState();
    state.session = session;
    // Without an owner window the null handle makes GetModuleFileNameA name the executable of the
    // process.
    HINSTANCE program = owner ? reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(owner, GWLP_HINSTANCE)) : nullptr;
    state.program = program;

    char moduleName[512];
    DWORD n = GetModuleFileNameA(program, moduleName, sizeof moduleName - 1);
    // A path that does not fit is cut and reported as the full 511 characters, so 510 is the
    // longest one accepted.
    if (n == 0 || n >= sizeof moduleName - 1) {
      messErrore("S014", "", session);
      return 0;
    }
    std::string folder(moduleName, n);
    const size_t slash = folder.find_last_of('\\');
    // The folder has no trailing backslash: "C:\suite\prog.exe" gives "C:\suite", and
    // "C:\prog.exe" gives "C:".
    folder = slash == std::string::npos ? std::string() : folder.substr(0, slash);
    {
      Locked<SessioneDB> s(session);
      if (!s || !storeText(&s->programFolder, folder, session)) return 0;
    }

    RegistryKey key(HKEY_LOCAL_MACHINE, kRegistryKey);
    if (!key) {
      messErrore("S052", "", session);
      return 0;
    }
    auto values = readValues(key.get());
    if (!values) return 0;
    Locked<SessioneDB> s(session);
    if (!s) return 0;
    // A missing value leaves the session's field as it was and is no failure; an empty one
    // replaces the field with empty text.
    if (const std::string* root = findValue(*values, "path bd")) {
      if (!storeText(&s->databaseRoot, *root, session)) return 0;
    }
    if (const std::string* local = findValue(*values, "path local")) {
      if (!storeText(&s->localRoot, *local, session)) return 0;
    }
    return 1;
  });
}

LONG WINAPI GetLanguage(HWND, HGLOBAL session) {
  return win::guardExport(0, session, [&]() -> LONG {
    RegistryKey key(HKEY_LOCAL_MACHINE, kRegistryKey);
    if (!key) {
      messErrore("S052", "", session);
      return 0;
    }
    auto values = readValues(key.get());
    if (!values) return 0;
    const std::string* language = findValue(*values, "language");
    // A key without a language is a success, and the session keeps the language it has.
    if (!language) return 1;
    Locked<SessioneDB> s(session);
    if (!s) return 0;
    // The match is exact, so "italiano" or an unlisted name changes nothing and still returns 1.
    if (*language == "Italiano") s->language = kLanguageItalian;
    else if (*language == "Inglese") s->language = kLanguageEnglish;
    else if (*language == "Greco") s->language = kLanguageGreek;
    return 1;
  });
}

// The owner comes from the current user's key and the language from the machine's key. On success
// the block passes to the caller.
HGLOBAL WINAPI leggiIni(HWND, HGLOBAL session) {
  return win::guardExport(nullptr, session, [&]() -> HGLOBAL {
    RegistryKey machine(HKEY_LOCAL_MACHINE, kRegistryKey);
    if (!machine) {
      messErrore("S052", "", session);
      return nullptr;
    }
    auto machineValues = readValues(machine.get());
    if (!machineValues) return nullptr;
    win::GlobalBlock block(win::allocBlock(kIniBlockSize));
    if (!block) {
      messErrore("G001", "", session);
      return nullptr;
    }
    std::string owner;
    RegistryKey user(HKEY_CURRENT_USER, kRegistryKey);
    // A user without this key gets an empty owner and no message, but a key that opens and then
    // cannot be read fails the call.
    if (user) {
      auto userValues = readValues(user.get());
      if (!userValues) return nullptr;
      if (const std::string* value = findValue(*userValues, "owner")) owner = *value;
    }
    const std::string* language = findValue(*machineValues, "language");
    {
      // The inner scope ends the lock before the block is handed out.
      Locked<char> p(block.get());
      if (!p) return nullptr;
      // Both texts are cut to their limits first, because the copies below use the text's own size
      // and check no bounds.
      const std::string ownerText = cut(owner, kIniOwnerMax);
      const std::string languageText = cut(language ? *language : std::string(), kIniLanguageMax);
      std::memcpy(p.get() + kIniOwnerOffset, ownerText.data(), ownerText.size());
      std::memcpy(p.get() + kIniLanguageOffset, languageText.data(), languageText.size());
    }
    return block.release();
  });
}
