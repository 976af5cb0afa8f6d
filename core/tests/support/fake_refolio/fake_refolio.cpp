// A stand-in for the indexing library in the core's tests: its entry notes
// what it was handed in a log file and answers what the test asks of it.
//   TOLMERIS_FAKE_REFOLIO_LOG     the log: "path\t<input file>" and
//                                 "run\t<day>\t<month>\t<year>\t<free bytes>"
//   TOLMERIS_FAKE_REFOLIO_RESULT  the result (1 when unset)
// As the real library does, it takes over and frees the block with the path.
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string environment(const char* name) {
  char buffer[1024];
  const DWORD n = GetEnvironmentVariableA(name, buffer, sizeof buffer);
  return n == 0 || n >= sizeof buffer ? std::string() : std::string(buffer, n);
}

int32_t longAt(const char* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

}  // namespace

extern "C" LONG WINAPI ChiamaIndicizzazione(HWND, HGLOBAL, LPARAM pathBlock, HGLOBAL run) {
  std::string line;
  HGLOBAL path = reinterpret_cast<HGLOBAL>(pathBlock);
  if (const char* p = path ? static_cast<const char*>(GlobalLock(path)) : nullptr) {
    line += "path\t" + std::string(p) + "\n";
    GlobalUnlock(path);
  }
  if (path) GlobalFree(path);
  if (const char* r = run ? static_cast<const char*>(GlobalLock(run)) : nullptr) {
    line += "run\t" + std::to_string(longAt(r)) + "\t" + std::to_string(longAt(r + 4)) + "\t" +
            std::to_string(longAt(r + 8)) + "\t" + std::to_string(longAt(r + 12)) + "\n";
    GlobalUnlock(run);
  }
  const std::string log = environment("TOLMERIS_FAKE_REFOLIO_LOG");
  if (!log.empty()) {
    HANDLE h = CreateFileA(log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      DWORD written = 0;
      WriteFile(h, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
      CloseHandle(h);
    }
  }
  const std::string result = environment("TOLMERIS_FAKE_REFOLIO_RESULT");
  return result.empty() ? 1 : std::atoi(result.c_str());
}
