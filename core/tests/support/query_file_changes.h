#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "forwarding_file_system.h"

namespace tolmeris::test {

// The changes a writer makes to the files that a query reads (key indexes,
// adjacency files, postings pools, fpnt.pnt, stopword.ths), and whether
// fdef.def had been written before each since the last reset. What is
// appended past a file's end as it stood when first opened is no change: no
// key names it until the writer commits.
class QueryFileChanges : public ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;
  static bool readByQueries(const std::string& path) {
    const std::string name = path.substr(path.find_last_of("/\\") + 1);
    for (const char* head : {"find", "fadj", "st0", "ad0", "fstrbin"})
      if (name.rfind(head, 0) == 0 && name.find('.') != std::string::npos && !name.ends_with(".new") &&
          !name.ends_with(".tmp"))
        return true;
    return name == "fpnt.pnt" || name == "stopword.ths";
  }
  std::unique_ptr<File> open(const std::string& path, OpenMode mode, Share share, FileError* error) override {
    // A file made where there was none is no change: no query kept anything of it.
    const bool existed = exists(path);
    if (existed && mode == OpenMode::createAlways) changed(path, 0);
    auto inner = ForwardingFileSystem::open(path, mode, share, error);
    if (!inner) return inner;
    uint64_t size = 0;
    if (!first.contains(path) && inner->size(&size)) first[path] = size;
    return std::make_unique<Watched>(std::move(inner), path, *this);
  }
  bool rename(const std::string& from, const std::string& to, bool replace) override {
    changed(from, 0);  // gone from its place
    if (exists(to)) changed(to, 0);
    return ForwardingFileSystem::rename(from, to, replace);
  }
  bool remove(const std::string& path) override {
    if (exists(path)) changed(path, 0);
    return ForwardingFileSystem::remove(path);
  }
  // Starts another run.
  void reset() {
    touched = false;
    first.clear();
    unannounced.clear();
    changes = 0;
  }

  bool touched = false;
  std::vector<std::string> unannounced;  // files changed before fdef.def was written
  size_t changes = 0;

 private:
  void changed(const std::string& path, uint64_t at) {
    if (path.ends_with("fdef.def")) touched = true;
    if (!readByQueries(path)) return;
    if (auto f = first.find(path); f != first.end() && at >= f->second) return;
    ++changes;
    if (!touched) unannounced.push_back(path);
  }
  class Watched : public File {
   public:
    Watched(std::unique_ptr<File> inner, std::string path, QueryFileChanges& owner)
        : inner_(std::move(inner)), path_(std::move(path)), owner_(owner) {}
    bool read(uint64_t offset, void* data, size_t size, size_t* got) override {
      return inner_->read(offset, data, size, got);
    }
    bool write(uint64_t offset, const void* data, size_t size) override {
      owner_.changed(path_, offset);
      return inner_->write(offset, data, size);
    }
    bool size(uint64_t* out) override { return inner_->size(out); }
    bool truncate(uint64_t size) override {
      owner_.changed(path_, size);
      return inner_->truncate(size);
    }
    bool flush() override { return inner_->flush(); }

   private:
    std::unique_ptr<File> inner_;
    std::string path_;
    QueryFileChanges& owner_;
  };
  std::map<std::string, uint64_t> first;
};

}  // namespace tolmeris::test
