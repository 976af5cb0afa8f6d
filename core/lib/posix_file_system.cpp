// POSIX files for the native builds of the format code and their tests.
#ifndef _WIN32

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tolmeris/file_system.h"

namespace tolmeris {

namespace {

// EEXIST comes from createNew on a file that is already there and counts as denied.
FileError errorFromErrno(int e) {
  switch (e) {
    case ENOENT: case ENOTDIR: return FileError::notFound;
    case EACCES: case EPERM: case EEXIST: return FileError::denied;
    default: return FileError::io;
  }
}

// Owns the descriptor and closes it. Reads and writes carry their own offset, so no file position
// is shared between calls.
class PosixFile : public File {
 public:
  explicit PosixFile(int fd) : fd_(fd) {}
  ~PosixFile() override { ::close(fd_); }

  // Reaching the end of the file is a success with `*got` below `size`, so the caller must compare
  // the two. After a failure `*got` is not set.
  bool read(uint64_t offset, void* data, size_t size, size_t* got) override {
    size_t done = 0;
    while (done < size) {
      ssize_t n = ::pread(fd_, static_cast<char*>(data) + done, size - done, static_cast<off_t>(offset + done));
      if (n < 0) {
        // A signal broke the call off before any byte was moved, so it is simply tried again.
        if (errno == EINTR) continue;
        return false;
      }
      if (n == 0) break;
      done += static_cast<size_t>(n);
    }
    *got = done;
    return true;
  }
  // pwrite may take fewer bytes than offered, hence the loop. After a failure a part may already
  // be written.
  bool write(uint64_t offset, const void* data, size_t size) override {
    size_t done = 0;
    while (done < size) {
      ssize_t n = ::pwrite(fd_, static_cast<const char*>(data) + done, size - done,
                           static_cast<off_t>(offset + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      done += static_cast<size_t>(n);
    }
    return true;
  }
  bool size(uint64_t* out) override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return false;
    *out = static_cast<uint64_t>(st.st_size);
    return true;
  }
  bool truncate(uint64_t size) override { return ::ftruncate(fd_, static_cast<off_t>(size)) == 0; }
  bool flush() override { return ::fsync(fd_) == 0; }

 private:
  int fd_;
};

class PosixFileSystem : public FileSystem {
 public:
  // The share mode has no effect here. O_EXCL makes createNew fail on an existing file, while
  // createAlways empties it. `error` may be null, and it is set to none on success.
  std::unique_ptr<File> open(const std::string& path, OpenMode mode, Share, FileError* error) override {
    int flags = O_CLOEXEC;
    switch (mode) {
      case OpenMode::read: flags |= O_RDONLY; break;
      case OpenMode::readWrite: flags |= O_RDWR; break;
      case OpenMode::createNew: flags |= O_RDWR | O_CREAT | O_EXCL; break;
      case OpenMode::createAlways: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
      case OpenMode::openOrCreate: flags |= O_RDWR | O_CREAT; break;
    }
    int fd = ::open(path.c_str(), flags, 0644);
    if (fd < 0) {
      if (error) *error = errorFromErrno(errno);
      return nullptr;
    }
    if (error) *error = FileError::none;
    return std::make_unique<PosixFile>(fd);
  }
  bool rename(const std::string& from, const std::string& to, bool replace) override {
    // POSIX rename silently replaces an existing target, so the wish to keep it has to be checked
    // beforehand.
    if (!replace && exists(to)) return false;
    return ::rename(from.c_str(), to.c_str()) == 0;
  }
  bool remove(const std::string& path) override { return ::unlink(path.c_str()) == 0; }
  bool exists(const std::string& path) override { return ::access(path.c_str(), F_OK) == 0; }
  // A name that already exists counts as success, so callers can create folder levels without
  // asking first.
  bool makeDirectory(const std::string& path) override {
    return ::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
  }
};

}  // namespace

std::unique_ptr<FileSystem> makePosixFileSystem() { return std::make_unique<PosixFileSystem>(); }

}  // namespace tolmeris

#endif
