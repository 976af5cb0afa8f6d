// Saved searches and combined results: 10,000 saved searches of several
// databases written to profile.ini, then read and listed as the recall
// dialog lists them; union, intersection and complement of two result sets
// of 1,000,000 records, with a tenth of the records deleted.
//
//   saved_search_bench
//
// Targets: the listing under 100 ms natively (under 500 ms under Wine); each
// combination under 50 ms natively (200 ms under Wine).
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_timing.h"
#include "result_combination.h"
#include "tolmeris/platform_file_system.h"
#include "tolmeris/profile_file.h"
#include "tolmeris/result_bitmap.h"

using namespace tolmeris;
using tolmeris::bench::Clock;
using tolmeris::bench::ms;

namespace {

constexpr int kSearches = 10'000;
constexpr int32_t kRecords = 1'000'000;
constexpr int kRuns = 15;

void listing(FileSystem& fs, const std::string& path) {
  std::string file = profiles::encodeHeader();
  for (int i = 0; i < kSearches; ++i) {
    profiles::SavedSearch s;
    s.database = "Archivio " + std::to_string(i % 7);
    s.label = "ricerca " + std::to_string(i);
    s.shown = "TXT='regione' AND TIT='decreto " + std::to_string(i) + "' AND DAT=>'01/01/1990'";
    s.engine = "TXT=regione;TIT=decreto " + std::to_string(i);
    std::string r;
    if (!profiles::encodeRecord(s, &r)) return;
    if (i % 10 == 3) r[0] = 0;  // a withdrawn one now and then
    file += r;
  }
  if (!replaceFileContent(fs, path, file)) {
    std::printf("cannot write %s\n", path.c_str());
    return;
  }
  std::vector<double> times;
  size_t shown = 0;
  for (int run = 0; run < kRuns; ++run) {
    const auto t = Clock::now();
    profiles::Walk w;
    if (profiles::readProfiles(fs, path, &w) != profiles::Outcome::done) return;
    std::vector<std::string> entries;
    for (const auto& s : profiles::listed(w)) entries.push_back(profiles::entryText(s, false));
    shown = entries.size();
    times.push_back(ms(t));
  }
  std::printf("profile.ini of %d saved searches (%.1f MB), %zu listed\n", kSearches, file.size() / 1e6, shown);
  bench::report("read and list", times);
}

void combinations() {
  const int32_t next = kRecords + 1;
  const size_t size = results::bitmapSize(next);
  std::vector<uint8_t> a(size), b(size), deleted(size);
  uint32_t seed = 12345;
  for (int32_t r = 1; r < next; ++r) {
    seed = seed * 1103515245u + 12345u;
    if (seed >> 31) results::include(a, r);
    if ((seed >> 17) & 1) results::include(b, r);
    if (r % 10 == 0) results::include(deleted, r);
  }
  auto drop = [&](std::span<uint8_t> set) {
    for (size_t i = 0; i < set.size(); ++i) set[i] &= static_cast<uint8_t>(~deleted[i]);
    return true;
  };
  const struct {
    const char* name;
    frame::Combination op;
  } ops[] = {{"union", frame::Combination::unionOf},
             {"intersection", frame::Combination::intersection},
             {"complement", frame::Combination::complement}};
  for (const auto& op : ops) {
    std::vector<double> times;
    int64_t count = 0;
    for (int run = 0; run < kRuns; ++run) {
      std::vector<uint8_t> out;
      const auto t = Clock::now();
      frame::combineResults(op.op, {a, 1}, {b, 1}, next, drop, &out, &count);
      times.push_back(ms(t));
    }
    std::printf("%s of 1,000,000 records: %lld left\n", op.name, static_cast<long long>(count));
    bench::report(op.name, times);
  }
}

}  // namespace

int main() {
  FileSystem& fs = platformFileSystem();
  const std::string path = (std::filesystem::temp_directory_path() / "saved_search_bench.ini").string();
  listing(fs, path);
  fs.remove(path);
  combinations();
  return 0;
}
