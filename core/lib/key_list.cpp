/*
 * Lists the keys of an index file a page at a time and turns stored keys into readable text.
 * readKeyPage walks the records from a given offset and reports why it stopped and, when the page
 * is full, where the next one starts. KeyPages remembers such starts so a list can move both ways.
 * formattaChiave picks the layout by the field's type number and mostly gives back the key as it
 * is when it does not fit that layout.
 */
#include "tolmeris/key_list.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "tolmeris/byte_order.h"
#include "tolmeris/citation.h"
#include "tolmeris/index_files.h"
#include "tolmeris/key_compare.h"

namespace tolmeris::keylist {

uint64_t recordCount(uint64_t fileSize, size_t keyLength) {
  return fileSize / (keyLength + keyindex::kEntryBytes);
}

// Leaves out the entry for callers that need only the key; the walk is the same.
PageResult readKeyPage(File& index, size_t keyLength, uint64_t start, size_t capacity,
                       const std::function<void(std::string_view key)>& add, const std::function<bool()>& stop) {
  return readKeyPage(
      index, keyLength, start, capacity, [&](std::string_view key, const keyindex::KeyEntry&) { add(key); }, stop);
}

// `start` must be the offset of a record, such as 0 or the `next` of an earlier page. The page
// counts as full only when one more key is found to list: exactly 20 keys with a capacity of 20
// end as endOfFile.
PageResult readKeyPage(File& index, size_t keyLength, uint64_t start, size_t capacity,
                       const std::function<void(std::string_view key, const keyindex::KeyEntry& entry)>& add,
                       const std::function<bool()>& stop) {
  PageResult out;
  uint64_t size = 0;
  if (!index.size(&size)) {
    out.end = PageEnd::readError;
    return out;
  }
  const size_t recordBytes = keyLength + keyindex::kEntryBytes;
  const uint64_t end = recordCount(size, keyLength) * recordBytes;
  std::vector<uint8_t> block(kBlockBytes);
  std::vector<uint8_t> record(recordBytes);
  uint64_t blockStart = start;
  // An empty block makes the first record trigger a read.
  size_t blockFill = 0;
  for (uint64_t at = start; at < end; at += recordBytes) {
    if (stop && stop()) {
      out.end = PageEnd::stopped;
      return out;
    }
    // The record, joined from the blocks it spans.
    for (size_t have = 0; have < recordBytes;) {
      const uint64_t pos = at + have;
      if (pos >= blockStart + blockFill) {
        blockStart = pos;
        const size_t want = static_cast<size_t>(std::min<uint64_t>(kBlockBytes, end - pos));
        // Fewer bytes than wanted are accepted, because the loop reads on from where they end. No
        // bytes at all is an error, since `pos` still lies before `end`, and going on would never
        // finish.
        if (!index.read(blockStart, block.data(), want, &blockFill) || blockFill == 0) {
          out.end = PageEnd::readError;
          return out;
        }
      }
      const size_t from = static_cast<size_t>(pos - blockStart);
      // A record of 30 bytes with 20 left in the block takes those 20 here and the other 10 after
      // the next read.
      const size_t n = std::min(recordBytes - have, blockFill - from);
      std::memcpy(record.data() + have, block.data() + from, n);
      have += n;
    }
    const keyindex::KeyEntry entry = keyindex::decodeKeyEntry(record.data(), keyLength);
    // A key without postings is passed over before the capacity test, so it neither fills a place
    // nor makes the page full.
    if (entry.postings == keyindex::kNone) continue;
    if (out.listed >= capacity) {
      out.end = PageEnd::full;
      // This record has not been listed, so the next page begins with it.
      out.next = at;
      return out;
    }
    // The view covers the full key length, zero padding included, and points into a buffer that
    // the next record overwrites.
    add(std::string_view(reinterpret_cast<const char*>(record.data()), keyLength), entry);
    ++out.listed;
  }
  out.end = PageEnd::endOfFile;
  return out;
}

// After a step back the following page is already known, and adding it again would duplicate it.
void KeyPages::addNext(uint64_t offset, int64_t keysBefore) {
  if (hasNext()) return;
  pages_.push_back({offset, keysBefore});
}

bool KeyPages::next() {
  if (!hasNext()) return false;
  ++current_;
  return true;
}

bool KeyPages::previous() {
  if (!hasPrevious()) return false;
  --current_;
  return true;
}

namespace {

bool allDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// At least one digit stays: "0042" gives "42" and "000" gives "0".
std::string withoutLeadingZeros(std::string_view digits) {
  size_t first = 0;
  while (first < digits.size() && digits[first] == '0') ++first;
  return first == digits.size() ? std::string("0") : std::string(digits.substr(first));
}

std::string groupedByThousands(std::string_view digits) {
  const std::string plain = withoutLeadingZeros(digits);
  std::string out;
  for (size_t i = 0; i < plain.size(); ++i) {
    // A point goes where the digits left are a multiple of three, so 1234567 becomes 1.234.567.
    if (i > 0 && (plain.size() - i) % 3 == 0) out += '.';
    out += plain[i];
  }
  return out;
}

// A number of up to 10 digits (blanks around it allowed), in 64 bits.
std::optional<int64_t> number(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  if (!allDigits(s) || s.size() > 10) return std::nullopt;
  int64_t v = 0;
  for (char c : s) v = v * 10 + (c - '0');
  return v;
}

std::string yearWithEra(std::string_view key) {
  // The era mark stands before the year in the index's keys; a key written
  // with the mark after the year reads the same.
  if (key.empty()) return std::string(key);
  char mark = key.front();
  std::string_view year = key.substr(1, 4);
  if (std::isdigit(static_cast<unsigned char>(mark)) && (key.back() == 'A' || key.back() == 'D')) {
    mark = key.back();
    year = key.substr(0, std::min<size_t>(4, key.size() - 1));
  }
  // "A0044" reads "0044 a.C." and "1950D" reads "1950 d.C."; a mark other than A counts as d.C.
  return std::string(year) + (mark == 'A' ? " a.C." : " d.C.");
}

// Moves the mark of each five-character half behind its year: "D1950D1960" becomes "1950D1960D".
std::string twoYears(std::string_view key) {
  std::string out;
  for (size_t half = 0; half < key.size(); half += 5) {
    const std::string_view h = key.substr(half, 5);
    out.append(h.substr(1));
    out += h.front();
  }
  return out;
}

// The lower bound takes characters 0 to 9 and the upper one 11 to 20; the character between them
// is not looked at. An upper bound of 2147483647 means an open range: from 5 on it reads "5/" in
// the key list, while the other style puts a blank after the slash. That style also shows a lower
// bound of 0 as a blank.
std::string range(std::string_view key, RangeStyle style) {
  const auto lo = number(key.substr(0, 10));
  const auto hi = key.size() > 11 ? number(key.substr(11, 10)) : std::nullopt;
  if (!lo || !hi) return std::string(key);
  const bool open = *hi == 2147483647;
  if (style == RangeStyle::keyList) return std::to_string(*lo) + "/" + (open ? "" : std::to_string(*hi));
  return (*lo == 0 ? std::string(" ") : std::to_string(*lo)) + "/" + (open ? std::string(" ") : std::to_string(*hi));
}

// Decimals are filled up to three digits but not cut: "0012|5" gives "12,500", and "12" without a
// bar gives "12,000".
std::string decimal(std::string_view key) {
  const size_t bar = key.find('|');
  const std::string_view whole = key.substr(0, bar);
  std::string decimals(bar == std::string_view::npos ? std::string_view() : key.substr(bar + 1));
  if (decimals.size() < 3) decimals.append(3 - decimals.size(), '0');
  return withoutLeadingZeros(whole) + "," + decimals;
}

std::string citationOf(std::string_view key) {
  std::string out;
  if (citation::formattaEstremi(key, &out) != citation::Problem::none || out.empty()) return std::string(key);
  return out;
}

}  // namespace

// The result can lack a value only through `levels`; the other cases return text, if need be the
// key itself.
std::optional<std::string> formattaChiave(std::string_view stored, int type, bool wordIndex, const LevelsInClear& levels,
                                          RangeStyle rangeStyle) {
  const std::string_view key = keyText(stored);
  switch (type) {
    case 9:
      return yearWithEra(key);
    case 30:
      // In a word index the key is a word and not a date, so it must not reach the date layout
      // below.
      if (wordIndex) return std::string(key);
      [[fallthrough]];
    case 10:
      if (key.size() < 8) return std::string(key);
      // The key holds year, month and day in that order: "20240131" gives "31/01/2024".
      return std::string(key.substr(6, 2)) + "/" + std::string(key.substr(4, 2)) + "/" + std::string(key.substr(0, 4));
    case 11:
      return twoYears(key);
    case 13:
      return citationOf(key);
    case 14:
      if (!levels) return std::string(key);
      return levels(key);
    case 15:
      return allDigits(key) ? groupedByThousands(key) : std::string(key);
    case 18:
      return range(key, rangeStyle);
    case 19:
      return allDigits(key) ? withoutLeadingZeros(key) : std::string(key);
    case 22:
      return decimal(key);
    case 23:
      // A key too short to reach past that position is shown as stored, without calling ownActKey.
      return key.size() > citation::kOwnKeyAt ? citationOf(citation::ownActKey(key)) : std::string(key);
    default:
      return std::string(key);
  }
}

}  // namespace tolmeris::keylist
