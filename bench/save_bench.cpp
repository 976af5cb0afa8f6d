// The whole save of a modified record, as the modification window runs it,
// timed from the checks to the release of the lock, on a database of
// `records` records indexed by the indexing code (bench_database.h): the
// definition's rules read and checked, the database lock taken (fdef.def
// opened alone), the entry read again, the journal begun, the record
// rewritten in place (five words of its body changed for words that are keys
// already), the journal closed and the lock released. Rounds on records
// spread over the database; p50 and p99 printed.
//
//   save_bench [--dir D] [--records 100000] [--rounds 50]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench_database.h"
#include "bench_timing.h"
#include "tolmeris/entry/record_rules.h"
#include "record_save.h"
#include "tolmeris/definition_file.h"
#include "tolmeris/file_system.h"

#ifdef _WIN32
#include "tolmeris/win/win32_file_system.h"
#endif

using namespace tolmeris;
using bench::Clock;

namespace {

std::string wholeFile(FileSystem& fs, const std::string& path) {
  auto f = fs.open(path, OpenMode::read, Share::read);
  uint64_t size = 0;
  if (!f || !f->size(&size)) bench::fail("cannot read " + path);
  std::string bytes(size, '\0');
  if (size && !f->readExact(0, bytes.data(), bytes.size())) bench::fail("cannot read " + path);
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir = ".";
  size_t records = 100000, rounds = 50;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--dir")) dir = argv[i + 1];
    if (!std::strcmp(argv[i], "--records")) records = std::strtoull(argv[i + 1], nullptr, 10);
    if (!std::strcmp(argv[i], "--rounds")) rounds = std::strtoull(argv[i + 1], nullptr, 10);
  }
#ifdef _WIN32
  FileSystem& fs = win::win32FileSystem();
  const char sep = '\\';
#else
  auto posix = makePosixFileSystem();
  FileSystem& fs = *posix;
  const char sep = '/';
#endif
  const std::string folder = dir + sep + "tolm_save" + sep;
  fs.makeDirectory(folder.substr(0, folder.size() - 1));
  const bench::BenchDatabase built = bench::buildBenchDatabase(fs, folder, sep, records);
  indexing::IndexingHost host;
  const modify::Report report = [](const char* c, const std::string& a, const std::string& b) {
    std::fprintf(stderr, "message %s %s %s\n", c, a.c_str(), b.c_str());
  };
  auto reading = fs.open(folder + "fdef.def", OpenMode::read);
  if (!reading) bench::fail("no fdef.def");
  const update::Database keys{fs, folder, built.def, *reading, 1, 1252};

  std::vector<double> times;
  for (size_t round = 0; round < rounds; ++round) {
    const auto record = static_cast<int32_t>(1 + (round * 7919) % records);
    std::vector<modify::FieldValue> values;
    records::RecordPnt loaded;
    if (modify::leggiPntRecord(fs, folder, record, &loaded, report) != 1 ||
        !update::loadRecordValues(keys, record, &values, report))
      bench::fail("cannot load record " + std::to_string(record));
    // Five words of the body changed for words that are keys already.
    std::string body = values[0].loaded;
    for (size_t k = 0, at = 0; k < 5; ++k) {
      at = body.find(' ', at + 1);
      if (at == std::string::npos) break;
      const size_t end = std::min(body.find(' ', at + 1), body.size());
      body.replace(at + 1, end - at - 1, bench::wordOf(100 + round * 5 + k));
    }
    values[0].edited = body;
    values[0].modified = true;

    const auto start = Clock::now();
    const std::string definition = wholeFile(fs, folder + "fdef.def");
    const entry::RecordRules rules = entry::leggiCondizioni(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(definition.data()), definition.size()));
    std::vector<std::optional<std::string>> checked;
    for (const modify::FieldValue& v : values) checked.push_back(v.modified ? v.edited : v.loaded);
    if (!entry::verificaCondizioni(rules, checked, [](const std::string& a, const std::string& b) {
           return a.compare(b);
         }).empty())
      bench::fail("a rule refused the record");
    auto lock = fs.open(folder + "fdef.def", OpenMode::readWrite, Share::none);
    if (!lock) bench::fail("no lock");
    const update::Database db{fs, folder, built.def, *lock, 1, 1252};
    if (modify::salvaRecordModificato(db, host, record, loaded, values, report) != modify::kSaveDone)
      bench::fail("the save failed on record " + std::to_string(record));
    lock.reset();
    times.push_back(bench::ms(start));
  }
  const bench::Times t(std::move(times));
  std::printf("save of a modified record, %zu records, %zu rounds: p50 %.2f ms, p99 %.2f ms, max %.2f ms\n", records,
              rounds, t.at(0.50), t.at(0.99), t.max());
  return 0;
}
