// A database indexed by the real indexing code (the rewrite tests' fields
// and records), with the steps of the maintenance run on it: deletion,
// restore through the real sort and merge, and the repair.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "log_versions.h"
#include "record_deletion.h"
#include "record_restore.h"
#include "rewrite_fixture.h"

namespace tolmeris::test {

struct MaintenanceDatabase : RewriteDatabase {
  explicit MaintenanceDatabase(definition::Definition definition = rewriteDefinition(),
                               const std::vector<std::vector<std::string>>& records = rewriteRecords());

  // Each runs with the database lock's definition file opened through
  // `files` (the database's own file system when null).
  int deleteRecord(int32_t record, FileSystem* files = nullptr, maintenance::Deleted* out = nullptr,
                   const update::PreparedRemoval* prepared = nullptr);
  int restore(int32_t record, const maintenance::VersioneLog& version, FileSystem* files = nullptr);
  // Restores the only (or the last) version the log offers; -2 when none.
  int restoreLast(int32_t record, FileSystem* files = nullptr);
  // What the next writer of the database does first: the journal replayed,
  // a pending indexing replacement and a pending restore completed. 1 or 0.
  int settle(FileSystem* files = nullptr);

  std::vector<maintenance::VersioneLog> versions(int32_t record);
  std::vector<deletion_log::Entry> logEntries();
  int32_t liveRecords();
  int32_t nextRecord() const { return next; }

  int32_t next = 0;
};

// `view` with record numbers taken through `numbers` (old -> new); records
// not in it are dropped, and keys left without records with them.
LiveView renumbered(const LiveView& view, const std::map<int32_t, int32_t>& numbers);

}  // namespace tolmeris::test
