/*
 * Runs a confirmed query as a new search, a refinement of the previous result or a refinement of
 * the active window's result. Each path writes the log before it searches and stops if the log
 * service says no. The refinements then cut the current set down with the other set.
 */
#include "query_run.h"

#include <algorithm>

namespace tolmeris::ascora {
namespace {

// Keeps the records whose bit is set in both sets: 1100 and 1010 leave 1000.
void andWith(std::span<uint8_t> current, std::span<const uint8_t> other, size_t bytes) {
  const size_t n = std::min({bytes, current.size(), other.size()});
  for (size_t j = 0; j < n; ++j) current[j] = static_cast<uint8_t>(current[j] & other[j]);
  // Bytes that the other set lacks hold no record of it.
  for (size_t j = n; j < std::min(bytes, current.size()); ++j) current[j] = 0;
}

}  // namespace

RunOutcome runQuery(RunFlags& flags, std::span<uint8_t> current, std::span<uint8_t> previous, size_t bytes,
                    bool structureFlag, const RunServices& services) {
  RunOutcome out;
  if (flags.windowRequest == 0 && flags.runMode == 0) {
    std::fill_n(previous.begin(), std::min(bytes, previous.size()), uint8_t{0});
    if (!services.writeLog(false)) return out;
    out.count = services.search();
    out.searched = true;
  } else if (flags.windowRequest == 0) {
    // Any run mode above 0 is brought to 1, which is also what wParam carries.
    flags.runMode = 1;
    if (!services.writeLog(true)) return out;
    out.count = services.search();
    out.searched = true;
    andWith(current, previous, bytes);
  } else {
    flags.windowMark = 1;
    const auto window = services.windowResult ? services.windowResult() : std::nullopt;
    if (!window) return out;
    if (!services.writeLog(false)) return out;
    out.count = services.search();
    out.searched = true;
    andWith(current, *window, bytes);
  }
  // A search that failed has said why: no filter, nothing to tell the owner.
  if (out.count < 0) return out;
  // The filter's answer replaces the count, so from here on it only tells a result (1) from none
  // (0).
  if (structureFlag) out.count = services.structureFilter() ? 1 : 0;
  out.post = out.count != 0;
  out.wParam = flags.runMode;
  return out;
}

}  // namespace tolmeris::ascora
