#include "tolmeris/deletion_log.h"

#include <ctime>
#include <string>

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

Append appendEntry(File& log, File& texts, uint16_t kind, int32_t record, const records::RecordPnt& entry,
                   const Stamp& stamp) {
  std::string text;
  if (entry.textOffset == records::kNone || records::readStoredText(texts, entry, &text) != records::TextStatus::ok) {
    return Append::unreadable;
  }
  const auto head = encodeHead(kind, record, static_cast<int32_t>(text.size()), stamp);
  text.insert(0, reinterpret_cast<const char*>(head.data()), head.size());
  uint64_t end = 0;
  if (!log.size(&end) || !log.write(end, text.data(), text.size()) || !log.flush()) return Append::writeFailed;
  return Append::ok;
}

}  // namespace tolmeris::deletion_log
