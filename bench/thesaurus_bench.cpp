// Thesauri: how long saving and loading a hierarchical thesaurus of 100,000
// terms in 6 levels takes, through the same code as the tree editor's Ok and
// opening (the tree's terms, the file written beside the live one and moved
// over it; the file read, checked and turned into the editor's tree).
//
//   thesaurus_bench [terms, default 100000]
//
// Targets: a load under 100 ms and a save under 200 ms natively.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_timing.h"
#include "term_tree.h"
#include "thesaurus_store.h"
#include "tolmeris/file_system.h"
#include "tolmeris/platform_file_system.h"

using namespace tolmeris;
using tolmeris::bench::Clock;
using tolmeris::bench::ms;

namespace {

// A tree of `count` terms in 6 levels, each level about six times the one
// above, the sons spread evenly over the terms of the level above.
thesauri::TermTree makeTree(size_t count) {
  std::vector<size_t> levels{10};
  size_t total = 10;
  for (int l = 1; l < 6; ++l) {
    const size_t n = l == 5 ? count - std::min(count, total) : levels.back() * 6;
    levels.push_back(n);
    total += n;
  }
  thesauri::TermTree tree;
  std::vector<thesauri::TermTree::Id> above{thesauri::TermTree::kRoot};
  for (size_t l = 0; l < levels.size(); ++l) {
    std::vector<thesauri::TermTree::Id> made;
    for (size_t i = 0; i < levels[l]; ++i) {
      thesauri::TermTree::Id id = -1;
      const auto parent = above[i * above.size() / std::max<size_t>(levels[l], 1)];
      tree.add(parent, "voce " + std::to_string(l + 1) + "." + std::to_string(i), &id);
      made.push_back(id);
    }
    if (!made.empty()) above = std::move(made);
  }
  return tree;
}

}  // namespace

int main(int argc, char** argv) {
  const size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100000;
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "thesaurus_bench";
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "dict_001.ths").string();
  FileSystem& fs = platformFileSystem();
  const thesauri::Date date{14, 12, 2026};

  auto start = Clock::now();
  const thesauri::TermTree tree = makeTree(count);
  const double built = ms(start);

  constexpr int kRounds = 5;
  std::vector<double> saves, loads;
  size_t loaded = 0;
  for (int round = 0; round < kRounds; ++round) {
    start = Clock::now();
    const auto terms = tree.terms();
    if (!thesauri::saveThesaurus(fs, path, "Materie", date, terms)) {
      std::fprintf(stderr, "the save failed\n");
      return 1;
    }
    saves.push_back(ms(start));
    start = Clock::now();
    std::vector<thesaurus::Term> read;
    if (!thesauri::loadThesaurus(fs, path, date, &read)) {
      std::fprintf(stderr, "the load failed\n");
      return 1;
    }
    const thesauri::TermTree again(read);
    loads.push_back(ms(start));
    loaded = again.size();
  }
  const auto size = std::filesystem::file_size(path);
  std::filesystem::remove_all(folder);
  std::printf("thesaurus of %zu terms in 6 levels (%zu read back), %llu bytes; tree built in %.1f ms\n", tree.size(),
              loaded, static_cast<unsigned long long>(size), built);
  std::printf("save: best %.1f ms, median %.1f ms (target 200)\n", bench::Times(saves).at(0),
              bench::Times(saves).at(0.5));
  std::printf("load: best %.1f ms, median %.1f ms (target 100)\n", bench::Times(loads).at(0),
              bench::Times(loads).at(0.5));
  return 0;
}
