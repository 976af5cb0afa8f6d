// Key lists and thesaurus expansion: how long a page of 32,767 keys of a word
// index of 1,000,000 keys takes to read and put in display form (and, under
// Windows, to fill a list box with it, as the key list dialogs do), how long
// the word index of a synonym dictionary of 100,000 groups takes to build,
// and how long the terms below a thesaurus term with 10,000 descendants
// take to find and walk.
//
//   key_list_bench [keys, default 1000000]
//
// Targets: the page under 150 ms natively (on screen under 2 s under Wine),
// the synonym index under 100 ms, the walk under 10 ms.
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
#include "thesaurus_walks.h"
#include "tolmeris/index_files.h"
#include "tolmeris/key_list.h"
#include "tolmeris/platform_file_system.h"
#include "tolmeris/synonym_index.h"
#include "tolmeris/thesaurus_file.h"

using namespace tolmeris;
using tolmeris::bench::Clock;
using tolmeris::bench::ms;

namespace {

constexpr size_t kKey = 20;

std::string wordIndex(size_t keys) {
  std::string out(keys * (kKey + keyindex::kEntryBytes), '\0');
  char key[32];
  for (size_t i = 0; i < keys; ++i) {
    std::snprintf(key, sizeof key, "parola%09zu", i);
    keyindex::KeyEntry e;
    e.postings = i % 13 == 0 ? keyindex::kNone : static_cast<int32_t>(i * 8);
    e.records = e.occurrences = 1;
    keyindex::encodeKeyRecord(reinterpret_cast<uint8_t*>(out.data()) + i * (kKey + keyindex::kEntryBytes), kKey, key,
                              e);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const size_t keys = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1'000'000;
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "tolmeris_key_list_bench";
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "find1.ind").string();
  FileSystem& fs = platformFileSystem();
  {
    auto f = fs.open(path, OpenMode::createAlways);
    const std::string bytes = wordIndex(keys);
    if (!f || !f->write(0, bytes.data(), bytes.size())) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }
  // A page from the middle of the index, read and formatted.
  std::vector<double> pageTimes, pageCpu;
  std::vector<std::string> lines;
  const uint64_t middle = (keys / 2) * (kKey + keyindex::kEntryBytes);
  for (int run = 0; run < 10; ++run) {
    auto f = fs.open(path, OpenMode::read, Share::read);
    lines.clear();
    lines.reserve(keylist::kPageCapacity);
    const std::clock_t cpu = std::clock();
    const auto start = Clock::now();
    const keylist::PageResult r = keylist::readKeyPage(*f, kKey, middle, keylist::kPageCapacity, [&](std::string_view k) {
      lines.push_back(*keylist::formattaChiave(k, 1, false));
    });
    pageTimes.push_back(ms(start));
    pageCpu.push_back(1000.0 * static_cast<double>(std::clock() - cpu) / CLOCKS_PER_SEC);
    if (r.listed != keylist::kPageCapacity) std::fprintf(stderr, "short page: %zu\n", r.listed);
  }
  bench::report("page of 32,767 keys read", pageTimes);
  bench::report("  the same, CPU", pageCpu);
  std::vector<double> dateTimes;
  for (int run = 0; run < 10; ++run) {
    const auto start = Clock::now();
    size_t n = 0;
    for (size_t i = 0; i < lines.size(); ++i) n += keylist::formattaChiave("19990201", 10, false)->size();
    dateTimes.push_back(ms(start));
    if (!n) return 1;
  }
  bench::report("32,767 dates formatted", dateTimes);
#ifdef _WIN32
  // On screen: the page in a list box, redrawing held as the dialogs do.
  HWND list = CreateWindowExA(0, "LISTBOX", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_VSCROLL | LBS_SORT, 0, 0, 300,
                              400, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  std::vector<double> screenTimes;
  for (int run = 0; list && run < 3; ++run) {
    const auto start = Clock::now();
    SendMessageA(list, WM_SETREDRAW, FALSE, 0);
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    for (const std::string& l : lines) SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(l.c_str()));
    SendMessageA(list, WM_SETREDRAW, TRUE, 0);
    UpdateWindow(list);
    screenTimes.push_back(ms(start));
  }
  bench::report("page into a list box", screenTimes);
  if (list) DestroyWindow(list);
#endif
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);

  // The synonym dictionary's word index.
  std::string synonyms;
  for (int g = 0; g < 100'000; ++g) {
    const std::string n = std::to_string(g);
    synonyms += thesaurus::synonymGroupRecord("casa" + n + "|abitazione" + n + "|dimora" + n);
  }
  std::vector<double> indexTimes, indexCpu;
  size_t entries = 0;
  for (int run = 0; run < 5; ++run) {
    const std::clock_t cpu = std::clock();
    const auto start = Clock::now();
    const auto index = thesaurus::SynonymIndex::build(
        {reinterpret_cast<const uint8_t*>(synonyms.data()), synonyms.size()});
    indexTimes.push_back(ms(start));
    indexCpu.push_back(1000.0 * static_cast<double>(std::clock() - cpu) / CLOCKS_PER_SEC);
    entries = index.size();
  }
  std::printf("synonym dictionary: 100,000 groups, %zu words, %zu bytes\n", entries, synonyms.size());
  bench::report("synonym word index built", indexTimes);
  bench::report("  the same, CPU", indexCpu);

  // A thesaurus of 50,000 terms; the term "obiettivo" has 10,000 below it in
  // three levels, after 40,000 others in pre-order.
  std::vector<thesaurus::Term> terms;
  auto add = [&](std::string text, int32_t parent) {
    thesaurus::Term t;
    t.text = std::move(text);
    t.parent = parent;
    terms.push_back(std::move(t));
    return static_cast<int32_t>(terms.size() - 1);
  };
  for (int i = 0; i < 40'000; ++i) add("altro" + std::to_string(i), i % 10 == 0 ? -1 : static_cast<int32_t>(i - i % 10));
  const int32_t target = add("obiettivo", -1);
  for (int a = 0; a < 100; ++a) {
    const int32_t ta = add("a" + std::to_string(a), target);
    for (int b = 0; b < 99; ++b) add("b" + std::to_string(a) + "." + std::to_string(b), ta);
  }
  const ascora::TermTree tree(terms);
  std::vector<double> walkTimes;
  size_t below = 0;
  for (int run = 0; run < 20; ++run) {
    const auto start = Clock::now();
    below = 0;
    const size_t node = ascora::cercaNodoTesto(tree, tree.first(), "obiettivo");
    ascora::accodaDiscendenti(tree, tree.firstSon(node), [&](std::string_view) {
      ++below;
      return true;
    });
    walkTimes.push_back(ms(start));
  }
  std::printf("thesaurus: %zu terms, %zu below the term\n", terms.size(), below);
  bench::report("HIER term found and walked", walkTimes);
  return 0;
}
