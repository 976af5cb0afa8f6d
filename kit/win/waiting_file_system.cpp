#include "tolmeris/win/waiting_file_system.h"

#include "tolmeris/bastrel.h"
#include "tolmeris/win/win32_file_system.h"

namespace tolmeris::win {

namespace {

class WaitingFileSystem : public FileSystem {
 public:
  explicit WaitingFileSystem(HWND owner) : owner_(owner) {}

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
    return adoptHandle(h);
  }
  bool rename(const std::string& from, const std::string& to, bool replace) override {
    return plain().rename(from, to, replace);
  }
  bool remove(const std::string& path) override { return plain().remove(path); }
  bool exists(const std::string& path) override { return plain().exists(path); }
  bool makeDirectory(const std::string& path) override { return plain().makeDirectory(path); }

 private:
  static FileSystem& plain() { return win32FileSystem(); }
  HWND owner_;
};

}  // namespace

std::unique_ptr<FileSystem> makeWaitingFileSystem(HWND owner) {
  return std::make_unique<WaitingFileSystem>(owner);
}

}  // namespace tolmeris::win
