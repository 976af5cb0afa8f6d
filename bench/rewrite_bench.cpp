// One modified record rewritten in place, timed by part, on a database of
// `records` records indexed by the indexing code (a full text of 40 words
// from a vocabulary of 50,000 and a code each; record 1 holds a 5 KB body),
// with word positions:
// - ten words of record 1's body changed for words that are keys already;
// - one word new to the index (the index rewritten through findex.tmp);
// - 20,000 new distinct words.
// Steps timed: keys (the analysis and key lists), postings, adjacency, indexes (key
// records and the rewrite of the index), text (append and entry), and the
// journal's writes and flushes (inside the others).
//
//   rewrite_bench [--dir D] [--records 100000]
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_database.h"
#include "tolmeris/update/record_rewrite.h"
#include "tolmeris/definition_file.h"
#include "tolmeris/field_types.h"
#include "tolmeris/file_system.h"
#include "tolmeris/recovery_journal.h"

#ifdef _WIN32
#include "tolmeris/win/win32_file_system.h"
#endif

using namespace tolmeris;
using Clock = std::chrono::steady_clock;

namespace {

using bench::fail;
using bench::wordOf;

double ms(std::chrono::nanoseconds d) {
  return std::chrono::duration<double, std::milli>(d).count();
}


// Times the writes and flushes of the journal file.
class TimedFile : public File {
 public:
  TimedFile(std::unique_ptr<File> inner, std::chrono::nanoseconds* spent) : inner_(std::move(inner)), spent_(spent) {}
  bool read(uint64_t o, void* d, size_t n, size_t* got) override { return inner_->read(o, d, n, got); }
  bool write(uint64_t o, const void* d, size_t n) override {
    return timed([&] { return inner_->write(o, d, n); });
  }
  bool size(uint64_t* out) override { return inner_->size(out); }
  bool truncate(uint64_t n) override { return inner_->truncate(n); }
  bool flush() override {
    return timed([&] { return inner_->flush(); });
  }

 private:
  template <typename F>
  bool timed(F f) {
    const auto t0 = Clock::now();
    const bool ok = f();
    *spent_ += Clock::now() - t0;
    return ok;
  }
  std::unique_ptr<File> inner_;
  std::chrono::nanoseconds* spent_;
};

class TimingFileSystem : public FileSystem {
 public:
  explicit TimingFileSystem(FileSystem& inner) : inner_(inner) {}
  std::unique_ptr<File> open(const std::string& path, OpenMode mode, Share share, FileError* error) override {
    auto f = inner_.open(path, mode, share, error);
    if (f && path.ends_with(journal::kFileName)) return std::make_unique<TimedFile>(std::move(f), &journal);
    return f;
  }
  bool rename(const std::string& a, const std::string& b, bool replace) override {
    return inner_.rename(a, b, replace);
  }
  bool remove(const std::string& p) override { return inner_.remove(p); }
  bool exists(const std::string& p) override { return inner_.exists(p); }
  bool makeDirectory(const std::string& p) override { return inner_.makeDirectory(p); }
  std::chrono::nanoseconds journal{};

 private:
  FileSystem& inner_;
};

}  // namespace

int main(int argc, char** argv) {
  std::string dir = ".";
  size_t records = 100000;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--dir")) dir = argv[i + 1];
    if (!std::strcmp(argv[i], "--records")) records = std::strtoull(argv[i + 1], nullptr, 10);
  }
#ifdef _WIN32
  FileSystem& base = win::win32FileSystem();
  const char sep = '\\';
#else
  auto posix = makePosixFileSystem();
  FileSystem& base = *posix;
  const char sep = '/';
#endif
  const std::string folder = dir + sep + "tolm_rewrite" + sep;
  base.makeDirectory(folder.substr(0, folder.size() - 1));

  const bench::BenchDatabase built = bench::buildBenchDatabase(base, folder, sep, records);
  const definition::Definition& def = built.def;
  const std::string& first = built.first;
  const uint64_t indexBytes = built.indexBytes;
  indexing::IndexingHost host;
  TimingFileSystem fs(base);
  const update::Report report = [](const char* c, const std::string& a, const std::string& b) {
    std::fprintf(stderr, "message %s %s %s\n", c, a.c_str(), b.c_str());
  };
  auto run = [&](const char* what, const std::string& newBody) {
    auto defFile = fs.open(folder + "fdef.def", OpenMode::readWrite, Share::none, nullptr);
    if (!defFile) fail("no fdef.def");
    const update::Database db{fs, folder, def, *defFile, 1, 1252};
    std::vector<update::FieldValue> values;
    if (!update::loadRecordValues(db, 1, &values, report)) fail("cannot load record 1");
    values[0].edited = newBody;
    values[0].modified = true;
    fs.journal = {};
    update::RewriteTimes times;
    const auto start = Clock::now();
    journal::JournalError error;
    auto j = journal::Journal::begin(fs, folder + journal::kFileName, *defFile, 1, 2, &error);
    if (!j) fail("no journal");
    const auto rewriteStart = Clock::now();
    const int result = update::riscriviRecord(db, *j, host, 1, values, report, &times);
    const auto rewrite = Clock::now() - rewriteStart;
    if (result != 1 || !j->close()) fail(std::string(what) + ": rewrite failed");
    const auto total = Clock::now() - start;
    std::printf(
        "%-30s rewrite %7.2f ms (with the journal's begin and close %7.2f): keys %.2f, postings %.2f, "
        "adjacency %.2f, indexes %.2f, text %.2f; journal writes %.2f\n",
        what, ms(rewrite), ms(total), ms(times.keys), ms(times.postings), ms(times.adjacency), ms(times.indexes),
        ms(times.text), ms(fs.journal));
    return times;
  };

  // Ten words of the body replaced by words that are keys already.
  std::string tenChanged = first;
  for (size_t k = 0, at = 0; k < 10; ++k) {
    at = tenChanged.find(' ', at + 400);
    const size_t end = tenChanged.find(' ', at + 1);
    tenChanged.replace(at + 1, end - at - 1, wordOf(2000 + k));
  }
  run("ten words changed, all keys", tenChanged);
  const auto oneNew = run("one word new to the index", tenChanged + " nuovissimaparola");
  std::printf("  index rewrite: %.0f MB/s\n",
              static_cast<double>(indexBytes) / 1e6 / std::chrono::duration<double>(oneNew.indexes).count());
  std::string many = tenChanged;
  for (size_t k = 0; k < 20000; ++k) many += " nuova" + std::to_string(k);
  run("20,000 new distinct words", many);
  return 0;
}
