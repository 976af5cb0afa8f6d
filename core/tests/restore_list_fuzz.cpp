// Feeds arbitrary restore lists (frestore.lst) to their parser: a list that
// parses is written back to a text that parses to the same restore, and
// that text is written back unchanged; the moves it names are plain file
// names of the database folder.
#include <cstdint>
#include <string>

#include "tolmeris/restore_list.h"

using namespace tolmeris;
using restore_list::RestoreEnd;

namespace {

bool same(const RestoreEnd& a, const RestoreEnd& b) {
  return a.record == b.record && a.entry == b.entry && a.live == b.live && a.logHead == b.logHead &&
         a.logRecord == b.logRecord && a.logLength == b.logLength && a.moves == b.moves;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto end = RestoreEnd::parse(text);
  if (!end) return 0;
  if (end->record < 1 || end->live < 0 || end->logLength < 0) __builtin_trap();
  for (const restore_list::Move& m : end->moves) {
    for (const std::string& name : {m.copy, m.live}) {
      if (name.empty() || name.find_first_of("/\\:\n") != std::string::npos) __builtin_trap();
    }
  }
  const std::string written = end->serialise();
  const auto again = RestoreEnd::parse(written);
  if (!again || !same(*again, *end) || again->serialise() != written) __builtin_trap();
  return 0;
}
