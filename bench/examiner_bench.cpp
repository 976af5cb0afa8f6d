// The index examiner on a database of 1,000,000 records: a page of 32,767
// keys of the body's word index listed with both counts in readable form
// (and, under Windows, put into a list box as the examiner does), the
// records of a key with 100,000 postings turned into the record list, and a
// typed key found by binary search.
//
//   examiner_bench [keys, default 1000000]
//
// Targets: the page under 300 ms natively (under 2 s under Wine), the
// records of the key under 100 ms, a typed key under 5 ms.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "bench_timing.h"
#include "key_forms.h"
#include "key_records.h"
#include "tolmeris/index_files.h"
#include "tolmeris/key_list.h"
#include "tolmeris/platform_file_system.h"

using namespace tolmeris;
using tolmeris::bench::Clock;
using tolmeris::bench::ms;

namespace {

constexpr size_t kKey = 20;
constexpr int32_t kRecords = 1'000'000;

std::string keyOf(size_t i) {
  char key[32];
  std::snprintf(key, sizeof key, "parola%09zu", i);
  return key;
}

std::string wordIndex(size_t keys) {
  std::string out(keys * (kKey + keyindex::kEntryBytes), ' ');
  for (size_t i = 0; i < keys; ++i) {
    keyindex::KeyEntry e;
    e.postings = i % 13 == 0 ? keyindex::kNone : 0;
    e.records = 1 + static_cast<int32_t>(i % 97);
    e.occurrences = 3 * e.records;
    keyindex::encodeKeyRecord(reinterpret_cast<uint8_t*>(out.data()) + i * (kKey + keyindex::kEntryBytes), kKey,
                              keyOf(i), e);
  }
  return out;
}

double cpuMs(std::clock_t from) {
  return 1000.0 * static_cast<double>(std::clock() - from) / CLOCKS_PER_SEC;
}

}  // namespace

int main(int argc, char** argv) {
  const size_t keys = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1'000'000;
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "tolmeris_examiner_bench";
  std::filesystem::create_directories(folder);
  const std::string indexPath = (folder / "find1.ind").string();
  const std::string listPath = (folder / "fstrbin1.pnt").string();
  const std::string runsPath = (folder / "fstrbin2.pnt").string();
  FileSystem& fs = platformFileSystem();
  // A key of 100,000 records: every tenth record, as a list and as runs.
  std::vector<int32_t> postings;
  for (int32_t r = 1; r <= kRecords; r += 10) postings.push_back(r);
  std::string list, runs;
  keyindex::appendRecordList(list, postings);
  keyindex::appendBitmapRuns(runs, postings);
  for (const auto& [path, bytes] : {std::pair{indexPath, wordIndex(keys)}, std::pair{listPath, list},
                                    std::pair{runsPath, runs}}) {
    auto f = fs.open(path, OpenMode::createAlways);
    if (!f || !f->write(0, bytes.data(), bytes.size())) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }
  std::printf("index of %zu keys, %d records; a key of %zu postings\n", keys, kRecords, postings.size());

  // A page from the middle, with both counts.
  std::vector<double> pageTimes, pageCpu;
  std::vector<std::string> lines;
  const uint64_t middle = (keys / 2) * (kKey + keyindex::kEntryBytes);
  for (int run = 0; run < 10; ++run) {
    auto f = fs.open(indexPath, OpenMode::read, Share::read);
    lines.clear();
    lines.reserve(keylist::kPageCapacity);
    const std::clock_t cpu = std::clock();
    const auto start = Clock::now();
    const keylist::PageResult r = keylist::readKeyPage(
        *f, kKey, middle, keylist::kPageCapacity, [&](std::string_view k, const keyindex::KeyEntry& e) {
          lines.push_back(examiner::prefissoConteggi(true, true, e.records, e.occurrences) +
                          *examiner::chiaveLeggibile(k, 2));
        });
    pageTimes.push_back(ms(start));
    pageCpu.push_back(cpuMs(cpu));
    if (r.listed != keylist::kPageCapacity) std::fprintf(stderr, "short page: %zu\n", r.listed);
  }
  bench::report("page of 32,767 keys with counts", pageTimes);
  bench::report("  the same, CPU", pageCpu);
#ifdef _WIN32
  HWND box = CreateWindowExA(0, "LISTBOX", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_VSCROLL | LBS_USETABSTOPS, 0, 0,
                             300, 400, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  std::vector<double> screenTimes;
  for (int run = 0; box && run < 3; ++run) {
    const auto start = Clock::now();
    SendMessageA(box, WM_SETREDRAW, FALSE, 0);
    SendMessageA(box, LB_RESETCONTENT, 0, 0);
    for (const std::string& l : lines) SendMessageA(box, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(l.c_str()));
    SendMessageA(box, WM_SETREDRAW, TRUE, 0);
    UpdateWindow(box);
    screenTimes.push_back(ms(start));
  }
  bench::report("the page into a list box", screenTimes);
  if (box) DestroyWindow(box);
#endif

  // The records of the key, from each pool, into the bitmap and the list.
  std::vector<uint8_t> bitmap(examiner::bitmapBytes(kRecords + 1));
  for (const auto& [what, path, form] : {std::tuple{"records of a key (list)", listPath, keyindex::Pool::recordList},
                                         std::tuple{"records of a key (runs)", runsPath, keyindex::Pool::bitmapRuns}}) {
    std::vector<double> times;
    size_t found = 0;
    for (int run = 0; run < 10; ++run) {
      auto f = fs.open(path, OpenMode::read, Share::read);
      const auto start = Clock::now();
      if (examiner::postingsInBitmap(*f, form, 0, bitmap, kRecords) != examiner::PostingsEnd::ok) return 1;
      found = examiner::elencoRecord(bitmap).size();
      std::fill(bitmap.begin(), bitmap.end(), uint8_t{0});
      times.push_back(ms(start));
    }
    if (found != postings.size()) std::fprintf(stderr, "%zu records found\n", found);
    bench::report(what, times);
  }

  // Typed keys found again.
  std::vector<double> lookups;
  {
    auto f = fs.open(indexPath, OpenMode::read, Share::read);
    for (size_t i = 1; i < 200; ++i) {
      const std::string typed = keyOf((i * 7919) % keys | 1);
      std::string stored;
      const auto start = Clock::now();
      examiner::chiaveMemorizzata(typed, 2, 20, {}, &stored);
      keyindex::KeyEntry e;
      const examiner::LookupEnd end = examiner::cercaChiave(*f, kKey, stored, &e);
      lookups.push_back(ms(start));
      if (end == examiner::LookupEnd::readError) return 1;
    }
  }
  bench::report("a typed key found", lookups);
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return 0;
}
