/*
 * Writes, looks up and deletes registry keys and REG_SZ values through the ANSI calls, under
 * whichever two roots the caller supplies. Each handle opened here is closed before its function
 * goes on or returns. Writing stops at the first failure, while deleting a list goes on past keys
 * that stay.
 */
#include "registry.h"

namespace tolmeris::setup {

RegistryWrite writeValues(const RegistryRoots& roots, const std::vector<RegistryValue>& values) {
  for (const auto& value : values) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(roots(value.root), value.key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
      return RegistryWrite::cannotCreateKey;
    // An empty name is passed as null, which sets the key's default value. The size counts the
    // closing NUL: "abc" is stored as 4 bytes.
    LONG set = RegSetValueExA(key, value.name.empty() ? nullptr : value.name.c_str(), 0, REG_SZ,
                              reinterpret_cast<const BYTE*>(value.content.c_str()),
                              static_cast<DWORD>(value.content.size() + 1));
    RegCloseKey(key);
    // Values set in earlier rounds stay in the registry; nothing is rolled back.
    if (set != ERROR_SUCCESS) return RegistryWrite::cannotSetValue;
  }
  return RegistryWrite::ok;
}

bool keyExists(const RegistryRoots& roots, RegistryRoot root, const std::string& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(roots(root), path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

bool readValue(const RegistryRoots& roots, RegistryRoot root, const std::string& key, const std::string& name,
               std::string* out) {
  HKEY opened = nullptr;
  if (RegOpenKeyExA(roots(root), key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
  char buffer[1024] = {};
  // One zero byte is held back, so the text ends even if it was stored without a NUL. A value over
  // 1023 bytes fails the query, and `*out` keeps its old content.
  DWORD size = sizeof buffer - 1, type = 0;
  LONG result = RegQueryValueExA(opened, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(opened);
  if (result != ERROR_SUCCESS || type != REG_SZ) return false;
  *out = buffer;
  return true;
}

bool deleteKey(const RegistryRoots& roots, const RegistryKeyName& key) {
  LONG result = RegDeleteKeyA(roots(key.root), key.path.c_str());
  // A missing key counts as deleted, so a removal can be repeated. RegDeleteKeyA refuses a key
  // with sub-keys, so list children before their parents.
  return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND;
}

void deleteKeys(const RegistryRoots& roots, const std::vector<RegistryKeyName>& keys, bool onlyWhenEmpty) {
  for (const auto& key : keys) {
    if (onlyWhenEmpty) {
      HKEY opened = nullptr;
      if (RegOpenKeyExA(roots(key.root), key.path.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) continue;
      DWORD subKeys = 0, values = 0;
      RegQueryInfoKeyA(opened, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr, nullptr,
                       nullptr, nullptr);
      RegCloseKey(opened);
      if (subKeys || values) continue;
    }
    deleteKey(roots, key);
  }
}

}  // namespace tolmeris::setup
