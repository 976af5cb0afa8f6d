#include "tolmeris/win/lock_release.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>

namespace tolmeris::win {

namespace {

// The event of one definition file: named after its full path in lower
// case, made on first use and kept for the life of the process. Null when
// it cannot be made.
HANDLE releaseEvent(const std::string& definitionPath) {
  static std::mutex lock;
  static std::map<std::string, HANDLE> events;
  char full[MAX_PATH * 2];
  const DWORD n = GetFullPathNameA(definitionPath.c_str(), sizeof full, full, nullptr);
  std::string key = n > 0 && n < sizeof full ? std::string(full, n) : definitionPath;
  for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::lock_guard<std::mutex> hold(lock);
  auto it = events.find(key);
  if (it != events.end()) return it->second;
  uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (unsigned char c : key) hash = (hash ^ c) * 1099511628211ull;
  char name[64];
  std::snprintf(name, sizeof name, "Local\\Tolmeris.LockReleased.%016llx", static_cast<unsigned long long>(hash));
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, name);
  events.emplace(key, event);
  return event;
}

}  // namespace

bool isDefinitionFile(const std::string& path) {
  if (path.size() < 8) return false;
  const size_t at = path.size() - 8;
  if (at > 0 && path[at - 1] != '\\' && path[at - 1] != '/' && path[at - 1] != ':') return false;
  for (size_t i = 0; i < 8; ++i) {
    if (std::tolower(static_cast<unsigned char>(path[at + i])) != "fdef.def"[i]) return false;
  }
  return true;
}

void announceLockReleased(const std::string& definitionPath) {
  if (HANDLE event = releaseEvent(definitionPath)) PulseEvent(event);
}

bool pauseForLock(const std::string& definitionPath, DWORD milliseconds) {
  if (HANDLE event = releaseEvent(definitionPath)) return WaitForSingleObject(event, milliseconds) == WAIT_OBJECT_0;
  Sleep(milliseconds);
  return false;
}

}  // namespace tolmeris::win
