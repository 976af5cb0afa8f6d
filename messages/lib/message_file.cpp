/*
 * Reads, searches and writes message files. For a lookup, loadIndex brings the index into memory
 * once, findCode searches it for a code, readText fetches the record at the entry's offset and
 * applyInserts fills the markers. The search is binary, so it relies on the cleaned keys and the
 * order that loadIndex sets up. buildMessageFile writes the same layout from a list of texts.
 */
#include "tolmeris/messages/message_file.h"

#include <algorithm>
#include <cstring>

#include "tolmeris/byte_order.h"

namespace tolmeris::messages {

namespace {

// Compares all 5 bytes, which works only because unused key bytes are zero: "G1" then sorts before
// "G10".
bool keyLess(const IndexEntry& a, const IndexEntry& b) {
  return std::memcmp(a.key, b.key, sizeof a.key) < 0;
}

}  // namespace

std::optional<MessageIndex> loadIndex(File& file) {
  uint64_t size = 0;
  uint8_t word[4];
  if (!file.size(&size) || !file.readExact(kIndexOffsetPosition, word, 4)) return std::nullopt;
  const int32_t indexOffset = unpackLong(word);
  // The index may start at 304 at the earliest, just after its own offset. An offset equal to the
  // file size is allowed and gives an empty index.
  if (indexOffset < static_cast<int32_t>(kFirstRecordOffset) || static_cast<uint64_t>(indexOffset) > size) {
    return std::nullopt;
  }
  // A remainder shorter than 8 bytes is ignored: 20 bytes of index make 2 entries.
  const uint64_t count = (size - static_cast<uint64_t>(indexOffset)) / kIndexEntrySize;
  std::string raw(static_cast<size_t>(count * kIndexEntrySize), '\0');
  if (!raw.empty() && !file.readExact(static_cast<uint64_t>(indexOffset), raw.data(), raw.size())) {
    return std::nullopt;
  }
  MessageIndex index;
  index.entries.reserve(static_cast<size_t>(count));
  for (size_t i = 0; i < count; ++i) {
    const char* entry = raw.data() + i * kIndexEntrySize;
    if (entry[0] == '*') continue;
    IndexEntry e;
    std::memcpy(e.key, entry, 4);
    // Bytes after the key's NUL do not belong to it.
    const size_t len = strnlen(e.key, 4);
    std::memset(e.key + len, 0, sizeof e.key - len);
    e.offset = unpackLong(entry + 4);
    index.entries.push_back(e);
  }
  if (!std::is_sorted(index.entries.begin(), index.entries.end(), keyLess)) {
    // Stable, so of two entries with the same key the one earlier in the file stays first, and
    // that is the one findCode returns.
    std::stable_sort(index.entries.begin(), index.entries.end(), keyLess);
  }
  return index;
}

const IndexEntry* findCode(const MessageIndex& index, std::string_view code) {
  // Longer codes must be refused before the copy below, which would otherwise write past the key.
  // The pointer returned points into `index` and lasts only as long as its entries are unchanged.
  if (code.empty() || code.size() > 4 || code.find('\0') != std::string_view::npos) return nullptr;
  IndexEntry wanted;
  std::memcpy(wanted.key, code.data(), code.size());
  auto it = std::lower_bound(index.entries.begin(), index.entries.end(), wanted, keyLess);
  if (it == index.entries.end() || std::memcmp(it->key, wanted.key, sizeof wanted.key) != 0) return nullptr;
  return &*it;
}

// A record at 304 with length word 6 has its text in the 5 bytes from 307. The whole record must
// lie within the file even when `limit` asks for less.
std::optional<std::string> readText(File& file, int32_t offset, size_t limit) {
  uint64_t size = 0;
  uint8_t head[3];
  if (offset < 0 || !file.size(&size) || !file.readExact(static_cast<uint64_t>(offset), head, 3)) {
    return std::nullopt;
  }
  const uint16_t length = unpackWord(head);
  if (length == 0) return std::nullopt;
  const uint64_t textStart = static_cast<uint64_t>(offset) + 3;
  const size_t textLength = length - 1u;
  if (textStart + textLength > size) return std::nullopt;
  std::string text(std::min(textLength, limit), '\0');
  if (!text.empty() && !file.readExact(textStart, text.data(), text.size())) return std::nullopt;
  return text;
}

std::optional<std::string> applyInserts(std::string_view text, std::string_view first,
                                        const std::string_view* second) {
  std::string out(text);
  const std::string_view* inserts[2] = {&first, second};
  for (const std::string_view* insert : inserts) {
    if (!insert) break;
    const size_t at = out.find("xxx");
    if (at == std::string::npos) break;
    // Tested after the marker is found, so an empty insert does no harm to a text without one.
    if (insert->empty()) return std::nullopt;
    out.replace(at, 3, *insert);
  }
  return out;
}

std::string buildMessageFile(std::vector<MessageText> texts) {
  // Sorts by unsigned bytes, the order keyLess expects, so loadIndex need not sort again.
  std::stable_sort(texts.begin(), texts.end(),
                   [](const MessageText& a, const MessageText& b) { return a.code < b.code; });
  ByteBuilder out;
  out.padTo(kIndexOffsetPosition, ' ');
  out.appendLong(0);  // the index offset, set below
  std::vector<int32_t> offsets;
  for (const MessageText& m : texts) {
    offsets.push_back(static_cast<int32_t>(out.size()));
    // The word counts the unused byte too: "ab" is stored as 3, and the next record starts 5 bytes
    // on. A text may have 65534 bytes at most.
    out.appendWord(static_cast<uint32_t>(m.text.size() + 1));
    out.appendByte(0);
    out.append(m.text);
  }
  // Known only now that the records are written, so the zero put at 300 is replaced.
  out.setLongAt(kIndexOffsetPosition, static_cast<int32_t>(out.size()));
  for (size_t i = 0; i < texts.size(); ++i) {
    char key[4] = {};
    std::memcpy(key, texts[i].code.data(), std::min<size_t>(4, texts[i].code.size()));
    out.append(key, 4);
    out.appendLong(offsets[i]);
  }
  return out.take();
}

const char* messageFileName(int language) {
  switch (language) {
    case 101: return "fmsging.fus";
    case 102: return "fmsggre.fus";
    default: return "fmsgita.fus";
  }
}

}  // namespace tolmeris::messages
