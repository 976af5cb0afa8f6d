/*
 * Turns a Replacement into a byte string and back. The string opens with text lines for the kind,
 * numbers, date, input, copies and patch headers, closed by "end"; the patches' offsets and bytes
 * follow as raw data. Both directions must keep the same order, since the raw part carries no
 * marks of its own.
 */
#include "replacement_list.h"

#include <sstream>

#include "tolmeris/byte_order.h"

namespace tolmeris::indexing {

std::string Replacement::serialise() const {
  std::ostringstream out;
  out << (full ? "full" : "incremental") << '\n'
      << first << ' ' << next << ' ' << live << ' ' << textBase << ' ' << logBase << ' ' << imageBase << '\n'
      << date << '\n'
      << input << '\n';
  for (const IndexCopy& c : copies) out << c.copy << '\t' << c.live << '\n';
  for (const PatchSet& p : patches) out << "patch " << p.file << ' ' << p.width << ' ' << p.offsets.size() << '\n';
  out << "end\n";
  std::string text = out.str();
  for (const PatchSet& p : patches) {
    for (size_t i = 0; i < p.offsets.size(); ++i) {
      char offset[8];
      // Low half first, then high half; parsePatches joins them in that order.
      packLong(static_cast<int32_t>(p.offsets[i] & 0xFFFFFFFFu), offset);
      packLong(static_cast<int32_t>(p.offsets[i] >> 32), offset + 4);
      text.append(offset, 8);
      // The bytes of all offsets lie end to end: with width 4, offset number 2 owns bytes 8 to 11.
      text.append(p.bytes, i * p.width, p.width);
    }
  }
  return text;
}

bool Replacement::parse(const std::string& text) {
  std::istringstream in(text);
  std::string kind, numbers, line;
  if (!std::getline(in, kind) || !std::getline(in, numbers) || !std::getline(in, date) || !std::getline(in, input))
    return false;
  if (kind != "full" && kind != "incremental") return false;
  full = kind == "full";
  std::istringstream n(numbers);
  if (!(n >> first >> next >> live >> textBase) || first < 1 || next < first) return false;
  // Once this read fails the stream stays failed, so imageBase becomes unknown too.
  if (!(n >> logBase)) logBase = kUnknownLength;
  if (!(n >> imageBase)) imageBase = kUnknownLength;
  uint64_t tail = 0;
  while (std::getline(in, line)) {
    if (line == "end") {
      // A last "end" without its line end has nothing behind it.
      const size_t patchesAt = in.eof() ? text.size() : static_cast<size_t>(in.tellg());
      return parsePatches(text.substr(patchesAt), tail);
    }
    if (line.rfind("patch ", 0) == 0) {
      std::istringstream p(line.substr(6));
      PatchSet set;
      size_t count = 0;
      if (!(p >> set.file >> set.width >> count) || set.width == 0 || set.width > 4096 || count > (size_t{1} << 26))
        return false;
      // The patches' bytes follow in the list: counts that call for more
      // than it holds are refused before room is made for them.
      tail += uint64_t(count) * (8 + set.width);
      if (tail > text.size()) return false;
      set.offsets.resize(count);
      patches.push_back(std::move(set));
      continue;
    }
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) return false;
    copies.push_back({line.substr(0, tab), line.substr(tab + 1)});
  }
  // Without an "end" line the list was cut short and is refused.
  return false;
}

bool Replacement::parsePatches(const std::string& bytes, uint64_t size) {
  // An exact match keeps the unchecked reads below within the string.
  if (bytes.size() != size) return false;
  const char* at = bytes.data();
  for (PatchSet& p : patches) {
    p.bytes.reserve(p.offsets.size() * p.width);
    for (uint64_t& offset : p.offsets) {
      // The inner uint32_t stops sign extension: a low half of 0x80000000 would otherwise set all
      // the high bits.
      offset = uint32_t(unpackLong(at)) | uint64_t(uint32_t(unpackLong(at + 4))) << 32;
      p.bytes.append(at + 8, p.width);
      at += 8 + p.width;
    }
  }
  return true;
}

}  // namespace tolmeris::indexing
