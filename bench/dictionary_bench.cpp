// Dictionaries: a synonym dictionary of 50,000 groups opened as its editor
// opens it (the dictionary held, copied into the working copy in pieces of
// 32,000 bytes, its records read and every word indexed) and a group checked
// against it (verificaGruppo); a table field's value list of 10,000 values
// opened and saved as its editor does (held, read; written beside, looked at
// again and moved over).
//
//   dictionary_bench [groups, default 50000] [values, default 10000]
//
// Targets: the synonym editor opened under 2 s under Wine, a group check
// under 1 ms; the table loaded and saved under 100 ms natively.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_timing.h"
#include "synonym_editor.h"
#include "table_dictionary.h"
#include "tolmeris/file_system.h"
#include "tolmeris/platform_file_system.h"

using namespace tolmeris;
using tolmeris::bench::Clock;
using tolmeris::bench::ms;

namespace {

std::string word(const char* stem, size_t n) {
  return std::string(stem) + std::to_string(n);
}

}  // namespace

int main(int argc, char** argv) {
  const size_t groups = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 50000;
  const size_t values = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 10000;
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "dictionary_bench";
  std::filesystem::create_directories(folder);
  FileSystem& fs = platformFileSystem();

  // Three words a group; every tenth group replaced once, as a dictionary
  // in use holds deleted records.
  std::string file;
  for (size_t g = 0; g < groups; ++g) {
    const std::vector<std::string> words = {word("parola", g), word("sinonimo", g), word("termine", g)};
    std::string record = thesaurus::synonymGroupRecord(*thesaurus::synonymGroupText(words));
    if (g % 10 == 0) {
      std::string deleted = record;
      deleted[4] = deleted[5] = deleted[6] = deleted[7] = '\xff';
      file += deleted;
    }
    file += record;
  }
  const std::string synonyms = (folder / "sino_001.ths").string();
  if (!replaceFileContent(fs, synonyms, file)) {
    std::fprintf(stderr, "the dictionary cannot be written\n");
    return 1;
  }

  constexpr int kRounds = 5;
  std::vector<double> opens, checks;
  size_t indexed = 0;
  for (int round = 0; round < kRounds; ++round) {
    auto start = Clock::now();
    thesauri::SynonymEdit edit;
    if (!thesauri::SynonymEdit::open(fs, synonyms, &edit)) {
      std::fprintf(stderr, "the dictionary cannot be opened\n");
      return 1;
    }
    const thesauri::SynonymIndex index = edit.index(1252);
    opens.push_back(ms(start));
    indexed = index.size();
    for (size_t i = 0; i < 1000; ++i) {
      std::vector<std::string> group = {word("nuova", i), word("Parola", i * 37 % groups), word("altra", i)};
      std::string typed = word("digitata", i);
      start = Clock::now();
      const thesauri::GroupCheck r = thesauri::checkGroup(group, typed, index);
      checks.push_back(ms(start));
      if (r.kind != thesauri::GroupCheck::clash) {
        std::fprintf(stderr, "a clash was not found\n");
        return 1;
      }
    }
    edit.cancel();
  }

  const std::string table = (folder / "ft5.tab").string();
  constexpr size_t kWidth = 40;
  std::vector<std::string> list;
  for (size_t v = 0; v < values; ++v) list.push_back(word("valore della tabella ", v));
  if (!replaceFileContent(fs, table, thesauri::tableBytes(list, kWidth))) {
    std::fprintf(stderr, "the table cannot be written\n");
    return 1;
  }
  std::vector<double> loads, saves;
  for (int round = 0; round < kRounds; ++round) {
    auto start = Clock::now();
    thesauri::TableEdit edit;
    if (!thesauri::TableEdit::open(fs, table, kWidth, &edit)) {
      std::fprintf(stderr, "the table cannot be opened\n");
      return 1;
    }
    loads.push_back(ms(start));
    std::vector<std::string> edited = edit.values();
    edited.push_back(word("aggiunto ", static_cast<size_t>(round)));
    start = Clock::now();
    if (!edit.save(edited)) {
      std::fprintf(stderr, "the table cannot be saved\n");
      return 1;
    }
    saves.push_back(ms(start));
  }
  const auto dictionaryBytes = std::filesystem::file_size(synonyms);
  const auto tableSize = std::filesystem::file_size(table);
  std::filesystem::remove_all(folder);

  const bench::Times open(opens), check(checks), load(loads), save(saves);
  std::printf("synonym dictionary of %zu groups (%zu words), %llu bytes\n", groups, indexed,
              static_cast<unsigned long long>(dictionaryBytes));
  std::printf("editor opening: best %.1f ms, median %.1f ms (target 2000 under Wine)\n", open.min(), open.median());
  std::printf("group check: median %.4f ms, p99 %.4f ms, max %.4f ms over %zu (target 1)\n", check.median(),
              check.at(0.99), check.max(), check.size());
  std::printf("table of %zu values of %zu bytes, %llu bytes\n", values, kWidth,
              static_cast<unsigned long long>(tableSize));
  std::printf("table load: best %.1f ms, median %.1f ms; save: best %.1f ms, median %.1f ms (target 100 each)\n",
              load.min(), load.median(), save.min(), save.median());
  return 0;
}
