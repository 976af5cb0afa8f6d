// A record's deletion and its restore from the deletion log, timed on a
// database of `records` records (bench_database.h) with word positions:
// records in the middle of the database deleted one after the other, each
// then restored (its keys sorted and merged by the indexing code into new
// copies of the indexes, which are moved over the live ones).
//
//   maintenance_bench [--dir D] [--records 100000] [--rounds 5]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "bench_database.h"
#include "bench_timing.h"
#include "tolmeris/indexing/in_process_sort.h"
#include "tolmeris/indexing/index_merge.h"
#include "tolmeris/indexing/indexing_run.h"
#include "log_versions.h"
#include "record_deletion.h"
#include "record_restore.h"
#include "tolmeris/byte_order.h"

#ifdef _WIN32
#include "tolmeris/win/win32_file_system.h"
#endif

using namespace tolmeris;
using bench::Clock;

namespace {

// The series is taken by value and moved into bench::Times, so the caller's vector stays as it was
// and one call can't disturb the next.
void printTimes(const char* what, std::vector<double> times) {
  const bench::Times t(std::move(times));
  std::printf("%-10s median %8.2f ms, min %8.2f, max %8.2f (%zu runs)\n", what, t.median(), t.min(), t.max(), t.size());
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir = ".";
  size_t records = 100000;
  int rounds = 5;
  // Options are read as pairs of name and value, two arguments at a step. A last name without its
  // value is passed over: with "--records 5000 --rounds", the rounds stay at 5.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--dir")) dir = argv[i + 1];
    if (!std::strcmp(argv[i], "--records")) records = std::strtoull(argv[i + 1], nullptr, 10);
    if (!std::strcmp(argv[i], "--rounds")) rounds = std::atoi(argv[i + 1]);
  }
#ifdef _WIN32
  FileSystem& fs = win::win32FileSystem();
  const char sep = '\\';
#else
  // `posix` owns the file system that `fs` refers to, so it has to live to the end of main.
  auto posix = makePosixFileSystem();
  FileSystem& fs = *posix;
  const char sep = '/';
#endif
  const std::string folder = dir + sep + "tolm_maintenance" + sep;
  const std::string local = dir + sep + "tolm_maintenance_local";
  // `folder` keeps its closing separator so that file names can be appended to it; the directory
  // itself is made without it.
  fs.makeDirectory(folder.substr(0, folder.size() - 1));
  fs.makeDirectory(local);
  const bench::BenchDatabase built = bench::buildBenchDatabase(fs, folder, sep, records);
  // The next record number is one past the last record, and the live count is one less than it:
  // 100000 records give 100001 and 100000.
  const int32_t next = static_cast<int32_t>(records) + 1;
  {
    // The inner block closes this exclusive handle before the rounds open the same file, again
    // with Share::none.
    auto def = fs.open(folder + "fdef.def", OpenMode::readWrite, Share::none);
    uint8_t bytes[4];
    packLong(next, bytes);
    if (!def || !def->write(definition::kNextRecord, bytes, 4)) bench::fail("cannot write fdef.def");
    packLong(next - 1, bytes);
    if (!def->write(definition::kLiveRecords, bytes, 4) || !def->flush()) bench::fail("cannot write fdef.def");
  }
  indexing::IndexingHost host;
  const maintenance::Report report = [](const char* c, const std::string& a, const std::string& b) {
    std::fprintf(stderr, "message %s %s %s\n", c, a.c_str(), b.c_str());
  };
  // The restore gets its sort and merge through this callback. The key file has to be sorted
  // before it is merged; a sort result of zero or less gives -1 and no merge is tried.
  const auto merge = [&](const maintenance::MergeRequest& request) {
    if (indexing::sortKeyFileInProcess(fs, request.sortPath, local, sep, host) <= 0) return -1;
    indexing::MergeSettings settings;
    settings.databaseFolder = folder.substr(0, folder.size() - 1);
    settings.separator = sep;
    settings.fields = &built.def.fields;
    settings.wordPositions = true;
    settings.nextRecord = request.record;
    settings.firstRecord = request.nextRecord;
    settings.restore = true;
    return indexing::mergeNewKeys(fs, request.sortPath, settings, host).result;
  };

  std::vector<double> deletions, restores;
  for (int round = 0; round < rounds; ++round) {
    // Each round takes another record, 7 further on: with 100000 records and 5 rounds, 50000,
    // 50007, 50014, 50021 and 50028. The last one must still lie within the database.
    const int32_t record = static_cast<int32_t>(records / 2) + round * 7;
    // One exclusive handle serves as the lock for both the deletion and the restore. It is opened
    // before the clock starts and let go at the end of the round, so that the next round can open
    // it.
    auto lock = fs.open(folder + "fdef.def", OpenMode::readWrite, Share::none);
    if (!lock) bench::fail("cannot open fdef.def");
    maintenance::Database db{fs, folder, built.def, *lock, 1, 1252};
    auto t0 = Clock::now();
    if (maintenance::cancellaRecord(db, host, record, next, report) != 1) bench::fail("deletion failed");
    deletions.push_back(bench::ms(t0));

    std::string log;
    // Reading the log and finding the record's versions fall between the two timings and count in
    // neither. The search works on a view of the bytes in `log`, so the string must not change
    // while it runs.
    if (!readWholeFile(fs, folder + "flogdb.log", &log)) bench::fail("no log");
    const auto versions =
        maintenance::cercaVersioniLog({reinterpret_cast<const uint8_t*>(log.data()), log.size()}, record);
    if (versions.empty()) bench::fail("no version");
    // The clock starts again here, so the restore's time holds its own work and the merge
    // callback's, but not the log search.
    t0 = Clock::now();
    if (maintenance::ripristinaRecord(db, host, record, next, versions.back(), local + sep + "fsortind.ind", merge,
                                      report) != 1)
      bench::fail("restore failed");
    restores.push_back(bench::ms(t0));
  }
  std::printf("%zu records\n", records);
  printTimes("deletion", deletions);
  printTimes("restore", restores);
  return 0;
}
