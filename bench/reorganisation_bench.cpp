// The four reorganisations of a database's files, timed on a database of
// `records` records (bench_database.h) of which one in ten has been deleted
// by the deletion road (its keys taken out, its entries' blocks copied to
// the end of the adjacency file): for each run its analysis and its
// rewrite with the commit, the megabytes of files rewritten per second and
// the bytes saved, with wall and processor seconds and the machine's load.
//
// The deletion road copies blocks of the adjacency files that grow with the
// archive (a deletion at 1,000,000 records adds about 10 MB of dead blocks),
// so that one in ten of a large archive cannot go through it within the
// files' 2 GB: `--marked-every N` marks one record in N deleted in fpnt.pnt
// only (text offset -1), as the road leaves its entry, for the texts' share.
//
//   reorganisation_bench [--dir D] [--records 100000] [--deleted-every 10] [--marked-every 0]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench_database.h"
#include "bench_timing.h"
#include "record_deletion.h"
#include "reorganisation.h"
#include "tolmeris/byte_order.h"

using namespace tolmeris;
using bench::Clock;

namespace {

double processSeconds() {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

double load() {
  double l[1] = {0};
  return getloadavg(l, 1) == 1 ? l[0] : -1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir = ".";
  size_t records = 100000;
  size_t every = 10;
  size_t marked = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--dir")) dir = argv[i + 1];
    if (!std::strcmp(argv[i], "--records")) records = std::strtoull(argv[i + 1], nullptr, 10);
    if (!std::strcmp(argv[i], "--deleted-every")) every = std::strtoull(argv[i + 1], nullptr, 10);
    if (!std::strcmp(argv[i], "--marked-every")) marked = std::strtoull(argv[i + 1], nullptr, 10);
  }
  auto posix = makePosixFileSystem();
  FileSystem& fs = *posix;
  const std::string folder = dir + "/tolm_reorganisation/";
  fs.makeDirectory(folder.substr(0, folder.size() - 1));
  const bench::BenchDatabase built = bench::buildBenchDatabase(fs, folder, '/', records);
  const int32_t next = static_cast<int32_t>(records) + 1;
  auto lock = fs.open(folder + "fdef.def", OpenMode::readWrite, Share::none);
  if (!lock) bench::fail("cannot open fdef.def");
  {
    uint8_t bytes[4];
    packLong(next, bytes);
    if (!lock->write(definition::kNextRecord, bytes, 4)) bench::fail("cannot write fdef.def");
    packLong(next - 1, bytes);
    if (!lock->write(definition::kLiveRecords, bytes, 4) || !lock->flush()) bench::fail("cannot write fdef.def");
  }
  indexing::IndexingHost host;
  const update::Report report = [](const char* c, const std::string& a, const std::string& b) {
    std::fprintf(stderr, "message %s %s %s\n", c, a.c_str(), b.c_str());
  };
  const update::Database db{fs, folder, built.def, *lock, 1, 1252};
  auto t0 = Clock::now();
  size_t deleted = 0;
  for (size_t r = 2; every && r <= records; r += every, ++deleted) {
    if (maintenance::cancellaRecord(db, host, static_cast<int32_t>(r), next, report) != 1) {
      std::fprintf(stderr, "record %zu, after %zu deletions\n", r, deleted);
      bench::fail("deletion failed");
    }
  }
  size_t markedCount = 0;
  if (marked) {
    auto pnt = fs.open(folder + "fpnt.pnt", OpenMode::readWrite, Share::none);
    uint8_t none[4];
    packLong(-1, none);
    for (size_t r = 3; pnt && r <= records; r += marked, ++markedCount) {
      if (!pnt->write((r - 1) * 30, none, 4)) bench::fail("cannot mark a record");
    }
    if (!pnt || !pnt->flush()) bench::fail("cannot mark the records");
  }
  std::printf("%zu records, %zu deleted in %.1f s, %zu more marked deleted\n", records, deleted, bench::seconds(t0),
              markedCount);

  const maintenance::DatabaseFolder readable{fs, folder, built.def};
  for (maintenance::Reorganisation run : {maintenance::Reorganisation::keys, maintenance::Reorganisation::pools,
                                          maintenance::Reorganisation::adjacency, maintenance::Reorganisation::texts}) {
    const char* name = run == maintenance::Reorganisation::keys        ? "key indexes"
                       : run == maintenance::Reorganisation::pools     ? "postings pools"
                       : run == maintenance::Reorganisation::adjacency ? "adjacency"
                                                                       : "texts";
    maintenance::ReorganisationHost none;
    maintenance::Figures figures;
    Clock::time_point wall = Clock::now();
    double cpu = processSeconds(), before = load();
    if (maintenance::analizza(run, readable, none, report, &figures) != 1) bench::fail("analysis failed");
    std::printf("%-15s analysis %8.3f s wall %8.3f s cpu  %9.1f MB in use of %9.1f MB  load %5.1f\n", name,
                bench::seconds(wall), processSeconds() - cpu, figures.used / 1e6, figures.total / 1e6, before);
    maintenance::RunFigures done;
    wall = Clock::now();
    cpu = processSeconds();
    before = load();
    if (maintenance::ristruttura(run, db, host, none, report, &done) != 1) bench::fail("run failed");
    const double s = bench::seconds(wall);
    std::printf("%-15s run      %8.3f s wall %8.3f s cpu %8.1f MB/s  %d files %9.1f MB rewritten, %9.1f MB saved  "
                "load %5.1f\n",
                name, s, processSeconds() - cpu, done.before / 1e6 / s, done.files, done.before / 1e6,
                (static_cast<double>(done.before) - static_cast<double>(done.after)) / 1e6, before);
  }
  return 0;
}
