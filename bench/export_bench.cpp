// The save in input format, the export in each format and the sort of a
// result by a text field, timed on a database of `records` records
// (bench_database.h). Each figure gives wall and processor seconds and the
// machine's load when it ran.
//
//   export_bench [--dir D] [--records 100000]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "bench_database.h"
#include "bench_timing.h"
#include "record_export.h"
#include "record_sort.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/dump_file.h"
#include "tolmeris/sort/external_sort.h"

using namespace tolmeris;
using bench::Clock;

namespace {

// User and system time are added together over all threads of the process, so a stage that runs on
// several threads can show more processor seconds than wall seconds.
double processSeconds() {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

// One-minute load average of the machine, or -1 when the system gives no sample.
double load() {
  double l[1] = {0};
  return getloadavg(l, 1) == 1 ? l[0] : -1;
}

// The member initializers start the measurement, so declaring a Timer is what starts the clock.
// The load is sampled at that moment too, not when the figure is printed. The `::` is needed
// because the member `load` hides the function of the same name.
struct Timer {
  Clock::time_point wall = Clock::now();
  double cpu = processSeconds();
  double load = ::load();
  // Can be called without stopping anything: both times are differences from construction. The
  // caller's arguments are evaluated first, so a sizeOf in the call falls inside the measured
  // time. Megabytes are decimal: 50,000,000 bytes in 2 s print as 25.0 MB/s.
  void print(const char* what, uint64_t bytes) const {
    const double s = bench::seconds(wall);
    std::printf("%-34s %8.3f s wall %8.3f s cpu %8.1f MB/s  %9.1f MB  load %5.1f\n", what, s, processSeconds() - cpu,
                bytes / 1e6 / s, bytes / 1e6, load);
  }
};

// Gives 0 when the file cannot be opened, the same as for an empty file.
uint64_t sizeOf(FileSystem& fs, const std::string& path) {
  auto f = fs.open(path, OpenMode::read);
  uint64_t size = 0;
  if (f) f->size(&size);
  return size;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir = ".";
  size_t records = 100000;
  // Options are read in name and value pairs; an unknown name is skipped with its value, and a
  // last name without a value is ignored.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--dir")) dir = argv[i + 1];
    if (!std::strcmp(argv[i], "--records")) records = std::strtoull(argv[i + 1], nullptr, 10);
  }
  auto posix = makePosixFileSystem();
  FileSystem& fs = *posix;
  // Keeps its final slash because file names are appended to it directly; only makeDirectory gets
  // it without.
  const std::string folder = dir + "/tolm_export/";
  const std::string local = dir + "/tolm_export_local";
  fs.makeDirectory(folder.substr(0, folder.size() - 1));
  fs.makeDirectory(local);
  const bench::BenchDatabase built = bench::buildBenchDatabase(fs, folder, '/', records);
  std::printf("%zu records, ftext.ind %.1f MB\n", records, sizeOf(fs, folder + "ftext.ind") / 1e6);

  const auto openData = [&](const char* name) {
    auto f = fs.open(folder + name, OpenMode::read, Share::read);
    if (!f) bench::fail("cannot open the database");
    return f;
  };
  {
    auto pnt = openData("fpnt.pnt");
    auto text = openData("ftext.ind");
    auto out = fs.open(local + "/DBASE.DAT", OpenMode::createAlways, Share::none);
    const Timer t;
    const dump::DumpResult r = dump::writeRebuildDump(*pnt, *text, *out, built.def);
    if (r.status != dump::DumpStatus::ok) bench::fail("save in input format failed");
    t.print("save in input format", sizeOf(fs, local + "/DBASE.DAT"));
  }
  // Record numbers start at 1, so this is 1 to `records` in ascending order.
  std::vector<int32_t> all(records);
  std::iota(all.begin(), all.end(), 1);
  for (const auto& [format, name] : {std::pair{maintenance::ExportFormat::input, "export input (session)"},
                                     std::pair{maintenance::ExportFormat::dataEntry, "export data entry (8192)"},
                                     std::pair{maintenance::ExportFormat::free, "export free (session)"}}) {
    auto pnt = openData("fpnt.pnt");
    auto text = openData("ftext.ind");
    auto out = fs.open(local + "/export.dat", OpenMode::createAlways, Share::none);
    maintenance::ExportRequest request;
    request.format = format;
    request.records = all;
    // Cuts the request's own copy, so `all` stays whole for the next format and for the sort.
    if (format == maintenance::ExportFormat::dataEntry) request.records->resize(maintenance::kMaxDataEntryRecords);
    const Timer t;
    if (maintenance::exportRecords(*pnt, *text, built.def, request, *out).status != maintenance::ExportStatus::ok)
      bench::fail("export failed");
    // Closes the file before its size is taken, and the closing counts in the time.
    out.reset();
    t.print(name, sizeOf(fs, local + "/export.dat"));
  }
  {
    auto pnt = openData("fpnt.pnt");
    auto text = openData("ftext.ind");
    const std::string work = local + "/fsortind.ind";
    // Started before the work file is opened, so the figure covers writing the keys, the flush,
    // the sort and the read-back.
    const Timer t;
    auto out = fs.open(work, OpenMode::createAlways, Share::none);
    uint64_t at = 0;
    // Field 2, "Codice", a text field.
    const auto status = maintenance::writeSortRecords(
        *pnt, *text, built.def, 1, all,
        [&](std::string_view piece) {
          // Pieces go one after another: 100 bytes then 50 land at offsets 0 and 100. A false
          // result reports the failed write to writeSortRecords.
          const bool ok = out->write(at, piece.data(), piece.size());
          at += piece.size();
          return ok;
        },
        nullptr);
    if (status != maintenance::SortStatus::ok || !out->flush()) bench::fail("sort records failed");
    // The handle was opened with Share::none, and the sort takes this same path as both input and
    // output, so it is released first.
    out.reset();
    sorting::SortSettings settings;
    settings.runFolder = local;
    settings.separator = '/';
    settings.threads = sorting::machineSortThreads();
    sorting::sortFile(fs, work, work, settings);
    std::string bytes;
    if (!readWholeFile(fs, work, &bytes)) bench::fail("cannot read the sorted file");
    std::vector<int32_t> order;
    // Compares the count of records read back, not their order.
    if (!maintenance::readSortedRecords(bytes, records, &order) || order.size() != records) bench::fail("read-back failed");
    t.print("sort of the result by a text field", bytes.size());
  }
  return 0;
}
