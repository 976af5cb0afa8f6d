// Indexing and search of one generated archive (tools/gen-archive) by this
// suite and by two other full-text engines, SQLite FTS5 and Xapian, over the
// same token stream: the words of the suite's word rules (stop words of
// tools/demo/stopword_ita.txt dropped, short words dropped, digits kept, case
// kept, no stemming), positions stored.
//
// - Ours: the full build of a database defined as the demo database
//   (tools/demo/archivio_legislativo.txt): record analysis with coded texts,
//   the sort as an indexing run makes it (in memory on worker threads when
//   the key records fit the run's memory budget, otherwise the external sort
//   with 256 MB chunks), the build of the key, postings and adjacency files.
//   Queries run through the query engine, a fresh engine for each query that
//   opens its files and closes them at the end, with the state that the
//   query library keeps between queries while the program keeps it loaded
//   ("as run"), and with nothing kept ("fresh").
// - FTS5 (detail=full): the title and the body are indexed columns with a
//   tokenizer that hands over the suite's words; the other fields are stored
//   unindexed. One transaction, then 'optimize'.
// - Xapian: one document per record, title and body terms with their
//   positions as the suite numbers them (so phrases and NEAR mean the same),
//   the record's text as document data.
//
// The same query mix runs on the three, on the body field; result counts are
// compared wherever the meanings agree (FTS5 numbers positions by tokens, so
// its phrases and NEAR are left out of the comparison). The mix runs in
// passes (--passes), the engines in turn, each pass of ours as run with the
// state of a program just started; a percentile is the median of the passes'.
//
// --save runs the suite's build alone and writes its figures, for a later
// run to show beside the others (--wine FILE): the Windows build, under Wine,
// has neither SQLite nor Xapian. With --dll-queries it also runs the query
// mix through helvar.dll, as the main program does, and saves its latencies.
//
//   engines_bench --input DBASE.DAT --stop-words LIST [--dir D] [--queries 200] [--passes 5]
//                 [--save FILE [--dll-queries]] [--wine FILE] [--keep] [--reuse] [--only-ours] [--no-xapian]
//                 [--sort-memory MB] [--no-additions]
// After the queries, additions to the archive's records are timed beside
// FTS5's insert and commit of the same records (--no-additions: not), and
// beside each of ours a durable write of as many bytes as it wrote, put in
// the place of a file as large as the live files it replaced.
// --reuse queries our files that an earlier run left with --keep, without a
// build (its indexing figures are then zero).
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bench_timing.h"
#include "indexing_run_host.h"
#include "tolmeris/sort/external_sort.h"
#include "tolmeris/indexing/file_appender.h"
#include "tolmeris/indexing/in_process_sort.h"
#include "tolmeris/indexing/index_build.h"
#include "tolmeris/indexing/indexing_run.h"
#include "memory_sort.h"
#include "query_engine.h"
#include "query_runs.h"
#include "tolmeris/indexing/record_analysis.h"
#include "tolmeris/field_types.h"
#include "tolmeris/file_system.h"
#include "tolmeris/platform_file_system.h"
#include "tolmeris/tokenizer.h"

#ifdef _WIN32
#include "tolmeris/win/win32_file_system.h"
#else
#include <dirent.h>
#include <sys/stat.h>
#endif
#ifdef TOLMERIS_BENCH_FTS5
#include <sqlite3.h>
#endif
#ifdef TOLMERIS_BENCH_XAPIAN
#include <xapian.h>
#endif

using namespace tolmeris;
using bench::seconds;

namespace {

// The demo database's fields, in the order gen-archive writes them.
enum Field { kTat, kNum, kDat, kTit, kTxt, kCit, kRel, kEnt, kFields };

definition::FieldEntry field(uint16_t number, const char* name, const char* code, uint16_t type, uint16_t length) {
  definition::FieldEntry f;
  f.number = number;
  f.name = name;
  f.code = code;
  f.type = type;
  f.length = length;
  return f;
}

definition::Definition demoDefinition() {
  definition::Definition d;
  d.header = definition::makeHeader("Archivio legislativo", 1, 1, 2026, 0, 0, 0, {});
  d.options = definition::makeOptions();
  d.setOptionByte(definition::kStopWords, 1);
  d.setOptionByte(definition::kKeyRuleFirst, 0);   // short words dropped
  d.setOptionByte(definition::kKeyRuleSecond, 1);  // digits kept
  d.setOptionByte(definition::kWordPositions, 1);
  d.setOptionByte(definition::kTextsCoded, 1);
  d.fields = {field(1, "Tipo atto", "TAT", kTable, 40),         field(2, "Numero", "NUM", kInteger, 6),
              field(3, "Data", "DAT", kDate, 10),               field(4, "Titolo", "TIT", kAlphanumericSpan, 200),
              field(5, "Testo", "TXT", kFullText, 20),          field(6, "Citazioni", "CIT", kLawReference, 25),
              field(7, "Relazioni", "REL", kMultiSpan, 30),     field(8, "Ente", "ENT", kAlphanumeric, 60)};
  d.fields[0].checks.required = true;
  return d;
}

std::string stopWordFile(const std::string& listPath) {
  std::string text;
  if (!readWholeFile(platformFileSystem(), listPath, &text)) return {};
  std::vector<std::string> words;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string w = text.substr(at, end - at);
    at = end + 1;
    while (!w.empty() && (w.back() == '\r' || w.back() == ' ')) w.pop_back();
    if (w.empty() || w[0] == '#') continue;
    w.resize(words::kStopWordEntry, ' ');
    words.push_back(w);
  }
  std::sort(words.begin(), words.end(), [](const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return static_cast<signed char>(x) < static_cast<signed char>(y); });
  });
  std::string out;
  for (const std::string& w : words) out += w;
  return out;
}

// The records of a dump: each a list of field values.
class Dump {
 public:
  bool load(const std::string& path) {
    if (!readWholeFile(platformFileSystem(), path, &bytes_)) return false;
    size_t at = bytes_.compare(0, 14, "Tolmeris DBASE") == 0 ? 512 : 0;
    while (at < bytes_.size()) {
      const size_t end = bytes_.find('\x02', at);
      if (end == std::string::npos) break;
      records_.emplace_back(at, end);
      at = end + 1;
    }
    return !records_.empty();
  }
  size_t size() const { return records_.size(); }
  uint64_t bytes() const { return bytes_.size(); }
  std::string_view record(size_t i) const {
    return std::string_view(bytes_).substr(records_[i].first, records_[i].second - records_[i].first);
  }
  static std::vector<std::string_view> values(std::string_view record) {
    std::vector<std::string_view> v;
    for (size_t at = 0; at < record.size();) {
      size_t end = record.find('~', at);
      if (end == std::string_view::npos) end = record.size();
      v.push_back(record.substr(at, end - at));
      at = end + 1;
    }
    v.resize(kFields);
    return v;
  }

 private:
  std::string bytes_;
  std::vector<std::pair<size_t, size_t>> records_;
};

// The words of a field value as the suite indexes them (the body's own
// index; the title's word index). Positions as the suite numbers them.
void forEachWord(Field f, std::string_view value, const words::WordOptions& options,
                 const std::function<void(std::string_view, int32_t)>& visit) {
  std::string text(value);
  if (f == kTxt) {
    words::normaliseFieldText(text);
    words::WordScanner scan(text, options);
    for (words::Word w; scan.next(&w);) visit(w.key, w.position);
  } else {
    words::forEachWordKey(kAlphanumericSpan, {}, text, options,
                          [&](const words::FieldWord& w) { visit(w.key, w.position); });
  }
}

struct Figures {
  double seconds = 0;
  double cpu = 0;  // CPU seconds of the build, every thread of the process
  std::string load[2] = {"unknown", "unknown"};  // the load averages when the build started and ended
  double phases[3] = {};      // ours: analysis, sort (the runs, for keys in a file), build (from their last merge)
  double phasesCpu[3] = {};   // the CPU seconds of each
  uint64_t families[3] = {};  // ours: key indexes, postings pools, adjacency files
  uint64_t indexBytes = 0;  // what search needs besides the stored texts
  uint64_t textBytes = 0;   // the stored records
  uint64_t tokens = 0;
  bool ran = false;
};

// The start of a timed build: its wall clock and the process's CPU seconds.
struct Clocks {
  std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
  double cpu = bench::processCpuSeconds();
};
Clocks startClocks(Figures* out) {
  out->load[0] = bench::machineLoad();
  return Clocks();
}
void stopClocks(const Clocks& start, Figures* out) {
  out->seconds = seconds(start.wall);
  out->cpu = bench::processCpuSeconds() - start.cpu;
  out->load[1] = bench::machineLoad();
}

uint64_t fileSize(const std::string& path) {
  auto f = platformFileSystem().open(path, OpenMode::read);
  uint64_t size = 0;
  if (f) f->size(&size);
  return size;
}

#ifndef _WIN32
uint64_t folderBytes(const std::string& dir) {
  uint64_t total = 0;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      struct stat st {};
      if (e->d_name[0] != '.' && stat((dir + "/" + e->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode))
        total += static_cast<uint64_t>(st.st_size);
    }
    closedir(d);
  }
  return total;
}
void removeFolderFiles(const std::string& dir) {
  if (DIR* d = opendir(dir.c_str())) {
    std::vector<std::string> names;
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(d);
    for (const std::string& n : names) std::remove((dir + "/" + n).c_str());
  }
}
#endif

class QuietHost : public indexing::IndexingHost {
 public:
  void message(std::string_view code, std::string_view insert, std::string_view) override {
    std::fprintf(stderr, "message %.*s %.*s\n", int(code.size()), code.data(), int(insert.size()), insert.data());
  }
};

class FileSink : public indexing::KeySink {
 public:
  explicit FileSink(std::unique_ptr<File> file) : out_(std::move(file), 0, size_t{1} << 20) {}
  bool write(const char* data, size_t size) override { return out_.append({data, size}); }
  bool close() { return out_.close(); }

 private:
  indexing::FileAppender out_;
};

class BlockSink : public indexing::KeySink {
 public:
  bool write(const char* data, size_t size) override { return blocks.append({data, size}); }
  indexing::KeyBlocks blocks;
};

const char* const kIndexFamilies[] = {"find", "fstrbin", "fadj"};

// The memory budget of the sort in memory: an indexing run's unless --sort-memory says otherwise.
uint64_t g_sortMemory = indexing::sortMemoryFor(machineMemory());
bool g_sortedInMemory = false;  // how the last full build of ours sorted its keys

// Our full build: analysis, the external sort, the index build.
bool buildOurs(const std::string& db, const std::string& input, const std::string& stopWords,
               const definition::Definition& def, Figures* out, int32_t* nextRecord) {
  FileSystem& fs = platformFileSystem();
  fs.makeDirectory(db);
  auto path = [&](const std::string& name) { return db + kPathSeparator + name; };
  const std::string dump = path("DBASE.DAT");
  {
    // The analysis reads its own copy: a run deletes its input.
    std::string bytes;
    if (!readWholeFile(fs, input, &bytes) || !replaceFileContent(fs, dump, bytes)) return false;
  }
  if (!replaceFileContent(fs, path(indexing::kStopWordsFile), stopWords)) return false;
  for (const char* n : {indexing::kTextsFile, indexing::kImagesFile}) replaceFileContent(fs, path(n), "");
  QuietHost host;
  const Clocks start = startClocks(out);
  indexing::AnalysisSettings settings;
  settings.databaseFolder = db;
  settings.separator = kPathSeparator;
  settings.inputPath = dump;
  settings.definition = &def;
  // An archive's key records take about two and a half times its size.
  uint64_t dumpBytes = 0;
  if (auto f = fs.open(dump, OpenMode::read)) f->size(&dumpBytes);
  const unsigned threads = indexing::sortThreads();
  const bool inMemory =
      indexing::KeyBlocks::sortBytes(dumpBytes / 2 * 5, threads) <= g_sortMemory;
  g_sortedInMemory = inMemory;
  indexing::BuildSettings build;
  build.databaseFolder = db;
  build.separator = kPathSeparator;
  build.fields = &def.fields;
  build.wordPositions = true;
  if (inMemory) {
    BlockSink sink;
    const indexing::AnalysisResult analysis = indexing::analizzaRecord(fs, settings, host, sink);
    if (analysis.result != 1) return false;
    out->phases[0] = seconds(start.wall);
    out->phasesCpu[0] = bench::processCpuSeconds() - start.cpu;
    if (!sink.blocks.sort(threads)) return false;
    out->phases[1] = seconds(start.wall) - out->phases[0];
    out->phasesCpu[1] = bench::processCpuSeconds() - start.cpu - out->phasesCpu[0];
    build.nextRecord = analysis.nextRecord;
    indexing::OrderedSource source(sink.blocks);
    if (indexing::buildIndexes(fs, source, sink.blocks.size(), build, host).result != 1) return false;
    *nextRecord = analysis.nextRecord;
  } else {
    FileSink sink(fs.open(path("fsortkey.tmp"), OpenMode::createAlways));
    const indexing::AnalysisResult analysis = indexing::analizzaRecord(fs, settings, host, sink);
    if (!sink.close() || analysis.result != 1) return false;
    out->phases[0] = seconds(start.wall);
    out->phasesCpu[0] = bench::processCpuSeconds() - start.cpu;
    uint64_t keyBytes = 0;
    if (auto f = fs.open(path("fsortkey.tmp"), OpenMode::read)) f->size(&keyBytes);
    // Sorted as an indexing run that sorts in process does, into runs whose
    // last merge the build reads; about 256 MB of chunks in the works at once.
    indexing::SortedKeyFile sorted(fs, path("sort"), kPathSeparator, host, {(uint64_t{256} << 20) / threads, threads});
    if (sorted.open(path("fsortkey.tmp")) != 1) return false;
    fs.remove(path("fsortkey.tmp"));
    out->phases[1] = seconds(start.wall) - out->phases[0];
    out->phasesCpu[1] = bench::processCpuSeconds() - start.cpu - out->phasesCpu[0];
    build.nextRecord = analysis.nextRecord;
    if (indexing::buildIndexes(fs, sorted, keyBytes, build, host).result != 1) return false;
    *nextRecord = analysis.nextRecord;
  }
  stopClocks(start, out);
  out->phases[2] = out->seconds - out->phases[0] - out->phases[1];
  out->phasesCpu[2] = out->cpu - out->phasesCpu[0] - out->phasesCpu[1];
  fs.remove(path("fsortkey.tmp"));
  fs.remove(path("fsortind.ind"));
  // The live names of the texts, as the end of a run leaves them.
  fs.rename(path("ftext.new"), path("ftext.ind"), true);
  fs.rename(path("fpnt.new"), path("fpnt.pnt"), true);
  out->textBytes = fileSize(path("ftext.ind")) + fileSize(path("fpnt.pnt"));
  for (int family = 0; family < 3; ++family) {
    for (int n = 1; n <= kFields; ++n) {
      for (const char* ext : {".ind", ".ftx"})
        out->families[family] += fileSize(path(kIndexFamilies[family] + std::to_string(n) + ext));
    }
  }
  out->families[1] += fileSize(path("fstrbin1.pnt")) + fileSize(path("fstrbin2.pnt"));
  out->indexBytes = out->families[0] + out->families[1] + out->families[2];
  out->ran = true;
  return true;
}

// ---------------------------------------------------------------- queries

enum QueryClass { kOne, kAnd, kOr, kPhrase, kNear, kPrefix, kNot, kClasses };
const char* const kClassNames[] = {"one word", "AND", "OR 3", "phrase", "NEAR5", "prefix", "NOT"};

struct Query {
  QueryClass cls;
  std::vector<std::string> words;  // a prefix for kPrefix
};

// Draws the query mix from the body words of the corpus: one word in three
// common, medium and rare by document frequency; phrases from record bodies.
std::vector<Query> makeQueries(const Dump& dump, const words::WordOptions& options, int perClass) {
  std::unordered_map<std::string, uint32_t> df;
  std::mt19937 rng(11);
  std::vector<std::vector<std::string>> phrases;
  const size_t sampleEvery = std::max<size_t>(1, dump.size() / 4000);
  for (size_t r = 0; r < dump.size(); ++r) {
    const auto v = Dump::values(dump.record(r));
    std::vector<std::pair<std::string, int32_t>> body;
    forEachWord(kTxt, v[kTxt], options, [&](std::string_view w, int32_t p) { body.emplace_back(std::string(w), p); });
    std::vector<std::string> seen;
    for (const auto& [w, p] : body) seen.push_back(w);
    std::sort(seen.begin(), seen.end());
    seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
    for (const std::string& w : seen) ++df[w];
    if (r % sampleEvery == 0 && body.size() > 4) {
      // Two or three words at consecutive positions.
      const size_t n = 2 + rng() % 2;
      for (int attempt = 0; attempt < 8; ++attempt) {
        const size_t at = rng() % (body.size() - n);
        bool consecutive = true;
        for (size_t k = 1; k < n; ++k) consecutive = consecutive && body[at + k].second == body[at].second + int32_t(k);
        if (!consecutive) continue;
        std::vector<std::string> p;
        for (size_t k = 0; k < n; ++k) p.push_back(body[at + k].first);
        phrases.push_back(p);
        break;
      }
    }
  }
  std::vector<std::pair<uint32_t, std::string>> ranked;
  for (auto& [w, n] : df)
    if (n >= 2) ranked.emplace_back(n, w);
  std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first > b.first : a.second < b.second;
  });
  auto word = [&](int i) -> const std::string& {
    const size_t band = static_cast<size_t>(i % 3);
    const size_t lo = band == 0 ? 0 : band == 1 ? 100 : std::min<size_t>(3000, ranked.size() / 2);
    const size_t hi = band == 0 ? 100 : band == 1 ? std::min<size_t>(3000, ranked.size()) : ranked.size();
    return ranked[lo + rng() % std::max<size_t>(1, hi - lo)].second;
  };
  std::vector<Query> out;
  for (int c = 0; c < kClasses; ++c) {
    for (int i = 0; i < perClass; ++i) {
      Query q{static_cast<QueryClass>(c), {}};
      switch (q.cls) {
        case kOne: q.words = {word(i)}; break;
        case kAnd:
        case kNear:
        case kNot: {
          q.words = {word(i), word(i + 1)};
          if (q.words[0] == q.words[1]) q.words[1] = word(i + 2);
          break;
        }
        case kOr: q.words = {word(i), word(i + 1), word(i + 2)}; break;
        case kPhrase: q.words = phrases[rng() % phrases.size()]; break;
        case kPrefix: {
          const std::string& w = word(i % 2 + 1);  // medium or rare: a common head matches most of the corpus
          q.words = {w.substr(0, std::min<size_t>(w.size(), 4))};
          break;
        }
        case kClasses: break;
      }
      out.push_back(q);
    }
  }
  return out;
}

std::string oursText(const Query& q) {
  auto term = [](const std::string& w) { return "TXT='" + w + "'"; };
  std::string s;
  switch (q.cls) {
    case kOne: return term(q.words[0]) + "#";
    case kAnd: return term(q.words[0]) + "; " + term(q.words[1]) + "#";
    case kOr: return "OR(" + term(q.words[0]) + "; " + term(q.words[1]) + "; " + term(q.words[2]) + ")#";
    case kPhrase:
      for (const std::string& w : q.words) s += (s.empty() ? "" : " ") + w;
      return "TXT='" + s + "'#";
    case kNear: return "NEAR5(" + term(q.words[0]) + "; " + term(q.words[1]) + ")#";
    case kPrefix: return "TXT='" + q.words[0] + "$'#";
    case kNot: return term(q.words[0]) + "; TXT=-'" + q.words[1] + "'#";
    case kClasses: break;
  }
  return s;
}

// The query mix run in passes: a figure is the median over the passes of
// each pass's percentile, since one pass alone moves with the machine's
// moments (a slow spell in one engine's pass and not in the other's).
struct Latencies {
  using Pass = std::array<std::vector<double>, kClasses>;  // milliseconds, a query each, by class
  std::vector<Pass> passes;
  std::vector<int64_t> counts;  // per query, -1 when the engine failed
  bool ran = false;
  bool unsteady = false;  // a later pass found other counts than the first
  double at(int c, double p) const {
    std::vector<double> each;
    for (const Pass& pass : passes) each.push_back(bench::Times(pass[c]).at(p));
    if (each.empty()) return 0;
    std::sort(each.begin(), each.end());
    return each[(each.size() - 1) / 2];
  }
  // Adds a pass run as `l` (one pass).
  void add(const Latencies& l) {
    if (!l.ran) return;
    if (!ran) counts = l.counts;
    if (ran && l.counts != counts) unsteady = true;
    passes.insert(passes.end(), l.passes.begin(), l.passes.end());
    ran = true;
  }
};

template <typename Run>
Latencies timeQueries(const std::vector<Query>& queries, Run&& run) {
  Latencies l;
  l.passes.resize(1);
  for (const Query& q : queries) {
    const auto start = std::chrono::steady_clock::now();
    const int64_t n = run(q);
    l.passes[0][q.cls].push_back(seconds(start) * 1000);
    l.counts.push_back(n);
  }
  l.ran = true;
  return l;
}

// Each query gets a fresh engine that opens its files and closes them at the
// end. `asRun`: with the state that helvar.dll keeps between queries (the
// live-record mask, the first levels of the binary searches, by the files'
// stamps), as the program runs queries; otherwise nothing kept.
Latencies searchOurs(const std::string& db, const definition::Definition& def, const words::StopWordList& stops,
                     int32_t nextRecord, const std::vector<Query>& queries, bool asRun) {
  query::EngineSettings settings;
  settings.databaseFolder = db;
  settings.separator = kPathSeparator;
  settings.fields = &def.fields;
  settings.wordOptions.stopWords = 1;
  settings.wordOptions.digits = 1;
  settings.wordOptions.stopList = &stops;
  settings.wordPositions = true;
  settings.textsCoded = true;
  settings.nextRecord = nextRecord;
  query::QueryCache kept;
#ifdef _WIN32
  (void)asRun;  // the Windows build runs its queries through helvar.dll
#else
  if (asRun) {
    settings.cache = &kept;
    settings.stamp = fileStamp;
    letFilesSettle();
  }
#endif
  return timeQueries(queries, [&](const Query& q) -> int64_t {
    const query::QueryResult r = query::QueryEngine(platformFileSystem(), settings).runText(oursText(q));
    if (!r.ok) {
      std::fprintf(stderr, "ours: %s: %s\n", oursText(q).c_str(), r.error.code.c_str());
      return -1;
    }
    return static_cast<int64_t>(r.records.size());
  });
}

// What a query through helvar.dll pays under Wine whatever it looks for,
// p50 and p99 in ms: the change check alone, as the library makes it for a
// query that finds what it needs in what it kept (fdef.def's stamp by path,
// which tells whether a writer came in since the library last held the
// database); the hold that a query needing the files takes besides
// (fdef.def opened as the reader hold opens it, and closed); and a word that
// no index holds asked through the library (the check, the library's own
// work; its key found missing in kept reads).
struct WineFloor {
  double check[2] = {}, unknown[2] = {}, hold[2] = {};
  bool ran = false;
};

#ifdef _WIN32
// Every query through helvar.dll, as the main program runs it: the library
// bound by name, `search` on a session block of the database (database 1
// under `root`), the library freed; it keeps its state between queries.
Latencies searchThroughDll(const std::string& root, const std::string& db, definition::Definition def,
                           const words::WordOptions& options, int32_t nextRecord, const std::vector<Query>& queries) {
  // The definition holds the database lock that the library waits for.
  def.setOptionLong(definition::kNextRecord, nextRecord);
  if (!replaceFileContent(platformFileSystem(), db + kPathSeparator + "fdef.def", definition::writeDefinition(def)))
    return {};
  std::vector<uint8_t> bitmap(static_cast<size_t>(nextRecord) / 8 + 1);
  DllSearch library(root, def, options, nextRecord, &bitmap);
  letFilesSettle();
  return timeQueries(queries, [&](const Query& q) -> int64_t { return library.run(oursText(q)); });
}

// Measured on the database the queries ran on, its files settled, `runs`
// times each.
WineFloor measureFloor(const std::string& root, const std::string& db, const definition::Definition& def,
                       const words::WordOptions& options, int32_t nextRecord, int runs) {
  std::vector<uint8_t> bitmap(static_cast<size_t>(nextRecord) / 8 + 1);
  DllSearch library(root, def, options, nextRecord, &bitmap);
  const std::string definitionPath = db + kPathSeparator + "fdef.def";
  std::vector<double> check, unknown, hold;
  auto open = [&] {
    return CreateFileA(definitionPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  for (int i = 0; i < runs; ++i) {
    auto start = std::chrono::steady_clock::now();
    WIN32_FILE_ATTRIBUTE_DATA stamp;
    if (!GetFileAttributesExA(definitionPath.c_str(), GetFileExInfoStandard, &stamp)) return {};
    check.push_back(seconds(start) * 1000);
    start = std::chrono::steady_clock::now();
    HANDLE h = open();
    if (h == INVALID_HANDLE_VALUE) return {};
    CloseHandle(h);
    hold.push_back(seconds(start) * 1000);
    start = std::chrono::steady_clock::now();
    if (library.run("TXT='qzxqzxq'#") != 0) return {};
    unknown.push_back(seconds(start) * 1000);
  }
  WineFloor f;
  const bench::Times c(check), u(unknown), o(hold);
  f.check[0] = c.at(0.5);
  f.check[1] = c.at(0.99);
  f.unknown[0] = u.at(0.5);
  f.unknown[1] = u.at(0.99);
  f.hold[0] = o.at(0.5);
  f.hold[1] = o.at(0.99);
  f.ran = true;
  return f;
}

// Query latencies kept in a file for a later run (one line a query: class,
// milliseconds, records found).
void saveLatencies(FILE* out, const std::vector<Query>& queries, const Latencies& l) {
  if (!l.ran) return;
  for (const Latencies::Pass& pass : l.passes) {
    std::fprintf(out, "queries %zu\n", queries.size());
    size_t at[kClasses] = {};
    for (size_t i = 0; i < queries.size(); ++i) {
      const int c = queries[i].cls;
      std::fprintf(out, "%d %.6f %lld\n", c, pass[c][at[c]++], static_cast<long long>(l.counts[i]));
    }
  }
}
#endif

// Reads the passes that saveLatencies wrote, one block of lines each.
bool readLatencies(FILE* in, Latencies* l) {
  for (size_t n = 0; std::fscanf(in, " queries %zu", &n) == 1;) {
    Latencies pass;
    pass.passes.resize(1);
    for (size_t i = 0; i < n; ++i) {
      int c = 0;
      double ms = 0;
      long long count = 0;
      if (std::fscanf(in, "%d %lf %lld", &c, &ms, &count) != 3 || c < 0 || c >= kClasses) return false;
      pass.passes[0][c].push_back(ms);
      pass.counts.push_back(count);
    }
    pass.ran = true;
    l->add(pass);
  }
  return l->ran;
}

// ---------------------------------------------------------------- additions

// The additions timed beside FTS5's insert and commit of the same records:
// one known record (the archive's first again: every key of it is indexed),
// one new record, then 1,000 new records. A new record is an archive record
// made a new act: its number and its title carry a number no record has, so
// it brings new keys to the number and title indexes, as a new act does.
enum Addition { kAddKnown, kAddOne, kAddThousand, kAdditions };
const char* const kAdditionNames[] = {"1 known", "1 new", "1,000 new"};

std::vector<std::string> additionRecords(const Dump& dump, Addition a, size_t* nextNew) {
  std::vector<std::string> out;
  if (a == kAddKnown) {
    out.emplace_back(dump.record(0));
    return out;
  }
  const size_t count = a == kAddOne ? 1 : 1000;
  for (size_t i = 0; i < count; ++i) {
    auto v = Dump::values(dump.record((*nextNew + i) % dump.size()));
    const std::string number = std::to_string(900000 + *nextNew + i);
    std::string record;
    for (int f = 0; f < kFields; ++f) {
      if (f == kNum) record += number;
      else if (f == kTit) record += std::string(v[f]) + " n. " + number;
      else record += v[f];
      record += '~';
    }
    out.push_back(std::move(record));
  }
  *nextNew += count;
  return out;
}

struct AdditionFigures {
  Figures step[kAdditions];
  uint64_t copied[kAdditions] = {};  // ours: old index records and adjacency bytes the addition copied
  // Ours: what the addition writes at the least, its copies, the pages that
  // its patches write into and what the database's files grew by (the
  // replacement list and the spans between patches not counted), and a
  // durable write of as many bytes into one new file that then replaces a
  // file as large as the live files its copies replace, timed on the same
  // disk: the least time that the format lets such an addition take
  // (natively). A copy replaces its live file whole, and the file system
  // frees the old file's blocks as it does.
  uint64_t written[kAdditions] = {};
  Figures floor[kAdditions];
  Figures full;  // ours: the full run the additions go to
};

// Writes `bytes` bytes into a new file of `folder`, makes them durable and
// puts the file in the place of one of `replaced` bytes (written before the
// clocks start), timed into `f`; the file is removed after.
bool timeDurableWrite(const std::string& folder, uint64_t bytes, uint64_t replaced, Figures* f) {
  FileSystem& fs = platformFileSystem();
  const std::string path = folder + kPathSeparator + "floor.tmp", old = folder + kPathSeparator + "floor.old";
  std::vector<uint8_t> chunk(size_t{1} << 20, 0x5a);
  auto fill = [&](File& file, uint64_t size) {
    bool ok = true;
    for (uint64_t at = 0; ok && at < size; at += chunk.size())
      ok = file.write(at, chunk.data(), static_cast<size_t>(std::min<uint64_t>(chunk.size(), size - at)));
    return ok && file.flush();
  };
  bool ok = true;
  if (replaced) {
    auto file = fs.open(old, OpenMode::createAlways, Share::none);
    ok = file && fill(*file, replaced);
  }
  const Clocks start = startClocks(f);
  auto file = fs.open(path, OpenMode::createAlways, Share::none);
  ok = ok && file && fill(*file, bytes);
  file.reset();
  if (ok && replaced) ok = fs.rename(path, old, true);
  stopClocks(start, f);
  fs.remove(replaced ? old : path);
  if (fs.exists(path)) fs.remove(path);
  f->ran = ok;
  return ok;
}

// Our additions: a full indexing run of the archive into a database of its
// own, then each addition as an indexing run of its records, timed from the
// run's start to its end (the commit, the replacement, the files flushed).
bool addOurs(const std::string& root, const std::string& input, const std::string& stopWords,
             const definition::Definition& def, const Dump& dump, AdditionFigures* out) {
  FileSystem& fs = platformFileSystem();
  const std::string db = root + kPathSeparator + "tolm_001", system = root + kPathSeparator + "tolm_000";
  for (const std::string& d : {root, db, system}) fs.makeDirectory(d);
  if (!replaceFileContent(fs, db + kPathSeparator + "fdef.def", definition::writeDefinition(def)) ||
      !replaceFileContent(fs, system + kPathSeparator + "stopword.ths", stopWords))
    return false;
  indexing::RunSettings settings = bench::runSettings(root, db, system, kPathSeparator);
  settings.sortMemory = g_sortMemory;
  settings.checkBeside = true;
  bench::IndexingRunHost host(fs, db, kPathSeparator);
  auto run = [&](std::string_view records, Figures* f, uint64_t* copied, uint64_t* written) {
    if (!replaceFileContent(fs, settings.inputPath, records)) return false;
#ifndef _WIN32
    const uint64_t before = folderBytes(db);
#endif
    const Clocks start = startClocks(f);
    const indexing::RunResult r = indexing::runIndexing(fs, settings, host);
    stopClocks(start, f);
    f->ran = r.result == 1;
    *copied = r.bytesCopied;
#ifndef _WIN32
    const uint64_t after = folderBytes(db);
    *written = r.bytesCopied + r.bytesPatched + (after > before ? after - before : 0);
#else
    *written = 0;
#endif
    if (!f->ran) std::fprintf(stderr, "our indexing run failed (%d)\n", r.result);
    return f->ran;
  };
  {
    std::string bytes;
    uint64_t none = 0, nothing = 0;
    if (!readWholeFile(fs, input, &bytes) || !run(bytes, &out->full, &none, &nothing)) return false;
  }
  size_t nextNew = 0;
  for (int a = 0; a < kAdditions; ++a) {
    std::string dat = "Tolmeris DBASE";
    dat.resize(512, '\0');
    for (const std::string& r : additionRecords(dump, Addition(a), &nextNew)) dat += r + '\x02';
    if (!run(dat, &out->step[a], &out->copied[a], &out->written[a])) return false;
    if (out->written[a] && !timeDurableWrite(db, out->written[a], out->copied[a], &out->floor[a])) return false;
  }
  return true;
}

// ---------------------------------------------------------------- FTS5

#ifdef TOLMERIS_BENCH_FTS5
const words::WordOptions* gFtsOptions = nullptr;
// Query words are indexed words already, prefixes included: a prefix may read
// as a stop word or a short word, and must not be dropped.
words::WordOptions gFtsQueryOptions;

int ftsCreate(void*, const char**, int, Fts5Tokenizer** out) {
  *out = reinterpret_cast<Fts5Tokenizer*>(1);
  return SQLITE_OK;
}
void ftsDelete(Fts5Tokenizer*) {}
int ftsTokenize(Fts5Tokenizer*, void* ctx, int flags, const char* text, int size,
                int (*token)(void*, int, const char*, int, int, int)) {
  // Values reach the tokenizer without their field's identity; the title and
  // the body cut the same way (the span rule is the full-text rule).
  std::string copy(text, static_cast<size_t>(size));
  words::normaliseFieldText(copy);
  words::WordScanner scan(copy, (flags & FTS5_TOKENIZE_QUERY) ? gFtsQueryOptions : *gFtsOptions);
  for (words::Word w; scan.next(&w);) {
    const int at = static_cast<int>(w.key.data() - copy.data());
    if (int rc = token(ctx, 0, text + at, static_cast<int>(w.key.size()), at, at + static_cast<int>(w.key.size())))
      return rc;
  }
  return SQLITE_OK;
}

fts5_api* fts5Api(sqlite3* db) {
  fts5_api* api = nullptr;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &st, nullptr) != SQLITE_OK) return nullptr;
  sqlite3_bind_pointer(st, 1, &api, "fts5_api_ptr", nullptr);
  sqlite3_step(st);
  sqlite3_finalize(st);
  return api;
}

bool exec(sqlite3* db, const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s: %s\n", sql, error ? error : "?");
    sqlite3_free(error);
    return false;
  }
  return true;
}

sqlite3* openFts(const std::string& path, const words::WordOptions& options) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return nullptr;
  gFtsOptions = &options;
  gFtsQueryOptions = options;
  gFtsQueryOptions.stopWords = 0;
  gFtsQueryOptions.shortWords = 1;
  static fts5_tokenizer tokenizer{ftsCreate, ftsDelete, ftsTokenize};
  fts5_api* api = fts5Api(db);
  if (!api || api->xCreateTokenizer(api, "tolm", nullptr, &tokenizer, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return nullptr;
  }
  return db;
}

bool buildFts(const std::string& path, const Dump& dump, const words::WordOptions& options, Figures* out) {
  std::remove(path.c_str());
  sqlite3* db = openFts(path, options);
  if (!db) return false;
  const Clocks start = startClocks(out);
  bool ok = exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA cache_size=-262144;") &&
            exec(db,
                 "CREATE VIRTUAL TABLE atti USING fts5(tat UNINDEXED, num UNINDEXED, dat UNINDEXED, tit, txt, "
                 "cit UNINDEXED, rel UNINDEXED, ent UNINDEXED, tokenize='tolm', detail=full)") &&
            exec(db, "BEGIN");
  sqlite3_stmt* st = nullptr;
  ok = ok && sqlite3_prepare_v2(db, "INSERT INTO atti(rowid, tat, num, dat, tit, txt, cit, rel, ent) "
                                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                                -1, &st, nullptr) == SQLITE_OK;
  for (size_t r = 0; ok && r < dump.size(); ++r) {
    const auto v = Dump::values(dump.record(r));
    sqlite3_bind_int64(st, 1, static_cast<sqlite3_int64>(r + 1));
    for (int f = 0; f < kFields; ++f)
      sqlite3_bind_text(st, 2 + f, v[f].data(), static_cast<int>(v[f].size()), SQLITE_STATIC);
    ok = sqlite3_step(st) == SQLITE_DONE;
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  ok = ok && exec(db, "COMMIT") && exec(db, "INSERT INTO atti(atti) VALUES('optimize')");
  stopClocks(start, out);
  // Bytes by table: the index (atti_data, atti_idx) and the stored records.
  if (ok && sqlite3_prepare_v2(db, "SELECT name, sum(pgsize) FROM dbstat GROUP BY name", -1, &st, nullptr) ==
                SQLITE_OK) {
    while (sqlite3_step(st) == SQLITE_ROW) {
      const std::string name = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
      const uint64_t bytes = static_cast<uint64_t>(sqlite3_column_int64(st, 1));
      (name == "atti_data" || name == "atti_idx" ? out->indexBytes : out->textBytes) += bytes;
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  out->ran = ok;
  return ok;
}

std::string ftsText(const Query& q) {
  auto w = [](const std::string& s) { return "\"" + s + "\""; };
  std::string s;
  switch (q.cls) {
    case kOne: return "txt:" + w(q.words[0]);
    case kAnd: return "txt:" + w(q.words[0]) + " AND txt:" + w(q.words[1]);
    case kOr: return "txt:" + w(q.words[0]) + " OR txt:" + w(q.words[1]) + " OR txt:" + w(q.words[2]);
    case kPhrase:
      for (const std::string& x : q.words) s += (s.empty() ? "" : " ") + x;
      return "txt:" + w(s);
    case kNear: return "txt:NEAR(" + w(q.words[0]) + " " + w(q.words[1]) + ", 5)";
    case kPrefix: return "txt:" + w(q.words[0]) + "*";
    case kNot: return "txt:" + w(q.words[0]) + " NOT txt:" + w(q.words[1]);
    case kClasses: break;
  }
  return s;
}

Latencies searchFts(const std::string& path, const words::WordOptions& options, const std::vector<Query>& queries) {
  sqlite3* db = openFts(path, options);
  if (!db) return {};
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT rowid FROM atti WHERE atti MATCH ?", -1, &st, nullptr);
  std::vector<int64_t> rows;
  Latencies l = timeQueries(queries, [&](const Query& q) -> int64_t {
    const std::string text = ftsText(q);
    sqlite3_bind_text(st, 1, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    rows.clear();
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) rows.push_back(sqlite3_column_int64(st, 0));
    sqlite3_reset(st);
    if (rc != SQLITE_DONE) {
      std::fprintf(stderr, "fts5: %s: %s\n", text.c_str(), sqlite3_errmsg(db));
      return -1;
    }
    return static_cast<int64_t>(rows.size());
  });
  sqlite3_finalize(st);
  sqlite3_close(db);
  return l;
}

// FTS5's additions: the same records inserted into the built table, each
// addition one transaction committed as SQLite commits by default (a
// rollback journal, synchronous FULL).
bool addFts(const std::string& path, const Dump& dump, size_t records, const words::WordOptions& options,
            AdditionFigures* out) {
  sqlite3* db = openFts(path, options);
  if (!db) return false;
  sqlite3_stmt* st = nullptr;
  bool ok = sqlite3_prepare_v2(db, "INSERT INTO atti(rowid, tat, num, dat, tit, txt, cit, rel, ent) "
                                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                               -1, &st, nullptr) == SQLITE_OK;
  size_t nextNew = 0;
  sqlite3_int64 rowid = static_cast<sqlite3_int64>(records);
  for (int a = 0; ok && a < kAdditions; ++a) {
    const std::vector<std::string> add = additionRecords(dump, Addition(a), &nextNew);
    Figures* f = &out->step[a];
    const Clocks start = startClocks(f);
    ok = exec(db, "BEGIN");
    for (size_t r = 0; ok && r < add.size(); ++r) {
      const auto v = Dump::values(add[r]);
      sqlite3_bind_int64(st, 1, ++rowid);
      for (int c = 0; c < kFields; ++c)
        sqlite3_bind_text(st, 2 + c, v[c].data(), static_cast<int>(v[c].size()), SQLITE_STATIC);
      ok = sqlite3_step(st) == SQLITE_DONE;
      sqlite3_reset(st);
    }
    ok = ok && exec(db, "COMMIT");
    stopClocks(start, f);
    f->ran = ok;
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return ok;
}
#endif

// ---------------------------------------------------------------- Xapian

#ifdef TOLMERIS_BENCH_XAPIAN
bool buildXapian(const std::string& path, const Dump& dump, const words::WordOptions& options, Figures* out) {
  removeFolderFiles(path);
  try {
    const Clocks start = startClocks(out);
    Xapian::WritableDatabase db(path, Xapian::DB_CREATE_OR_OVERWRITE);
    for (size_t r = 0; r < dump.size(); ++r) {
      const std::string_view record = dump.record(r);
      const auto v = Dump::values(record);
      Xapian::Document doc;
      for (Field f : {kTit, kTxt}) {
        const std::string prefix = f == kTit ? "T" : "B";
        forEachWord(f, v[f], options, [&](std::string_view w, int32_t p) {
          doc.add_posting(prefix + std::string(w), static_cast<Xapian::termpos>(p));
        });
      }
      doc.set_data(std::string(record));
      db.add_document(doc);  // documents 1, 2, ... as the records
    }
    db.commit();
    db.close();
    stopClocks(start, out);
  } catch (const Xapian::Error& e) {
    std::fprintf(stderr, "xapian: %s\n", e.get_description().c_str());
    return false;
  }
  const uint64_t total = folderBytes(path);
  out->textBytes = 0;
  for (const char* n : {"docdata.glass"}) out->textBytes += fileSize(path + "/" + n);
  out->indexBytes = total - out->textBytes;
  out->ran = true;
  return true;
}

Xapian::Query xapianQuery(const Query& q) {
  auto t = [](const std::string& w) { return Xapian::Query("B" + w); };
  switch (q.cls) {
    case kOne: return t(q.words[0]);
    case kAnd: return Xapian::Query(Xapian::Query::OP_AND, t(q.words[0]), t(q.words[1]));
    case kOr: {
      std::vector<Xapian::Query> m = {t(q.words[0]), t(q.words[1]), t(q.words[2])};
      return Xapian::Query(Xapian::Query::OP_OR, m.begin(), m.end());
    }
    case kPhrase: {
      std::vector<Xapian::Query> m;
      for (const std::string& w : q.words) m.push_back(t(w));
      return Xapian::Query(Xapian::Query::OP_PHRASE, m.begin(), m.end(), static_cast<Xapian::termcount>(m.size()));
    }
    case kNear: {
      // Within a window of 6 positions: at most 5 apart, either order.
      std::vector<Xapian::Query> m = {t(q.words[0]), t(q.words[1])};
      return Xapian::Query(Xapian::Query::OP_NEAR, m.begin(), m.end(), 6);
    }
    case kPrefix: return Xapian::Query(Xapian::Query::OP_WILDCARD, "B" + q.words[0]);
    case kNot: return Xapian::Query(Xapian::Query::OP_AND_NOT, t(q.words[0]), t(q.words[1]));
    case kClasses: break;
  }
  return {};
}

Latencies searchXapian(const std::string& path, const std::vector<Query>& queries) {
  try {
    Xapian::Database db(path);
    const Xapian::doccount all = db.get_doccount();
    Xapian::Enquire enquire(db);
    enquire.set_weighting_scheme(Xapian::BoolWeight());
    enquire.set_docid_order(Xapian::Enquire::ASCENDING);
    std::vector<Xapian::docid> ids;
    return timeQueries(queries, [&](const Query& q) -> int64_t {
      enquire.set_query(xapianQuery(q));
      const Xapian::MSet m = enquire.get_mset(0, all);
      ids.clear();
      for (auto it = m.begin(); it != m.end(); ++it) ids.push_back(*it);
      return static_cast<int64_t>(ids.size());
    });
  } catch (const Xapian::Error& e) {
    std::fprintf(stderr, "xapian: %s\n", e.get_description().c_str());
    return {};
  }
}
#endif

// ---------------------------------------------------------------- report

double mb(uint64_t bytes) {
  return static_cast<double>(bytes) / 1e6;
}

void printIndexing(const char* name, const Figures& f, size_t records, const Figures& ours) {
  if (!f.ran) {
    std::printf("  %-14s %10s\n", name, "not run");
    return;
  }
  const double rate = static_cast<double>(records) / f.seconds;
  const double oursRate = static_cast<double>(records) / ours.seconds;
  std::printf("  %-14s %10.0f %8.2f %8.2f %10.1f %10.1f %10.1f %8.2f %9.2f %10.2f   load %s, then %s\n", name, rate,
              f.seconds, f.cpu, mb(f.indexBytes), mb(f.textBytes), mb(f.indexBytes + f.textBytes),
              ours.ran ? oursRate / rate : 0.0, ours.ran && f.cpu > 0 ? ours.cpu / f.cpu : 0.0,
              ours.ran && f.indexBytes ? double(ours.indexBytes) / double(f.indexBytes) : 0.0, f.load[0].c_str(),
              f.load[1].c_str());
}

bool readSaved(const std::string& path, Figures* f, Latencies* queries, WineFloor* floor) {
  FILE* in = std::fopen(path.c_str(), "r");
  if (!in) return false;
  unsigned long long index = 0, texts = 0;
  char load[2][40] = {};
  const bool ok = std::fscanf(in, "%lf %llu %llu %lf %39[^|]|%39[^\n]", &f->seconds, &index, &texts, &f->cpu, load[0],
                              load[1]) == 6;
  if (ok) readLatencies(in, queries);
  if (ok)
    floor->ran = std::fscanf(in, " floor %lf %lf %lf %lf %lf %lf", &floor->check[0], &floor->check[1],
                             &floor->unknown[0], &floor->unknown[1], &floor->hold[0], &floor->hold[1]) == 6;
  std::fclose(in);
  f->indexBytes = index;
  f->textBytes = texts;
  f->load[0] = load[0];
  f->load[1] = load[1];
  f->ran = ok;
  return ok;
}

int usage() {
  std::fprintf(stderr,
               "usage: engines_bench --input DBASE.DAT --stop-words LIST [--dir D] [--queries 200] [--passes 5]\n"
               "                     [--save FILE] [--dll-queries] [--wine FILE] [--keep] [--reuse] [--only-ours]\n"
               "                     [--no-xapian] [--sort-memory MB] [--no-additions]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string input, stopList, save, wine;
#ifdef _WIN32
  std::string dir = ".";
#else
  std::string dir = "/tmp";
#endif
  int perClass = 200;
  int passes = 5;
  bool keep = false, reuse = false, onlyOurs = false, noXapian = false, dllQueries = false, additions = true;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--input" && i + 1 < argc) input = argv[++i];
    else if (a == "--stop-words" && i + 1 < argc) stopList = argv[++i];
    else if (a == "--dir" && i + 1 < argc) dir = argv[++i];
    else if (a == "--queries" && i + 1 < argc) perClass = std::max(1, std::atoi(argv[++i]));
    else if (a == "--passes" && i + 1 < argc)
      passes = std::max(1, std::atoi(argv[++i]));
    else if (a == "--save" && i + 1 < argc) save = argv[++i];
    else if (a == "--wine" && i + 1 < argc) wine = argv[++i];
    else if (a == "--keep") keep = true;
    else if (a == "--reuse")
      keep = reuse = true;
    else if (a == "--only-ours") onlyOurs = true;
    else if (a == "--no-xapian") noXapian = true;  // its 1,000,000-record build takes minutes
    else if (a == "--sort-memory" && i + 1 < argc) g_sortMemory = std::strtoull(argv[++i], nullptr, 10) << 20;
    else if (a == "--dll-queries")
      dllQueries = true;
    else if (a == "--no-additions") additions = false;
    else return usage();
  }
  if (input.empty() || stopList.empty()) return usage();
  // The folder of the engines' files; one level, as --dir names it.
  if (!platformFileSystem().makeDirectory(dir)) {
    std::fprintf(stderr, "engines_bench: cannot make %s\n", dir.c_str());
    return 1;
  }
  const std::string stopBytes = stopWordFile(stopList);
  if (stopBytes.empty()) {
    std::fprintf(stderr, "cannot read the stop words %s\n", stopList.c_str());
    return 1;
  }
  const words::StopWordList stops(stopBytes);
  words::WordOptions options;
  options.stopWords = 1;
  options.digits = 1;
  options.stopList = &stops;

  Dump dump;
  if (!dump.load(input)) {
    std::fprintf(stderr, "cannot read the archive %s\n", input.c_str());
    return 1;
  }
  const size_t records = dump.size();
  const definition::Definition def = demoDefinition();
  // Database 1 under its own root, as a catalogued database lies.
  const std::string root = dir + kPathSeparator + "engines_ours";
  const std::string db = root + kPathSeparator + "tolm_001";
  platformFileSystem().makeDirectory(root);
  Figures ours;
  int32_t nextRecord = 0;
  if (reuse) {
    // Records 1 .. N of the archive, as the build numbers them.
    nextRecord = static_cast<int32_t>(records) + 1;
  } else if (!buildOurs(db, input, stopBytes, def, &ours, &nextRecord)) {
    std::fprintf(stderr, "our full build failed\n");
    return 1;
  }
  const std::vector<Query> queries = makeQueries(dump, options, perClass);
  if (!save.empty()) {
    // A run for its figures only (the Windows build under Wine): the build,
    // and the queries through helvar.dll.
    FILE* out = std::fopen(save.c_str(), "w");
    if (!out) return 1;
    std::fprintf(out, "%.6f %llu %llu %.6f %s|%s\n", ours.seconds, static_cast<unsigned long long>(ours.indexBytes),
                 static_cast<unsigned long long>(ours.textBytes), ours.cpu, ours.load[0].c_str(), ours.load[1].c_str());
#ifdef _WIN32
    if (dllQueries) {
      // The floor after each pass, so that it is taken over the same stretch
      // of time as the queries (what Wine's calls cost here drifts with the
      // machine); each of its figures the median of the passes'.
      Latencies l;
      std::vector<WineFloor> floors;
      for (int pass = 0; pass < passes; ++pass) {
        l.add(searchThroughDll(root, db, def, options, nextRecord, queries));
        if (const WineFloor f = measureFloor(root, db, def, options, nextRecord, 300); f.ran) floors.push_back(f);
      }
      saveLatencies(out, queries, l);
      if (floors.size() == static_cast<size_t>(passes)) {
        auto median = [&](double (WineFloor::*field)[2], int i) {
          std::vector<double> v;
          for (const WineFloor& f : floors) v.push_back((f.*field)[i]);
          std::sort(v.begin(), v.end());
          return v[v.size() / 2];
        };
        std::fprintf(out, "floor %.6f %.6f %.6f %.6f %.6f %.6f\n", median(&WineFloor::check, 0),
                     median(&WineFloor::check, 1), median(&WineFloor::unknown, 0), median(&WineFloor::unknown, 1),
                     median(&WineFloor::hold, 0), median(&WineFloor::hold, 1));
      }
    }
#endif
    std::fclose(out);
    return 0;
  }
  (void)dllQueries;
  Figures underWine;
  Latencies lw;  // through helvar.dll under Wine
  WineFloor floor;
  if (!wine.empty() && !readSaved(wine, &underWine, &lw, &floor))
    std::fprintf(stderr, "no figures in %s\n", wine.c_str());
  if (lw.ran && lw.counts.size() != queries.size()) lw = {};  // another query mix

  uint64_t tokens = 0;
  for (size_t r = 0; r < records; ++r) {
    const auto v = Dump::values(dump.record(r));
    for (Field f : {kTit, kTxt}) forEachWord(f, v[f], options, [&](std::string_view, int32_t) { ++tokens; });
  }

  Figures fts, xap;
  (void)onlyOurs, (void)noXapian;  // without either engine in this build
#ifdef TOLMERIS_BENCH_FTS5
  const std::string ftsPath = dir + kPathSeparator + "engines_fts5.db";
  if (!onlyOurs && !buildFts(ftsPath, dump, options, &fts)) std::fprintf(stderr, "the FTS5 build failed\n");
#endif
#ifdef TOLMERIS_BENCH_XAPIAN
  const std::string xapPath = dir + kPathSeparator + "engines_xapian";
  if (!onlyOurs && !noXapian && !buildXapian(xapPath, dump, options, &xap))
    std::fprintf(stderr, "the Xapian build failed\n");
#endif

  std::printf("\n%zu records, dump %.1f MB, %.2f million title and body words indexed by each engine\n", records,
              mb(dump.bytes()), static_cast<double>(tokens) / 1e6);
  std::printf("  %-14s %10s %8s %8s %10s %10s %10s %8s %9s %10s\n", "indexing", "records/s", "s", "cpu s", "index MB",
              "texts MB", "total MB", "ours x", "ours cpu/", "ours idx/");
  printIndexing("ours native", ours, records, ours);
  std::printf("  %-14s analysis %.2f s (cpu %.2f), sort %.2f s (cpu %.2f), build %.2f s (cpu %.2f)\n", "",
              ours.phases[0], ours.phasesCpu[0], ours.phases[1], ours.phasesCpu[1], ours.phases[2],
              ours.phasesCpu[2]);
  std::printf("  %-14s keys %.1f MB, postings %.1f MB, positions %.1f MB\n", "", mb(ours.families[0]),
              mb(ours.families[1]), mb(ours.families[2]));
  if (ours.ran)
    std::printf("  %-14s keys sorted %s (sort memory %.0f MB)\n", "",
                g_sortedInMemory ? "in memory" : "through the work file", mb(g_sortMemory));
  if (underWine.ran) printIndexing("ours Wine", underWine, records, ours);
  printIndexing("FTS5", fts, records, ours);
  printIndexing("Xapian", xap, records, ours);

  // The engines take their passes in turn, so that a slow spell of the
  // machine falls on all of them alike.
  Latencies lo, lk, lf, lx;
  for (int pass = 0; pass < passes; ++pass) {
    lo.add(searchOurs(db, def, stops, nextRecord, queries, false));
    lk.add(searchOurs(db, def, stops, nextRecord, queries, true));
#ifdef TOLMERIS_BENCH_FTS5
    if (fts.ran) lf.add(searchFts(ftsPath, options, queries));
#endif
#ifdef TOLMERIS_BENCH_XAPIAN
    if (xap.ran) lx.add(searchXapian(xapPath, queries));
#endif
  }
  // "as run": a fresh engine a query with the state helvar.dll keeps between
  // queries, as the program runs them; "fresh": nothing kept.
  std::printf("  %d queries a class; each percentile the median of %d passes, taken in turn by the engines\n", perClass,
              passes);
  std::printf("  %-9s %-20s %-20s %-20s %-20s %-20s %-14s %-10s %-16s\n", "search ms", "ours as run p50/90/99",
              "ours fresh", "FTS5 p50/p90/p99", "Xapian p50/p90/p99", "Wine helvar.dll", "run/Xap p50,99", "Wine/run",
              "agree F,X,W");
  auto triple = [](const Latencies& l, int c) {
    char s[64];
    if (!l.ran) return std::string("-");
    std::snprintf(s, sizeof s, "%.2f/%.2f/%.2f", l.at(c, 0.5), l.at(c, 0.9), l.at(c, 0.99));
    return std::string(s);
  };
  int disagreements = 0;
  for (const auto& [l, name] :
       {std::pair{&lo, "ours fresh"}, {&lk, "ours as run"}, {&lf, "FTS5"}, {&lx, "Xapian"}, {&lw, "helvar.dll"}}) {
    if (!l->unsteady) continue;
    std::printf("    %s found other counts in a later pass than in the first\n", name);
    ++disagreements;
  }
  for (size_t i = 0; i < queries.size(); ++i) {
    if (lk.counts[i] != lo.counts[i]) {
      std::printf("    the engine as run differs from a fresh one: %s %lld %lld\n", oursText(queries[i]).c_str(),
                  static_cast<long long>(lk.counts[i]), static_cast<long long>(lo.counts[i]));
      ++disagreements;
    }
  }
  for (int c = 0; c < kClasses; ++c) {
    int agreeF = 0, agreeX = 0, agreeW = 0, n = 0;
    for (size_t i = 0; i < queries.size(); ++i) {
      if (queries[i].cls != c) continue;
      ++n;
      if (lf.ran && lf.counts[i] == lo.counts[i]) ++agreeF;
      if (lx.ran && lx.counts[i] == lo.counts[i]) ++agreeX;
      if (lw.ran && lw.counts[i] == lo.counts[i]) ++agreeW;
    }
    // FTS5 counts positions by tokens: its phrases and NEAR mean something else.
    const bool ftsComparable = c != kPhrase && c != kNear;
    char ratio[40] = "-", wineRatio[20] = "-";
    if (lx.ran)
      std::snprintf(ratio, sizeof ratio, "%.2f,%.2f", lk.at(c, 0.5) / lx.at(c, 0.5), lk.at(c, 0.99) / lx.at(c, 0.99));
    if (lw.ran) std::snprintf(wineRatio, sizeof wineRatio, "%.2f", lw.at(c, 0.5) / lk.at(c, 0.5));
    auto agreed = [&](bool ran, int k) {
      return !ran ? std::string("-") : std::to_string(k) + "/" + std::to_string(n);
    };
    const std::string agree = (ftsComparable || !lf.ran ? agreed(lf.ran, agreeF) : std::string("n/a")) + "," +
                              agreed(lx.ran, agreeX) + "," + agreed(lw.ran, agreeW);
    if ((lf.ran && ftsComparable && agreeF != n) || (lx.ran && agreeX != n) || (lw.ran && agreeW != n)) ++disagreements;
    std::printf("  %-9s %-20s %-20s %-20s %-20s %-20s %-14s %-10s %-16s\n", kClassNames[c], triple(lk, c).c_str(),
                triple(lo, c).c_str(), triple(lf, c).c_str(), triple(lx, c).c_str(), triple(lw, c).c_str(), ratio,
                wineRatio, agree.c_str());
  }
  if (floor.ran) {
    std::printf("  under Wine, ms p50/p99: the change check alone (fdef.def stamped by path) %.3f/%.3f; the hold"
                " that a query needing the files takes besides (fdef.def opened and closed) %.3f/%.3f; a word no"
                " index holds, through helvar.dll, %.3f/%.3f\n",
                floor.check[0], floor.check[1], floor.hold[0], floor.hold[1], floor.unknown[0], floor.unknown[1]);
    if (lw.ran && lx.ran) {
      // The goal: p50 at most Xapian's plus the check, p99 at most Xapian's.
      std::printf("  helvar.dll p50 - (Xapian p50 + check), p99 - Xapian p99, ms:");
      for (int c = 0; c < kClasses; ++c)
        std::printf(" %s %+.3f %+.3f%s", kClassNames[c], lw.at(c, 0.5) - lx.at(c, 0.5) - floor.check[0],
                    lw.at(c, 0.99) - lx.at(c, 0.99), c + 1 < kClasses ? ";" : "\n");
    }
  }
  if (disagreements) {
    // Show a few of the queries whose counts differ, to find the fault.
    int shown = 0;
    for (size_t i = 0; i < queries.size() && shown < 6; ++i) {
      const bool ftsComparable = queries[i].cls != kPhrase && queries[i].cls != kNear;
      if ((lf.ran && ftsComparable && lf.counts[i] != lo.counts[i]) || (lx.ran && lx.counts[i] != lo.counts[i])) {
        std::printf("    differs: %s ours %lld FTS5 %lld Xapian %lld\n", oursText(queries[i]).c_str(),
                    static_cast<long long>(lo.counts[i]), lf.ran ? static_cast<long long>(lf.counts[i]) : -1LL,
                    lx.ran ? static_cast<long long>(lx.counts[i]) : -1LL);
        ++shown;
      }
    }
  }
  // Additions, after the queries (FTS5's go into the table the queries read).
  const std::string addRoot = dir + kPathSeparator + "engines_add";
  if (additions && !reuse) {
    AdditionFigures addOursF, addFtsF;
    if (!addOurs(addRoot, input, stopBytes, def, dump, &addOursF)) std::fprintf(stderr, "our additions failed\n");
#ifdef TOLMERIS_BENCH_FTS5
    if (fts.ran && !addFts(ftsPath, dump, records, options, &addFtsF)) std::fprintf(stderr, "FTS5's additions failed\n");
#endif
    std::printf("  additions to %zu records (ours: an indexing run each, after a full run of %.2f s wall, %.2f s CPU;\n"
                "  FTS5: insert and commit): wall s / CPU s, load at start and end\n",
                records, addOursF.full.seconds, addOursF.full.cpu);
    std::printf("  %-10s %-16s %-16s %-8s %-10s %-10s %-16s %s\n", "add", "ours", "FTS5", "ours x", "copied MB",
                "written MB", "its floor", "load ours; FTS5");
    for (int a = 0; a < kAdditions; ++a) {
      const Figures& o = addOursF.step[a];
      const Figures& f = addFtsF.step[a];
      char oursCell[40] = "-", ftsCell[40] = "-", ratio[16] = "-";
      if (o.ran) std::snprintf(oursCell, sizeof oursCell, "%.3f/%.3f", o.seconds, o.cpu);
      if (f.ran) std::snprintf(ftsCell, sizeof ftsCell, "%.3f/%.3f", f.seconds, f.cpu);
      if (o.ran && f.ran && f.seconds > 0) std::snprintf(ratio, sizeof ratio, "%.2f", o.seconds / f.seconds);
      const Figures& least = addOursF.floor[a];
      char floorCell[40] = "-";
      if (least.ran) std::snprintf(floorCell, sizeof floorCell, "%.3f/%.3f", least.seconds, least.cpu);
      std::printf("  %-10s %-16s %-16s %-8s %-10.1f %-10.1f %-16s %s, %s; %s, %s\n", kAdditionNames[a], oursCell,
                  ftsCell, ratio, mb(addOursF.copied[a]), mb(addOursF.written[a]), floorCell, o.load[0].c_str(),
                  o.load[1].c_str(), f.load[0].c_str(), f.load[1].c_str());
    }
  }
  if (!keep) {
#ifndef _WIN32
    for (const char* sub : {"/tolm_001/sort", "/tolm_001", "/tolm_000", ""}) {
      removeFolderFiles(addRoot + sub);
      rmdir((addRoot + sub).c_str());
    }
    removeFolderFiles(db + "/sort");
    removeFolderFiles(db);
    rmdir((db + "/sort").c_str());
    rmdir(db.c_str());
    rmdir(root.c_str());
#ifdef TOLMERIS_BENCH_XAPIAN
    removeFolderFiles(xapPath);
#endif
#ifdef TOLMERIS_BENCH_FTS5
    std::remove(ftsPath.c_str());
#endif
#endif
  }
  return disagreements ? 3 : 0;
}
