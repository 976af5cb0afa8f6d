// A database that has been worked on: records indexed by the real indexing
// code, then some deleted and some rewritten by the real update roads, so
// that its pools, adjacency files and texts hold dead space and its indexes
// dead keys. With what a reorganisation must keep: every record's stored
// text, the live view of the indexes and the answers of a set of queries.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "maintenance_fixture.h"
#include "reorganisation.h"

namespace tolmeris::test {

struct BusyDatabase : MaintenanceDatabase {
  // `records` records, a few of them deleted and some rewritten.
  explicit BusyDatabase(int records = 48);

  // Runs a reorganisation through `files` (the database's own when null)
  // with the database lock's definition opened through it.
  int reorganise(maintenance::Reorganisation run, FileSystem* files = nullptr,
                 maintenance::ReorganisationHost* host = nullptr, maintenance::RunFigures* out = nullptr);
  int analyse(maintenance::Reorganisation run, maintenance::Figures* out, maintenance::ReorganisationHost* host = nullptr);

  // The records each query of a fixed set finds (the engine's query texts).
  std::map<std::string, std::vector<int32_t>> answers();
  // Bytes of a file of the database ("" absent).
  std::string file(const std::string& name) { return fs.exists(folder() + name) ? fs.get(folder() + name) : ""; }
  // Names of the files of the database folder.
  std::vector<std::string> names();
};

// The files that `run` rewrites (those of the busy database that exist).
std::vector<std::string> filesOf(maintenance::Reorganisation run);

// Every run, for tables of cases.
inline constexpr maintenance::Reorganisation kRuns[] = {
    maintenance::Reorganisation::pools, maintenance::Reorganisation::keys, maintenance::Reorganisation::adjacency,
    maintenance::Reorganisation::texts};
const char* runName(maintenance::Reorganisation run);

}  // namespace tolmeris::test
