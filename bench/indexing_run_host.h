// The host of the benchmarks' indexing runs: messages to the error output
// (but the progress ones), the key work file sorted in this process.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "tolmeris/file_system.h"
#include "tolmeris/indexing/in_process_sort.h"
#include "tolmeris/indexing/indexing_run.h"

namespace tolmeris::bench {

class IndexingRunHost : public indexing::RunHost {
 public:
  IndexingRunHost(FileSystem& fs, std::string work, char separator) : fs_(fs), work_(std::move(work)), sep_(separator) {}
  void message(std::string_view code, std::string_view insert, std::string_view) override {
    if (code != "H003" && code != "H004")
      std::fprintf(stderr, "message %.*s %.*s\n", int(code.size()), code.data(), int(insert.size()), insert.data());
  }
  int sortKeyFile(const std::string& path) override {
    return indexing::sortKeyFileInProcess(fs_, path, work_, sep_, *this);
  }
  int sortKeyFileForReading(const std::string& path, std::unique_ptr<indexing::SortedSource>* keys) override {
    return indexing::sortKeyFileForReadingInProcess(fs_, path, work_, sep_, *this, keys);
  }

 private:
  FileSystem& fs_;
  std::string work_;
  char sep_;
};

// The settings of a run on the database in `db` (its own local folder),
// with `system` as its system folder and the records of DBASE.DAT in `root`;
// the other settings as `settings` gives them.
inline indexing::RunSettings runSettings(const std::string& root, const std::string& db, const std::string& system,
                                         char separator, indexing::RunSettings settings = {}) {
  settings.databaseFolder = db;
  settings.systemFolder = system;
  settings.localFolder = db;
  settings.separator = separator;
  settings.inputPath = root + separator + "DBASE.DAT";
  return settings;
}

}  // namespace tolmeris::bench
