// From the save of a duplicate to its being found: a shown record of an
// archive of `records` records (a body of 40 words and a code each, indexed
// with word positions) saved as a new one with a new code, as the
// duplication window saves it (the values composed, tolmdoc.tmp written in
// the local folder), that file indexed as an addition by the indexing run
// the main program starts for it, and the new code asked for through the
// query engine, which must find exactly the new record. Each round is timed
// by part and whole. Target: under 1 s from the save to the record found.
//
//   duplicate_found_bench [--dir D] [--records 100000] [--runs 10]
//
// The window and its messages are not in the figures: the round starts at
// the composition that the window's save runs and the engine is the one
// helvar.dll runs, in this process.
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "duplicate_record.h"
#include "entry_bench_support.h"
#include "indexing_run_host.h"
#include "query_engine.h"
#include "tolmeris/definition_file.h"
#include "tolmeris/fdati_store.h"
#include "tolmeris/field_types.h"
#include "tolmeris/indexing/in_process_sort.h"
#include "tolmeris/indexing/indexing_run.h"

using namespace tolmeris;
using namespace tolmeris::modify;

namespace {

// Every value may be stored: the code is not a unique field.
struct PassingChecks : DuplicateChecks {
  int uniqueValues(const definition::FieldEntry&, std::vector<std::string>&) override { return 1; }
  int uniqueValue(const definition::FieldEntry&, const std::string&) override { return 1; }
  int autonumber(const definition::FieldEntry&, const FieldSlot&, std::string&) override { return 1; }
  int addToTable(const definition::FieldEntry&, const std::vector<std::string>&) override { return 1; }
  int writeTextFile(const std::string&, std::string*) override { return 1; }
  void message(const char* code, const std::string& insert) override {
    std::fprintf(stderr, "message %s %s\n", code, insert.c_str());
  }
};

// The indexing run's host: messages to the error output, the sort in this process.
definition::FieldEntry fieldOf(uint16_t number, const char* name, const char* code, uint16_t type, uint16_t length) {
  definition::FieldEntry f;
  f.number = number;
  f.name = name;
  f.code = code;
  f.type = type;
  f.length = length;
  return f;
}

std::string wordOf(size_t n) {
  static const char letters[] = "abcdefghilmnoprstuvz";
  std::string w;
  for (size_t v = n * 7919 + 3; w.size() < 4 + n % 6; v /= 20) w.push_back(letters[v % 20]);
  return w;
}

// The archive's records in the dump form a full run reads.
std::string dump(size_t records, std::string* firstBody) {
  std::string out = "Tolmeris DBASE";
  out.resize(512, '\0');
  std::mt19937 random(11);
  for (size_t r = 0; r < records; ++r) {
    std::string body;
    for (size_t w = 0; w < 40; ++w) {
      const double u = static_cast<double>(random() % 100000) / 100000.0;
      body += (w ? " " : "") + wordOf(static_cast<size_t>(u * u * u * 50000));
    }
    if (r == 0) *firstBody = body;
    out += body + "~C" + std::to_string(r + 1) + "~\x02";
  }
  return out;
}

bool put(FileSystem& fs, const std::string& path, const std::string& bytes) {
  auto f = fs.open(path, OpenMode::createAlways, Share::none);
  return f && f->write(0, bytes.data(), bytes.size()) && f->flush();
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Options options(argc, argv, {{"records", 100000}, {"runs", 10}});
  bench::PlatformFiles platform;
  FileSystem& fs = platform.fs;
  const char sep = platform.separator;
  const std::string root = options.dir + sep + "duplicate_found";
  const std::string db = root + sep + "tolm_001", system = root + sep + "tolm_000", local = root + sep + "local";
  for (const std::string& folder : {root, db, system, local}) fs.makeDirectory(folder);

  definition::Definition def;
  def.header = definition::makeHeader("Bench", 1, 1, 2026, 0, 0, 0, {});
  def.options = definition::makeOptions();
  def.setOptionByte(definition::kWordPositions, 1);
  def.fields = {fieldOf(1, "Testo", "TES", kFullText, 20), fieldOf(2, "Codice", "COD", kAlphanumeric, 12)};
  std::string firstBody;
  if (!put(fs, db + sep + "fdef.def", definition::writeDefinition(def)) ||
      !put(fs, system + sep + "stopword.ths", std::string("il") + std::string(18, ' ')) ||
      !put(fs, root + sep + "DBASE.DAT", dump(options["records"], &firstBody))) {
    std::fprintf(stderr, "duplicate_found_bench: cannot write the archive's files in %s\n", root.c_str());
    return 1;
  }
  indexing::RunSettings settings = bench::runSettings(root, db, system, sep);
  bench::IndexingRunHost host(fs, db, sep);
  auto start = bench::Clock::now();
  indexing::RunResult built = indexing::runIndexing(fs, settings, host);
  if (built.result != 1) {
    std::fprintf(stderr, "duplicate_found_bench: the archive was not indexed (%d)\n", built.result);
    return 1;
  }
  std::printf("archive: %zu records indexed in %.1f s\n", options["records"], bench::seconds(start));

  const std::vector<FieldSlot> shown = [&] {
    std::vector<FieldSlot> slots(2);
    slots[0].name = "Testo", slots[0].type = kFullText, slots[0].loaded = SlotValue::ofText(firstBody);
    slots[1].name = "Codice", slots[1].type = kAlphanumeric, slots[1].loaded = SlotValue::ofText("C1");
    return slots;
  }();
  PassingChecks checks;
  bench::QuietHost quiet;
  settings.inputPath = local + sep + fdati::kHandOffName;
  std::vector<double> written, indexed, found, whole;
  int32_t next = built.nextRecord;
  for (size_t run = 0; run < options["runs"]; ++run) {
    // The user changes the code of the shown record and saves.
    std::vector<FieldSlot> slots = shown;
    const std::string code = "D" + std::to_string(run + 1);
    slots[1].edited = SlotValue::ofText(code);
    slots[1].modified = true;
    start = bench::Clock::now();
    std::string body;
    if (componiDuplicato(def.fields, slots, checks, &body) != DuplicateResult::composed ||
        fdati::writeHandOff(fs, settings.inputPath, body, quiet) != 1) {
      std::fprintf(stderr, "duplicate_found_bench: tolmdoc.tmp was not written\n");
      return 1;
    }
    written.push_back(bench::ms(start));
    const auto index = bench::Clock::now();
    const indexing::RunResult r = indexing::runIndexing(fs, settings, host);
    if (r.result != 1 || r.nextRecord != next + 1) {
      std::fprintf(stderr, "duplicate_found_bench: the duplicate was not indexed (%d)\n", r.result);
      return 1;
    }
    indexed.push_back(bench::ms(index));
    const auto query = bench::Clock::now();
    query::EngineSettings engine;
    engine.databaseFolder = db;
    engine.separator = sep;
    engine.fields = &def.fields;
    engine.wordPositions = true;
    engine.nextRecord = r.nextRecord;
    query::QueryEngine queries(fs, engine);
    const query::QueryResult result = queries.runText("COD='" + code + "'#");
    if (!result.ok || result.records != std::vector<int32_t>{next}) {
      std::fprintf(stderr, "duplicate_found_bench: %s did not find record %d alone\n", code.c_str(), next);
      return 1;
    }
    found.push_back(bench::ms(query));
    whole.push_back(bench::ms(start));
    next = r.nextRecord;
  }
  bench::report("compose and write tolmdoc.tmp", written);
  bench::report("index the duplicate", indexed);
  bench::report("query its code", found);
  bench::report("save to found", whole);
  return 0;
}
