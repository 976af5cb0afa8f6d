// On random small corpora, the index that the analysis and the full build
// write, decoded back through the shared readers, equals a naive model built
// from the same records with the same tokenizer.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "index_decoding.h"
#include "indexing_fixtures.h"
#include "tolmeris/field_types.h"
#include "tolmeris/index_files.h"
#include "tolmeris/key_compare.h"
#include "tolmeris/tokenizer.h"

namespace tolmeris::indexing {
namespace {

using test::indexField;

using test::IndexKey;
using test::Model;

// No word holds '|' or '#', and no separator below does either: modelOf splits lists and rows at
// those bytes, so one inside a word would shift its parts. The last word has 22 letters, two more
// than a word key's 20 bytes.
const std::vector<std::string> kVocabulary = {
    "legge",  "decreto",  "la",         "di",   "1998",      "12",       "Regione",
    "comune", "\xE8",     "citt\xE0",   "art",  "comma",     "abrogato", "sostituisce",
    "X",      "modifica", "Repubblica", "dell", "ministero", "a1b2",     "ventiduecaratterilunga"};
const std::string kSeparators[] = {" ", " ", " ", ", ", ". ", "\r\n", " - ", "'", "(", ") ", "\t", "\x01"};

// One generator feeds every draw, so the seed and the order of the calls fix the corpus: a draw
// added in the middle changes all that follow it.
class Corpus {
 public:
  explicit Corpus(uint32_t seed) : rng_(seed) {}

  std::string word() { return kVocabulary[pick(kVocabulary.size())]; }
  // Gives 0 to n - 1; n must be at least 1, since n - 1 would wrap to the largest size_t for 0.
  size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }
  bool chance(int percent) { return static_cast<int>(pick(100)) < percent; }

  std::string text(size_t maxWords) {
    std::string out = chance(20) ? " " : "";
    const size_t n = 1 + pick(maxWords);
    for (size_t i = 0; i < n; ++i) {
      if (i) out += kSeparators[pick(std::size(kSeparators))];
      out += word();
    }
    return out;
  }
  // A text of at most `length` bytes that is not blank.
  std::string shortText(size_t length) {
    // The cut may fall inside a word or a separator.
    std::string t = text(3).substr(0, length);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\r' || t.back() == '\n')) t.pop_back();
    // Line ends inside a value would be taken for row ends in the structure field. As this runs
    // after the trimming, a trailing tab becomes a trailing blank ("legge\t" gives "legge "),
    // which the model strips with cut().
    for (char& c : t) {
      if (c == '\r' || c == '\n' || c == '\t' || c == '\x01') c = ' ';
    }
    if (t.find_first_not_of(' ') == std::string::npos) t = "v" + std::to_string(pick(50));
    return t;
  }
  std::string date() {
    char d[9];
    // Day, month and year fill exactly 8 digits, and the NUL takes the ninth byte. The day is
    // drawn apart from the month, so 31022005 can come up.
    std::snprintf(d, sizeof d, "%02zu%02zu%04zu", 1 + pick(31), 1 + pick(12), 1990 + pick(30));
    return d;
  }

 private:
  std::mt19937 rng_;
};

// The order here is that of the values in a record, r[0] to r[5], and the numbers give the file
// names spelled out in modelOf. The lengths match those the test passes to shortText, so the model
// never has to cut a value key.
std::vector<definition::FieldEntry> corpusFields() {
  auto atti = indexField(5, "Atti", "ATT", kStructure, 0);
  atti.subFields = {indexField(1, "Tipo", "TIP", kAlphanumericSpan, 15), indexField(2, "Voci", "VOC", kMulti, 10),
                    indexField(3, "Data", "DTA", kDate, 10)};
  return {indexField(1, "Titolo", "TIT", kFullText, 20),
          indexField(2, "Numero", "NUM", kAlphanumeric, 8),
          indexField(3, "Materie", "MAT", kTableMultiSpan, 12),
          indexField(4, "Codice", "COD", kAlphanumericSpan, 20),
          atti,
          indexField(6, "Data", "DAT", kDate, 10)};
}

// Strips trailing blanks only; a value of nothing but blanks gives an empty string, which the
// callers take as no key.
std::string cut(std::string_view v) {
  const size_t end = v.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string() : std::string(v.substr(0, end + 1));
}

void addWords(Model& model, const std::string& file, std::string_view text, const words::WordOptions& options,
              int32_t record, int32_t* counter, char breakByte) {
  // The scan starts from the caller's counter and leaves its end value there, so a later call for
  // the same record goes on numbering where this one stopped.
  words::WordScanner scan(text, options, *counter, {false, breakByte});
  for (words::Word w; scan.next(&w);) model[{file, std::string(w.key)}][record].push_back(w.position);
  *counter = scan.counter();
}

// The naive model: every key of every record, straight from the values.
Model modelOf(const std::vector<std::vector<std::string>>& records, const words::WordOptions& options) {
  Model model;
  int32_t record = 0;
  for (const auto& r : records) {
    bool holds = false;
    for (const std::string& v : r) holds = holds || v.find_first_not_of(' ') != std::string::npos;
    // A record with only blank values takes no number: of three records whose second is blank, the
    // third becomes record 2.
    if (!holds) continue;
    ++record;
    std::string title = r[0];
    words::normaliseFieldText(title);
    int32_t counter = 0;
    addWords(model, "find1.ind", title, options, record, &counter, 0);
    // Value keys have no word position; each occurrence adds a 0, so that the length of the list
    // still counts them.
    if (!cut(r[1]).empty()) model[{"find2.ind", cut(r[1])}][record].push_back(0);
    std::string joined;
    size_t at = 0;
    while (at <= r[2].size() && !r[2].empty()) {
      size_t end = r[2].find('|', at);
      if (end == std::string::npos) end = r[2].size();
      const std::string item = r[2].substr(at, end - at);
      if (!item.empty()) {
        if (!cut(item).empty()) model[{"find3.ind", cut(item)}][record].push_back(0);
        // The items are joined by line ends for the word scan, which gets '\r' as its break byte.
        // An item's trailing blanks stay in this text though its value key loses them.
        joined += (joined.empty() ? "" : "\r\n") + item;
      }
      at = end + 1;
    }
    counter = 0;
    addWords(model, "find3.ftx", joined, options, record, &counter, '\r');
    if (!cut(r[3]).empty()) model[{"find4.ind", cut(r[3])}][record].push_back(0);
    counter = 0;
    addWords(model, "find4.ftx", r[3], options, record, &counter, 0);
    // Structure rows: type | multi | date.
    int32_t typeCounter = 0;
    size_t rowAt = 0;
    while (rowAt < r[4].size()) {
      size_t rowEnd = r[4].find("\r\n", rowAt);
      if (rowEnd == std::string::npos) rowEnd = r[4].size();
      const std::string row = r[4].substr(rowAt, rowEnd - rowAt);
      rowAt = rowEnd + 2;
      // Each row must hold both bars, as the test writes them. In "legge|a#b|01021999" they stand
      // at 5 and 9, so voci is the 3 bytes from 6 and the date starts at 10.
      const size_t bar1 = row.find('|');
      const size_t bar2 = row.find('|', bar1 + 1);
      const std::string tipo = row.substr(0, bar1), voci = row.substr(bar1 + 1, bar2 - bar1 - 1),
                        data = row.substr(bar2 + 1);
      if (!cut(tipo).empty()) model[{"st005001.ind", cut(tipo)}][record].push_back(0);
      addWords(model, "st005001.ftx", tipo, options, record, &typeCounter, 0);
      // The counter runs on through the rows of a record with a gap between them: if one row
      // leaves it at 3, the next starts from 103.
      typeCounter += 100;
      size_t v = 0;
      while (v < voci.size()) {
        size_t e = voci.find('#', v);
        if (e == std::string::npos) e = voci.size();
        // Empty items give no key; an item repeated in the record adds a second 0 to the same
        // entry.
        if (e > v && !cut(voci.substr(v, e - v)).empty())
          model[{"st005002.ind", cut(voci.substr(v, e - v))}][record].push_back(0);
        v = e + 1;
      }
      if (data.size() == 8)
        model[{"st005003.ind", data.substr(4, 4) + data.substr(2, 2) + data.substr(0, 2)}][record].push_back(0);
    }
    if (r[5].size() == 8)
      model[{"find6.ind", r[5].substr(4, 4) + r[5].substr(2, 2) + r[5].substr(0, 2)}][record].push_back(0);
  }
  return model;
}

TEST(IndexProperty, DecodedIndexEqualsTheModel) {
  const auto fields = corpusFields();
  for (uint32_t seed = 1; seed <= 150; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Corpus c(seed);
    test::KeyOptions options;
    options.stopWords = c.chance(50);
    options.shortWords = c.chance(50);
    options.digits = c.chance(50);
    options.wordPositions = c.chance(70);
    test::IndexedDatabase db(test::indexingDefinition(fields, options));
    // The list is written whether or not the stop word option is on, and before the analysis; the
    // model later loads the same file.
    db.fs.put(db.path("stopword.ths"), test::stopWordFile({"la", "di", "dell", "comma", "\xE8"}));

    std::vector<std::vector<std::string>> records;
    const size_t n = 1 + c.pick(40);
    std::set<std::string> numbers;
    for (size_t i = 0; i < n; ++i) {
      std::vector<std::string> r(6);
      if (c.chance(80)) r[0] = c.text(25);
      if (c.chance(60)) r[1] = c.shortText(8);
      if (c.chance(50)) {
        for (size_t k = 0, m = 1 + c.pick(3); k < m; ++k) r[2] += (k ? "|" : "") + c.shortText(12);
      }
      if (c.chance(50)) r[3] = c.shortText(20);
      if (c.chance(40)) {
        for (size_t row = 0, rows = 1 + c.pick(3); row < rows; ++row) {
          std::string voci;
          // Zero to two items, so the middle part of a row may be empty, as may its date.
          for (size_t k = 0, m = c.pick(3); k < m; ++k) voci += (k ? "#" : "") + c.shortText(10);
          r[4] += (row ? "\r\n" : "") + c.shortText(15) + "|" + voci + "|" + (c.chance(50) ? c.date() : "");
        }
      }
      if (c.chance(50)) r[5] = c.date();
      records.push_back(r);
    }
    ASSERT_EQ(db.analyse(test::dumpInput(records)).result, 1);
    // The model numbers every record that is not blank, so a single reject would put its later
    // numbers out of step.
    ASSERT_EQ(db.analysis.rejects, 0) << db.file("error.txt");
    // All the records drawn may be blank; then there is nothing to build or compare.
    if (db.analysis.stored == 0) continue;
    ASSERT_EQ(db.build().result, 1) << ::testing::PrintToString(db.host.messages);

    words::StopWordList stops(db.file("stopword.ths"));
    words::WordOptions wo;
    wo.stopWords = options.stopWords;
    wo.shortWords = options.shortWords;
    wo.digits = options.digits;
    wo.stopList = &stops;
    Model expected = modelOf(records, wo);
    // Only the adjacency files keep positions.
    const std::set<std::string> withPositions = {"find1.ind", "find3.ftx", "find4.ftx", "st005001.ftx"};
    for (auto& [id, recs] : expected) {
      if (options.wordPositions && withPositions.count(id.file)) continue;
      // Where positions are not kept, a record's list shrinks to a single 0 whatever its
      // occurrences: {0, 0} becomes {0}.
      for (auto& [r, p] : recs) p.assign(1, 0);
    }
    const test::DecodedIndexes decoded = test::decodeIndexes(db.fs, "db", fields, options.wordPositions);
    EXPECT_EQ(decoded.model, expected);
    // Counts: records that hold a key, and its occurrences.
    const Model full = modelOf(records, wo);
    for (const auto& [id, recs] : full) {
      size_t occurrences = 0;
      for (const auto& [r, p] : recs) occurrences += p.size();
      const auto it = decoded.counts.find(id);
      ASSERT_NE(it, decoded.counts.end()) << id.file << " " << id.key;
      EXPECT_EQ(it->second.first, static_cast<int32_t>(recs.size()));
      EXPECT_EQ(it->second.second, static_cast<int32_t>(occurrences));
    }
  }
}

}  // namespace
}  // namespace tolmeris::indexing
