// The sort of the key work file inside the calling process, through the sort
// library's format code: for the hosts that have no sort library to load
// (the headless runner, tests, benchmarks).
#pragma once

#include <cstdint>
#include <string>

#include "indexing_host.h"
#include "tolmeris/file_system.h"

namespace tolmeris::indexing {

// How the key work file is cut for the sort: as the product calls the sort
// library (a work-size factor of 1, on the machine's threads) unless a test
// asks for small chunks or a number of threads.
struct InProcessSort {
  uint64_t chunkBytes = 2'000'000;
  unsigned threads = 0;  // 0: as the machine has cores
};

// Sorts `path` in place; its run files go to `runFolder`. 1 sorted, 0
// interrupted ("S036"), -1 failure (reported with the sort's codes).
int sortKeyFileInProcess(FileSystem& fs, const std::string& path, const std::string& runFolder, char separator,
                         IndexingHost& host, const InProcessSort& how = {});

}  // namespace tolmeris::indexing
