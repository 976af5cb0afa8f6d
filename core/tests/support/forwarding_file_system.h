// A file system that passes every call to another; a test overrides the
// calls it wants to change (a file held by another user, memory that runs
// out at one file).
#pragma once

#include <map>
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

// Counts the writes and the flushes that reach each file, by its path as opened.
class CallCounting final : public ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;
  std::unique_ptr<File> open(const std::string& path, OpenMode mode, Share share, FileError* error) override {
    auto file = ForwardingFileSystem::open(path, mode, share, error);
    return file ? std::make_unique<Counted>(std::move(file), writes[path], flushes[path]) : nullptr;
  }

  std::map<std::string, int> writes, flushes;

 private:
  class Counted final : public File {
   public:
    Counted(std::unique_ptr<File> inner, int& writes, int& flushes)
        : inner_(std::move(inner)), writes_(writes), flushes_(flushes) {}
    bool read(uint64_t offset, void* data, size_t size, size_t* got) override {
      return inner_->read(offset, data, size, got);
    }
    bool write(uint64_t offset, const void* data, size_t size) override {
      ++writes_;
      return inner_->write(offset, data, size);
    }
    bool size(uint64_t* out) override { return inner_->size(out); }
    bool truncate(uint64_t size) override { return inner_->truncate(size); }
    bool flush() override {
      ++flushes_;
      return inner_->flush();
    }

   private:
    std::unique_ptr<File> inner_;
    int &writes_, &flushes_;
  };
};

}  // namespace tolmeris::test
