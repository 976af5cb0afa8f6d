// Throughput of a full indexing run's layer-1 steps on generated archives of
// legislative records: the record analysis (dump in, texts and key records
// out) and the full build of the key, postings and adjacency files from the
// sorted key records. The sort between them is done in memory here and timed
// apart; the product sorts through the sort library.
//
// Records (a DBASE.DAT dump): act kind (table), number, date, title and body
// (full text; the body cites other acts and uses relation words), subjects
// (span list) and law references. Words come from an Italian legal vocabulary
// and a long tail of rarer terms, with accented letters (code page 1252).
// Options: stop words on (a short list), digit words kept, short words
// dropped, word positions kept, texts not coded (--coded to code them).
//
// With --runs it times whole indexing runs instead: the full run of each size
// and the addition to it of 1 record whose keys are all indexed (a copy of
// the first record), then of 1, 1,000 and 10,000 new records, with the bytes
// that each addition copies (old index records and adjacency files). The
// additions overwrite the live files in place; with --copying they copy every
// file that gets keys whole, as earlier builds did. The runs sort their keys
// in memory when they fit the memory budget (MB; 0: always through the key
// work file and the sort library, as earlier builds did).
//
// --again adds to the database of an earlier --runs of the same size, left in
// D, without its full run.
//
//   indexing_bench [--dir D] [--records 10000,100000] [--coded] [--keep]
//                  [--runs [--copying] [--sort-memory MB] [--again]]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "indexing_run_host.h"
#include "tolmeris/indexing/file_appender.h"
#include "tolmeris/indexing/in_process_sort.h"
#include "tolmeris/indexing/index_build.h"
#include "tolmeris/indexing/indexing_run.h"
#include "tolmeris/indexing/record_analysis.h"
#include "tolmeris/field_types.h"
#include "tolmeris/file_system.h"
#include "tolmeris/platform_file_system.h"

#ifdef _WIN32
#include "tolmeris/win/win32_file_system.h"
#endif

using namespace tolmeris;
using namespace tolmeris::indexing;

namespace {

// The steady clock does not jump when the system time is set, so differences stay valid over long
// runs.
double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Order counts here: earlier words get heavier weights in Generator, and record() draws its
// subjects from the first 40. Each \xE0 closes its literal because a hex escape would swallow
// following letters such as a to f.
const char* const kCommonWords[] = {
    "legge",          "decreto",    "articolo",      "comma",         "disposizioni",   "norme",
    "materia",        "ministero",  "regione",       "provincia",     "comune",         "presidente",
    "consiglio",      "repubblica", "giunta",        "servizio",      "pubblico",       "amministrazione",
    "attivit\xE0",    "citt\xE0",   "procedimento",  "termine",       "giorni",         "modifiche",
    "integrazioni",   "abrogato",   "sostituito",    "modificato",    "sensi",          "previsto",
    "prevista",       "presente",   "seguente",      "seguenti",      "autorizzazione", "contributo",
    "finanziamento",  "spesa",      "bilancio",      "esercizio",     "tributi",        "imposta",
    "lavoro",         "sanit\xE0",  "ambiente",      "territorio",    "urbanistica",    "edilizia",
    "trasporti",      "istruzione", "universit\xE0", "ricerca",       "personale",      "dipendenti",
    "concorso",       "nomina",     "commissione",   "competenza",    "funzioni",       "compiti",
    "controllo",      "vigilanza",  "sanzioni",      "violazione",    "pagamento",      "somma",
    "euro",           "lire",       "entrata",       "vigore",        "pubblicazione",  "gazzetta",
    "ufficiale",      "allegato",   "tabella",       "elenco",        "criteri",        "modalit\xE0",
    "requisiti",      "domanda",    "istanza",       "ricorso",       "tribunale",      "corte",
    "costituzionale", "sentenza",   "giudizio",      "parere",        "circolare",      "regolamento",
    "attuazione",     "direttiva",  "comunitaria",   "europea",       "stato",          "enti",
    "locali",         "societ\xE0", "impresa",       "imprese",       "agricoltura",    "pesca",
    "industria",      "commercio",  "turismo",       "cultura",       "beni",           "tutela",
    "protezione",     "sicurezza",  "salute",        "previdenza",    "assistenza",     "famiglia",
    "minori",         "scuola",     "formazione",    "professionale", "qualifica",      "registro",
    "catasto",        "immobili",   "locazione",     "contratto",     "appalto",        "opere",
    "pubbliche",      "progetto",   "piano",         "programma",     "triennale",      "annuale",
    "relazione",      "verifica",   "ispezione"};
// Serves both the generated text and the stop word file, so the stop words in the records are the
// ones the analysis is given.
const char* const kStopWords[] = {"il",   "lo",    "la",    "le",   "gli",  "di",  "del",  "della",
                                  "dei",  "delle", "che",   "per",  "con",  "non", "una",  "uno",
                                  "sono", "nel",   "nella", "alla", "alle", "dal", "dalla"};
// Callers draw with pick(7), so a change in the number of entries must be made there too. The
// longest, "decreto del Presidente della Repubblica", has 39 characters and fits the 40 of its
// field.
const char* const kActKinds[] = {"legge",
                                 "decreto legislativo",
                                 "decreto del Presidente della Repubblica",
                                 "decreto ministeriale",
                                 "circolare",
                                 "regolamento regionale",
                                 "legge regionale"};
const char* const kMonths[] = {"gennaio", "febbraio", "marzo",     "aprile",  "maggio",   "giugno",
                               "luglio",  "agosto",   "settembre", "ottobre", "novembre", "dicembre"};

// All draws come from one random engine, so a record depends on the calls made before it as well
// as on the seed. Two generators with the same seed and the same calls give the same records,
// which the run with known keys uses.
class Generator {
 public:
  explicit Generator(uint32_t seed) : rng_(seed) {
    // The vocabulary: the common words first, then a long tail of made-up
    // terms, drawn with weights 1 / rank.
    for (const char* w : kCommonWords) words_.push_back(w);
    // Puts each stop word at index 0 to 6, pushing the rest back. With 23 of them none ends beyond
    // rank 29, so they come up often, as such words do in real text.
    for (const char* w : kStopWords) words_.insert(words_.begin() + static_cast<ptrdiff_t>(words_.size() % 7), w);
    const char* syllables[] = {"ca", "pe", "ri", "to", "lu", "sa", "ne", "mo", "di", "ve", "gra", "str", "zio", "ne"};
    for (int i = 0; i < 30000; ++i) {
      std::string w;
      // Builds 2 to 5 syllables by arithmetic, not by random draws, so the vocabulary is the same
      // for every seed. For i = 1 the indexes are 7, 7 and 9, giving "momove".
      for (int n = 2 + i % 4, k = 0; k < n; ++k) w += syllables[(i * 7 + k * 13 + k * k * i) % std::size(syllables)];
      // Words whose i is a multiple of 10 get that number as a suffix, such as "cavegrato10" for i
      // = 10. For the others substr(1) of "0" is empty, so nothing is added.
      words_.push_back(w + std::to_string(i % 10 == 0 ? i : 0).substr(i % 10 == 0 ? 0 : 1));
    }
    double sum = 0;
    // Keeps running totals of the weights, in step with words_: entry r is the sum up to and
    // including word r. The exponent 1.05 makes the tail fall slightly faster than 1 / rank.
    for (size_t r = 0; r < words_.size(); ++r) cumulative_.push_back(sum += 1.0 / std::pow(double(r + 1), 1.05));
  }

  // Gives 0 to n - 1. n must be at least 1, since n - 1 would wrap around for 0.
  size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }
  // Draws a point below the total weight and finds by binary search the first running total that
  // reaches it. The totals start 1, 1.48, so 1.2 picks the second word. The reference stays valid
  // because words_ is not changed after construction.
  const std::string& word() {
    const double x = std::uniform_real_distribution<double>(0, cumulative_.back())(rng_);
    return words_[std::lower_bound(cumulative_.begin(), cumulative_.end(), x) - cumulative_.begin()];
  }
  std::string citation() {
    char text[128];
    std::snprintf(text, sizeof text, "art. %zu della %s %zu %s %zu, n. %zu", 1 + pick(120), kActKinds[pick(7)],
                  1 + pick(28), kMonths[pick(12)], 1950 + pick(70), 1 + pick(900));
    return text;
  }
  // The count is of items, not of words: about one in 40 is a whole citation, which adds several
  // words. About one separator in 12 is a comma.
  std::string sentence(size_t words) {
    std::string out;
    for (size_t i = 0; i < words; ++i) {
      if (i) out += pick(12) == 0 ? ", " : " ";
      if (pick(40) == 0)
        out += citation();
      else
        out += word();
    }
    return out;
  }

  // One record's values, in field order.
  std::vector<std::string> record(size_t n) {
    // The seven values stand in the order of the fields in benchDefinition, and the dump carries
    // no field names, so the two must change together.
    std::vector<std::string> v(7);
    v[0] = kActKinds[pick(7)];
    v[1] = std::to_string(1 + pick(999)) + "/" + std::to_string(1950 + pick(70));
    char date[9];
    // Day, month and year as eight digits plus the final zero fill the buffer exactly. Days stop
    // at 28, so the date exists in every month.
    std::snprintf(date, sizeof date, "%02zu%02zu%04zu", 1 + pick(28), 1 + pick(12), 1950 + pick(70));
    v[2] = date;
    v[3] = "Disposizioni in materia di " + sentence(6 + pick(14));
    const size_t paragraphs = 1 + pick(4);
    for (size_t p = 0; p < paragraphs; ++p) {
      if (p) v[4] += "\r\n";
      v[4] += "Art. " + std::to_string(p + 1) + ". " + sentence(25 + pick(60)) + ".";
    }
    // One to three subjects joined by "|", with no bar before the first. The same subject can be
    // drawn twice.
    for (size_t k = 0, m = 1 + pick(3); k < m; ++k) v[5] += (k ? "|" : "") + std::string(kCommonWords[pick(40)]);
    // Zero to two references, so about one record in three has this field empty.
    for (size_t k = 0, m = pick(3); k < m; ++k) {
      char ref[32];
      // The leading 1, twelve digits of numbers and twelve zeros make the 25 characters of the
      // field. The modulo keeps the last number at four digits: record 12345 gives 2345, where
      // five digits would push the end out of the 25 kept.
      std::snprintf(ref, sizeof ref, "1%02zu%02zu%02zu%02zu%04zu000000000000", size_t{0}, pick(100), 1 + pick(12),
                    1 + pick(28), n % 10000);
      v[6] += (k ? "|" : "") + std::string(ref, 25);
    }
    return v;
  }

 private:
  std::mt19937 rng_;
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

// The one definition behind the dump, the analysis and the build. Word positions are switched on
// here and again in runOne's build settings, and the two must agree.
definition::Definition benchDefinition(bool coded) {
  definition::Definition d;
  d.header = definition::makeHeader("Leggi", 1, 1, 2024, 0, 0, 0, {});
  d.options = definition::makeOptions();
  d.setOptionByte(definition::kStopWords, 1);
  d.setOptionByte(definition::kKeyRuleFirst, 0);
  d.setOptionByte(definition::kKeyRuleSecond, 1);
  d.setOptionByte(definition::kWordPositions, 1);
  d.setOptionByte(definition::kTextsCoded, coded ? 1 : 0);
  // Same order as the values in Generator::record().
  d.fields = {field(1, "Tipo", "TIP", kTable, 40),
              field(2, "Numero", "NUM", kAlphanumeric, 10),
              field(3, "Data", "DAT", kDate, 10),
              field(4, "Titolo", "TIT", kFullText, 20),
              field(5, "Testo", "TES", kFullText, 20),
              field(6, "Materie", "MAT", kTableMultiSpan, 40),
              field(7, "Riferimenti", "RIF", kLawReference, 25)};
  return d;
}

// Passes the key records of the analysis on to a file. runOne closes it inside the timed part,
// checks the result, and takes the size of the key data from bytes().
class FileSink : public KeySink {
 public:
  explicit FileSink(std::unique_ptr<File> file) : out_(std::move(file), 0, size_t{1} << 20) {}
  bool write(const char* data, size_t size) override { return out_.append({data, size}); }
  bool close() { return out_.close(); }
  uint64_t bytes() const { return out_.length(); }

 private:
  FileAppender out_;
};

// Sends messages to stderr, which keeps them out of the figures on stdout. The precision arguments
// are needed because a string_view need not end in a zero byte.
class QuietHost : public IndexingHost {
 public:
  void message(std::string_view code, std::string_view insert, std::string_view) override {
    std::fprintf(stderr, "message %.*s %.*s\n", int(code.size()), code.data(), int(insert.size()), insert.data());
  }
};

// Empty contents still create the file, only the write is skipped, and that counts as success.
bool putFile(FileSystem& fs, const std::string& path, const std::string& bytes) {
  auto f = fs.open(path, OpenMode::createAlways);
  return f && (bytes.empty() || f->write(0, bytes.data(), bytes.size()));
}

// A file that cannot be opened counts as 0 bytes, so it shows as 0.0 MB in the size list instead
// of stopping the bench.
uint64_t fileSize(FileSystem& fs, const std::string& path) {
  auto f = fs.open(path, OpenMode::read);
  uint64_t size = 0;
  if (f) f->size(&size);
  return size;
}

// A dump DBASE.DAT of records first .. first + count - 1 of the generator.
bool writeDump(FileSystem& fs, const std::string& path, Generator& gen, size_t first, size_t count) {
  // The 14 characters of the mark are padded with zero bytes to a 512-byte header, and the first
  // record follows it.
  std::string header = "Tolmeris DBASE";
  header.resize(512, '\0');
  FileAppender out(fs.open(path, OpenMode::createAlways), 0, size_t{1} << 20);
  out.append(header);
  std::string record;
  for (size_t n = first; n < first + count; ++n) {
    record.clear();
    // Each value is closed by "~", including empty ones and the last, so a record has seven of
    // them before its end byte 02. It starts like "legge~12/1990~01021990~".
    for (const std::string& v : gen.record(n)) {
      record += v;
      record += '~';
    }
    record += '\x02';
    out.append(record);
  }
  return out.close();
}

// One string of fixed entries without separators, each padded with spaces to 20 bytes: "il" gets
// 18 spaces, and the 23 words make 460 bytes.
std::string stopWordList() {
  std::string stops;
  for (const char* w : kStopWords) {
    std::string e = w;
    e.resize(20, ' ');
    stops += e;
  }
  return stops;
}

// Whole indexing runs as the product and the runner make them: a full run of
// `records` records, then additions of 1, 1,000 and 10,000 records to it.
int runIndexingRuns(FileSystem& fs, const std::string& dir, size_t records, bool coded, bool copying,
                    const RunSettings& base, bool again) {
  const std::string root = dir + kPathSeparator + "bench_runs_" + std::to_string(records);
  const std::string db = root + kPathSeparator + "tolm_001", system = root + kPathSeparator + "tolm_000";
  fs.makeDirectory(root);
  fs.makeDirectory(db);
  fs.makeDirectory(system);
  auto path = [&](const std::string& name) { return db + kPathSeparator + name; };
  // With --again the definition on disk is left alone, because it holds the next record number
  // that is read back below. A new one would lose the count of indexed records.
  if (!again) putFile(fs, path("fdef.def"), definition::writeDefinition(benchDefinition(coded)));
  putFile(fs, system + kPathSeparator + "stopword.ths", stopWordList());
  RunSettings settings = bench::runSettings(root, db, system, kPathSeparator, base);
  settings.mergeInPlace = !copying;
  bench::IndexingRunHost host(fs, db, kPathSeparator);
  Generator gen(static_cast<uint32_t>(records));
  // Counts the records put into the database so far, known copies included, and so numbers the
  // next new one. From 10,000 it goes to 10,001 after the known copy, then 10,002, 11,002 and
  // 21,002.
  size_t next = 0;
  std::printf("\nindexing runs (analysis, sort, build or merge, replacement), texts %s, %s, keys sorted %s\n",
              coded ? "coded" : "plain", copying ? "additions copying the files" : "additions in place",
              settings.sortMemory ? "in memory when they fit" : "by the sort library");
  // Writes a dump of count records, indexes it and returns the seconds taken, or -1 on failure,
  // which callers detect as a negative value.
  auto run = [&](size_t count, bool known) {
    // A new generator of the same seed makes the first records again: their keys are all indexed.
    Generator first(static_cast<uint32_t>(records));
    if (!writeDump(fs, settings.inputPath, known ? first : gen, known ? 0 : next, count)) return -1.0;
    next += count;
    // Starts after the dump is written, so generating the records is not part of the time.
    const auto t0 = std::chrono::steady_clock::now();
    const RunResult r = runIndexing(fs, settings, host);
    const double s = seconds(t0);
    if (r.result != 1) {
      std::fprintf(stderr, "run failed (%d)\n", r.result);
      return -1.0;
    }
    // The run itself reports whether it was a full one, and the form of the line follows that, not
    // what the caller expected. Since next has already grown, next - count is the size before the
    // addition.
    if (r.full) {
      std::printf("  full run of %zu records   %8.2f s  %9.0f records/s\n", count, s, count / s);
    } else {
      std::printf("  add %6zu %s to %zu  %8.3f s  %9.0f records/s  %8.1f MB copied (%.0f bytes per record)\n", count,
                  known ? "known  " : "records", next - count, s, count / s, r.bytesCopied / 1e6,
                  double(r.bytesCopied) / double(count));
    }
    return s;
  };
  if (again) {
    auto def = fs.open(path("fdef.def"), OpenMode::read);
    const auto read = def ? readDefinitionFile(*def) : std::nullopt;
    // Record numbers start at 1, so a next number of 1 or less means nothing is indexed. A stored
    // 10001 means 10,000 records, hence the subtraction below.
    if (!read || read->optionLong(definition::kNextRecord) <= 1) {
      std::fprintf(stderr, "no indexed database in %s\n", db.c_str());
      return 1;
    }
    next = static_cast<size_t>(read->optionLong(definition::kNextRecord) - 1);
  } else if (run(records, false) < 0) {
    return 1;
  }
  // Comes before the new records, so its time can be set against the next line's: both add one
  // record, but here every key is already in the index.
  if (run(1, true) < 0) return 1;
  // The additions build on each other: the 10,000 go into a database that already holds the
  // earlier ones.
  for (size_t add : {size_t{1}, size_t{1000}, size_t{10000}}) {
    if (run(add, false) < 0) return 1;
  }
  return 0;
}

// Takes one archive size through dump, analysis, sort and build, timing the last three apart. The
// steps hand over through files in the database folder, above all fsortind.ind, which the analysis
// writes, the sort rewrites in order and the build reads.
int runOne(FileSystem& fs, const std::string& dir, size_t records, bool coded) {
  const std::string db = dir + kPathSeparator + "bench_" + std::to_string(records);
  fs.makeDirectory(db);
  auto path = [&](const std::string& name) { return db + kPathSeparator + name; };
  // Must outlive both settings objects, which hold pointers to it and to its fields.
  const definition::Definition def = benchDefinition(coded);

  // The archive.
  Generator gen(static_cast<uint32_t>(records));
  if (!writeDump(fs, path("DBASE.DAT"), gen, 0, records)) return 1;
  putFile(fs, path("stopword.ths"), stopWordList());
  // Creates these two empty, or empties those left by an earlier run with --keep.
  putFile(fs, path("ftext.ind"), "");
  putFile(fs, path("fimg.ind"), "");
  const uint64_t inputBytes = fileSize(fs, path("DBASE.DAT"));

  // Analysis.
  QuietHost host;
  AnalysisSettings settings;
  settings.databaseFolder = db;
  settings.separator = kPathSeparator;
  settings.inputPath = path("DBASE.DAT");
  settings.definition = &def;
  FileSink sink(fs.open(path("fsortind.ind"), OpenMode::createAlways));
  auto t0 = std::chrono::steady_clock::now();
  const AnalysisResult analysis = analizzaRecord(fs, settings, host, sink);
  // Closed before the clock is read, so finishing the key file counts as analysis time. Its result
  // is tested too, as an incomplete key file would make the later steps meaningless.
  const bool sinkClosed = sink.close();
  const double analysisSeconds = seconds(t0);
  if (analysis.result != 1 || !sinkClosed) {
    std::fprintf(stderr, "analysis failed (%d)\n", analysis.result);
    return 1;
  }
  const uint64_t keyBytes = sink.bytes();

  // The sort, in memory.
  t0 = std::chrono::steady_clock::now();
  std::string keys, sorted;
  {
    // The inner scope closes the file before putFile creates it again under the same name.
    auto f = fs.open(path("fsortind.ind"), OpenMode::read);
    keys.resize(keyBytes);
    if (!f || !f->readExact(0, keys.data(), keys.size())) return 1;
  }
  uint64_t keyRecords = 0;
  // Counts the key records by hopping over them: each starts with a two-byte little-endian length
  // that leaves out those two bytes, so 05 00 moves on by 7. The casts keep bytes above 127 from
  // turning negative.
  for (size_t at = 0; at < keys.size(); at += 2 + (uint8_t(keys[at]) | uint8_t(keys[at + 1]) << 8)) ++keyRecords;
  if (!sortKeyRecords(keys, &sorted) || !putFile(fs, path("fsortind.ind"), sorted)) return 1;
  keys.clear();
  // clear() alone keeps the capacity. Asking for it back lets the build start without two copies
  // of the key data in memory; the time for this counts as sorting.
  keys.shrink_to_fit();
  sorted.clear();
  sorted.shrink_to_fit();
  const double sortSeconds = seconds(t0);

  // The full build.
  BuildSettings build;
  build.databaseFolder = db;
  build.separator = kPathSeparator;
  build.fields = &def.fields;
  build.wordPositions = true;
  // Carries the record number reached by the analysis into the build, so the build cannot be set
  // up before the analysis has finished.
  build.nextRecord = analysis.nextRecord;
  t0 = std::chrono::steady_clock::now();
  const BuildResult built = costruisciIndici(fs, path("fsortind.ind"), build, host);
  const double buildSeconds = seconds(t0);
  if (built.result != 1) {
    std::fprintf(stderr, "build failed (%d)\n", built.result);
    return 1;
  }

  // Megabytes here are decimal, 1,000,000 bytes, unlike the --sort-memory option, which counts in
  // units of 1,048,576.
  const double mb = 1e6;
  std::printf("\n%zu records, dump %.1f MB, texts %s\n", records, inputBytes / mb, coded ? "coded" : "plain");
  std::printf("  analysis  %7.2f s  %9.0f records/s  %7.1f MB/s in   -> %llu key records, %.1f MB\n", analysisSeconds,
              records / analysisSeconds, inputBytes / mb / analysisSeconds, static_cast<unsigned long long>(keyRecords),
              keyBytes / mb);
  std::printf("  sort      %7.2f s  (in memory, not the sort library)\n", sortSeconds);
  std::printf("  build     %7.2f s  %9.0f records/s  %7.1f MB/s in   %9.0f key records/s -> %lld keys in %lld files\n",
              buildSeconds, records / buildSeconds, keyBytes / mb / buildSeconds, keyRecords / buildSeconds,
              static_cast<long long>(built.keys), static_cast<long long>(built.indexFiles));
  std::map<std::string, uint64_t> onDisk;
  const char* names[] = {"ftext.new", "fpnt.new",  "fstrbin1.pnt", "fstrbin2.pnt", "find4.ind", "find5.ind",
                         "fadj4.ind", "fadj5.ind", "find6.ind",    "find6.ftx",    "fadj6.ind"};
  std::printf("  on disk  ");
  for (const char* n : names) std::printf(" %s %.1f MB", n, fileSize(fs, path(n)) / mb);
  std::printf("\n");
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
  bool coded = false, keep = false, runs = false, copying = false, again = false;
  RunSettings base;
  // The default budget follows the machine's memory, and --sort-memory replaces it. Only the
  // --runs branch uses these settings; runOne sorts in memory whatever they say.
  base.sortMemory = sortMemoryFor(machineMemory());
  base.checkBeside = true;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--dir" && i + 1 < argc) {
      dir = argv[++i];
    } else if (a == "--records" && i + 1 < argc) {
      sizes.clear();
      // Reads one number, then steps over a comma if there is one: "10000,100000" gives 10000 with
      // end at the comma, then 100000 with end at the closing zero, which stops the loop.
      for (const char* p = argv[++i]; *p;) {
        char* end = nullptr;
        sizes.push_back(std::strtoull(p, &end, 10));
        p = *end == ',' ? end + 1 : end;
      }
    } else if (a == "--coded") {
      coded = true;
    } else if (a == "--keep") {
      keep = true;
    } else if (a == "--runs") {
      runs = true;
    } else if (a == "--copying") {
      copying = true;
    } else if (a == "--again") {
      again = true;
    } else if (a == "--sort-memory" && i + 1 < argc) {
      // Turns megabytes into bytes: 256 becomes 268,435,456, and 0 stays 0.
      base.sortMemory = std::strtoull(argv[++i], nullptr, 10) << 20;
    } else {
      std::fprintf(stderr,
                   "usage: indexing_bench [--dir D] [--records 10000,100000] [--coded] [--keep] [--runs [--copying] "
                   "[--sort-memory MB]]\n");
      return 2;
    }
  }
  FileSystem& fs = platformFileSystem();
  // The folder of the databases; one level, as --dir names it.
  if (!fs.makeDirectory(dir)) {
    std::fprintf(stderr, "indexing_bench: cannot make %s\n", dir.c_str());
    return 1;
  }
  // This branch removes nothing, so its databases stay for a later --again whether or not --keep
  // is given.
  if (runs) {
    for (size_t n : sizes) {
      if (int rc = runIndexingRuns(fs, dir, n, coded, copying, base, again)) return rc;
    }
    return 0;
  }
  for (size_t n : sizes) {
    if (int rc = runOne(fs, dir, n, coded)) return rc;
    // Removes the files by name and leaves the folder itself. The list is longer than the one
    // runOne prints, as it also covers the inputs, the key work file and further index files. A
    // size that fails returns before this and keeps its files.
    if (!keep) {
      const std::string db = dir + kPathSeparator + "bench_" + std::to_string(n);
      for (const char* name :
           {"DBASE.DAT",    "stopword.ths", "ftext.ind",    "fimg.ind",  "ftext.new", "fpnt.new",  "error.txt",
            "fsortind.ind", "fstrbin1.pnt", "fstrbin2.pnt", "find1.ind", "find2.ind", "find3.ind", "find4.ind",
            "find5.ind",    "find6.ind",    "find6.ftx",    "find7.ind", "fadj4.ind", "fadj5.ind", "fadj6.ind"}) {
        fs.remove(db + kPathSeparator + name);
      }
    }
  }
  return 0;
}
