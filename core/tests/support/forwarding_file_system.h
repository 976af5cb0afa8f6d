// A file system that passes every call to another; a test overrides the
// calls it wants to change (a file held by another user, memory that runs
// out at one file).
#pragma once

#include <memory>
#include <string>

#include "tolmeris/file_system.h"

namespace tolmeris::test {

class ForwardingFileSystem : public FileSystem {
 public:
  explicit ForwardingFileSystem(FileSystem& inner) : inner_(inner) {}
  std::unique_ptr<File> open(const std::string& path, OpenMode mode, Share share, FileError* error) override {
    return inner_.open(path, mode, share, error);
  }
  bool rename(const std::string& from, const std::string& to, bool replace) override {
    return inner_.rename(from, to, replace);
  }
  bool remove(const std::string& path) override { return inner_.remove(path); }
  bool exists(const std::string& path) override { return inner_.exists(path); }
  bool makeDirectory(const std::string& path) override { return inner_.makeDirectory(path); }

 private:
  FileSystem& inner_;
};

}  // namespace tolmeris::test
