/*
 * Runs the maintenance operations on a small indexed database for the tests. The constructor makes
 * the counts in fdef.def agree with the records. Deleting, restoring and settling each take an
 * exclusive lock on fdef.def, hold it until they return and collect their reports in `messages`.
 * They work through `files` when a test passes one, for example to inject faults, while the
 * readers of the log and counts use the fixture's own `fs`.
 */
#include "maintenance_fixture.h"

#include "tolmeris/indexing/in_process_sort.h"
#include "tolmeris/indexing/index_merge.h"
#include "tolmeris/indexing/indexing_run.h"
#include "tolmeris/byte_order.h"

namespace tolmeris::test {

// Records are numbered from 1, so three of them give a next number of 4 and a live count of 3.
MaintenanceDatabase::MaintenanceDatabase(definition::Definition definition,
                                         const std::vector<std::vector<std::string>>& records)
    : RewriteDatabase(std::move(definition), records), next(static_cast<int32_t>(records.size()) + 1) {
  std::string bytes = fs.get(folder() + "fdef.def");
  packLong(next, reinterpret_cast<uint8_t*>(bytes.data()) + definition::kNextRecord);
  packLong(next - 1, reinterpret_cast<uint8_t*>(bytes.data()) + definition::kLiveRecords);
  fs.put(folder() + "fdef.def", bytes);
  // The restore's sort file and the sort's work both use this folder.
  fs.makeDirectory("local");
}

namespace {

// Joins the code and the non-empty arguments with colons, as in "code:a:b". The vector is held by
// reference and must outlive the returned function.
update::Report recorder(std::vector<std::string>& messages) {
  return [&messages](const char* code, const std::string& a, const std::string& b) {
    messages.push_back(std::string(code) + (a.empty() ? "" : ":" + a) + (b.empty() ? "" : ":" + b));
  };
}

}  // namespace

int MaintenanceDatabase::deleteRecord(int32_t record, FileSystem* files, maintenance::Deleted* out,
                                      const update::PreparedRemoval* prepared) {
  FileSystem& use = files ? *files : fs;
  auto lock = use.open(folder() + "fdef.def", OpenMode::readWrite, Share::none);
  if (!lock) return -1;
  maintenance::Database db{use, folder(), indexed.def, *lock, 1, 1252};
  return maintenance::cancellaRecord(db, indexed.host, record, next, recorder(messages), out, nullptr, prepared);
}

// Returns -1 when the definition cannot be locked. The merge is passed in as a callback that sorts
// the request's key file and then merges it into the indexes, all on the same file system, so
// injected faults reach these steps too.
int MaintenanceDatabase::restore(int32_t record, const maintenance::VersioneLog& version, FileSystem* files) {
  FileSystem& use = files ? *files : fs;
  auto lock = use.open(folder() + "fdef.def", OpenMode::readWrite, Share::none);
  if (!lock) return -1;
  maintenance::Database db{use, folder(), indexed.def, *lock, 1, 1252};
  const auto merge = [&](const maintenance::MergeRequest& request) {
    const int sorted = indexing::sortKeyFileInProcess(use, request.sortPath, "local", '/', indexed.host);
    // A sort that yields nothing counts as a failure as well, and the merge is not tried.
    if (sorted <= 0) return -1;
    indexing::MergeSettings settings;
    settings.databaseFolder = "db";
    settings.separator = '/';
    settings.fields = &indexed.def.fields;
    settings.wordPositions = indexed.def.optionByte(definition::kWordPositions) == 1;
    // The library's positional order: the record as "next", the database's next record as "first".
    settings.nextRecord = request.record;
    settings.firstRecord = request.nextRecord;
    settings.restore = true;
    return indexing::mergeNewKeys(use, request.sortPath, settings, indexed.host).result;
  };
  return maintenance::ripristinaRecord(db, indexed.host, record, next, version, "local/fsortind.ind", merge,
                                       recorder(messages));
}

// Takes the last version found in the log. -2 means that the record has none, apart from the -1 of
// a failed lock.
int MaintenanceDatabase::restoreLast(int32_t record, FileSystem* files) {
  const auto found = versions(record);
  if (found.empty()) return -2;
  return restore(record, found.back(), files);
}

std::vector<deletion_log::Entry> MaintenanceDatabase::logEntries() {
  const std::string log = fs.get(folder() + deletion_log::kFileName);
  return deletion_log::readEntries({reinterpret_cast<const uint8_t*>(log.data()), log.size()});
}

std::vector<maintenance::VersioneLog> MaintenanceDatabase::versions(int32_t record) {
  const std::string log = fs.get(folder() + deletion_log::kFileName);
  return maintenance::cercaVersioniLog({reinterpret_cast<const uint8_t*>(log.data()), log.size()}, record);
}

// Returns 0 both when the lock is refused and when the repair fails, so 1 alone means settled.
int MaintenanceDatabase::settle(FileSystem* files) {
  FileSystem& use = files ? *files : fs;
  auto lock = use.open(folder() + "fdef.def", OpenMode::readWrite, Share::none);
  if (!lock) return 0;
  const update::Database db{use, folder(), indexed.def, *lock, 1, 1252};
  return update::settleUnfinishedUpdates(db, indexed.host, recorder(messages)) ? 1 : 0;
}

int32_t MaintenanceDatabase::liveRecords() {
  const std::string bytes = fs.get(folder() + "fdef.def");
  return unpackLong(reinterpret_cast<const uint8_t*>(bytes.data()) + definition::kLiveRecords);
}

// Gives the view with its records renumbered, to compare databases whose numbers differ. Records
// missing from `numbers` are dropped, and so is a key left without records: with {1 to 1, 3 to 2},
// a key held only by record 2 disappears. The key's two counts are copied, not worked out again.
LiveView renumbered(const LiveView& view, const std::map<int32_t, int32_t>& numbers) {
  LiveView out;
  for (const auto& [where, key] : view) {
    LiveKey k;
    k.records = key.records;
    k.occurrences = key.occurrences;
    for (const auto& [record, positions] : key.positions) {
      const auto to = numbers.find(record);
      if (to != numbers.end()) k.positions[to->second] = positions;
    }
    if (!k.positions.empty()) out[where] = k;
  }
  return out;
}

}  // namespace tolmeris::test
