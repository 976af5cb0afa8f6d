// The registry as the setup programs write and remove it: the values of the
// key table under two roots, which tests point at keys of their own.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "install_plan.h"

namespace tolmeris::setup {

struct RegistryRoots {
  HKEY localMachine = HKEY_LOCAL_MACHINE;
  HKEY currentUser = HKEY_CURRENT_USER;
  HKEY operator()(RegistryRoot root) const { return root == RegistryRoot::localMachine ? localMachine : currentUser; }
};

enum class RegistryWrite { ok, cannotCreateKey, cannotSetValue };

// Creates each value's key and sets the value (REG_SZ, its length with the NUL).
RegistryWrite writeValues(const RegistryRoots& roots, const std::vector<RegistryValue>& values);
bool keyExists(const RegistryRoots& roots, RegistryRoot root, const std::string& path);
// A value of a key, or nothing when the key or the value is missing.
bool readValue(const RegistryRoots& roots, RegistryRoot root, const std::string& key, const std::string& name,
               std::string* out);
// Deletes the keys in order; a key that still holds sub-keys or values of
// others (the maker's keys) stays when `onlyWhenEmpty` says so for it.
void deleteKeys(const RegistryRoots& roots, const std::vector<RegistryKeyName>& keys, bool onlyWhenEmpty);
// Deletes one key with its values; false when it is there and stays.
bool deleteKey(const RegistryRoots& roots, const RegistryKeyName& key);

}  // namespace tolmeris::setup
