// A benchmark database: `records` records of a full text of 40 words from a
// vocabulary of 50,000 (a rough Zipf law; record 1 holds a 5 KB body) and a
// code each, indexed by the indexing code with word positions, in `folder`
// (ending with its separator).
#pragma once

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "tolmeris/indexing/index_build.h"
#include "tolmeris/indexing/indexing_host.h"
#include "tolmeris/indexing/record_analysis.h"
#include "tolmeris/definition_file.h"
#include "tolmeris/field_types.h"
#include "tolmeris/file_system.h"

namespace tolmeris::bench {

// Makes up a reproducible archive in a folder and indexes it, so that a benchmark has something to
// measure against. Generated text goes to an input file, the analysis turns that into key records,
// these are sorted in memory, and the build makes the indexes from them. The order is fixed, as
// each stage takes what the one before left in the folder or in memory. Any failed step prints a
// message and ends the process with status 1, so a caller that gets a result back has a finished
// database.
[[noreturn]] inline void fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::exit(1);
}

inline void put(FileSystem& fs, const std::string& path, const std::string& bytes) {
  auto f = fs.open(path, OpenMode::createAlways, Share::none);
  // Empty content skips the write but still creates and flushes the file, which the empty index
  // files below rely on.
  if (!f || (!bytes.empty() && !f->write(0, bytes.data(), bytes.size())) || !f->flush()) fail("cannot write " + path);
}

// Spells n * 7919 + 3 in base 20, lowest digit first, padded with 'a' to 4 + n % 6 letters: 1
// gives 7922, so "ctzaa1". The number at the end keeps words of different n distinct.
inline std::string wordOf(size_t n) {
  static const char letters[] = "abcdefghilmnoprstuvz";
  std::string w;
  for (size_t v = n * 7919 + 3; w.size() < 4 + n % 6; v /= 20) w.push_back(letters[v % 20]);
  return w + std::to_string(n);
}

struct BenchDatabase {
  definition::Definition def;
  std::string first;  // record 1's body
  uint64_t indexBytes = 0;
};

inline BenchDatabase buildBenchDatabase(FileSystem& base, const std::string& folder, char sep, size_t records) {
  using Clock = std::chrono::steady_clock;
  // The references below alias this result's members, so filling them fills what is returned.
  BenchDatabase out;
  definition::Definition& def = out.def;
  std::string& first = out.first;
  uint64_t& indexBytes = out.indexBytes;
  definition::FieldEntry body;
  body.number = 1, body.name = "Testo", body.code = "TES", body.type = kFullText, body.length = 20;
  definition::FieldEntry code;
  code.number = 2, code.name = "Codice", code.code = "COD", code.type = kAlphanumeric, code.length = 12;
  def.header = definition::makeHeader("Bench", 1, 1, 2026, 0, 0, 0, {});
  def.options = definition::makeOptions();
  def.setOptionByte(definition::kWordPositions, 1);
  def.setOptionByte(definition::kKeyRuleSecond, 1);
  def.fields = {body, code};

  // The input: record 1 a 5 KB body, the others 40 words.
  const auto t0 = Clock::now();
  // The cubed draw favours low numbers: 0.5 gives 0.125 * 50000 = 6250, so about half the words
  // come from the first eighth.
  constexpr size_t kVocabulary = 50000;
  std::mt19937 random(11);
  std::string input;
  while (first.size() < 5000) first += (first.empty() ? "" : " ") + wordOf(random() % 2000);
  for (size_t r = 0; r < records; ++r) {
    std::string value = r == 0 ? first : std::string();
    for (size_t w = 0; r > 0 && w < 40; ++w) {
      // Small numbers are common: a rough Zipf law.
      const size_t n =
          static_cast<size_t>(std::pow(static_cast<double>(random() % 100000) / 100000.0, 3) * kVocabulary);
      value += (w ? " " : "") + wordOf(n);
    }
    // '~' ends each value and \x02 the record; codes count from 1, so record 1 has C1.
    input += value + "~C" + std::to_string(r + 1) + "~\x02";
  }
  put(base, folder + "input.dat", input);
  put(base, folder + "ftext.ind", "");
  put(base, folder + "fimg.ind", "");
  put(base, folder + "fdef.def", definition::writeDefinition(def));
  indexing::IndexingHost host;
  indexing::AnalysisSettings settings;
  // Drops the ending separator, which is passed on its own.
  settings.databaseFolder = folder.substr(0, folder.size() - 1);
  settings.separator = sep;
  settings.inputPath = folder + "input.dat";
  settings.definition = &def;
  indexing::MemoryKeySink sink;
  const auto analysis = indexing::analizzaRecord(base, settings, host, sink);
  if (analysis.result != 1) fail("analysis failed");
  std::string sorted;
  indexing::sortKeyRecords(sink.bytes, &sorted);
  sink.bytes.clear();
  indexing::BuildSettings build;
  build.databaseFolder = settings.databaseFolder;
  build.separator = sep;
  build.fields = &def.fields;
  build.wordPositions = true;
  build.nextRecord = analysis.nextRecord;
  if (indexing::buildIndexes(base, sorted, build, host).result != 1) fail("build failed");
  sorted.clear();
  // ftext.ind already exists, empty, from above, so the move must replace it.
  if (!base.rename(folder + "ftext.new", folder + "ftext.ind", true) ||
      !base.rename(folder + "fpnt.new", folder + "fpnt.pnt", true))
    fail("cannot move the texts in");
  if (!base.exists(folder + "fstrbin2.pnt")) put(base, folder + "fstrbin2.pnt", "");
  if (auto f = base.open(folder + "find1.ind", OpenMode::read); !f || !f->size(&indexBytes)) fail("no index");
  // The clock started before the text was generated, so the time covers more than indexing.
  std::printf("%zu records indexed in %.1f s; find1.ind %.1f MB\n", records,
              std::chrono::duration<double>(Clock::now() - t0).count(), static_cast<double>(indexBytes) / 1e6);

  return out;
}

}  // namespace tolmeris::bench
