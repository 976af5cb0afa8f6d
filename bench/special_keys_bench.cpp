// The readable forms of special keys: law-reference keys turned into their
// citations and kept once per citation, as the special key list shows a page
// of them, counted per second; the citations of key patterns that the query
// dialog writes into its display text; under Windows a page of 32,767
// law-reference keys read from an index file into the special key list's
// list box and shown, as the key list dialog reads it; and the structure-line
// filter of a two-sub-field query over 100,000 records, every record in the
// result it filters (the most it has to read).
//
//   special_keys_bench [--keys 200000] [--records 100000]
//
// Targets: 200,000 citations a second natively; under Wine the page on
// screen in under 2 s and the two-sub-field query in under 1 s.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include <filesystem>

#ifdef _WIN32
#include <windows.h>

#include "tolmeris/win/key_list_pages.h"
#endif

#include "act_terms.h"
#include "bench_timing.h"
#include "field_entry.h"
#include "structure_filter.h"
#include "tolmeris/citation.h"
#include "tolmeris/field_types.h"
#include "tolmeris/index_files.h"
#include "tolmeris/platform_file_system.h"
#include "tolmeris/record_store.h"
#include "tolmeris/result_bitmap.h"

using namespace tolmeris;

namespace {

// A law-reference key of a random act: kind, body, date, number, article.
std::string randomKey(std::mt19937& rng) {
  auto pick = [&](int n) { return static_cast<int>(std::uniform_int_distribution<int>(0, n - 1)(rng)); };
  static const char kinds[] = "123456789AB";
  static const char* regions[] = {"FV", "LA", "TO", "MA", "CA", "PI", "LO", "VE"};
  static const char* ministries[] = {"BC", "LP", "TE", "FI", "IN", "SA"};
  const char kind = kinds[pick(11)];
  char key[32];
  const char* body = kind == '2' ? regions[pick(8)] : (kind == '3' || kind == '7') ? ministries[pick(6)] : "00";
  const int year = 50 + pick(50), month = 1 + pick(12), day = 1 + pick(28);
  if (kind == '8' || kind == 'B') {
    std::snprintf(key, sizeof key, "%c%s%02d%02d%02d%010d000000", kind, body, year, month, day, pick(100000));
  } else {
    std::snprintf(key, sizeof key, "%c%s%02d%02d%02d%04d000000%03d%03d", kind, body, year, month, day, pick(2000),
                  pick(4) == 0 ? 0 : pick(60), pick(5) == 0 ? 0 : pick(3));
  }
  return key;
}

void writeFile(const std::string& path, const std::string& bytes) {
  auto f = platformFileSystem().open(path, OpenMode::createAlways);
  if (!f || !f->write(0, bytes.data(), bytes.size())) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

#ifdef _WIN32
// A page of the special key list on screen: an index of `keys` sorted
// law-reference keys read from its start into a sorted list box, each
// citation once, as GetListaChiaviSpec does, and the list drawn.
void keyListPage(const std::filesystem::path& folder, std::vector<std::string> keys) {
  constexpr size_t kKey = 25;
  std::sort(keys.begin(), keys.end());
  std::string index(keys.size() * (kKey + keyindex::kEntryBytes), '\0');
  for (size_t i = 0; i < keys.size(); ++i) {
    keyindex::KeyEntry e;
    e.postings = static_cast<int32_t>(i * 8);
    e.records = e.occurrences = 1;
    keyindex::encodeKeyRecord(reinterpret_cast<uint8_t*>(index.data()) + i * (kKey + keyindex::kEntryBytes), kKey,
                              keys[i], e);
  }
  const std::string path = (folder / "find2.ind").string();
  writeFile(path, index);
  HWND window = CreateWindowExA(0, "STATIC", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 500, 450, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
  HWND list = CreateWindowExA(0, "LISTBOX", "", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_SORT,
                              5, 5, 470, 370, window, nullptr, GetModuleHandleA(nullptr), nullptr);
  HWND count = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 5, 380, 100, 20, window, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
  std::vector<double> wall, cpu;
  LRESULT lines = 0;
  for (int run = 0; window && list && run < 3; ++run) {
    win::KeyListPages pages(nullptr, win::KeyListTarget{"Riferimenti", path, kKey, kLawReference, false, nullptr});
    pages.listDistinctForms();
    const double c = bench::processCpuSeconds();
    const auto start = bench::Clock::now();
    if (pages.read(window, list, count) != win::kPageRead) std::fprintf(stderr, "the page was not read\n");
    UpdateWindow(list);
    wall.push_back(bench::seconds(start));
    cpu.push_back(bench::processCpuSeconds() - c);
    lines = SendMessageA(list, LB_GETCOUNT, 0, 0);
  }
  if (window) DestroyWindow(window);
  std::printf("special key list page: %zu keys in the index, %ld lines shown\n", keys.size(),
              static_cast<long>(lines));
  for (size_t i = 0; i < wall.size(); ++i)
    std::printf("  page on screen: %.3f s wall, %.3f s CPU (target under 2 s under Wine)\n", wall[i], cpu[i]);
}
#endif

// Records of a structure field of acts (kind, year, date) in a text file and
// its record entries; one record in ten has a line of "legge" and 2001, and
// one in ten has both but on two lines.
void structureQuery(const std::filesystem::path& folder, int32_t records) {
  std::string text, pnt;
  std::vector<std::string> values(2);
  for (int32_t r = 0; r < records; ++r) {
    values[0] = "titolo dell'atto " + std::to_string(r);
    switch (r % 10) {
      case 0: values[1] = "legge|2001|05052001\r\ndecreto|1998|01021998"; break;
      case 1: values[1] = "legge|1998|03031998\r\ndecreto|2001|04042001"; break;
      default: values[1] = "decreto|" + std::to_string(1950 + r % 70) + "|01011990"; break;
    }
    const std::string t = records::composeRecordText(values);
    records::RecordPnt e;
    e.textOffset = static_cast<int32_t>(text.size());
    e.textLength = static_cast<int32_t>(t.size());
    text += t;
    std::string entry(records::kPntEntrySize, '\0');
    records::packPnt(e, reinterpret_cast<uint8_t*>(entry.data()));
    pnt += entry;
  }
  writeFile((folder / "fpnt.pnt").string(), pnt);
  writeFile((folder / "ftext.ind").string(), text);
  const std::vector<definition::FieldEntry> fields = {
      test::fieldEntry("TIT", kFullText),
      test::fieldEntry("STR", kStructure,
                       {test::fieldEntry("TIP", kAlphanumericSpan), test::fieldEntry("ANO", kInteger),
                        test::fieldEntry("DTA", kDate)})};
  const int32_t next = records + 1;
  for (int run = 0; run < 3; ++run) {
    std::vector<uint8_t> result(results::bitmapSize(next), 0xFF);
    for (int32_t r = next; r <= static_cast<int32_t>(result.size() * 8); ++r)
      result[static_cast<size_t>(r - 1) / 8] &= static_cast<uint8_t>(~(1u << ((r - 1) % 8)));
    FileSystem& fs = platformFileSystem();
    const double c = bench::processCpuSeconds();
    const auto start = bench::Clock::now();
    auto p = fs.open((folder / "fpnt.pnt").string(), OpenMode::read, Share::read);
    auto t = fs.open((folder / "ftext.ind").string(), OpenMode::read, Share::read);
    if (!p || !t) {
      std::fprintf(stderr, "cannot read the records in %s\n", folder.string().c_str());
      std::exit(1);
    }
    const auto groups = ascora::structureGroups("TIP='legge'; ANO='2001'; DTA='~'#", fields);
    const ascora::FilterRun f = ascora::filterStructureLines(*p, *t, false, result, next, groups, fields);
    const double s = bench::seconds(start);
    std::printf("two-sub-field same-line query: %d records read, %lld kept, %.3f s wall, %.3f s CPU"
                " (target under 1 s under Wine)\n",
                static_cast<int>(f.checked), static_cast<long long>(f.checked - f.cleared), s, bench::processCpuSeconds() - c);
  }
}

}  // namespace

int main(int argc, char** argv) {
  size_t count = 200000;
  int32_t records = 100000;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--keys")) count = std::strtoull(argv[i + 1], nullptr, 10);
    if (!std::strcmp(argv[i], "--records")) records = static_cast<int32_t>(std::strtol(argv[i + 1], nullptr, 10));
  }
  std::mt19937 rng(57);
  std::vector<std::string> keys(count);
  for (std::string& k : keys) k = randomKey(rng);
  // One key in five differs from the one before only in a paragraph of no
  // article, which no citation shows: the list keeps the first of the two.
  for (size_t i = 4; i < keys.size(); i += 5) {
    keys[i - 1].replace(19, 6, "000000");
    keys[i] = keys[i - 1];
    keys[i][24] = '1';
  }

  // Citations made and kept once, page by page as the list shows them.
  constexpr size_t kPage = 32767;
  size_t shown = 0;
  std::string text;
  const auto start = bench::Clock::now();
  for (size_t first = 0; first < keys.size(); first += kPage) {
    std::unordered_set<std::string> page;
    for (size_t i = first; i < std::min(keys.size(), first + kPage); ++i) {
      if (citation::formattaEstremi(keys[i], &text) != citation::Problem::none) continue;
      if (page.insert(text).second) ++shown;
    }
  }
  const double s = bench::seconds(start);
  std::printf("law-reference citations: %zu keys, %zu shown, %.3f s, %.0f keys/s\n", keys.size(), shown, s,
              static_cast<double>(keys.size()) / s);

  // Citations of patterns: each key with its paragraph and article left open.
  const auto patternStart = bench::Clock::now();
  size_t length = 0;
  for (std::string k : keys) {
    for (size_t i = 19; i < k.size(); ++i) k[i] = '?';
    length += ascora::testoRiferimentoQuery(k).size();
  }
  const double ps = bench::seconds(patternStart);
  std::printf("pattern citations: %zu patterns, %.3f s, %.0f patterns/s (%zu characters)\n", keys.size(), ps,
              static_cast<double>(keys.size()) / ps, length);

  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "tolmeris_special_keys_bench";
  std::filesystem::create_directories(folder);
#ifdef _WIN32
  keys.resize(std::min<size_t>(keys.size(), 32767));
  keyListPage(folder, keys);
#endif
  structureQuery(folder, records);
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return 0;
}
