/*
 * Gives the tests their paths, temporary folders and whole-file reads and writes on the real file
 * system, with separate branches for Windows and POSIX. Setup failures throw, so a test stops
 * there and does not run on missing data. A temporary folder takes its base from the environment
 * or the test drive and its name from the process number and a counter.
 */
#include "test_support.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "tolmeris/byte_order.h"
#include "tolmeris/platform_file_system.h"

#ifdef _WIN32
#include <windows.h>

#include "tolmeris/win/win32_file_system.h"
#else
#include <unistd.h>
#endif

namespace tolmeris::test {

FileSystem& platformFileSystem() {
  return tolmeris::platformFileSystem();
}

char separator() {
  return kPathSeparator;
}

std::string buildPath(const char* variable, const std::string& below) {
  const char* value = std::getenv(variable);
  if (!value) throw std::runtime_error(std::string(variable) + " is not set");
  std::string path = value;
  if (!below.empty()) path += "/" + below;
#ifdef _WIN32
  // A Unix path such as /home/b with system/x below it becomes Z:\home\b\system\x.
  if (!path.empty() && path[0] == '/') path = "Z:" + path;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
#endif
  return path;
}

namespace {

std::string tempBase() {
#ifdef _WIN32
  if (GetFileAttributesA("T:\\") != INVALID_FILE_ATTRIBUTES) {
    CreateDirectoryA("T:\\tmp", nullptr);
    return "T:\\tmp";
  }
  char buffer[MAX_PATH];
  DWORD n = GetTempPathA(MAX_PATH, buffer);
  std::string base(buffer, n);
  while (!base.empty() && base.back() == '\\') base.pop_back();
  // GetTempPathA ends its answer with a backslash, which is dropped because TempDir puts in its
  // own separator.
  return base;
#else
  const char* tmp = std::getenv("TMPDIR");
  return tmp ? tmp : "/tmp";
#endif
}

unsigned long processId() {
#ifdef _WIN32
  return GetCurrentProcessId();
#else
  return static_cast<unsigned long>(getpid());
#endif
}

}  // namespace

TempDir::TempDir() {
  // The counter is shared by the threads of one process, and the process number in the name keeps
  // parallel test programs apart.
  static std::atomic<int> counter{0};
  const std::string base = tempBase();
  for (int attempt = 0; attempt < 1000; ++attempt) {
    std::string candidate = base + separator() + "t" + std::to_string(processId()) + "_" +
                            std::to_string(counter++);
    std::error_code ec;
    // create_directory returns true only when it made the folder, so a leftover one of the same
    // name is passed over and the next number tried.
    if (std::filesystem::create_directory(candidate, ec)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a test folder under " + base);
}

TempDir::~TempDir() {
  std::error_code ec;
  // With an error code the call reports a failed deletion without throwing from the destructor.
  std::filesystem::remove_all(path_, ec);
}

std::string longs(std::initializer_list<int32_t> values) {
  std::string out;
  for (int32_t v : values) {
    char b[4];
    packLong(v, b);
    // The length is given because the bytes may hold zeros, as in 01 00 00 00 for the number 1.
    out.append(b, 4);
  }
  return out;
}

void writeFile(const std::string& path, const std::string& bytes) {
  if (!replaceFileContent(platformFileSystem(), path, bytes)) throw std::runtime_error("cannot write " + path);
}

std::string readFile(const std::string& path) {
  std::string out;
  if (!readWholeFile(platformFileSystem(), path, &out)) throw std::runtime_error("cannot read " + path);
  return out;
}

// Reading at or past the end is a success with a count of 0, and a read across the end returns
// just the bytes that are there.
bool MemoryFile::read(uint64_t offset, void* out, size_t size, size_t* got) {
  *got = offset >= data_.size() ? 0 : std::min<size_t>(size, data_.size() - static_cast<size_t>(offset));
  if (*got) std::memcpy(out, data_.data() + offset, *got);
  return true;
}

}  // namespace tolmeris::test
