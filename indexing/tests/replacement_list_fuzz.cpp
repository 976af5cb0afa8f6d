// Feeds arbitrary replacement lists (freplace.lst) to their parser: a list
// that parses is written back to bytes that parse to the same replacement,
// and those bytes are written back unchanged; every patch holds as many
// bytes as its offsets and width call for.
#include <cstdint>
#include <string>

#include "replacement_list.h"

using namespace tolmeris::indexing;

namespace {

bool same(const Replacement& a, const Replacement& b) {
  if (a.full != b.full || a.first != b.first || a.next != b.next || a.live != b.live || a.textBase != b.textBase ||
      a.logBase != b.logBase || a.date != b.date || a.input != b.input || a.copies.size() != b.copies.size() ||
      a.patches.size() != b.patches.size())
    return false;
  for (size_t i = 0; i < a.copies.size(); ++i) {
    if (a.copies[i].copy != b.copies[i].copy || a.copies[i].live != b.copies[i].live) return false;
  }
  for (size_t i = 0; i < a.patches.size(); ++i) {
    const PatchSet &p = a.patches[i], &q = b.patches[i];
    if (p.file != q.file || p.width != q.width || p.offsets != q.offsets || p.bytes != q.bytes) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  Replacement r;
  if (!r.parse(text)) return 0;
  if (r.first < 1 || r.next < r.first) __builtin_trap();
  for (const PatchSet& p : r.patches) {
    if (p.width == 0 || p.bytes.size() != p.offsets.size() * p.width) __builtin_trap();
  }
  const std::string written = r.serialise();
  Replacement again;
  if (!again.parse(written) || !same(again, r) || again.serialise() != written) __builtin_trap();
  return 0;
}
