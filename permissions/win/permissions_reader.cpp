#include "permissions_reader.h"

#include <algorithm>
#include <vector>

#include "tolmeris/bastrel.h"
#include "tolmeris/notelk.h"

namespace tolmeris::permissions {

namespace {

// Far beyond any installation's profiles; a larger file is no permissions file.
constexpr uint64_t kFileLimit = uint64_t(64) << 20;

// Reads `size` bytes from the start of an open file.
bool readAll(HANDLE file, uint8_t* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(size - done, 1 << 20));
    DWORD got = 0;
    if (!ReadFile(file, data + done, chunk, &got, nullptr) || got == 0) return false;
    done += got;
  }
  return true;
}

}  // namespace

bool permissionsFileMissing(const std::string& path) {
  if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) return false;
  const DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

ReadOutcome readPermissions(HWND owner, const std::string& path, PermissionsFile* out, const std::string* onlyProfile) {
  const HFILE f = OpenFileWait(owner, path.c_str(), OF_READ | OF_SHARE_DENY_WRITE, 0);
  if (f == kWaitCancelled) return ReadOutcome::cancelled;
  if (f == HFILE_ERROR) return ReadOutcome::cannotOpen;
  std::vector<uint8_t> bytes;
  // The buffer holds every password of the installation: it is wiped on
  // every way out, a failure to read the file into the profiles too.
  const struct Wiped {
    std::vector<uint8_t>& bytes;
    ~Wiped() { wipe(bytes.data(), bytes.size()); }
  } wiped{bytes};
  bool whole = false;
  {
    // The file is closed on every way out, a buffer that cannot be had too.
    const struct OpenFile {
      HANDLE h;
      ~OpenFile() { CloseHandle(h); }
    } file{reinterpret_cast<HANDLE>(static_cast<INT_PTR>(f))};
    LARGE_INTEGER size{};
    whole = GetFileSizeEx(file.h, &size) && size.QuadPart >= 0 && uint64_t(size.QuadPart) <= kFileLimit;
    if (whole) {
      bytes.resize(static_cast<size_t>(size.QuadPart));
      whole = readAll(file.h, bytes.data(), bytes.size());
    }
  }
  if (whole) *out = readPermissionsFile(bytes, onlyProfile);
  if (!whole) return ReadOutcome::damaged;
  return out->damaged() ? ReadOutcome::damaged : ReadOutcome::ok;
}

void reportReadFailure(ReadOutcome outcome, const std::string& path, HGLOBAL session) {
  switch (outcome) {
    case ReadOutcome::cannotOpen:
      messErrore("F002", path.c_str(), session);
      break;
    case ReadOutcome::damaged:
      messErrore("F003", path.c_str(), session);
      break;
    default:
      break;
  }
}

}  // namespace tolmeris::permissions
