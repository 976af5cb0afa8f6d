// A field of a populated database modified: `records` records of a title,
// a number (currency of 5), an issuing body (alphanumeric of 40) and a body
// of 40 words (full text), indexed by the indexing code with word positions.
// Timed, each a whole modification from the lock to the commit:
// - the number lengthened 5 -> 8: every record text read, changed and written
//   again, the key index lengthened (the text rewrite rate is the decoded
//   text bytes read over the wall time);
// - the issuing body made span text (4 -> 26): its keys and its word index
//   built again from the texts through the sort (in this process);
// - a field inserted after the title: an empty value and an offset slot put
//   into every record text;
// - the issuing body deleted: its value and offset slot taken out of every
//   record text, its indexes removed.
//
//   restructure_bench [--dir D] [--records 100000]
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "bench_database.h"
#include "bench_timing.h"
#include "definition_io.h"
#include "field_restructure.h"
#include "tolmeris/indexing/in_process_sort.h"

#ifdef _WIN32
#include "tolmeris/win/win32_file_system.h"
#endif

using namespace tolmeris;

namespace {

using bench::fail;
using bench::wordOf;

// Builds a small but complete database on disk, then runs four structure changes on it one after
// another, each working on the files the one before it left. build writes the input text,
// analyses, sorts and indexes it, and writes fdef.def last; main then has modify and changeFields
// open that file with no sharing, time a single call and stop unless it was committed. Host serves
// all four calls, sending messages to stderr and key sorts to the in-process sort. The calls at
// the end of main are therefore not interchangeable.
class Host : public definer::modify::RestructureHost {
 public:
  Host(FileSystem& fs, std::string runs, char sep) : fs_(fs), runs_(std::move(runs)), sep_(sep) {}
  void message(std::string_view code, std::string_view insert, std::string_view) override {
    // A string_view need not end in a null byte, so each length is passed as the precision, which
    // printf wants as an int.
    std::fprintf(stderr, "message %.*s %.*s\n", static_cast<int>(code.size()), code.data(),
                 static_cast<int>(insert.size()), insert.data());
  }
  int sortKeys(const std::string& path) override {
    return indexing::sortKeyFileInProcess(fs_, path, runs_, sep_, *this);
  }

 private:
  // Held by reference: the file system must outlive the host, as it does in main, where it is
  // declared first.
  FileSystem& fs_;
  std::string runs_;
  char sep_;
};

definition::FieldEntry field(uint16_t number, const char* name, const char* code, uint16_t type, uint16_t length) {
  definition::FieldEntry f;
  f.number = number, f.name = name, f.code = code, f.type = type, f.length = length;
  return f;
}

// The folder must end with the separator, because file names are appended to it directly and its
// last character is cut off where a bare folder name is wanted.
definition::Definition build(FileSystem& fs, const std::string& folder, char sep, size_t records) {
  definition::Definition def;
  def.header = definition::makeHeader("Bench", 1, 1, 2026, 0, 0, 0, {});
  def.options = definition::makeOptions();
  // The same choice is passed to the index builder below as wordPositions; the two must agree, or
  // the definition would describe an index that was not built.
  def.setOptionByte(definition::kWordPositions, 1);
  def.setOptionByte(definition::kKeyRuleSecond, 1);
  // The order here is the order in which the values of each record are written to input.dat below.
  def.fields = {field(1, "Titolo", "TIT", kAlphanumeric, 60), field(2, "Numero", "NUM", kCurrency, 5),
                field(3, "Ente", "ENT", kAlphanumeric, 40), field(4, "Testo", "TXT", kFullText, 20)};
  static const char* const kBodies[] = {"Ministero della sanita", "Regione Lazio", "Presidenza del Consiglio",
                                        "Ministero dell'interno", "Regione Toscana", "Corte costituzionale"};
  // A fixed seed repeats the same sequence of draws on every run, so timings can be compared.
  std::mt19937 random(7);
  std::string input;
  for (size_t r = 0; r < records; ++r) {
    std::string body;
    for (size_t w = 0; w < 40; ++w) {
      // Cubing a draw from 0 up to 1 favours low word numbers: 0.5 gives 0.125 * 50000 = 6250, so
      // about half the words come from the first 6,250. The largest draw, 0.99999, gives 49998.
      const auto n = static_cast<size_t>(std::pow(static_cast<double>(random() % 100000) / 100000.0, 3) * 50000);
      body += (w ? " " : "") + wordOf(n);
    }
    // Each value is closed by ~ and each record by the byte 2. The number is at most 99998, so it
    // fits the five digits the field starts with.
    input += "Legge " + wordOf(random() % 5000) + " " + wordOf(random() % 5000) + "~" +
             std::to_string(random() % 99999) + "~" + kBodies[random() % 6] + "~" + body + "~\x02";
  }
  bench::put(fs, folder + "input.dat", input);
  bench::put(fs, folder + "ftext.ind", "");
  bench::put(fs, folder + "fimg.ind", "");
  indexing::IndexingHost host;
  indexing::AnalysisSettings settings;
  settings.databaseFolder = folder.substr(0, folder.size() - 1);
  settings.separator = sep;
  settings.inputPath = folder + "input.dat";
  settings.definition = &def;
  indexing::MemoryKeySink sink;
  const auto analysis = indexing::analizzaRecord(fs, settings, host, sink);
  if (analysis.result != 1) fail("analysis failed");
  std::string sorted;
  indexing::sortKeyRecords(sink.bytes, &sorted);
  sink.bytes.clear();
  indexing::BuildSettings b;
  b.databaseFolder = settings.databaseFolder;
  b.separator = sep;
  b.fields = &def.fields;
  b.wordPositions = true;
  // The builder and the definition's counters both take the record number the analysis ended on.
  b.nextRecord = analysis.nextRecord;
  if (indexing::buildIndexes(fs, sorted, b, host).result != 1) fail("build failed");
  // The new texts and their pointers go together under the live names, the first replacing the
  // empty ftext.ind put there before the analysis.
  if (!fs.rename(folder + "ftext.new", folder + "ftext.ind", true) ||
      !fs.rename(folder + "fpnt.new", folder + "fpnt.pnt", true))
    fail("cannot move the texts in");
  if (!fs.exists(folder + "fstrbin2.pnt")) bench::put(fs, folder + "fstrbin2.pnt", "");
  // These counts are known only after the analysis, so the definition is written after them. A
  // next record of 100001 gives 100000 live records.
  def.setOptionLong(definition::kNextRecord, analysis.nextRecord);
  def.setOptionLong(definition::kLiveRecords, analysis.nextRecord - 1);
  bench::put(fs, folder + "fdef.def", definition::writeDefinition(def));
  return def;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir = ".";
  size_t records = 100000;
  // Options are read in pairs, so an unknown name is skipped with its value and a last option
  // without a value is ignored.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--dir")) dir = argv[i + 1];
    if (!std::strcmp(argv[i], "--records")) records = std::strtoull(argv[i + 1], nullptr, 10);
  }
#ifdef _WIN32
  FileSystem& fs = win::win32FileSystem();
  const char sep = '\\';
#else
  auto posix = makePosixFileSystem();
  FileSystem& fs = *posix;
  const char sep = '/';
#endif
  const std::string folder = dir + sep + "tolm_restructure" + sep;
  const std::string local = dir + sep + "tolm_restructure_local" + sep;
  fs.makeDirectory(folder.substr(0, folder.size() - 1));
  fs.makeDirectory(local.substr(0, local.size() - 1));
  // This figure covers all of build, including making up the input text, and not the indexing
  // alone.
  auto t0 = bench::Clock::now();
  definition::Definition def = build(fs, folder, sep, records);
  std::printf("%zu records indexed in %.1f s\n", records, bench::seconds(t0));
  Host host(fs, local, sep);

  // Changes one field, found by number, through an edit of its node. The field list is read from
  // fdef.def on each call, since an earlier change may have rewritten it.
  auto modify = [&](const char* what, int number, const std::function<void(definer::FieldDef&)>& edit) {
    std::string bytes;
    if (!readWholeFile(fs, folder + "fdef.def", &bytes)) fail("no fdef.def");
    auto read = definer::readFieldList({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
    if (!read.list) fail("no field list");
    definer::FieldList list = *read.list;
    definer::modify::ModifyRequest r;
    r.databaseFolder = folder;
    r.localFolder = local;
    r.code = 1;
    for (auto& node : list.nodes) {
      if (node.number == number && !node.code.empty()) {
        // The old state must be taken before the edit, which overwrites the node: for the number
        // it keeps length 5 while the list goes on to say 8.
        r.before = definer::modify::stateOf(node);
        edit(node);
      }
    }
    // The request only points to the list, which has to stay alive until modificaCampo returns.
    r.list = &list;
    auto lock = fs.open(folder + "fdef.def", OpenMode::readWrite, Share::none);
    if (!lock) fail("no lock");
    // The clock starts with the lock already held, so reading the definition and opening the file
    // are not counted. The lock is released when the lambda returns, which lets the next change
    // open the file.
    const auto start = bench::Clock::now();
    const auto out = definer::modify::modificaCampo(fs, *lock, r, host);
    const double s = bench::seconds(start);
    if (out.result != definer::modify::ModifyResult::committed) fail(std::string(what) + " not committed");
    // A megabyte is 1,000,000 bytes here: 50,000,000 text bytes in 2 s print as 25.0 MB/s.
    std::printf("%-34s %8.2f s   %lld texts, %.1f MB read: %.1f MB/s   %lld keys rebuilt\n", what, s,
                static_cast<long long>(out.records), static_cast<double>(out.textBytes) / 1e6,
                static_cast<double>(out.textBytes) / 1e6 / s, static_cast<long long>(out.keys));
  };
  modify("number 5 -> 8 (texts rewritten)", 2, [](definer::FieldDef& f) { f.length = 8; });
  modify("issuing body 4 -> 26 (keys, words)", 3, [](definer::FieldDef& f) { f.type = kAlphanumericSpan; });

  auto report = [](const char* what, double s, const definer::modify::ModifyOutcome& out) {
    if (out.result != definer::modify::ModifyResult::committed) fail(std::string(what) + " not committed");
    std::printf("%-34s %8.2f s   %lld texts, %.1f MB read: %.1f MB/s\n", what, s,
                static_cast<long long>(out.records), static_cast<double>(out.textBytes) / 1e6,
                static_cast<double>(out.textBytes) / 1e6 / s);
  };
  // Inserts or deletes a field, found by name. For an insertion the name is that of the neighbour
  // the new field follows; for a deletion it is the field to remove.
  auto changeFields = [&](const char* what, bool inserting, const std::string& field) {
    definer::modify::FieldSetRequest r;
    r.databaseFolder = folder;
    r.localFolder = local;
    r.code = 1;
    r.field = field;
    r.after = true;
    if (inserting) {
      definer::FieldDef added;
      added.name = "Relatore";
      added.code = "REL";
      added.type = kAlphanumeric;
      added.length = 40;
      r.inserted = added;
    }
    auto lock = fs.open(folder + "fdef.def", OpenMode::readWrite, Share::none);
    if (!lock) fail("no lock");
    const auto start = bench::Clock::now();
    const auto out = inserting ? definer::modify::inserisciCampo(fs, *lock, r, host)
                               : definer::modify::eliminaCampo(fs, *lock, r, host);
    report(what, bench::seconds(start), out);
  };
  changeFields("a field inserted after the title", true, "Titolo");
  // This runs last, so the texts it rewrites already carry the inserted field and the issuing body
  // is already span text.
  changeFields("the issuing body deleted", false, "Ente");
  return 0;
}
