// A shown record of 1 MB saved as a new one: its values composed into the
// body of a new record and written, as the duplication window does, into
// the hand-off file tolmdoc.tmp that indexing takes. Natively. Target: at
// least 200 MB/s for the composition and the write together.
//
//   duplicate_bench [--dir D] [--runs N] [--kb K]
#include <cstdio>
#include <string>
#include <vector>

#include "duplicate_record.h"
#include "entry_bench_support.h"
#include "tolmeris/fdati_store.h"
#include "tolmeris/field_types.h"

using namespace tolmeris;
using namespace tolmeris::modify;

namespace {

// Every value may be stored: the database's lookups are not what is timed.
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

definition::FieldEntry fieldOf(uint16_t number, const char* name, const char* code, uint16_t type, uint16_t length) {
  definition::FieldEntry f;
  f.number = number;
  f.name = name;
  f.code = code;
  f.type = type;
  f.length = length;
  return f;
}

FieldSlot slotOf(const std::string& name, int type, SlotValue value) {
  FieldSlot s;
  s.name = name;
  s.type = type;
  s.loaded = std::move(value);
  return s;
}

// A body of articles: lines of words, CR LF between them.
std::string fullText(size_t bytes) {
  static const char* const words[] = {"regione", "contributi", "bilancio", "articolo", "comma", "decreto",
                                      "legge",   "provincia",  "ministero", "disposizioni"};
  std::string out;
  out.reserve(bytes + 64);
  for (size_t n = 0; out.size() < bytes; ++n) {
    out += words[(n * 7 + n / 13) % std::size(words)];
    out += n % 12 == 11 ? "\r\n" : " ";
  }
  out.resize(bytes);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Options options(argc, argv, {{"runs", 50}, {"kb", 1024}});
  bench::PlatformFiles platform;
  const std::string path = options.dir + platform.separator + fdati::kHandOffName;

  const std::vector<definition::FieldEntry> fields = {
      fieldOf(1, "Tipo atto", "TAT", kTable, 30),     fieldOf(2, "Numero", "NUM", kInteger, 10),
      fieldOf(3, "Data", "DAT", kDate, 8),            fieldOf(4, "Titolo", "TIT", kAlphanumeric, 250),
      fieldOf(5, "Testo", "TXT", kFullText, 0),       fieldOf(6, "Ente", "ENT", kAlphanumeric, 60),
      fieldOf(7, "Argomenti", "ARG", kMulti, 40)};
  const std::vector<FieldSlot> slots = {
      slotOf("Tipo atto", kTable, SlotValue::ofText("Legge regionale")),
      slotOf("Numero", kInteger, SlotValue::ofText("0000000362")),
      slotOf("Data", kDate, SlotValue::ofText("15031998")),
      slotOf("Titolo", kAlphanumeric, SlotValue::ofText("Disposizioni per la formazione del bilancio")),
      slotOf("Testo", kFullText, SlotValue::ofText(fullText(options["kb"] * 1024))),
      slotOf("Ente", kAlphanumeric, SlotValue::ofText("Regione")),
      slotOf("Argomenti", kMulti, SlotValue::ofList({"bilancio", "contributi", "enti locali"}))};

  PassingChecks checks;
  bench::QuietHost host;
  std::vector<double> composed, written, whole, copies;
  size_t bytes = 0;
  for (size_t run = 0; run < options["runs"]; ++run) {
    auto start = bench::Clock::now();
    std::string body;
    if (componiDuplicato(fields, slots, checks, &body) != DuplicateResult::composed) {
      std::fprintf(stderr, "duplicate_bench: the record was not composed\n");
      return 1;
    }
    composed.push_back(bench::ms(start));
    const auto write = bench::Clock::now();
    if (fdati::writeHandOff(platform.fs, path, body, host) != 1) {
      std::fprintf(stderr, "duplicate_bench: cannot write %s\n", path.c_str());
      return 1;
    }
    written.push_back(bench::ms(write));
    whole.push_back(bench::ms(start));
    bytes = body.size();
    // The machine's own pace: one copy of the body into fresh memory.
    const auto copy = bench::Clock::now();
    std::string copied(body);
    copies.push_back(bench::ms(copy));
    if (copied.size() != body.size()) return 1;
  }
  platform.fs.remove(path);
  std::printf("record body: %zu bytes\n", bytes);
  bench::report("compose the duplicate", composed);
  bench::report("write tolmdoc.tmp", written);
  bench::report("compose and write", whole);
  bench::report("one copy of the body (reference)", copies);
  const double median = bench::Times(whole).median();
  if (median > 0) std::printf("compose and write: %.0f MB/s at the median\n", bytes / 1e6 / (median / 1000));
  return 0;
}
