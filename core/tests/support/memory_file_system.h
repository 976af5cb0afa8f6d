// A file system held in memory, for tests and fuzz targets that run files
// through thousands of small cases: each a map from a name to its bytes.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "tolmeris/file_system.h"

namespace tolmeris::test {

class MemoryFileSystem : public FileSystem {
 public:
  std::unique_ptr<File> open(const std::string& path, OpenMode mode, Share share = Share::readWrite,
                             FileError* error = nullptr) override;
  bool rename(const std::string& from, const std::string& to, bool replace) override;
  bool remove(const std::string& path) override;
  bool exists(const std::string& path) override { return files_.count(path) != 0; }
  bool makeDirectory(const std::string&) override { return true; }

  // Direct access for tests.
  void put(const std::string& path, std::string bytes) {
    files_[path] = std::make_shared<std::string>(std::move(bytes));
  }
  std::string get(const std::string& path) const {
    auto it = files_.find(path);
    return it == files_.end() ? std::string() : *it->second;
  }
  const std::map<std::string, std::shared_ptr<std::string>>& files() const { return files_; }

 private:
  std::map<std::string, std::shared_ptr<std::string>> files_;
};

}  // namespace tolmeris::test
