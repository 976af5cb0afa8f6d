// The modification form's preparation of a record, natively: the layout read
// from the definition, the record text cut into the slots by type, and the
// texts that the painting and the first editor show. Records of about 5 KB
// (a long title and body, lists, a date, numbers) and one text of 1 MB.
#include <chrono>
#include <cstdio>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "form_display.h"
#include "form_slots.h"
#include "tolmeris/definition_file.h"
#include "tolmeris/field_types.h"
#include "tolmeris/record_store.h"

using namespace tolmeris;
using namespace tolmeris::modify;
using Clock = std::chrono::steady_clock;

namespace {

// One field for each entry of `types`, numbered from 1 and coded C10 to C21. The order matters:
// the values of the record texts in main are given by position, so a type moved here needs its
// value moved there.
std::vector<definition::FieldEntry> benchFields() {
  const int types[] = {kFullText, kAlphanumeric, kDate,         kInteger,  kCurrency,     kDecimal,
                       kMulti,    kTableMulti,   kNumericRange, kFullText, kAlphanumeric, kDictionary};
  std::vector<definition::FieldEntry> fields;
  for (size_t i = 0; i < std::size(types); ++i) {
    definition::FieldEntry f;
    f.number = static_cast<uint16_t>(i + 1);
    f.name = "Campo " + std::to_string(i + 1);
    f.code = "C" + std::to_string(10 + i);
    f.type = static_cast<uint16_t>(types[i]);
    f.length = types[i] == kFullText ? 20 : 12;
    fields.push_back(f);
  }
  return fields;
}

// The length is checked before each word, so the text ends on a whole word and a space and can
// pass `bytes` by up to 12: the longest word, with its space, takes 13.
std::string words(std::mt19937& random, size_t bytes) {
  static const char* vocabulary[] = {"legge",        "articolo", "comma",  "decreto",  "regione",  "ministero",
                                     "disposizione", "entrata",  "vigore", "abrogato", "modifica", "testo"};
  std::string out;
  while (out.size() < bytes) {
    out += vocabulary[random() % std::size(vocabulary)];
    out += ' ';
  }
  return out;
}

}  // namespace

int main() {
  const auto entries = benchFields();
  definition::Definition d;
  d.header = definition::makeHeader("Bench", 1, 1, 2024, 0, 0, 0, {});
  d.options = definition::makeOptions();
  d.fields = entries;
  definition::FormLayout layout;
  uint16_t y = 10;
  // Each field gives two items on one row, a caption and a box, told apart by their ids: field 1
  // has 501 and 101, field 12 has 512 and 112. Rows lie 40 apart, from 10 down to 450.
  for (const auto& f : entries) {
    layout.items.push_back({f.name, 10, y, 100, 30, static_cast<uint16_t>(f.number + 500), kCaptionSlot});
    layout.items.push_back({f.name, 120, y, 400, 30, static_cast<uint16_t>(f.number + 100), f.type});
    y += 40;
  }
  d.layout = layout;
  // The definition is turned into file bytes once, outside the timing; parsing those bytes again
  // for every record is part of what is timed.
  const std::string definitionFile = definition::writeDefinition(d);
  std::vector<FormField> fields;
  for (const auto& f : entries) fields.push_back({f.name, f.code, f.type, f.length, f.number, {}});

  // The fixed seed, with words picked by remainder, gives the same texts on every run, so that
  // times can be compared.
  std::mt19937 random(7);
  std::vector<std::string> texts;
  for (int i = 0; i < 200; ++i) {
    // Twelve values in the order of benchFields. Lists part their entries with CR LF, the decimal
    // and the range their two halves with a bar.
    texts.push_back(records::composeRecordText({words(random, 300), "A" + std::to_string(i), "05032024", "120",
                                                "0001234567", "00012|500", "uno\r\ndue\r\ntre", "Roma\r\nBari",
                                                "0000000010|2147483647", words(random, 4500), "testo", "voce"}));
  }
  size_t bytes = 0;
  for (const auto& t : texts) bytes += t.size();

  const int rounds = 50;
  // The lengths of the texts are summed and printed at the end, so the work that makes them has a
  // visible result and can't be optimised away as unused. Both measurements add to the same sum.
  size_t painted = 0;
  const auto start = Clock::now();
  for (int r = 0; r < rounds; ++r) {
    for (const std::string& text : texts) {
      // The form is built anew for each text, since loading the values fills its slots. The time
      // per record therefore includes reading the layout.
      FormLayoutRead form = caricaLayoutMod(
          std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(definitionFile.data()), definitionFile.size()),
          fields);
      // A layout error is tested before the slots are filled; either failure ends the program with
      // status 1 and no figures.
      if (form.error || !caricaValoriRecord(text, fields, form.slots)) return 1;
      for (const FieldSlot& s : form.slots) painted += paintedValue(s).size();
      // The index relies on the layout giving at least two slots.
      painted += editorText(form.slots[1]).size();
    }
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // 50 rounds over 200 texts make 10000 preparations.
  const double records = static_cast<double>(rounds) * static_cast<double>(texts.size());
  std::printf("form preparation (layout, load, paint texts): %.0f records/s, records of %.1f KB on average\n",
              records / seconds, static_cast<double>(bytes) / static_cast<double>(texts.size()) / 1024.0);

  // Only the first text is large, at least 1,048,576 bytes; the other values are short and the
  // range is empty, so the time shows mostly the cost of a long text.
  const std::string big = records::composeRecordText(
      {words(random, 1 << 20), "A", "05032024", "120", "0001234567", "00012|500", "uno", "Roma", "", "b", "t", "v"});
  const auto bigStart = Clock::now();
  const int bigRounds = 20;
  for (int r = 0; r < bigRounds; ++r) {
    FormLayoutRead form = caricaLayoutMod(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(definitionFile.data()), definitionFile.size()),
        fields);
    if (!caricaValoriRecord(big, fields, form.slots)) return 1;
    for (const FieldSlot& s : form.slots) painted += paintedValue(s).size();
    painted += editorText(form.slots[1]).size();
  }
  // The mean over the 20 rounds, in milliseconds, again with the layout read each time.
  const double bigMs = std::chrono::duration<double, std::milli>(Clock::now() - bigStart).count() / bigRounds;
  std::printf("a record with a 1 MB text: %.2f ms (%zu characters painted in all)\n", bigMs, painted);
  return 0;
}
