// The engine against a brute-force evaluator: random queries over generated
// archives, evaluated once through the key indexes and once by scanning the
// records' values with the word rules. Every difference is a fault.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "helvar_fixture.h"
#include "tolmeris/field_types.h"
#include "tolmeris/key_compare.h"
#include "tolmeris/tokenizer.h"

namespace tolmeris::query {
namespace {

using test::indexField;

// Many words are near neighbours, singular and plural or with and without an accented last letter,
// so that prefixes and "?" patterns catch several of them. Short words and digits are there for
// the word rules to drop or keep. The order matters: pick favours the front of the list.
const std::vector<std::string> kVocabulary = {
    "legge",   "decreto",  "quadro", "aree",    "protette", "norme",   "tutela",    "marine", "regionale",
    "citt\xE0", "citt",    "comune", "comuni",  "la",       "di",      "per",       "1998",   "2001",
    "perch\xE9", "provincia", "ente", "enti",    "parco",    "parchi",  "statale",   "legale", "leggero",
    "ambiente", "acque",   "acqua",  "pesca",   "caccia",   "bosco",   "boschi",    "strada", "strade",
    "trasporto", "tributi", "tributo", "imposta", "imposte", "lavoro",  "lavori",    "salute", "sanit\xE0",
    "scuola",  "scuole",   "universit\xE0", "ricerca", "musei", "beni",  "culturali", "mare",   "porto"};

// The empty entry gives records without a number. It must stay last, because valueTerm leaves it
// out of its queries by position.
const std::vector<std::string> kNumbers = {"A1", "A2", "A10", "A11", "B1", "B20", "abc", "abc\xE8", "ab", "Z9", ""};

// No kind has more than two words; rowCondition relies on that when it tests for a word.
const std::vector<std::string> kActKinds = {"legge", "decreto", "circolare", "legge regionale", "decreto legge"};

// The order of the fields must match the order of the columns that runDifferential puts in each
// input record.
std::vector<definition::FieldEntry> fields() {
  auto acts = indexField(5, "Atti", "STR", kStructure, 0);
  acts.structure = true;
  acts.subFields = {indexField(1, "Tipo", "TIP", kAlphanumericSpan, 20), indexField(2, "Anno", "ANO", kInteger, 4)};
  return {indexField(1, "Titolo", "TIT", kFullText, 4000), indexField(2, "Numero", "NUM", kAlphanumeric, 10),
          indexField(3, "Data", "DAT", kDate, 8), indexField(4, "Materie", "MAT", kAlphanumericSpan, 60), acts};
}

struct Row {
  std::string kind, year;
};

struct Generated {
  std::vector<std::string> title, number, date, matter;  // per record (index r - 1)
  std::vector<std::vector<Row>> acts;
};

// Rows are parted by a line break and sub-fields by "|": "legge|1998\r\ndecreto|2001". No rows
// give an empty value.
std::string actsValue(const std::vector<Row>& rows) {
  std::string out;
  for (const Row& r : rows) out += (out.empty() ? "" : "\r\n") + r.kind + "|" + r.year;
  return out;
}

std::string pick(std::mt19937& rng, const std::vector<std::string>& v) {
  // Skewed: low indexes are common.
  std::uniform_real_distribution<double> u(0, 1);
  const double x = u(rng);
  // Squaring the draw puts half of all picks in the first quarter of the list. The remainder keeps
  // the index in range should the product round up to the size.
  return v[static_cast<size_t>(x * x * static_cast<double>(v.size())) % v.size()];
}

// Both ends are included, so a caller indexing a list must pass its size less one.
int range(std::mt19937& rng, int lo, int hi) {
  return std::uniform_int_distribution<int>(lo, hi)(rng);
}

// Archive and queries draw from one random sequence, so adding or moving a draw here changes
// everything generated after it.
Generated generate(std::mt19937& rng, int count) {
  Generated g;
  static const char* separators[] = {" ", " ", " ", ", ", ". ", " - ", "'"};
  for (int i = 0; i < count; ++i) {
    std::string t;
    // A title has at least one word, unlike the subjects below, which can be empty.
    for (int w = range(rng, 1, 14); w > 0; --w) {
      if (!t.empty()) t += separators[range(rng, 0, 6)];
      t += pick(rng, kVocabulary);
    }
    g.title.push_back(t);
    g.number.push_back(kNumbers[static_cast<size_t>(range(rng, 0, static_cast<int>(kNumbers.size()) - 1))]);
    char d[9];
    // Stored dates are day, month, year without slashes. Days stop at 28, so each date exists in
    // its month.
    std::snprintf(d, sizeof d, "%02d%02d%04d", range(rng, 1, 28), range(rng, 1, 12), range(rng, 1995, 2002));
    // About one record in ten has no date, for the terms that must pass over empty values or, when
    // negated, find them.
    g.date.push_back(range(rng, 0, 9) == 0 ? std::string() : std::string(d));
    std::string m;
    for (int w = range(rng, 0, 3); w > 0; --w) {
      if (!m.empty()) m += " ";
      m += pick(rng, kVocabulary);
    }
    g.matter.push_back(m);
    std::vector<Row> rows;
    for (int k = range(rng, 0, 3); k > 0; --k)
      rows.push_back({kActKinds[static_cast<size_t>(range(rng, 0, 4))], std::to_string(range(rng, 1995, 2002))});
    g.acts.push_back(rows);
  }
  return g;
}

// ---- Brute force ----

struct RecordWords {
  // Word keys with their positions, in the order the scanner gives them.
  std::vector<std::pair<std::string, int32_t>> title, matter;
};

using Predicate = std::function<bool(int32_t record)>;

// The words of each record, scanned once and kept for all queries. It holds the generated records
// by reference, so they must outlive it. The scanner is the library's own: a fault in the word
// rules themselves would show on both sides and go unseen here.
struct Oracle {
  const Generated& g;
  std::vector<RecordWords> words;
  words::WordOptions options;
  bool positions = true;

  Oracle(const Generated& gen, const words::WordOptions& o, bool p) : g(gen), options(o), positions(p) {
    // The entry at index i belongs to record i + 1; the predicates subtract one from the record
    // number to find it.
    for (size_t i = 0; i < g.title.size(); ++i) {
      RecordWords rw;
      words::WordScanner a(g.title[i], options);
      for (words::Word w; a.next(&w);) rw.title.emplace_back(std::string(w.key), w.position);
      words::WordScanner b(g.matter[i], options);
      for (words::Word w; b.next(&w);) rw.matter.emplace_back(std::string(w.key), w.position);
      words.push_back(std::move(rw));
    }
  }
};

// A word pattern as the generator writes it.
struct WordPattern {
  std::string text;
  enum { exact, prefix, wildcard } kind = exact;
  // Compares with the key the scanner made, byte for byte.
  bool matches(const std::string& key) const {
    switch (kind) {
      case exact:
        return key == text;
      case prefix:
        return key.compare(0, text.size(), text) == 0 && key.size() >= text.size();
      default:
        // A "?" stands for exactly one character, so the lengths must agree: "ent?" matches "ente"
        // and "enti" but not "ent".
        if (key.size() != text.size()) return false;
        for (size_t i = 0; i < text.size(); ++i)
          if (text[i] != '?' && text[i] != key[i]) return false;
        return true;
    }
  }
  // Only a prefix needs a sign added; a wildcard already has its "?" in the text.
  std::string written() const { return kind == prefix ? text + "$" : text; }
};

struct Slot {
  WordPattern pattern;
  // The greatest distance from the word of the slot before; unused in the first slot.
  int32_t gap = 0;
  // Whether the word must follow the one before it, or may stand on either side.
  bool ordered = true;
};

// Whether the words of a record satisfy all slots. After each slot, reach holds the positions
// where its word can stand with all earlier slots placed. Those are enough, since a slot is
// measured only from the one before it. With "legge" at 1 and 5 and "quadro" at 6, a gap of 1
// leaves reach at 1 and 5, then at 6.
bool slotsHold(const std::vector<std::pair<std::string, int32_t>>& recordWords, const std::vector<Slot>& slots,
               bool positions) {
  std::vector<int32_t> reach;
  for (size_t i = 0; i < slots.size(); ++i) {
    std::vector<int32_t> here;
    for (const auto& [key, pos] : recordWords)
      if (slots[i].pattern.matches(key)) here.push_back(pos);
    if (here.empty()) return false;
    // Without positions a phrase or proximity asks only that each word be somewhere in the record.
    if (!positions) continue;
    if (i == 0) {
      reach = here;
      continue;
    }
    std::vector<int32_t> next;
    for (int32_t q : here) {
      for (int32_t p : reach) {
        const int32_t d = q - p;
        // From position 3 with a gap of 2, an ordered slot accepts 4 and 5, an unordered one 1, 2,
        // 4 and 5. The same position is refused in both, so one word cannot fill two neighbouring
        // slots.
        if (slots[i].ordered ? (d > 0 && d <= slots[i].gap) : (d != 0 && std::abs(d) <= slots[i].gap)) {
          next.push_back(q);
          // One partner is enough; stopping here lists each position once per matching word.
          break;
        }
      }
    }
    reach = next;
    if (reach.empty()) return false;
  }
  return true;
}

// An apostrophe inside the value is doubled, so that it does not end the quotation: l'acqua
// becomes 'l''acqua'.
std::string quoteValue(const std::string& v) {
  std::string out = "'";
  for (char c : v) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

// One random term: its text and its predicate. A neutral term (its words all
// left out by the word rules) is no condition: an AND or OR goes by its other
// members, and a query of neutral terms alone finds nothing ("Q052").
struct Term {
  std::string text;
  // Takes a record number counted from 1. It says nothing useful for a neutral term, so neutral is
  // looked at first.
  Predicate holds;
  bool neutral = false;
};

// The members that are conditions, joined by all (AND) or any (OR); neutral
// when none is.
Term joined(std::string text, const std::vector<Term>& members, bool all) {
  // The conditions are copied, then captured by value, because the caller's members are gone by
  // the time the predicate runs.
  std::vector<Term> conditions;
  for (const Term& m : members)
    if (!m.neutral) conditions.push_back(m);
  Term t;
  t.text = std::move(text);
  // Without conditions, all_of would hold for every record and any_of for none. The flag lets an
  // outer join drop the group and lets runDifferential expect an error instead.
  t.neutral = conditions.empty();
  t.holds = [conditions, all](int32_t r) {
    auto holds = [r](const Term& m) { return m.holds(r); };
    return all ? std::all_of(conditions.begin(), conditions.end(), holds)
               : std::any_of(conditions.begin(), conditions.end(), holds);
  };
  return t;
}

// Builds the text of a query and its predicate from the same draws, so a change to one must be
// matched in the other. Predicates keep references into the oracle, which must therefore outlive
// the terms made here.
class Generator {
 public:
  Generator(std::mt19937& rng, const Oracle& oracle) : rng_(rng), o_(oracle) {}

  WordPattern wordPattern(bool plainOnly) {
    WordPattern p;
    p.text = pick(rng_, kVocabulary);
    // Four draws in six give a plain word, one a prefix and one a wildcard.
    const int kind = plainOnly ? 0 : range(rng_, 0, 5);
    if (kind == 4) {
      p.kind = WordPattern::prefix;
      // At least one letter is kept, so a bare "$" does not come from here. The prefix can also be
      // the whole word.
      p.text = p.text.substr(0, static_cast<size_t>(range(rng_, 1, static_cast<int>(p.text.size()))));
    } else if (kind == 5) {
      p.kind = WordPattern::wildcard;
      p.text[static_cast<size_t>(range(rng_, 0, static_cast<int>(p.text.size()) - 1))] = '?';
    }
    return p;
  }

  // A word is a condition unless the rules drop it (patterns are always kept).
  bool kept(const WordPattern& p) const {
    return p.kind != WordPattern::exact || words::keepWord(p.text, o_.options);
  }

  Term wordTerm(const char* code, bool title) {
    std::vector<WordPattern> ws;
    // One term in four is a phrase of two or three words.
    const int n = range(rng_, 0, 3) == 0 ? range(rng_, 2, 3) : 1;
    // In a phrase only the last word may be a pattern.
    for (int i = 0; i < n; ++i) ws.push_back(wordPattern(n > 1 && i + 1 < n));
    std::string value;
    std::vector<Slot> slots;
    int32_t lastIndex = -1;
    for (int i = 0; i < n; ++i) {
      if (i) value += " ";
      value += ws[static_cast<size_t>(i)].written();
      // A dropped word stays in the query text but gets no slot.
      if (!kept(ws[static_cast<size_t>(i)])) continue;
      // The gap counts the places of dropped words. If the middle of three words is dropped, the
      // third gets a gap of 2 from the first, so the record may have it one or two places further
      // on.
      Slot s{ws[static_cast<size_t>(i)], lastIndex < 0 ? 0 : i - lastIndex, true};
      lastIndex = i;
      slots.push_back(s);
    }
    const bool negated = range(rng_, 0, 6) == 0;
    Term t;
    t.text = std::string(code) + "=" + (negated ? "-" : "") + (title ? "" : "!") + quoteValue(value);
    // A reference to the oracle itself is captured, not this object, so the predicate stays valid
    // without the generator.
    const Oracle& o = o_;
    const bool positions = o.positions;
    t.neutral = slots.empty();
    t.holds = [&o, slots, title, negated, positions](int32_t r) {
      const auto& rw = title ? o.words[static_cast<size_t>(r - 1)].title : o.words[static_cast<size_t>(r - 1)].matter;
      const bool h = slotsHold(rw, slots, positions);
      // Negation turns the whole term around, so a record without any words in the field satisfies
      // it.
      return negated ? !h : h;
    };
    return t;
  }

  // NEAR accepts either order, ADJ only the order written; each word is measured from the last
  // kept one before it.
  Term proximityTerm() {
    const bool near = range(rng_, 0, 1) == 1;
    const int32_t distance = range(rng_, 1, 5);
    std::string text = std::string(near ? "NEAR" : "ADJ") + std::to_string(distance) + "(";
    std::vector<Slot> slots;
    for (int i = range(rng_, 2, 3); i > 0; --i) {
      WordPattern p = wordPattern(true);
      // The text is tested as well as the slots: when the first word was dropped there are still
      // no slots, yet a separator is needed.
      text += (slots.empty() && text.back() == '(' ? "" : "; ") + std::string("TIT=") + quoteValue(p.text);
      if (!kept(p)) continue;
      // Unlike in a phrase, a dropped member does not widen the distance to the next one.
      slots.push_back({p, slots.empty() ? 0 : distance, !near});
    }
    text += ")";
    const Oracle& o = o_;
    Term t;
    t.text = text;
    t.neutral = slots.empty();
    t.holds = [&o, slots](int32_t r) {
      return slotsHold(o.words[static_cast<size_t>(r - 1)].title, slots, o.positions);
    };
    return t;
  }

  // The form decides the shape of the term: 0 writes a date with slashes, 1 and 2 compare, 3 gives
  // a prefix or a date with the day open, 4 now and then asks for any value, and the rest are
  // plain equality.
  Term valueTerm(bool date) {
    const std::vector<std::string>& column = date ? o_.g.date : o_.g.number;
    const int form = range(rng_, 0, 5);
    std::string key, written;
    if (date) {
      char d[9];
      std::snprintf(d, sizeof d, "%04d%02d%02d", range(rng_, 1995, 2002), range(rng_, 1, 12), range(rng_, 1, 28));
      key = d;
      written = form == 0 ? key.substr(6, 2) + "/" + key.substr(4, 2) + "/" + key.substr(0, 4) : key;
      if (form == 3) {
        key = key.substr(0, 6);
        written = "?\?/" + key.substr(4, 2) + "/" + key.substr(0, 4);
      }
    } else {
      // Stops one short of the last entry, which is the empty number.
      key = kNumbers[static_cast<size_t>(range(rng_, 0, static_cast<int>(kNumbers.size()) - 2))];
      if (form == 3) key = key.substr(0, static_cast<size_t>(range(rng_, 1, static_cast<int>(key.size()))));
      written = form == 3 ? key + "$" : key;
    }
    // One in four of this form becomes a lone "$", which finds every record with a value in the
    // field.
    if (form == 4 && range(rng_, 0, 3) == 0) {
      key.clear();
      written = "$";
    }
    const bool negated = range(rng_, 0, 5) == 0;
    const char* marker = form == 1 ? "<" : form == 2 ? ">" : "";
    Term t;
    t.text = std::string(date ? "DAT" : "NUM") + "=" + (negated ? "-" : "") + marker + quoteValue(written);
    const Generated& g = o_.g;
    t.holds = [&column, &g, key, form, negated, written, date](int32_t r) {
      std::string stored = column[static_cast<size_t>(r - 1)];
      // Turned from day first to year first, the order of the keys: "05031998" becomes "19980305".
      if (date && !stored.empty()) stored = stored.substr(4, 4) + stored.substr(2, 2) + stored.substr(0, 2);
      bool h = false;
      // An empty value satisfies no condition, not even "less than"; only a negated term finds
      // such a record.
      if (!stored.empty()) {
        if (written == "$") {
          h = true;
        } else if (form == 1) {
          // Order is asked of compareKeyTexts, as std::string would compare bare bytes. Equality
          // and prefixes are plain byte tests.
          h = compareKeyTexts(stored, key) < 0;
        } else if (form == 2) {
          h = compareKeyTexts(stored, key) > 0;
        } else if (form == 3) {
          h = stored.compare(0, key.size(), key) == 0;
        } else {
          h = stored == key;
        }
      }
      (void)g;
      return negated ? !h : h;
    };
    return t;
  }

  // A condition on one sub-field of a row: its text and its test of a row.
  std::pair<std::string, std::function<bool(const Row&)>> rowCondition(bool kind, bool negated) {
    std::string text;
    std::function<bool(const Row&)> test;
    if (kind) {
      const bool word = range(rng_, 0, 2) == 0;
      const std::string k = word ? std::string(range(rng_, 0, 1) ? "legge" : "regionale")
                                 : kActKinds[static_cast<size_t>(range(rng_, 0, 4))];
      text = "TIP=" + std::string(negated ? "-" : "") + (word ? "!" : "") + quoteValue(k);
      test = [k, word](const Row& r) {
        if (!word) return r.kind == k;
        // The word may be the whole kind, its first word or its last: "legge" holds for "legge
        // regionale" and for "decreto legge". The blank in the comparison keeps it from matching
        // part of a longer word.
        return r.kind == k || r.kind.rfind(k + " ", 0) == 0 || (r.kind.size() > k.size() &&
               r.kind.compare(r.kind.size() - k.size() - 1, std::string::npos, " " + k) == 0);
      };
    } else {
      const int form = range(rng_, 0, 2);
      const std::string y = std::to_string(range(rng_, 1995, 2002));
      text = "ANO=" + std::string(negated ? "-" : "") + (form == 1 ? ">" : form == 2 ? "<" : "") + quoteValue(y);
      // Years all have four digits, so comparing them as text gives the order of the numbers.
      test = [y, form](const Row& r) { return form == 1 ? r.year > y : form == 2 ? r.year < y : r.year == y; };
    }
    // Negated inside the row: it holds for a row that fails the test, not for a record without
    // such a row.
    if (negated) return {text, [test](const Row& r) { return !test(r); }};
    return {text, test};
  }

  Term structureTerm() {
    const Generated& g = o_.g;
    if (range(rng_, 0, 2) == 0) {  // one sub-field: any row of the field
      auto [text, test] = rowCondition(range(rng_, 0, 1) == 1, false);
      const bool negated = range(rng_, 0, 4) == 0;
      // The sign goes right after the "=", ahead of any "!" or comparison: TIP=!'legge' becomes
      // TIP=-!'legge'. Here negation covers the record: no row at all may satisfy the term, and a
      // record without rows does.
      if (negated) text.insert(text.find('=') + 1, "-");
      Term t;
      t.text = text;
      t.holds = [&g, test = test, negated](int32_t r) {
        const auto& rows = g.acts[static_cast<size_t>(r - 1)];
        const bool h = std::any_of(rows.begin(), rows.end(), test);
        return negated ? !h : h;
      };
      return t;
    }
    // Half of the groups have one negated member, and none has two.
    const int negatedMember = range(rng_, 0, 3);  // 0: the kind, 1: the year, else none
    auto [kindText, kindTest] = rowCondition(true, negatedMember == 0);
    auto [yearText, yearTest] = rowCondition(false, negatedMember == 1);
    const bool amp = range(rng_, 0, 1) == 1;
    Term t;
    // Two spellings of the same condition, so both must give the same records.
    t.text = amp ? "&1[" + kindText + "; " + yearText + "]" : "{" + kindText + "; " + yearText + "}";
    t.holds = [&g, kindTest = kindTest, yearTest = yearTest](int32_t r) {
      const auto& rows = g.acts[static_cast<size_t>(r - 1)];
      // One row must pass both tests. A record with "legge" of 1998 and "decreto" of 2001 does not
      // satisfy "legge" with 2001, though each part is present.
      return std::any_of(rows.begin(), rows.end(), [&](const Row& row) { return kindTest(row) && yearTest(row); });
    };
    return t;
  }

  Term simpleTerm() {
    // Of eleven draws, four give title words, two proximity and two numbers; subjects, dates and
    // structures get one each.
    switch (range(rng_, 0, 10)) {
      case 10:
        return structureTerm();
      case 0:
      case 1:
      case 2:
      case 3:
        return wordTerm("TIT", true);
      case 4:
        return wordTerm("MAT", false);
      case 5:
      case 6:
        return proximityTerm();
      case 7:
        return valueTerm(true);
      default:
        return valueTerm(false);
    }
  }

  Term term() {
    // One member in five is an OR group. Its own members are simple terms, so groups do not nest.
    if (range(rng_, 0, 4) != 0) return simpleTerm();
    std::vector<Term> members;
    for (int i = range(rng_, 2, 3); i > 0; --i) members.push_back(simpleTerm());
    std::string text = "OR(";
    for (size_t i = 0; i < members.size(); ++i) text += (i ? "; " : "") + members[i].text;
    return joined(text + ")", members, false);
  }

  Term query() {
    std::vector<Term> members;
    for (int i = range(rng_, 1, 3); i > 0; --i) members.push_back(term());
    std::string text;
    for (size_t i = 0; i < members.size(); ++i) text += (i ? "; " : "") + members[i].text;
    // Members are joined as AND, and the "#" ends the query. A group whose words were all dropped
    // counts as neutral here too.
    return joined(text + "#", members, true);
  }

 private:
  std::mt19937& rng_;
  const Oracle& o_;
};

// Builds one archive and puts the same queries to the engine and the oracle.
void runDifferential(uint32_t seed, const test::KeyOptions& options, int records, int queries) {
  std::mt19937 rng(seed);
  const Generated g = generate(rng, records);
  std::vector<std::vector<std::string>> input;
  for (int i = 0; i < records; ++i) {
    const auto k = static_cast<size_t>(i);
    input.push_back({g.title[k], g.number[k], g.date[k], g.matter[k], actsValue(g.acts[k])});
  }
  std::vector<int32_t> deleted;
  // About one record in twenty is deleted. The list comes out in ascending order, which the binary
  // search below depends on.
  for (int32_t r = 1; r <= records; ++r)
    if (range(rng, 0, 19) == 0) deleted.push_back(r);
  test::Archive archive(fields(), input, options, deleted);
  // Checks that every record was stored before any answers are compared.
  ASSERT_EQ(archive.db.analysis.stored, records);
  // The last records are newer than this session knows of.
  archive.settings.nextRecord = records - 9;
  const int32_t next = archive.settings.nextRecord;

  // The options come from the archive's own settings, so the oracle splits words as the session
  // does.
  Oracle oracle(g, archive.settings.wordOptions, archive.settings.wordPositions);
  Generator gen(rng, oracle);
  auto engine = archive.engine();
  int differences = 0;
  int64_t matched = 0;
  for (int i = 0; i < queries; ++i) {
    const Term q = gen.query();
    if (q.neutral) {
      const QueryResult got = engine->runText(q.text);
      // Such a query must stop with its code and bring no records; an empty answer without the
      // error also counts as a difference.
      if (got.ok || got.error.code != "Q052" || !got.records.empty()) {
        if (++differences <= 5) {
          ADD_FAILURE() << q.text << ": words all left out, yet " << got.records.size() << " records";
        }
      }
      continue;
    }
    std::vector<int32_t> expected;
    // Collected in ascending order and compared whole, so the engine's answer must have the same
    // order and no repeats.
    for (int32_t r = 1; r < next; ++r)
      if (!std::binary_search(deleted.begin(), deleted.end(), r) && q.holds(r)) expected.push_back(r);
    const QueryResult got = engine->runText(q.text);
    matched += static_cast<int64_t>(expected.size());
    if (!got.ok || got.records != expected) {
      // Every difference is counted, but only the first five are printed.
      if (++differences <= 5)
        ADD_FAILURE() << q.text << ": expected " << expected.size() << " records, got " << got.records.size()
                      << (got.ok ? "" : " error " + got.error.code);
    }
  }
  EXPECT_EQ(differences, 0);
  // Guards against a run in which no query finds anything, which would agree without testing much.
  EXPECT_GT(matched, 0);
}

TEST(Differential, WithWordPositions) {
  runDifferential(1234, {}, 2000, 2500);
}

// Without positions, phrases and proximity reduce to the presence of their words, the case
// slotsHold cuts short. The other two options alter the word rules, and with them which terms are
// neutral.
TEST(Differential, WithoutWordPositionsWithShortWordsAndDigits) {
  test::KeyOptions options;
  options.wordPositions = 0;
  options.shortWords = 1;
  options.digits = 1;
  runDifferential(99, options, 1500, 1500);
}

}  // namespace
}  // namespace tolmeris::query
