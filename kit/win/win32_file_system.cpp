#include "tolmeris/win/win32_file_system.h"

#include <windows.h>
#include <winternl.h>

#include <string>
#include <utility>

#include "tolmeris/win/lock_release.h"

namespace tolmeris::win {

namespace {

FileError errorFromLastError(DWORD e) {
  switch (e) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
      return FileError::notFound;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return FileError::busy;
    case ERROR_ACCESS_DENIED:
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return FileError::denied;
    default:
      return FileError::io;
  }
}

OVERLAPPED at(uint64_t offset) {
  OVERLAPPED o{};
  o.Offset = static_cast<DWORD>(offset);
  o.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return o;
}

// The system's own read and write at an offset, which ReadFile and
// WriteFile call: given no completion value, a call that completes at once
// costs no further trip to the system's object server where there is one
// (ReadFile and WriteFile with an OVERLAPPED post a completion for every
// call, whether or not a port waits for it).
using NtReadFileCall = LONG(NTAPI*)(HANDLE, HANDLE, PIO_APC_ROUTINE, PVOID, PIO_STATUS_BLOCK, PVOID, ULONG,
                                    PLARGE_INTEGER, PULONG);
using NtWriteFileCall = LONG(NTAPI*)(HANDLE, HANDLE, PIO_APC_ROUTINE, PVOID, PIO_STATUS_BLOCK, const void*, ULONG,
                                     PLARGE_INTEGER, PULONG);

template <typename Call>
Call systemCall(const char* name) {
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll ? reinterpret_cast<Call>(reinterpret_cast<void*>(GetProcAddress(ntdll, name))) : nullptr;
}

NtReadFileCall systemRead() {
  static const NtReadFileCall call = systemCall<NtReadFileCall>("NtReadFile");
  return call;
}

NtWriteFileCall systemWrite() {
  static const NtWriteFileCall call = systemCall<NtWriteFileCall>("NtWriteFile");
  return call;
}

// The system's error for a failed call's status, as GetLastError tells it.
void setLastErrorFrom(LONG status) {
  using Translate = ULONG(NTAPI*)(LONG);
  static const Translate translate = systemCall<Translate>("RtlNtStatusToDosError");
  SetLastError(translate ? translate(status) : ERROR_WRITE_FAULT);
}

constexpr LONG kEndOfFile = static_cast<LONG>(0xC0000011);
constexpr LONG kPending = 0x103;

// The system's read or write at an offset of a handle, waited for when the
// handle was opened for overlapped calls: its status, with the bytes moved
// in *n.
template <typename Call, typename Data>
LONG callAt(Call call, HANDLE h, uint64_t offset, Data data, DWORD size, DWORD* n) {
  IO_STATUS_BLOCK status{};
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(offset);
  LONG result = call(h, nullptr, nullptr, nullptr, &status, data, size, &at, nullptr);
  if (result == kPending) {
    // The call ends when the handle is signalled.
    WaitForSingleObject(h, INFINITE);
    result = status.Status;
  }
  *n = result == 0 ? static_cast<DWORD>(status.Information) : 0;
  return result;
}

// Reads at an offset of a handle: true with the bytes read in *n (0 at the
// end of the file).
bool readAt(HANDLE h, uint64_t offset, void* data, DWORD size, DWORD* n) {
  *n = 0;
  if (NtReadFileCall call = systemRead()) {
    const LONG result = callAt(call, h, offset, data, size, n);
    return result == 0 || result == kEndOfFile;
  }
  OVERLAPPED o = at(offset);
  if (!ReadFile(h, data, size, n, &o)) return GetLastError() == ERROR_HANDLE_EOF;
  return true;
}

// Writes at an offset of a handle: true with the bytes written in *n; a
// refused write leaves the system's error for GetLastError.
bool writeAt(HANDLE h, uint64_t offset, const void* data, DWORD size, DWORD* n) {
  *n = 0;
  if (NtWriteFileCall call = systemWrite()) {
    const LONG result = callAt(call, h, offset, data, size, n);
    if (result != 0) setLastErrorFrom(result);
    return result == 0;
  }
  OVERLAPPED o = at(offset);
  return WriteFile(h, data, size, n, &o) != 0;
}

class Win32File : public File {
 public:
  explicit Win32File(HANDLE h, bool owned = true, std::string lockPath = {})
      : h_(h), owned_(owned), lockPath_(std::move(lockPath)) {}
  ~Win32File() override {
    if (owned_) CloseHandle(h_);
    if (owned_ && !lockPath_.empty()) announceLockReleased(lockPath_);
  }

  bool read(uint64_t offset, void* data, size_t size, size_t* got) override {
    size_t done = 0;
    while (done < size) {
      const DWORD chunk = static_cast<DWORD>(size - done > 0x40000000 ? 0x40000000 : size - done);
      DWORD n = 0;
      if (!readAt(h_, offset + done, static_cast<char*>(data) + done, chunk, &n)) return false;
      if (n == 0) break;
      done += n;
    }
    *got = done;
    return true;
  }
  bool write(uint64_t offset, const void* data, size_t size) override {
    size_t done = 0;
    while (done < size) {
      const DWORD chunk = static_cast<DWORD>(size - done > 0x40000000 ? 0x40000000 : size - done);
      DWORD n = 0;
      if (!writeAt(h_, offset + done, static_cast<const char*>(data) + done, chunk, &n) || n == 0) return false;
      done += n;
    }
    return true;
  }
  bool size(uint64_t* out) override {
    LARGE_INTEGER s;
    if (!GetFileSizeEx(h_, &s)) return false;
    *out = static_cast<uint64_t>(s.QuadPart);
    return true;
  }
  bool truncate(uint64_t size) override {
    LARGE_INTEGER s;
    s.QuadPart = static_cast<LONGLONG>(size);
    return SetFilePointerEx(h_, s, nullptr, FILE_BEGIN) && SetEndOfFile(h_);
  }
  bool flush() override { return FlushFileBuffers(h_) != 0; }

 private:
  HANDLE h_;
  bool owned_;
  std::string lockPath_;  // the database's lock, held by this file
};

}  // namespace

OpenArguments openArguments(OpenMode mode, Share share) {
  OpenArguments a{GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING};
  switch (mode) {
    case OpenMode::read:
      a.access = GENERIC_READ;
      break;
    case OpenMode::readWrite:
      break;
    case OpenMode::createNew:
      a.disposition = CREATE_NEW;
      break;
    case OpenMode::createAlways:
      a.disposition = CREATE_ALWAYS;
      break;
    case OpenMode::openOrCreate:
      a.disposition = OPEN_ALWAYS;
      break;
  }
  if (share == Share::read) a.share = FILE_SHARE_READ;
  if (share == Share::readWrite) a.share = FILE_SHARE_READ | FILE_SHARE_WRITE;
  return a;
}

namespace {

class Win32FileSystem : public FileSystem {
 public:
  std::unique_ptr<File> open(const std::string& path, OpenMode mode, Share share, FileError* error) override {
    const OpenArguments a = openArguments(mode, share);
    const DWORD access = a.access, shareMode = a.share, disposition = a.disposition;
    HANDLE h = CreateFileA(path.c_str(), access, shareMode, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      if (error) *error = errorFromLastError(GetLastError());
      return nullptr;
    }
    if (error) *error = FileError::none;
    // fdef.def held alone is the database lock: its release is told.
    const bool lock = share == Share::none && mode != OpenMode::read && isDefinitionFile(path);
    return std::make_unique<Win32File>(h, true, lock ? path : std::string());
  }
  bool rename(const std::string& from, const std::string& to, bool replace) override {
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    return MoveFileExA(from.c_str(), to.c_str(), flags) != 0;
  }
  bool remove(const std::string& path) override { return DeleteFileA(path.c_str()) != 0; }
  bool exists(const std::string& path) override { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }
  bool makeDirectory(const std::string& path) override {
    return CreateDirectoryA(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
  }
};

}  // namespace

std::unique_ptr<File> adoptHandle(void* handle, const std::string& lockPath) {
  return std::make_unique<Win32File>(static_cast<HANDLE>(handle), true, lockPath);
}

std::unique_ptr<FileSystem> makeWin32FileSystem() {
  return std::make_unique<Win32FileSystem>();
}

std::unique_ptr<File> borrowedFile(HANDLE handle) {
  return std::make_unique<Win32File>(handle, false);
}

FileSystem& win32FileSystem() {
  static Win32FileSystem fs;
  return fs;
}

}  // namespace tolmeris::win
