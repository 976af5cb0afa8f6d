#include "tolmeris/win/waiting_file_system.h"

#include "tolmeris/bastrel.h"
#include "tolmeris/win/lock_release.h"
#include "tolmeris/win/win32_file_system.h"

namespace tolmeris::win {

namespace {

// A move refused for another reason than a holder of its target (a file
// that may not be replaced) is not tried forever.
constexpr int kMoveAttempts = 3;

// Whether another process holds `path` open: an open of it alone is refused.
bool heldElsewhere(const std::string& path) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION;
  CloseHandle(h);
  return false;
}

class WaitingFileSystem : public FileSystem {
 public:
  WaitingFileSystem(HWND owner, bool waitOnMoves) : owner_(owner), waitOnMoves_(waitOnMoves) {}

  std::unique_ptr<File> open(const std::string& path, OpenMode mode, Share share, FileError* error) override {
    FileError first = FileError::none;
    if (auto file = plain().open(path, mode, share, &first); file || first != FileError::busy) {
      if (error) *error = first;
      return file;
    }
    const OpenArguments a = openArguments(mode, share);
    HANDLE h = CreateFileWait(owner_, path.c_str(), a.access, a.share, a.disposition, 0);
    if (h == INVALID_HANDLE_VALUE || h == reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-2))) {
      if (error) *error = h == INVALID_HANDLE_VALUE ? FileError::io : FileError::busy;
      return nullptr;
    }
    if (error) *error = FileError::none;
    const bool lock = share == Share::none && mode != OpenMode::read && isDefinitionFile(path);
    return adoptHandle(h, lock ? path : std::string());
  }
  // A replacing move is refused while another user holds the file it
  // replaces, or the file it moves, open: with `waitOnMoves` the move waits
  // in the file-wait dialog until that file can be opened alone, then is
  // tried again. A user who gives up leaves both files as they are.
  bool rename(const std::string& from, const std::string& to, bool replace) override {
    for (int attempt = 0;; ++attempt) {
      if (plain().rename(from, to, replace)) return true;
      const DWORD error = GetLastError();
      const bool held = error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED;
      if (!waitOnMoves_ || !replace || !held || attempt == kMoveAttempts) return false;
      const std::string& busy = heldElsewhere(to) ? to : from;
      HANDLE h = CreateFileWait(owner_, busy.c_str(), GENERIC_READ, 0, OPEN_EXISTING, 0);
      if (h == INVALID_HANDLE_VALUE || h == reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-2))) return false;
      CloseHandle(h);
    }
  }
  bool remove(const std::string& path) override { return plain().remove(path); }
  bool exists(const std::string& path) override { return plain().exists(path); }
  bool makeDirectory(const std::string& path) override { return plain().makeDirectory(path); }

 private:
  static FileSystem& plain() { return win32FileSystem(); }
  HWND owner_;
  bool waitOnMoves_;
};

}  // namespace

std::unique_ptr<FileSystem> makeWaitingFileSystem(HWND owner, bool waitOnMoves) {
  return std::make_unique<WaitingFileSystem>(owner, waitOnMoves);
}

}  // namespace tolmeris::win
