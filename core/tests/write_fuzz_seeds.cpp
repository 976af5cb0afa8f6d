// Writes well-formed files for the fuzz targets to start from: with one
// argument the definition and layout files, with a second the set of the
// fuzz target it names.
#include <algorithm>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "database_builder.h"
#include "entry_test_host.h"
#include "memory_file_system.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/fdati_store.h"
#include "tolmeris/field_types.h"
#include "tolmeris/index_files.h"
#include "tolmeris/key_compare.h"
#include "tolmeris/record_store.h"
#include "tolmeris/recovery_journal.h"
#include "tolmeris/restore_list.h"
#include "tolmeris/tokenizer.h"
#include "tolmeris/value_list.h"
#include "unique_keys_fuzz.h"

using namespace tolmeris;

namespace {

using Seeds = std::vector<std::pair<std::string, std::string>>;

Seeds definitionSeeds() {
  test::FixtureDatabase db;
  db.fields = test::standardFields();
  definition::FieldEntry structure = test::field(4, "Riferimenti", "RIF", kStructure, 0);
  structure.structure = true;
  definition::FieldEntry sub = test::field(0, "Articolo", "ART", kAlphanumeric, 10);
  sub.checks.noDuplicates = true;
  structure.subFields = {sub, test::field(0, "Comma", "COM", kInteger, 5)};
  db.fields.push_back(structure);
  definition::FieldEntry checked = test::field(5, "Anno", "ANN", kInteger, 4);
  checked.checks.required = true;
  checked.checks.valueTest = definition::kTagBetween;
  checked.checks.values = "1900|2100";
  checked.checks.condition = definition::FieldCondition{3, "1|9", "NUM", 1, "x"};
  db.fields.push_back(checked);
  return {{"fdef.def", definition::writeDefinition(test::fixtureDefinition(db))},
          {"flayout.def", layout::writeLayoutFile({test::fixtureLayout(db)})}};
}

// value_list_fuzz: the width less 1, the count of values appended again,
// then the list.
Seeds valueListSeeds() {
  const auto list = [](size_t width, size_t again, const std::vector<std::string>& records, std::string tail = "") {
    std::string bytes{static_cast<char>(width - 1), static_cast<char>(again)};
    for (const std::string& r : records) bytes += value_list::record(r, width);
    return bytes + tail;
  };
  const std::string blanks = "decreto" + std::string(5, ' ');
  return {{"table", list(12, 2, {"legge", "circolare", "*abrogata", blanks, "", "regolamento!"})},
          {"short_tail", list(12, 1, {"legge", "decreto"}, "circ")},
          {"narrow", list(1, 3, {"a", "*", " ", "b"})},
          {"empty", list(20, 0, {})}};
}

// stop_word_fuzz: a stopword.ths, its entries padded with blanks or NULs and
// out of order, one of the full 20 bytes.
Seeds stopWordSeeds() {
  const auto entry = [](std::string word, char pad) {
    word.resize(words::kStopWordEntry, pad);
    return word;
  };
  return {{"stopword.ths", entry("il", ' ') + entry("della", '\0') + entry("e", ' ') + entry("\xE8", ' ') +
                               entry("abcdefghijklmnopqrst", ' ') + entry("", ' ') + entry("lo", '\0') + "nel"}};
}

// unique_keys_fuzz: for a value of each field, a sound index that holds it
// and a store with a record that holds it.
Seeds uniqueKeySeeds() {
  const auto fields = test::uniqueKeysFuzzFields();
  const struct {
    size_t field;
    const char* value;  // as typed
    const char* key;    // as indexed
  } cases[] = {{0, "Legge quadro", "Legge quadro"},
               {1, "31012020", "20200131"},
               {2, "42", "000042"},
               {3, "AB00007", "AB00007"},
               {4, "circolare", "circolare"},
               {5, "12,5", "0012|500"},
               {6, "alfa|beta", "beta"},
               {7, "1200", "000001200"}};
  Seeds seeds;
  for (const auto& c : cases) {
    const definition::FieldEntry& f = fields[c.field];
    const size_t length = keyindex::keyLength(f, 0);
    std::vector<std::pair<std::string, int32_t>> keys = {{c.key, 0}, {"0", 12}, {"zz", -1}, {"Z", 40}};
    std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return compareKeys(a.first, b.first) < 0; });
    std::string index;
    for (const auto& [key, postings] : keys) {
      std::string record(length + keyindex::kEntryBytes, '\0');
      keyindex::KeyEntry entry;
      entry.postings = postings;
      keyindex::encodeKeyRecord(reinterpret_cast<uint8_t*>(record.data()), length, key, entry);
      index += record;
    }
    test::MemoryFileSystem fs;
    test::RecordingEntryHost host;
    const fdati::StoreFiles files = fdati::storeFiles("db", '/');
    fdati::Store store(fs, files, fields, host);
    store.apriArchivioEntry();
    for (int r = 0; r < 3; ++r) {
      std::vector<std::string> values(fields.size(), "x");
      if (r == 1) values[c.field] = c.value;
      store.append(fdati::composeBody(values));
    }
    const std::string value = c.value;
    std::string input{static_cast<char>(c.field), static_cast<char>(value.size()),
                      static_cast<char>(index.size() & 0xFF), static_cast<char>(index.size() >> 8), 1};
    seeds.push_back({f.code, input + value + index + fs.get(files.store)});
  }
  return seeds;
}

// restore_list_fuzz: lists as a restore writes them.
Seeds restoreListSeeds() {
  restore_list::RestoreEnd end;
  end.record = 12, end.live = 40, end.logHead = 1234, end.logRecord = 12, end.logLength = 88;
  end.entry.textOffset = 4096, end.entry.textLength = 88, end.entry.imageCount = 2;
  Seeds seeds = {{"none", end.serialise()}};
  end.moves = {{"fadj1.ind.new", "fadj1.ind"}, {"find1.ind.new", "find1.ind"}, {"find3.ind.new", "find3.ind"}};
  seeds.push_back({"moves", end.serialise()});
  return seeds;
}

// entry_form_fuzz: definitions whose form has the caption and the value box
// of each field of the target's table (field n of type n, length 10, named
// "F<n>", coded "C<n>"), and one whose boxes stand in another order.
Seeds entryFormSeeds() {
  test::FixtureDatabase db;
  for (uint16_t type = 1; type <= 31; ++type) {
    db.fields.push_back(test::field(type, "F" + std::to_string(type), "C" + std::to_string(type), type, 10));
  }
  definition::Definition d = test::fixtureDefinition(db);
  Seeds seeds = {{"every-type", definition::writeDefinition(d)}};
  std::reverse(d.layout->items.begin(), d.layout->items.end());
  seeds.push_back({"reversed", definition::writeDefinition(d)});
  return seeds;
}

// recovery_fuzz: journals as the update roads write them for the fuzz
// target's database (database 1, a full text of 2000 characters, two
// records): a deletion, a modification that gained keys, a text
// reorganisation and a restructuring, each cut off in its last record too.
Seeds journalSeeds() {
  using journal::RecordRecovery;
  auto span = [](const std::string& t) {
    return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(t.data()), t.size());
  };
  std::string pointer(records::kPntEntrySize, '\0');
  packLong(0, pointer.data());
  packLong(40, pointer.data() + 4);
  const std::string kReorganisedFlag = "o";
  std::string gained(20, '\0');
  gained.replace(0, 7, "decreto");
  auto bytesOf = [](const std::vector<RecordRecovery>& records) {
    std::string out;
    for (const auto& r : records) out += journal::encodeRecord(r);
    return out;
  };
  const std::vector<std::pair<std::string, std::vector<RecordRecovery>>> journals = {
      {"deletion",
       {journal::logLengthRecord(1, 0), journal::journalRecord(1, 1, 0, journal::kRecordPointers, -1, 0, span(pointer)),
        journal::journalRecord(1, 1, 1, journal::kReindexRecord, -1, 1, {})}},
      {"modification",
       {journal::logLengthRecord(1, 0), journal::journalRecord(1, 2, 1, journal::kReindexRecord, -1, 2, span(gained)),
        journal::journalRecord(1, 2, 0, journal::kRecordPointers, -1, 30, span(pointer))}},
      // An image of fpnt.pnt across the border of two entries: the undo
      // writes part of the noted record's entry.
      {"modification-straddling",
       {journal::logLengthRecord(1, 0), journal::journalRecord(1, 2, 1, journal::kReindexRecord, -1, 2, span(gained)),
        journal::journalRecord(1, 2, 0, journal::kRecordPointers, -1, 5, span(pointer))}},
      {"texts", {journal::journalRecord(1, 13, 0, journal::kRecordTexts, -1, 0, span(kReorganisedFlag))}},
      {"restructuring", {journal::journalRecord(1, 9, 2, 0, kAlphanumeric, 0, {})}},
  };
  Seeds seeds;
  for (const auto& [name, records] : journals) {
    const std::string bytes = bytesOf(records);
    seeds.push_back({name, bytes});
    seeds.push_back({name + "-cut", bytes.substr(0, bytes.size() - 3)});
  }
  return seeds;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) return 2;
  const std::string folder = argv[1];
  const std::string set = argc == 3 ? argv[2] : "definition";
  Seeds seeds;
  if (set == "definition")
    seeds = definitionSeeds();
  else if (set == "value_list")
    seeds = valueListSeeds();
  else if (set == "stop_words")
    seeds = stopWordSeeds();
  else if (set == "unique_keys")
    seeds = uniqueKeySeeds();
  else if (set == "restore_list")
    seeds = restoreListSeeds();
  else if (set == "journals")
    seeds = journalSeeds();
  else if (set == "entry_form")
    seeds = entryFormSeeds();
  else
    return 2;
  for (const auto& [name, bytes] : seeds) {
    std::ofstream out(folder + "/" + name, std::ios::binary);
    if (!out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()))) return 1;
  }
  return 0;
}
