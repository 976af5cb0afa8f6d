// The entry form's save and paging on a form of 200 fields over a store of
// 8,000 entered records, step by step as the form's commands run them:
//   save: the rules read from fdef.def and checked over the record's values,
//         the body composed, the journalled append;
//   next / previous: the store's catalogue read, the record's body read and
//         split, each field's value made as the form keeps it.
// Targets: save under 30 ms, next/previous under 20 ms (Ctrl+R and Ctrl+S
// should feel instant).
//
//   entry_window_bench [--dir D] [--fields 200] [--records 8000] [--runs 50]
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "entry_bench_support.h"
#include "record_body.h"
#include "tolmeris/entry/record_rules.h"
#include "tolmeris/definition_file.h"
#include "tolmeris/fdati_store.h"
#include "tolmeris/field_types.h"
#include "tolmeris/file_system.h"

using namespace tolmeris;
using bench::ms;
using bench::QuietHost;
using bench::report;

namespace {

// Fields of the common kinds; every eighth carries rules (mandatory,
// a class, a comparison, every tenth a condition on the next field).
definition::Definition definitionOf(size_t count) {
  definition::Definition d;
  d.header = definition::makeHeader("Banco", 1, 3, 2024, 10, 20, 30, {});
  d.options = definition::makeOptions();
  for (size_t i = 0; i < count; ++i) {
    definition::FieldEntry f = bench::benchField(i);
    f.code = std::to_string(100 + i);  // a code of its own, named by conditions
    if (i % 8 == 0) {
      f.checks.required = true;
      f.checks.lettersOnly = true;
      f.checks.valueTest = definition::kTagOneOf;
      f.checks.values = "alfa|beta|gamma|valore";
    }
    if (i % 10 == 0 && i + 1 < count)
      f.checks.condition = definition::FieldCondition{5, "", std::to_string(101 + i), 1, ""};
    d.fields.push_back(f);
  }
  return d;
}

std::string valueOf(const definition::FieldEntry& f) {
  if (f.type == kDate) return "05041998";
  if (f.type == kInteger) return "1234";
  if (f.type == kMulti) return "primo|secondo";
  return "valore";
}

int failed(const std::string& why) {
  std::fprintf(stderr, "entry_window_bench: %s\n", why.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Options options(argc, argv, {{"fields", 200}, {"records", 8000}, {"runs", 50}});
  const size_t fieldCount = options["fields"], records = options["records"], runs = options["runs"];
  bench::PlatformFiles platform;
  FileSystem& fs = platform.fs;
  const char sep = platform.separator;
  const definition::Definition d = definitionOf(fieldCount);
  const std::string folder = options.dir + sep + "tolm_001";
  fs.makeDirectory(folder);
  const std::string definitionPath = folder + sep + "fdef.def";
  const fdati::StoreFiles files = fdati::storeFiles(folder, sep);
  std::vector<std::string> values;
  for (const definition::FieldEntry& f : d.fields) values.push_back(valueOf(f));
  const std::string body = fdati::composeBody(values);
  {
    const std::string definitionBytes = definition::writeDefinition(d);
    const std::string store = bench::storeOf(d.fields, records, [&](size_t) { return body; });
    auto def = fs.open(definitionPath, OpenMode::createAlways);
    auto f = fs.open(files.store, OpenMode::createAlways);
    if (!def || !def->write(0, definitionBytes.data(), definitionBytes.size()) || !def->flush())
      return failed("cannot write " + definitionPath);
    if (!f || !f->write(0, store.data(), store.size()) || !f->flush()) return failed("cannot write " + files.store);
  }
  std::printf("form: %zu fields; store: %zu records\n", fieldCount, records);
  QuietHost host;
  fdati::Store store(fs, files, d.fields, host);
  if (store.apriArchivioEntry() != 1) return failed("the store was refused");
  const auto order = [](const std::string& a, const std::string& b) { return a.compare(b); };

  std::vector<double> validate, save, page;
  for (size_t r = 0; r < runs; ++r) {
    // Save: the definition read, the rules checked, the body composed and appended.
    auto t = std::chrono::steady_clock::now();
    std::string bytes;
    if (!readWholeFile(fs, definitionPath, &bytes)) return failed("cannot read " + definitionPath);
    const entry::RecordRules rules =
        entry::leggiCondizioni({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
    std::vector<std::optional<std::string>> typed(values.begin(), values.end());
    if (rules.status != entry::RulesStatus::ok || !entry::verificaCondizioni(rules, typed, order).empty())
      return failed("the rules refused the record");
    validate.push_back(ms(t));
    std::vector<std::string> stored;
    for (size_t i = 0; i < d.fields.size(); ++i)
      stored.push_back(entry::storedValue(entry::loadedValue(d.fields[i].type, values[i])));
    if (store.append(fdati::composeBody(stored)) != 1) return failed("the append failed");
    save.push_back(ms(t));

    // Next or previous: the record in the middle of the store read into the form's values.
    t = std::chrono::steady_clock::now();
    auto f = fs.open(files.store, OpenMode::read, Share::readWrite);
    fdati::Catalogue catalogue;
    if (!f || fdati::readCatalogue(*f, &catalogue) != fdati::CatalogueStatus::ok) return failed("catalogue");
    const auto live = catalogue.live();
    std::string record;
    std::vector<std::string_view> split;
    if (!fdati::readBody(*f, live[live.size() / 2 + r % 2], &record) ||
        !fdati::splitBody(record, d.fields.size(), &split))
      return failed("the record cannot be read");
    size_t kept = 0;
    for (size_t i = 0; i < split.size(); ++i) kept += entry::loadedValue(d.fields[i].type, split[i]).items.size();
    if (kept == 0) return failed("no list value loaded");
    page.push_back(ms(t));
  }
  report("rules read and checked", validate);
  report("save (rules, body, append)", save);
  report("next / previous", page);
  return 0;
}
