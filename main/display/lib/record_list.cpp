/*
 * Turns the set bits of a result bitmap into rows of formatted text, orders those rows, and builds
 * a bitmap from chosen record numbers. riempiTabella reads each record, cuts and formats its
 * values with formattaColonna and hands the row to aggiungiRiga, which appends it to the pool.
 * ordinaRighe then returns row indexes and leaves the table as it is. Sorting works on the
 * displayed texts, not the stored values, so a change to a type's format in formattaColonna must
 * be matched in its comparison.
 */
#include "record_list.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <numeric>

#include "tolmeris/citation.h"
#include "tolmeris/record_store.h"
#include "tolmeris/result_bitmap.h"
#include "value_formatters.h"

namespace tolmeris::display {

namespace {

// substr throws when the start lies past the end; the test gives an empty view instead, so a date
// that is too short still formats and compares.
std::string_view part(std::string_view value, size_t from, size_t count) {
  return from < value.size() ? value.substr(from, count) : std::string_view();
}

// Leading zeros dropped; all zeros (or nothing) give "".
std::string_view significant(std::string_view digits) {
  const size_t first = digits.find_first_not_of('0');
  return first == std::string_view::npos ? std::string_view() : digits.substr(first);
}

// Each CR LF (and a lone CR or LF) as "|".
std::string linesJoined(std::string_view value, bool barAsDash) {
  std::string out;
  out.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (c == '\r') {
      out += '|';
      if (i + 1 < value.size() && value[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      out += '|';
    } else {
      // With barAsDash a "|" of the value itself becomes "-", which leaves "|" in the output to
      // mean a line break only.
      out += barAsDash && c == '|' ? '-' : c;
    }
  }
  return out;
}

// Cuts the value into keys of kKeyLength characters, up to the first "~" or the end, and joins
// their citations with "|". Line breaks inside a key are skipped and do not count towards its
// length.
std::string citations(std::string_view value) {
  std::string out;
  size_t i = 0;
  while (i < value.size() && value[i] != '~') {
    std::string key;
    while (i < value.size() && value[i] != '~' && key.size() < citation::kKeyLength) {
      if (value[i] != '\r' && value[i] != '\n') key += value[i];
      ++i;
    }
    while (i < value.size() && (value[i] == '\r' || value[i] == '\n')) ++i;
    // Nothing but line breaks was left, so there is no key to format.
    if (key.empty()) continue;
    std::string text;
    citation::formattaEstremi(key, &text);
    out += text;
    out += '|';
  }
  if (!out.empty()) out.pop_back();
  return out;
}

// The two numbers of a stored range, leading zeros dropped; an empty second "0".
std::string range(std::string_view value) {
  // Without a bar, substr(0, npos) takes the whole value as the first number: "0005|0012" gives
  // "5/12" and "0005" gives "5/0".
  const size_t bar = value.find('|');
  const std::string_view low = significant(value.substr(0, bar));
  std::string_view high = bar == std::string_view::npos ? std::string_view() : significant(value.substr(bar + 1));
  std::string out(low.empty() ? "0" : low);
  out += '/';
  out += high.empty() ? "0" : std::string(high);
  return out;
}

// A letter of the code pages' alphabets (Latin 1252, Greek 1253) in small
// case: the capitals stand 32 below their small letters in both.
struct FoldTable {
  unsigned char to[256];
  FoldTable() {
    for (int u = 0; u < 256; ++u) {
      const bool capital = (u >= 'A' && u <= 'Z') || (u >= 0xC0 && u <= 0xDE);
      to[u] = static_cast<unsigned char>(capital ? u + 32 : u);
    }
  }
};
const FoldTable kFold;

unsigned char folded(char c) {
  // A plain char may be signed; without the cast a letter above 127 could index before the table.
  return kFold.to[static_cast<unsigned char>(c)];
}

// Orders by folded byte value, and a text that is the beginning of the other comes first: "Rossi"
// stands before "ROSSINI".
int caseless(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const unsigned char x = folded(a[i]), y = folded(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// Digit strings compared as the numbers they write (any length): a leading
// "-" makes a number negative; characters after the digits are ignored.
int numbers(std::string_view a, std::string_view b) {
  auto split = [](std::string_view s, bool* negative) {
    size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    *negative = i < s.size() && s[i] == '-';
    if (*negative || (i < s.size() && s[i] == '+')) ++i;
    size_t end = i;
    while (end < s.size() && s[end] >= '0' && s[end] <= '9') ++end;
    std::string_view digits = significant(s.substr(i, end - i));
    // Zero has no sign, so "-0", "0" and an empty text compare as equal.
    if (digits.empty()) *negative = false;
    return digits;
  };
  bool na = false, nb = false;
  const std::string_view da = split(a, &na), db = split(b, &nb);
  if (na != nb) return na ? -1 : 1;
  // With leading zeros gone, the longer number is the greater, and equal lengths compare digit by
  // digit: "12" is above "9" because it has two digits.
  int order = da.size() != db.size() ? (da.size() < db.size() ? -1 : 1) : da.compare(db);
  order = order < 0 ? -1 : order > 0 ? 1 : 0;
  // Between two negatives the greater magnitude is the smaller number: -12 comes before -9.
  return na ? -order : order;
}

// Needed before numbers(), which stops at the first character that is not a digit and would read
// "1.250" as 1.
std::string withoutDots(std::string_view s) {
  std::string out;
  for (char c : s)
    if (c != '.') out += c;
  return out;
}

// Takes the displayed form, day at 0, month at 3, year at 6, and compares the year first:
// "05/03/2001" is above "20/12/1999".
int dates(std::string_view a, std::string_view b) {
  if (int c = numbers(part(a, 6, 4), part(b, 6, 4))) return c;
  if (int c = numbers(part(a, 3, 2), part(b, 3, 2))) return c;
  return numbers(part(a, 0, 2), part(b, 0, 2));
}

// The first number decides, and the second only breaks a tie: "5/12" is above "5/9".
int ranges(std::string_view a, std::string_view b) {
  const size_t sa = a.find('/'), sb = b.find('/');
  if (int c = numbers(a.substr(0, sa), b.substr(0, sb))) return c;
  return numbers(sa == std::string_view::npos ? std::string_view() : a.substr(sa + 1),
                 sb == std::string_view::npos ? std::string_view() : b.substr(sb + 1));
}

int decimals(std::string_view a, std::string_view b) {
  auto value = [](std::string_view s) {
    // The copy gives strtod the terminator that a view need not have, and lets the comma become a
    // point: ",50" is read as 0.5. An empty text counts as 0.
    std::string t(s);
    const size_t comma = t.find(',');
    if (comma != std::string::npos) t[comma] = '.';
    return std::strtod(t.c_str(), nullptr);
  };
  const double x = value(a), y = value(b);
  return x > y ? 1 : x < y ? -1 : 0;
}

bool textType(int type) {
  return (type >= 1 && type <= 9) || (type >= 11 && type <= 14) || type == 17 || type == 20 ||
         (type >= 23 && type <= 29) || type == 31;
}

}  // namespace

int32_t limiteValoreColonna(int type, int length) {
  switch (type) {
    case 1:
    case 2:
    case 3:
      return 256;
    case 4:
    case 5:
    case 6:
    case 9:
    case 10:
    case 11:
    case 15:
    case 18:
    case 19:
    case 20:
    case 22:
    case 26:
    case 27:
    case 30:
      // These types take their own length; a negative one counts as 0.
      return std::max(length, 0);
    default:
      return 1280;
  }
}

std::string formattaColonna(std::string_view value, int type) {
  // Returning here keeps an empty date from showing as "//".
  if (value.empty()) return "";
  switch (type) {
    case 10:
    case 30:
      // The stored digits are already in day, month, year order: "05032001" becomes "05/03/2001".
      return std::string(part(value, 0, 2)) + "/" + std::string(part(value, 2, 2)) + "/" +
             std::string(part(value, 4, 4));
    case 7:
    case 8:
    case 12:
    case 17:
    case 25:
    case 28:
    case 29:
    case 31:
      return linesJoined(value, false);
    case 14:
      return linesJoined(value, true);
    case 13:
      return citations(value);
    case 15:
      return groupedByThree(significant(value));
    case 18:
      return range(value);
    case 22: {
      const size_t bar = value.find('|');
      // Only the whole part loses its zeros: "0003|50" gives "3,50" and "000|50" gives ",50". When
      // both parts come out empty, the lone comma is dropped below.
      std::string text(significant(value.substr(0, bar)));
      if (bar != std::string_view::npos) {
        text += ',';
        text += value.substr(bar + 1);
      }
      return text == "," ? "" : text;
    }
    default:
      return std::string(value);
  }
}

int confrontaRighe(std::string_view a, std::string_view b, int type) {
  switch (type) {
    case kRecordNumberColumn:
    case 19:
      return numbers(a, b);
    case 10:
    case 30:
      return dates(a, b);
    case 15:
      return numbers(withoutDots(a), withoutDots(b));
    case 18:
      return ranges(a, b);
    case 22:
      return decimals(a, b);
    default:
      // A type with no ordering of its own compares as equal, so a stable sort leaves its rows
      // where they were.
      return textType(type) ? caseless(a, b) : 0;
  }
}

std::string numeroRecordRiempito(int32_t record, int32_t nextRecord) {
  // With nextRecord 1000 the width is 4 and record 7 becomes "0007". A nextRecord below 1 counts
  // as 1.
  const int width = static_cast<int>(std::to_string(std::max(nextRecord, 1)).size());
  char text[24];
  std::snprintf(text, sizeof text, "%0*ld", width, static_cast<long>(record));
  return text;
}

TabellaRecord::TabellaRecord(size_t columns, size_t poolBytes) : columns_(columns), poolBytes_(poolBytes) {}

bool TabellaRecord::aggiungiRiga(int32_t record, std::span<const std::string> texts) {
  size_t need = 0;
  // Each text costs its length plus one terminator, and a missing text costs the terminator alone.
  // The whole row is measured before anything is stored, so a refused row leaves no partial data.
  for (size_t c = 0; c <= columns_; ++c) need += (c < texts.size() ? texts[c].size() : 0) + 1;
  // The subtraction cannot wrap, because this test keeps the pool from growing past poolBytes_.
  if (need > poolBytes_ - pool_.size()) return false;
  for (size_t c = 0; c <= columns_; ++c) {
    // An offset stays valid when the pool string reallocates, which a pointer would not.
    offsets_.push_back(static_cast<uint32_t>(pool_.size()));
    if (c < texts.size()) pool_ += texts[c];
    pool_ += '\0';
  }
  records_.push_back(record);
  return true;
}

std::string_view TabellaRecord::testo(size_t row, size_t column) const {
  if (row >= records_.size() || column > columns_) return {};
  // With 3 columns each row has 4 offsets, so row 2, column 1 is entry 2 * 4 + 1 = 9.
  const uint32_t at = offsets_[row * (columns_ + 1) + column];
  // The length comes from the terminator written by aggiungiRiga. The view points into the pool,
  // so adding another row may invalidate it.
  return std::string_view(pool_.c_str() + at);
}

RiempimentoTabella riempiTabella(TabellaRecord& table, File& pnt, File& text, bool coded,
                                 std::span<const uint8_t> bitmap, int32_t nextRecord, size_t fieldCount,
                                 std::span<const ColonnaTabella> columns, bool (*keepGoing)(void*), void* context) {
  RiempimentoTabella out;
  std::vector<std::string> texts(columns.size() + 1);
  // Neither a bitmap shorter than the database nor one longer than it is read past its useful end.
  const size_t bytes = std::min(bitmap.size(), results::bitmapSize(nextRecord));
  for (size_t j = 0; j < bytes; ++j) {
    if (bitmap[j] == 0) continue;
    for (int k = 0; k < 8; ++k) {
      if (!((bitmap[j] >> k) & 1u)) continue;
      // Bit k of byte j stands for record j * 8 + k + 1: byte 2, bit 3 is record 20.
      const auto n = static_cast<int32_t>(j * 8 + static_cast<size_t>(k) + 1);
      // The last byte can have bits beyond the last record; reaching one ends the fill as
      // complete.
      if (n >= nextRecord) return out;
      if (keepGoing && !keepGoing(context)) {
        out.outcome = EsitoTabella::interrupted;
        return out;
      }
      const records::RecordText r = records::readRecordText(pnt, text, n, coded);
      if (r.status == records::TextStatus::deleted) continue;
      if (r.status != records::TextStatus::ok) {
        out.outcome = EsitoTabella::readFailed;
        out.failedRecord = n;
        out.entryFault = r.entryFault;
        return out;
      }
      const std::vector<std::string_view> values = records::fieldValues(r.text, fieldCount);
      texts[0] = numeroRecordRiempito(n, nextRecord);
      for (size_t c = 0; c < columns.size(); ++c) {
        const ColonnaTabella& col = columns[c];
        std::string_view v = col.fieldIndex < values.size() ? values[col.fieldIndex] : std::string_view();
        // The cut comes before formatting, so it counts stored characters: a date cut at 8 still
        // shows 10. A limit of 1280 ends at kListValueCut, and a negative one becomes 0 rather
        // than a huge size_t.
        v = v.substr(0, std::min<size_t>(kListValueCut, static_cast<size_t>(std::max(col.limit, 0))));
        texts[c + 1] = formattaColonna(v, col.type);
      }
      if (!table.aggiungiRiga(n, texts)) {
        out.outcome = EsitoTabella::poolFull;
        return out;
      }
    }
  }
  return out;
}

std::vector<uint32_t> ordinaRighe(const TabellaRecord& table, size_t column, int type) {
  std::vector<uint32_t> order(table.righe());
  std::iota(order.begin(), order.end(), 0u);
  if (column == 0) {
    // The padded numbers order as the records do.
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return table.record(a) < table.record(b); });
    return order;
  }
  std::vector<std::string_view> keys(order.size());
  // Keys are fetched once and indexed by row number, so they stay right while `order` is being
  // rearranged.
  for (uint32_t row : order) keys[row] = table.testo(row, column);
  if (type == 10 || type == 30) {
    // Dates as year, month and day in one number.
    std::vector<int64_t> days(order.size());
    auto digits = [](std::string_view s) {
      int64_t v = 0;
      for (char c : s) v = c >= '0' && c <= '9' ? v * 10 + (c - '0') : v;
      return v;
    };
    for (uint32_t row : order) {
      const std::string_view k = keys[row];
      // "05/03/2001" becomes 20010305. An empty date becomes 0 and sorts first.
      days[row] = digits(part(k, 6, 4)) * 10000 + digits(part(k, 3, 2)) * 100 + digits(part(k, 0, 2));
    }
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return days[a] < days[b]; });
    return order;
  }
  if (textType(type)) {
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return caseless(keys[a], keys[b]) < 0; });
    return order;
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](uint32_t a, uint32_t b) { return confrontaRighe(keys[a], keys[b], type) < 0; });
  return order;
}

std::vector<uint8_t> bitmapDaSelezione(std::span<const int32_t> records, int32_t nextRecord) {
  std::vector<uint8_t> bitmap(results::bitmapSize(nextRecord), 0);
  for (int32_t r : records) {
    // Other numbers have no bit in a bitmap sized for nextRecord.
    if (r >= 1 && r < nextRecord) results::include(bitmap, r);
  }
  return bitmap;
}

}  // namespace tolmeris::display
