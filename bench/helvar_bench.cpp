// Latency of the query engine on generated archives of legislative records,
// indexed by the indexing library: p50 / p90 / p99 / max per query class,
// each query run by a fresh engine (files opened per query) with the state
// that helvar.dll keeps between queries, the result written into a result
// bitmap. Warm page cache.
//
// The Windows build can instead run every query through helvar.dll as the
// main program does (--dll): the library loaded by name, `search` called on a
// session block of the archive's database, the library freed; bastrel and
// notelk stay loaded, as they are in the main program.
//
// Records: act kind (table), number, date, title and body (full text), and
// subjects (span list). Words are drawn with weights 1 / rank from a legal
// vocabulary and a long tail of made-up terms; queries draw their words by
// frequency band (common, medium, rare) from the same ranking.
//
//   helvar_bench [--dir D] [--records 10000,100000] [--queries 300] [--keep] [--reuse] [--dll] [--trace]
// --keep leaves the archives in D; --reuse runs the queries on archives kept
// by an earlier run (and keeps them); --trace prints each query and the
// number of records it found, so that two builds can be compared.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench_timing.h"
#include "tolmeris/sort/external_sort.h"
#include "tolmeris/indexing/file_appender.h"
#include "tolmeris/indexing/index_build.h"
#include "query_engine.h"
#include "query_runs.h"
#include "tolmeris/indexing/record_analysis.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/field_types.h"
#include "tolmeris/file_system.h"
#include "tolmeris/platform_file_system.h"
#include "tolmeris/record_store.h"
#include "tolmeris/result_bitmap.h"

using namespace tolmeris;
using bench::seconds;

namespace {

const char* const kCommon[] = {
    "legge",       "decreto",    "articolo",   "comma",      "disposizioni", "norme",       "materia",
    "ministero",   "regione",    "provincia",  "comune",     "presidente",   "consiglio",   "repubblica",
    "giunta",      "servizio",   "pubblico",   "attivit\xE0", "citt\xE0",   "procedimento", "termine",
    "giorni",      "modifiche",  "abrogato",   "sostituito", "contributo",   "bilancio",    "tributi",
    "imposta",     "lavoro",     "sanit\xE0",  "ambiente",   "territorio",   "urbanistica", "edilizia",
    "trasporti",   "istruzione", "ricerca",    "personale",  "concorso",     "nomina",      "commissione",
    "controllo",   "vigilanza",  "sanzioni",   "pagamento",  "euro",         "vigore",      "gazzetta",
    "ufficiale",   "regolamento", "direttiva", "europea",    "enti",         "locali",      "imprese",
    "agricoltura", "pesca",      "commercio",  "turismo",    "cultura",      "tutela",      "sicurezza"};
const char* const kActKinds[] = {"legge", "decreto legislativo", "decreto ministeriale", "circolare",
                                 "regolamento regionale", "legge regionale"};

class Vocabulary {
 public:
  Vocabulary() {
    for (const char* w : kCommon) words_.push_back(w);
    const char* syllables[] = {"ca", "pe", "ri", "to", "lu", "sa", "ne", "mo", "di", "ve", "gra", "str", "zio"};
    for (int i = 0; i < 30000; ++i) {
      std::string w;
      for (int n = 2 + i % 4, k = 0; k < n; ++k) w += syllables[(i * 7 + k * 13 + k * k * i) % std::size(syllables)];
      words_.push_back(w + std::to_string(i));
    }
    double sum = 0;
    for (size_t r = 0; r < words_.size(); ++r) cumulative_.push_back(sum += 1.0 / std::pow(double(r + 1), 1.05));
  }
  const std::string& draw(std::mt19937& rng) const {
    const double x = std::uniform_real_distribution<double>(0, cumulative_.back())(rng);
    return words_[static_cast<size_t>(std::lower_bound(cumulative_.begin(), cumulative_.end(), x) -
                                      cumulative_.begin())];
  }
  // A word of a frequency band: 0 common (rank < 60), 1 medium (< 2000), 2 rare.
  const std::string& band(std::mt19937& rng, int band) const {
    const size_t lo = band == 0 ? 0 : band == 1 ? 60 : 2000;
    const size_t hi = band == 0 ? 60 : band == 1 ? 2000 : words_.size();
    return words_[std::uniform_int_distribution<size_t>(lo, hi - 1)(rng)];
  }

 private:
  std::vector<std::string> words_;
  std::vector<double> cumulative_;
};

definition::FieldEntry field(uint16_t number, const char* name, const char* code, uint16_t type, uint16_t length) {
  definition::FieldEntry f;
  f.number = number;
  f.name = name;
  f.code = code;
  f.type = type;
  f.length = length;
  return f;
}

definition::Definition benchDefinition() {
  definition::Definition d;
  d.header = definition::makeHeader("Leggi", 1, 1, 2024, 0, 0, 0, {});
  d.options = definition::makeOptions();
  d.setOptionByte(definition::kStopWords, 0);
  d.setOptionByte(definition::kKeyRuleFirst, 0);
  d.setOptionByte(definition::kKeyRuleSecond, 1);
  d.setOptionByte(definition::kWordPositions, 1);
  d.fields = {field(1, "Tipo", "TIP", kTable, 40),       field(2, "Numero", "NUM", kAlphanumeric, 10),
              field(3, "Data", "DAT", kDate, 10),        field(4, "Titolo", "TIT", kFullText, 20),
              field(5, "Testo", "TES", kFullText, 20),   field(6, "Materie", "MAT", kTableMultiSpan, 40)};
  return d;
}

// Key records go to a work file, which the external sort orders in bounded
// memory; the full build then reads the sorted file. An archive of a million
// records has some 10^8 key records: no copy of them is held in memory.
class FileSink : public indexing::KeySink {
 public:
  explicit FileSink(std::unique_ptr<File> file) : out_(std::move(file), 0, size_t{1} << 20) {}
  bool write(const char* data, size_t size) override { return out_.append(std::string_view(data, size)); }
  bool close() { return out_.close(); }
  bool isOpen() const { return out_.isOpen(); }

 private:
  indexing::FileAppender out_;
};

class QuietHost : public indexing::IndexingHost {
 public:
  void message(std::string_view code, std::string_view insert, std::string_view) override {
    std::fprintf(stderr, "message %.*s %.*s\n", int(code.size()), code.data(), int(insert.size()), insert.data());
  }
};

bool putFile(FileSystem& fs, const std::string& path, const std::string& bytes) {
  auto f = fs.open(path, OpenMode::createAlways);
  return f && (bytes.empty() || f->write(0, bytes.data(), bytes.size()));
}

std::string getFile(FileSystem& fs, const std::string& path) {
  auto f = fs.open(path, OpenMode::read);
  uint64_t size = 0;
  std::string out;
  if (f && f->size(&size)) {
    out.resize(static_cast<size_t>(size));
    size_t got = 0;
    f->read(0, out.data(), out.size(), &got);
    out.resize(got);
  }
  return out;
}

constexpr char kSampleFile[] = "bodies.txt";

struct Built {
  int32_t nextRecord = 0;
  std::vector<std::string> bodies;  // a sample of record bodies, for phrases
};

bool buildArchive(FileSystem& fs, const std::string& db, size_t records, const Vocabulary& vocabulary,
                  const definition::Definition& def, Built* built) {
  fs.makeDirectory(db);
  auto path = [&](const std::string& name) { return db + kPathSeparator + name; };
  std::mt19937 rng(static_cast<uint32_t>(records));
  auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
  {
    indexing::FileAppender out(fs.open(path("input.dat"), OpenMode::createAlways), 0, size_t{1} << 20);
    std::string record;
    for (size_t n = 0; n < records; ++n) {
      std::vector<std::string> v(6);
      v[0] = kActKinds[pick(std::size(kActKinds))];
      v[1] = std::to_string(1 + pick(999)) + "/" + std::to_string(1950 + pick(70));
      char date[9];
      std::snprintf(date, sizeof date, "%02zu%02zu%04zu", 1 + pick(28), 1 + pick(12), 1950 + pick(70));
      v[2] = date;
      v[3] = "Disposizioni in materia di";
      for (size_t i = 0, m = 6 + pick(14); i < m; ++i) v[3] += " " + vocabulary.draw(rng);
      for (size_t i = 0, m = 40 + pick(160); i < m; ++i) v[4] += (i ? (pick(12) == 0 ? ", " : " ") : "") + vocabulary.draw(rng);
      for (size_t k = 0, m = 1 + pick(3); k < m; ++k) v[5] += (k ? "|" : "") + std::string(kCommon[pick(40)]);
      if (built->bodies.size() < 2000 && pick(std::max<size_t>(1, records / 2000)) == 0) built->bodies.push_back(v[4]);
      record.clear();
      for (const std::string& value : v) record += value + "~";
      record += '\x02';
      out.append(record);
    }
    if (!out.close()) return false;
  }
  putFile(fs, path("ftext.ind"), "");
  putFile(fs, path("fimg.ind"), "");
  QuietHost host;
  indexing::AnalysisSettings settings;
  settings.databaseFolder = db;
  settings.separator = kPathSeparator;
  settings.inputPath = path("input.dat");
  settings.definition = &def;
  FileSink sink(fs.open(path("fsortkey.tmp"), OpenMode::createAlways));
  if (!sink.isOpen()) return false;
  auto step = std::chrono::steady_clock::now();
  const indexing::AnalysisResult analysis = indexing::analizzaRecord(fs, settings, host, sink);
  if (!sink.close() || analysis.result != 1) return false;
  std::printf("  analysis %.1f s", seconds(step));
  step = std::chrono::steady_clock::now();
  sorting::SortSettings sort;  // the whole record but its position: the order sortKeyRecords gives
  sort.chunkBytes = uint64_t{512} << 20;
  sort.mergeMemory = uint64_t{256} << 20;
  sort.runFolder = db;
  sort.separator = kPathSeparator;
  const sorting::SortReport sorted = sorting::sortFile(fs, path("fsortkey.tmp"), path("fsortind.ind"), sort);
  fs.remove(path("fsortkey.tmp"));
  if (sorted.result != sorting::SortResult::sorted) return false;
  std::printf(", sort %.1f s (%llu key records, %llu runs)", seconds(step),
              static_cast<unsigned long long>(sorted.records), static_cast<unsigned long long>(sorted.runs));
  step = std::chrono::steady_clock::now();
  indexing::BuildSettings build;
  build.databaseFolder = db;
  build.separator = kPathSeparator;
  build.fields = &def.fields;
  build.wordPositions = true;
  build.nextRecord = analysis.nextRecord;
  const bool builtIndexes = indexing::costruisciIndici(fs, path("fsortind.ind"), build, host).result == 1;
  fs.remove(path("fsortind.ind"));
  if (!builtIndexes) return false;
  std::printf(", index build %.1f s\n", seconds(step));
  // One record in a hundred deleted.
  std::string pnt = getFile(fs, path("fpnt.new"));
  for (size_t at = 0; at + records::kPntEntrySize <= pnt.size(); at += 100 * records::kPntEntrySize)
    packLong(-1, pnt.data() + at);
  putFile(fs, path(records::kPntFile), pnt);
  fs.remove(path("fpnt.new"));
  // The texts under their live name: a live record's entry points into them.
  fs.rename(path("ftext.new"), path(records::kTextFile), true);
  fs.remove(path("input.dat"));
  std::string sample;
  for (const std::string& b : built->bodies) sample += b + "\n";
  putFile(fs, path(kSampleFile), sample);
  built->nextRecord = analysis.nextRecord;
  return true;
}

// An archive that an earlier run kept (--keep): its next record number from
// fpnt.pnt, its sample of bodies from the file written beside it.
bool reuseArchive(FileSystem& fs, const std::string& db, Built* built) {
  const std::string pnt = db + kPathSeparator + records::kPntFile;
  auto f = fs.open(pnt, OpenMode::read);
  uint64_t size = 0;
  if (!f || !f->size(&size) || size == 0) return false;
  built->nextRecord = static_cast<int32_t>(size / records::kPntEntrySize) + 1;
  const std::string sample = getFile(fs, db + kPathSeparator + kSampleFile);
  for (size_t at = 0; at < sample.size();) {
    const size_t end = sample.find('\n', at);
    if (end == std::string::npos) break;
    built->bodies.push_back(sample.substr(at, end - at));
    at = end + 1;
  }
  return !built->bodies.empty();
}

std::string quote(const std::string& w) {
  return "'" + w + "'";
}

int runOne(FileSystem& fs, const std::string& dir, size_t records, int perClass, bool keep, bool reuse, bool dll,
           bool trace) {
  // The archive is database 1 under its own root, as a catalogued database lies.
  const std::string root = dir + kPathSeparator + "helvar_bench_" + std::to_string(records);
  const std::string db = root + kPathSeparator + "tolm_001";
  fs.makeDirectory(root);
  const Vocabulary vocabulary;
  definition::Definition def = benchDefinition();
  Built built;
  auto t0 = std::chrono::steady_clock::now();
  if (reuse && reuseArchive(fs, db, &built)) {
    std::printf("\n%zu records (archive of an earlier run)\n", records);
  } else if (buildArchive(fs, db, records, vocabulary, def, &built)) {
    std::printf("\n%zu records (archive built and indexed in %.1f s)\n", records, seconds(t0));
  } else {
    std::fprintf(stderr, "building the archive failed\n");
    return 1;
  }
  // The definition holds the database lock that helvar.dll waits for.
  def.setOptionLong(definition::kNextRecord, built.nextRecord);
  putFile(fs, db + kPathSeparator + "fdef.def", definition::writeDefinition(def));
  letFilesSettle();
  std::printf("  %s\n", dll ? "through helvar.dll, loaded by name for each query" : "engine in the process");
  std::printf("  %-12s %9s %9s %9s %9s %11s\n", "class", "p50 ms", "p90 ms", "p99 ms", "max ms", "avg found");

  query::EngineSettings settings;
  settings.databaseFolder = db;
  settings.separator = kPathSeparator;
  settings.fields = &def.fields;
  settings.wordOptions.digits = 1;
  settings.wordPositions = true;
  settings.nextRecord = built.nextRecord;
#ifndef _WIN32
  // What the engine keeps between queries, as helvar.dll keeps it.
  query::QueryCache kept;
  settings.cache = &kept;
  settings.stamp = fileStamp;
#endif

  std::mt19937 rng(7);
  auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
  auto word = [&](int i) { return vocabulary.band(rng, i % 3); };
  auto phrase = [&](size_t words) {
    const std::string& body = built.bodies[pick(built.bodies.size())];
    std::vector<std::string> ws;
    for (size_t at = 0; at < body.size();) {
      const size_t end = body.find(' ', at);
      ws.push_back(body.substr(at, end == std::string::npos ? end : end - at));
      at = end == std::string::npos ? body.size() : end + 1;
    }
    const size_t first = pick(ws.size() - words);
    std::string out;
    for (size_t i = 0; i < words; ++i) out += (i ? " " : "") + ws[first + i];
    return out;
  };
  // Two words drawn in a fixed order (the order in which the operands of an
  // expression are evaluated differs between compilers).
  auto two = [&](int i) {
    std::pair<std::string, std::string> w;
    w.first = word(i);
    w.second = word(i + 1);
    return w;
  };
  const std::vector<std::pair<const char*, std::function<std::string(int)>>> classes = {
      {"one word", [&](int i) { return "TES=" + quote(word(i)) + "#"; }},
      {"AND", [&](int i) {
         const auto [a, b] = two(i);
         return "TES=" + quote(a) + "; TES=" + quote(b) + "#";
       }},
      {"OR 5", [&](int i) {
         std::string q = "OR(";
         for (int k = 0; k < 5; ++k) q += (k ? "; TES=" : "TES=") + quote(word(i + k));
         return q + ")#";
       }},
      {"phrase", [&](int i) { return "TES=" + quote(phrase(2 + static_cast<size_t>(i % 2))) + "#"; }},
      {"NEAR5", [&](int i) {
         const auto [a, b] = two(i);
         return "NEAR5(TES=" + quote(a) + "; TES=" + quote(b) + ")#";
       }},
      {"prefix", [&](int i) { return "TES=" + quote(word(i).substr(0, 3) + "$") + "#"; }},
      {"field value", [&](int) { return "TIP=" + quote(kActKinds[pick(std::size(kActKinds))]) + "#"; }},
      {"date range", [&](int) { return "DAT=>'" + std::to_string(1950 + pick(70)) + "0101'#"; }},
      {"NOT", [&](int i) {
         const auto [a, b] = two(i);
         return "TES=" + quote(a) + "; TES=-" + quote(b) + "#";
       }},
  };
  std::vector<uint8_t> bitmap(results::bitmapSize(built.nextRecord));
#ifdef _WIN32
  std::unique_ptr<DllSearch> library;
  if (dll) {
    words::WordOptions options;
    options.digits = 1;  // digits are words, as the archive was indexed
    library = std::make_unique<DllSearch>(root, def, options, built.nextRecord, &bitmap);
  }
#else
  (void)dll;
#endif
  // One query as a caller runs it: the records found, -1 on failure.
  auto runQuery = [&](const std::string& q) -> int64_t {
#ifdef _WIN32
    if (library) return library->run(q);
#endif
    query::QueryEngine engine(fs, settings);
    const query::QueryResult r = engine.runText(q);
    std::fill(bitmap.begin(), bitmap.end(), 0);
    for (int32_t record : r.records) results::include(bitmap, record);
    if (!r.ok) std::fprintf(stderr, "%s: %s\n", q.c_str(), r.error.code.c_str());
    return r.ok ? static_cast<int64_t>(r.records.size()) : -1;
  };
  for (const auto& [name, make] : classes) {
    std::vector<double> ms;
    double found = 0;
    for (int i = 0; i < perClass; ++i) {
      const std::string q = make(i);
      const auto start = std::chrono::steady_clock::now();
      const int64_t n = runQuery(q);
      ms.push_back(seconds(start) * 1000);
      if (n < 0) {
        std::fprintf(stderr, "%s: failed\n", q.c_str());
        return 1;
      }
      found += static_cast<double>(n);
      if (trace) std::printf("    %s -> %lld (%.3f ms)\n", q.c_str(), static_cast<long long>(n), ms.back());
    }
    const bench::Times times(std::move(ms));
    std::printf("  %-12s %9.3f %9.3f %9.3f %9.3f %11.0f\n", name, times.at(0.5), times.at(0.9), times.at(0.99),
                times.max(), found / perClass);
  }
  if (!keep) {
    for (const char* name : {kSampleFile, "fdef.def", "ftext.ind", "fimg.ind", "ftext.new", "fpnt.pnt", "error.txt", "fstrbin1.pnt",
                             "fstrbin2.pnt", "find1.ind", "find2.ind", "find3.ind", "find4.ind", "find5.ind",
                             "find6.ind", "find6.ftx", "fadj4.ind", "fadj5.ind", "fadj6.ind"})
      fs.remove(db + kPathSeparator + name);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  std::string dir = ".";
#else
  std::string dir = "/tmp";
#endif
  std::vector<size_t> sizes = {10000, 100000};
  int perClass = 300;
  bool keep = false;
  bool reuse = false;
  bool dll = false;
  bool trace = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--dir" && i + 1 < argc) {
      dir = argv[++i];
    } else if (a == "--records" && i + 1 < argc) {
      sizes.clear();
      for (const char* p = argv[++i]; *p;) {
        char* end = nullptr;
        sizes.push_back(std::strtoull(p, &end, 10));
        p = *end == ',' ? end + 1 : end;
      }
    } else if (a == "--queries" && i + 1 < argc) {
      perClass = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--keep") {
      keep = true;
    } else if (a == "--reuse") {
      reuse = keep = true;
    } else if (a == "--dll") {
      dll = true;
    } else if (a == "--trace") {
      trace = true;
    } else {
      std::fprintf(stderr, "usage: helvar_bench [--dir D] [--records 10000,100000] [--queries 300] [--keep] [--reuse] [--dll] [--trace]\n");
      return 2;
    }
  }
  for (size_t n : sizes)
    if (int rc = runOne(platformFileSystem(), dir, n, perClass, keep, reuse, dll, trace)) return rc;
  return 0;
}
