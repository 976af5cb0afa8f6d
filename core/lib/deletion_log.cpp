/*
 * Appends old record texts to a log and walks it again. Each entry is a fixed-size head followed
 * by its text, and there is no index, so a walk goes from head to head by the stored text length.
 * readEntries tests bounds alone, scanEntries also tests the shape of each head and tells a
 * cut-off end from damage, and wholeLength does the same on a File without loading the texts for
 * it.
 */
#include "tolmeris/deletion_log.h"

#include <algorithm>
#include <climits>
#include <ctime>
#include <string>
#include <vector>

#include "tolmeris/byte_order.h"

namespace tolmeris::deletion_log {

Stamp localStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  Stamp s;
  s.day = static_cast<uint8_t>(local.tm_mday);
  s.month = static_cast<uint8_t>(local.tm_mon + 1);
  s.year = static_cast<uint16_t>(local.tm_year + 1900);
  s.hour = static_cast<uint8_t>(local.tm_hour);
  s.minute = static_cast<uint8_t>(local.tm_min);
  s.second = static_cast<uint8_t>(local.tm_sec);
  return s;
}

// Bytes 2 to 9 stay zero, and isEntryHead relies on that to recognise a head.
std::array<uint8_t, kHeadSize> encodeHead(uint16_t kind, int32_t record, int32_t length, const Stamp& stamp) {
  std::array<uint8_t, kHeadSize> head{};
  packWord(kind, head.data());
  packLong(record, head.data() + 10);
  packLong(length, head.data() + 14);
  head[18] = stamp.day;
  head[19] = stamp.month;
  packWord(stamp.year, head.data() + 20);
  head[22] = stamp.hour;
  head[23] = stamp.minute;
  head[24] = stamp.second;
  return head;
}

std::vector<Entry> readEntries(std::span<const uint8_t> log, bool* torn) {
  std::vector<Entry> out;
  ByteReader r(log);
  if (torn) *torn = false;
  for (size_t at = 0; at < log.size();) {
    Entry e;
    e.kind = r.wordAt(at);
    e.record = r.longAt(at + 10);
    e.length = r.longAt(at + 14);
    // An entry counts only when its head and its whole text lie in the log. Those before a torn
    // one are still returned.
    if (!r.has(at, kHeadSize) || e.length < 0 || !r.has(at + kHeadSize, static_cast<size_t>(e.length))) {
      if (torn) *torn = true;
      break;
    }
    e.stamp.day = r.byteAt(at + 18);
    e.stamp.month = r.byteAt(at + 19);
    e.stamp.year = r.wordAt(at + 20);
    e.stamp.hour = r.byteAt(at + 22);
    e.stamp.minute = r.byteAt(at + 23);
    e.stamp.second = r.byteAt(at + 24);
    e.textOffset = at + kHeadSize;
    out.push_back(e);
    at += kHeadSize + static_cast<size_t>(e.length);
  }
  return out;
}

// Goes by kind, sign of the length and the eight zero bytes; record number and date are not
// tested.
bool isEntryHead(std::span<const uint8_t, kHeadSize> head) {
  if (unpackWord(head.data()) > kOldText || unpackLong(head.data() + 14) < 0) return false;
  return std::all_of(head.begin() + 2, head.begin() + 10, [](uint8_t b) { return b == 0; });
}

LogScan scanEntries(std::span<const uint8_t> log) {
  LogScan out;
  size_t at = 0;
  while (at < log.size()) {
    if (log.size() - at < kHeadSize) {
      out.state = LogState::torn;  // a head cut off by the end
      break;
    }
    const std::span<const uint8_t, kHeadSize> head(log.data() + at, kHeadSize);
    if (!isEntryHead(head)) {
      out.state = LogState::damaged;
      break;
    }
    Entry e;
    e.kind = unpackWord(head.data());
    e.record = unpackLong(head.data() + 10);
    e.length = unpackLong(head.data() + 14);
    // The subtraction cannot wrap, since the head was found to fit above.
    if (log.size() - at - kHeadSize < static_cast<size_t>(e.length)) {
      out.state = LogState::torn;  // a text cut off by the end
      break;
    }
    e.stamp.day = head[18];
    e.stamp.month = head[19];
    e.stamp.year = unpackWord(head.data() + 20);
    e.stamp.hour = head[22];
    e.stamp.minute = head[23];
    e.stamp.second = head[24];
    e.textOffset = at + kHeadSize;
    out.entries.push_back(e);
    at += kHeadSize + static_cast<size_t>(e.length);
  }
  return out;
}

Append appendEntry(File& log, File& texts, uint16_t kind, int32_t record, const records::RecordPnt& entry,
                   const Stamp& stamp) {
  std::string text;
  // The text is read before the log is touched, so an unreadable record leaves the log as it was.
  if (entry.textOffset == records::kNone || records::readStoredText(texts, entry, &text) != records::TextStatus::ok) {
    return Append::unreadable;
  }
  return appendStoredText(log, kind, record, text, stamp);
}

Append appendStoredText(File& log, uint16_t kind, int32_t record, std::string_view stored, const Stamp& stamp,
                        bool flush) {
  // The length must fit the head's signed long, as a negative one would make isEntryHead refuse
  // the entry.
  if (stored.size() > static_cast<size_t>(INT32_MAX) - kHeadSize) return Append::unreadable;
  const auto head = encodeHead(kind, record, static_cast<int32_t>(stored.size()), stamp);
  std::string bytes(reinterpret_cast<const char*>(head.data()), head.size());
  bytes.append(stored);
  uint64_t end = 0;
  if (!log.size(&end)) return Append::writeFailed;
  if (!log.write(end, bytes.data(), bytes.size()) || (flush && !log.flush())) {
    // Cuts the log back to its former end, because a half-written entry would stop later walks at
    // that point.
    log.truncate(end);
    return Append::writeFailed;
  }
  return Append::ok;
}

// Sets whole to the end of the last complete entry. from must be the start of a head. On a failed
// read or a damaged head the result is false and whole is left alone.
bool wholeLength(File& log, uint64_t size, uint64_t* whole, uint64_t from) {
  // The heads are read through a window of the log: one read covers the
  // heads of many entries (each read is a round trip to the file's server,
  // and the walk runs under the database lock).
  constexpr uint64_t kWindow = 1 << 20;
  std::vector<uint8_t> window;
  uint64_t windowAt = 0;
  uint64_t at = from;
  while (at < size) {
    if (size - at < kHeadSize) break;  // a head cut off by the end
    // Refills when the next head does not lie entirely in the window. The new window starts at
    // that head, so a text longer than the window is stepped over, not read to its end.
    if (at < windowAt || at - windowAt + kHeadSize > window.size()) {
      windowAt = at;
      window.resize(static_cast<size_t>(std::min(kWindow, size - at)));
      if (!log.readExact(at, window.data(), window.size())) return false;
    }
    const uint8_t* head = window.data() + (at - windowAt);
    const int32_t length = unpackLong(head + 14);
    if (!isEntryHead(std::span<const uint8_t, kHeadSize>(head, kHeadSize))) return false;
    if (size - at - kHeadSize < static_cast<uint64_t>(length)) break;  // a text cut off by the end
    at += kHeadSize + static_cast<uint64_t>(length);
  }
  *whole = at;
  return true;
}

}  // namespace tolmeris::deletion_log
