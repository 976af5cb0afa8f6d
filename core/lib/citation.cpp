/*
 * Turns the fixed-position key of a legal act into its Italian citation and such a text back into
 * a key, and collects the index items filed under a key. Both directions work from the same tables
 * of act kinds, months, regions and ministries, and go through the parts in the same order: kind,
 * region or ministry, date and number, article, paragraph. Parts a text does not give stay "0" in
 * the key, and formatting leaves out such a ministry, date, article or paragraph. Failures come
 * back as a Problem, which messageCode turns into the code of the message.
 */
#include "tolmeris/citation.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>
#include <utility>

#include "tolmeris/byte_order.h"

namespace tolmeris::citation {

namespace {

// The opening is both written and recognised, so its closing blank matters. With article set, the
// key's positions 19 to 24 are used for article and paragraph; longNumber widens the act's number
// from 4 digits to 10, positions 9 to 18.
struct Kind {
  const char* opening;
  bool article;
  bool longNumber;
};

// Index: the act kind, 1 to 11.
constexpr Kind kKinds[] = {
    {"", false, false},
    {"l. ", true, false},
    {"l. reg. ", true, false},
    {"D.M. ", false, false},
    {"D.L. ", true, false},
    {"D.P.R. ", true, false},
    {"D.P.C.M. ", true, false},
    {"Circ. min. ", false, false},
    {"Circ. ", false, true},
    {"regio decreto ", true, false},
    {"regio decreto legge ", true, false},
    {"sent. Corte Cost. ", false, true},
};

constexpr const char* kMonths[] = {"gennaio", "febbraio", "marzo",     "aprile",  "maggio",   "giugno",
                                   "luglio",  "agosto",   "settembre", "ottobre", "novembre", "dicembre"};

// A two-letter code has a meaning only together with the act kind: "LA" is Lazio here but the
// labour ministry in kMinistries.
constexpr struct {
  const char* code;
  const char* name;
} kRegions[] = {
    {"FV", "Friuli-Venezia Giulia"},
    {"LA", "Lazio"},
    {"TO", "Toscana"},
    {"MA", "Marche"},
    {"CM", "Campania"},
    {"AB", "Abruzzo-Molise"},
    {"PI", "Piemonte"},
    {"LO", "Lombardia"},
    {"ER", "Emilia-Romagna"},
    {"BA", "Basilicata"},
    {"PU", "Puglia"},
    {"LI", "Liguria"},
    {"CA", "Calabria"},
    {"SI", "Sicilia"},
    {"SA", "Sardegna"},
    {"TR", "Trentino-Alto Adige"},
    {"VA", "Valle d'Aosta"},
    {"VE", "Veneto"},
    {"UM", "Umbria"},
};

// Code, a separator, the name shown from the fourth character on.
constexpr const char* kMinistries[] = {
    "BC-Ministero per i beni culturali e ambientali",
    "LP-Ministero lavori pubblici",
    "PI-Ministero pubblica istruzione",
    "AM-Ministero per l'ambiente",
    "TE-Ministero del tesoro",
    "BI-Ministero del bilancio",
    "UN-Ministero dell'universit\xE0",
    "GG-Ministero di grazia e giustizia",
    "PT-Ministero delle poste",
    "FI-Ministero delle finanze",
    "PS-Ministero delle partecipazioni statali",
    "LA-Ministero del lavoro",
    "IN-Ministero degli interni",
    "ID_Ministero dell'industria",
    "SA-Ministero della sanit\xE0",
    "TU-Ministero del turismo e spettacolo",
};

// Decimal digits at the start of a stretch of the key (leading blanks
// skipped); a non-digit tail drops out, and nothing gives 0.
long long numberAt(std::string_view key, size_t from, size_t count) {
  // A stretch beyond the end of a short key gives 0, which the callers treat as a part not given.
  // "0241" gives 241 and "12a4" gives 12.
  long long v = 0;
  size_t i = from;
  const size_t end = std::min(key.size(), from + count);
  while (i < end && key[i] == ' ') ++i;
  for (; i < end && key[i] >= '0' && key[i] <= '9'; ++i) v = v * 10 + (key[i] - '0');
  return v;
}

// Reading past the end gives a blank, so a short key needs no length check by the callers.
char charAt(std::string_view key, size_t at) {
  return at < key.size() ? key[at] : ' ';
}

}  // namespace

const char* messageCode(Problem p) {
  switch (p) {
    case Problem::badKind:
      return "Q087";
    case Problem::badRegion:
      return "E045";
    case Problem::badMinistry:
      return "E044";
    case Problem::none:
      break;
  }
  return "";
}

// The kind fills one character of the key, so 10 and 11 are written "A" and "B". Whatever else
// stands there, a lower-case letter included, gives 0, no kind.
int actType(char c) {
  if (c >= '1' && c <= '9') return c - '0';
  if (c == 'A') return 10;
  if (c == 'B') return 11;
  return 0;
}

std::string_view actOpening(int kind) {
  return kind >= 1 && kind <= 11 ? kKinds[kind].opening : "";
}

bool longNumber(int kind) {
  return kind >= 1 && kind <= 11 && kKinds[kind].longNumber;
}

bool hasArticle(int kind) {
  return kind >= 1 && kind <= 11 && kKinds[kind].article;
}

std::string_view monthName(int month) {
  return month >= 1 && month <= 12 ? kMonths[month - 1] : "";
}

std::string_view regionName(std::string_view code) {
  if (code.size() != 2) return {};
  for (const auto& r : kRegions) {
    if (r.code[0] == code[0] && r.code[1] == code[1]) return r.name;
  }
  return {};
}

std::string_view ministryName(std::string_view code) {
  if (code.size() != 2) return {};
  for (const char* m : kMinistries) {
    // Skips the code and its separator whatever that is, since one entry has "_" instead of "-".
    if (m[0] == code[0] && m[1] == code[1]) return m + 3;
  }
  return {};
}

std::vector<std::string> regionLines() {
  std::vector<std::string> out;
  for (const auto& r : kRegions) out.push_back(std::string(r.code) + "-" + r.name);
  return out;
}

std::vector<std::string> ministryLines() {
  return std::vector<std::string>(std::begin(kMinistries), std::end(kMinistries));
}

namespace {

int thisYear() {
  // Days since 1970 to the civil year, without the time zone tables: a day's
  // difference at New Year's night does not matter here.
  const long long days = static_cast<long long>(std::time(nullptr)) / 86400 + 719468;
  // Years are counted from 1 March in eras of 400 years, 146097 days each, which puts the leap day
  // at the end of a year.
  const long long era = (days >= 0 ? days : days - 146096) / 146097;
  const long long dayOfEra = days - era * 146097;
  const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const long long monthIndex = (5 * dayOfYear + 2) / 153;
  // Month 0 is March, so months 10 and 11 are January and February of the next civil year. For 1
  // January 1970 the steps give era 4, year 369 and month 10: 1600 + 369 + 1 = 1970.
  return static_cast<int>(yearOfEra + era * 400 + (monthIndex >= 10 ? 1 : 0));
}

// With 2025 as the current year, "25" becomes 2025 and "26" becomes 1926, while kinds 9 and 10
// take 1900 for both. Characters that are not digits are shown as they stand behind "19".
std::string fullYear(int kind, char tens, char units, int currentYear) {
  if (tens < '0' || tens > '9' || units < '0' || units > '9') return std::string("19") + tens + units;
  const int twoDigits = (tens - '0') * 10 + (units - '0');
  // Royal decrees end in the 1940s; no act is of a year still to come.
  const bool royal = kind == 9 || kind == 10;
  const int century = royal || twoDigits > currentYear % 100 ? 1900 : 2000;
  return std::to_string(century + twoDigits);
}

}  // namespace

Problem formattaEstremi(std::string_view key, std::string* out) { return formattaEstremi(key, out, thisYear()); }

// The key holds the kind at 0, region or ministry at 1, year at 3, month at 5, day at 7, number at
// 9, article at 19 and paragraph at 22. "1009008070241" gives "l. 7 agosto 1990 n. 241". On a
// Problem the output stays empty.
Problem formattaEstremi(std::string_view key, std::string* out, int currentYear) {
  out->clear();
  const int kind = actType(charAt(key, 0));
  if (kind == 0) return Problem::badKind;
  const Kind& k = kKinds[kind];
  std::string text = k.opening;
  const std::string code{charAt(key, 1), charAt(key, 2)};
  if (kind == 2) {
    const std::string_view name = regionName(code);
    if (name.empty()) return Problem::badRegion;
    text.append(name).append(" ");
  }
  // "00" stands for no ministry and is passed over, whereas a regional law must name a known
  // region.
  if ((kind == 3 || kind == 7) && code != "00") {
    const std::string_view name = ministryName(code);
    if (name.empty()) return Problem::badMinistry;
    text.append(name).append(" ");
  }
  const long long day = numberAt(key, 7, 2);
  const long long month = numberAt(key, 5, 2);
  const long long number = numberAt(key, 9, k.longNumber ? 10 : 4);
  const std::string year{charAt(key, 3), charAt(key, 4)};
  char buffer[96];
  // Without a usable day and month the citation falls back to number and two-digit year, as in
  // "241/90"; the century is not worked out there.
  if (day >= 1 && month >= 1 && month <= 12) {
    std::snprintf(buffer, sizeof buffer, "%lld %s %s n. %lld", day, kMonths[month - 1],
                  fullYear(kind, year[0], year[1], currentYear).c_str(), number);
  } else {
    std::snprintf(buffer, sizeof buffer, "%lld/%s", number, year.c_str());
  }
  text += buffer;
  if (k.article) {
    const long long article = numberAt(key, 19, 3);
    if (article > 0) {
      std::snprintf(buffer, sizeof buffer, ", art. %lld", article);
      text += buffer;
      const long long paragraph = numberAt(key, 22, 3);
      // A paragraph is shown only behind an article.
      if (paragraph > 0) {
        std::snprintf(buffer, sizeof buffer, " (%lld)", paragraph);
        text += buffer;
      }
    }
  }
  // A longer citation is cut at the limit without a Problem.
  if (text.size() > kCitationLimit) text.resize(kCitationLimit);
  *out = std::move(text);
  return Problem::none;
}

// The passive table has no fourth word, so digit 3 gives an empty text there; so does a character
// outside the table.
std::string_view relationWord(char digit, bool passive) {
  static constexpr const char* kActive[] = {"cita ", "abroga ", "modifica ", "sostituisce "};
  static constexpr const char* kPassive[] = {"citato da ", "abrogato da ", "modificato da "};
  const int d = digit - '0';
  if (passive) return d >= 0 && d < 3 ? kPassive[d] : "";
  return d >= 0 && d < 4 ? kActive[d] : "";
}

// Scans from the start of the index and relies on records with the same key standing together. An
// empty list means nothing was found; nullopt means a read failed.
std::optional<std::vector<std::string>> cercaRelazioniPassive(File& index, std::string_view key) {
  // The index is read in blocks of whole records; a record cut by the end of
  // the file (the closing 0x1A) is no record.
  constexpr size_t kBlockRecords = 900;
  std::string wanted(key.substr(0, kKeyLength));
  // Keys are compared over their full width, so a shorter one is padded with blanks.
  wanted.resize(kKeyLength, ' ');
  std::vector<std::string> found;
  bool started = false;
  std::string block(kBlockRecords * kIndexRecordLength, '\0');
  for (uint64_t at = 0;; at += block.size()) {
    size_t got = 0;
    if (!index.read(at, block.data(), block.size(), &got)) return std::nullopt;
    const size_t records = got / kIndexRecordLength;
    for (size_t r = 0; r < records; ++r) {
      const char* record = block.data() + r * kIndexRecordLength;
      const bool same = std::memcmp(record, wanted.data(), kKeyLength) == 0;
      // The first other key after a collected item ends the search, which saves reading the rest.
      if (started && !same) return found;
      if (!same) continue;
      // A record with -1 behind its item is left out and does not count as the start of the run.
      if (unpackLong(record + kItemLength) == -1) continue;
      started = true;
      found.emplace_back(record, kItemLength);
    }
    // A short read marks the end of the file. Full blocks hold whole records, so the next read
    // starts on a record boundary.
    if (got < block.size()) break;
  }
  return found;
}

}  // namespace tolmeris::citation

namespace tolmeris::citation {

namespace {

bool startsWith(std::string_view s, std::string_view p) {
  return s.size() >= p.size() && s.substr(0, p.size()) == p;
}

void skipBlanks(std::string_view& s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
}

// Digits at the start of `s`, taken off it; none when there are none.
std::optional<long long> takeNumber(std::string_view& s) {
  skipBlanks(s);
  size_t n = 0;
  long long v = 0;
  while (n < s.size() && n < 18 && s[n] >= '0' && s[n] <= '9') v = v * 10 + (s[n++] - '0');
  if (n == 0) return std::nullopt;
  s.remove_prefix(n);
  return v;
}

// The two-letter code whose name begins `s`, taken off it with the blank after it.
template <typename Table, typename Name>
std::string takeName(std::string_view& s, const Table& table, Name name) {
  size_t best = 0;
  std::string code;
  for (const auto& entry : table) {
    const auto [c, n] = name(entry);
    // The name must end at a blank or at the end of the text, and the longest match wins, so a
    // name that merely begins another cannot take its place.
    if (n.size() > best && startsWith(s, n) && (s.size() == n.size() || s[n.size()] == ' ')) {
      best = n.size();
      code = c;
    }
  }
  // Only the name itself is removed; the blank behind it is passed over by the next takeNumber.
  // Without a match the text is left as it was.
  if (!code.empty()) s.remove_prefix(best);
  return code;
}

void putNumber(std::string& key, size_t at, size_t width, long long v) {
  char digits[24];
  std::snprintf(digits, sizeof digits, "%0*lld", static_cast<int>(width), v);
  // Pads with zeros and keeps the last digits, so the key never changes length: 241 in a width of
  // 4 becomes "0241".
  const std::string_view d(digits);
  key.replace(at, width, d.substr(d.size() - width));
}

}  // namespace

// Reads the text in the order formattaEstremi writes it. "l. 7 agosto 1990 n. 241, art. 3" gives
// "1009008070241", six zeros, "003" and "000". `given` tells how many leading characters of the
// key the text settled, here 22; it is 13 or 19 when the text stops at the number. On a Problem
// the key is empty and `given` is 0. Text left over at the end is ignored.
Problem testoChiaveNormativa(std::string_view text, std::string* key, size_t* given) {
  key->clear();
  if (given) *given = 0;
  std::string_view s = text;
  skipBlanks(s);
  // The longest opening that begins the text names the kind.
  int kind = 0;
  size_t opening = 0;
  for (int k = 1; k < static_cast<int>(std::size(kKinds)); ++k) {
    const std::string_view o = kKinds[k].opening;
    // Taking the longest matters because "l. " also begins "l. reg. ", and "regio decreto " begins
    // "regio decreto legge ".
    if (o.size() > opening && startsWith(s, o)) {
      kind = k;
      opening = o.size();
    }
  }
  if (kind == 0) return Problem::badKind;
  s.remove_prefix(opening);
  std::string out(kKeyLength, '0');
  out[0] = kind == 10 ? 'A' : kind == 11 ? 'B' : static_cast<char>('0' + kind);
  if (kind == 2) {
    const std::string code = takeName(s, kRegions, [](const auto& r) {
      return std::pair<std::string_view, std::string_view>(r.code, r.name);
    });
    if (code.empty()) return Problem::badRegion;
    out.replace(1, 2, code);
  }
  if (kind == 3 || kind == 7) {
    skipBlanks(s);
    // The ministry may be missing, which leaves "00"; a text that begins with "Ministero" but
    // matches no entry is refused.
    if (startsWith(s, "Ministero")) {
      const std::string code = takeName(s, kMinistries, [](const char* m) {
        return std::pair<std::string_view, std::string_view>(std::string_view(m, 2), std::string_view(m + 3));
      });
      if (code.empty()) return Problem::badMinistry;
      out.replace(1, 2, code);
    }
  }
  const bool longNumber = kKinds[kind].longNumber;
  const size_t numberWidth = longNumber ? 10 : 4;
  size_t used = 9 + numberWidth;
  // This is the day in a dated citation but the act's number in the "number/yy" form, so it is
  // placed once the next character has shown which form it is.
  const auto first = takeNumber(s);
  if (!first) return Problem::badKind;
  skipBlanks(s);
  if (startsWith(s, "/")) {
    // "number/yy": no date.
    s.remove_prefix(1);
    const auto year = takeNumber(s);
    putNumber(out, 9, numberWidth, *first);
    putNumber(out, 3, 2, year.value_or(0) % 100);
  } else {
    int month = 0;
    for (int m = 0; m < 12; ++m) {
      if (startsWith(s, kMonths[m])) {
        month = m + 1;
        s.remove_prefix(std::strlen(kMonths[m]));
        break;
      }
    }
    const auto year = takeNumber(s);
    if (month == 0 || !year) return Problem::badKind;
    skipBlanks(s);
    if (!startsWith(s, "n. ")) return Problem::badKind;
    s.remove_prefix(3);
    const auto number = takeNumber(s);
    if (!number) return Problem::badKind;
    // The key keeps two digits of the year; fullYear chooses the century when the key is shown
    // again.
    putNumber(out, 3, 2, *year % 100);
    putNumber(out, 5, 2, month);
    putNumber(out, 7, 2, *first % 100);
    putNumber(out, 9, numberWidth, *number);
  }
  if (kKinds[kind].article && startsWith(s, ", art. ")) {
    // Article and paragraph are optional: when their digits are missing, the zeros stay and no
    // Problem is reported.
    s.remove_prefix(7);
    if (const auto article = takeNumber(s)) {
      putNumber(out, 19, 3, *article % 1000);
      used = 22;
    }
    skipBlanks(s);
    if (startsWith(s, "(")) {
      s.remove_prefix(1);
      if (const auto paragraph = takeNumber(s)) {
        putNumber(out, 22, 3, *paragraph % 1000);
        used = kKeyLength;
      }
    }
  }
  *key = std::move(out);
  if (given) *given = used;
  return Problem::none;
}

}  // namespace tolmeris::citation
