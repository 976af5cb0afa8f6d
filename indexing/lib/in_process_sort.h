// The sort of the key work file inside the calling process, through the sort
// library's format code: for the hosts that have no sort library to load
// (the headless runner, tests, benchmarks).
#pragma once

#include <string>

#include "indexing_host.h"
#include "tolmeris/file_system.h"

namespace tolmeris::indexing {

// Sorts `path` in place; its run files go to `runFolder`. 1 sorted, 0
// interrupted ("S036"), -1 failure (reported with the sort's codes).
int sortKeyFileInProcess(FileSystem& fs, const std::string& path, const std::string& runFolder, char separator,
                         IndexingHost& host);

}  // namespace tolmeris::indexing
