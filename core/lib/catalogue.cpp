/*
 * Converts the list of databases between fixed-width text records and RecordCatalogo values: a
 * two-digit code, a blank-padded name and a one-digit kind. Reading is lenient and turns whatever
 * it finds into records, while isSound is the strict test of the same bytes, so a caller that must
 * not act on damage needs both. Writing refuses the whole list when one field does not fit its
 * width.
 */
#include "tolmeris/catalogue.h"

#include <cstdio>

#include "tolmeris/byte_order.h"

namespace tolmeris::catalogue {

namespace {

// A byte that is no digit counts as 0, so readCatalogue never fails on it; isSound tests the bytes
// with isDigit first.
int digit(uint8_t c) { return c >= '0' && c <= '9' ? c - '0' : 0; }
bool isDigit(uint8_t c) { return c >= '0' && c <= '9'; }

}  // namespace

std::vector<RecordCatalogo> readCatalogue(std::span<const uint8_t> file) {
  std::vector<RecordCatalogo> out;
  // The division drops a last record that is cut short.
  const size_t count = file.size() / kRecordSize;
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* r = file.data() + i * kRecordSize;
    RecordCatalogo rec;
    rec.code = digit(r[0]) * 10 + digit(r[1]);
    rec.name.assign(reinterpret_cast<const char*>(r + 2), kNameWidth);
    while (!rec.name.empty() && rec.name.back() == ' ') rec.name.pop_back();
    rec.kind = digit(r[22]);
    out.push_back(std::move(rec));
  }
  return out;
}

bool isSound(std::span<const uint8_t> file) {
  if (file.size() % kRecordSize != 0) return false;
  bool seen[100] = {};
  for (size_t at = 0; at < file.size(); at += kRecordSize) {
    const uint8_t* r = file.data() + at;
    if (!isDigit(r[0]) || !isDigit(r[1]) || !isDigit(r[22])) return false;
    const int code = digit(r[0]) * 10 + digit(r[1]);
    // Code 00 is refused, as is a code that an earlier record already has.
    if (code == 0 || seen[code]) return false;
    seen[code] = true;
    bool named = false;
    for (size_t i = 2; i < 2 + kNameWidth; ++i) {
      // Bytes from 0x80 up pass, so accented letters are allowed in a name.
      if (r[i] < 0x20 || r[i] == 0x7F) return false;
      named |= r[i] != ' ';
    }
    if (!named) return false;
  }
  return true;
}

std::optional<std::string> writeCatalogue(const std::vector<RecordCatalogo>& databases) {
  std::string out;
  out.reserve(databases.size() * kRecordSize);
  for (const RecordCatalogo& d : databases) {
    // These limits keep the record at its fixed width: code 7 becomes "07", and a code of 100
    // would shift everything behind it.
    if (d.code < 0 || d.code > 99 || d.name.size() > kNameWidth || d.kind < 0 || d.kind > 9) return std::nullopt;
    char code[3];
    std::snprintf(code, sizeof code, "%02d", d.code);
    out.append(code, 2);
    out += d.name;
    out.append(kNameWidth - d.name.size(), ' ');
    out += static_cast<char>('0' + d.kind);
  }
  return out;
}

// The comparison is exact, case included, against names already cut of trailing blanks; the first
// match wins.
std::optional<RecordCatalogo> findByName(const std::vector<RecordCatalogo>& databases, const std::string& name) {
  for (const RecordCatalogo& d : databases) {
    if (d.name == name) return d;
  }
  return std::nullopt;
}

std::optional<RecordCatalogo> findByCode(const std::vector<RecordCatalogo>& databases, int32_t code) {
  for (const RecordCatalogo& d : databases) {
    if (d.code == code) return d;
  }
  return std::nullopt;
}

}  // namespace tolmeris::catalogue
