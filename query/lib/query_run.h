// What a confirmed query does after the database checks: the search by the
// run mode, the combination with an earlier result, the structure-line
// filter, and whether the owner is told of a result. The engine, the query
// log, the filter and the active window's result come in as services, so
// that the order of the steps is the same for the dialog and the tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace tolmeris::ascora {

// The three search flags that the main program passes by address.
struct RunFlags {
  uint32_t runMode = 0;        // 0 new search; above 0 refine the previous result (handed back as 1)
  uint16_t windowRequest = 0;  // 1: refine the result of the active record window
  uint16_t windowMark = 0;     // set to 1 when a window refinement ran
};

struct RunServices {
  // Writes the query log: a new log, or a refinement appended. False stops
  // the run before the search (the service showed why).
  std::function<bool(bool refinement)> writeLog;
  // Runs the engine over the current result; its count (0: nothing found;
  // below 0: the engine failed, or its wait was given up, and said why).
  std::function<int32_t()> search;
  // The active record window's result copy; nullopt when there is no window.
  std::function<std::optional<std::span<const uint8_t>>()> windowResult;
  // The structure-line filter over the current result: true when every
  // record was checked.
  std::function<bool()> structureFilter;
};

struct RunOutcome {
  bool searched = false;
  int32_t count = 0;    // below 0: the search failed (nothing to post)
  bool post = false;    // tell the owner that a result is ready
  uint32_t wParam = 0;  // the run mode to post with
};

// Runs the query over the first `bytes` bytes of the two result sets.
RunOutcome runQuery(RunFlags& flags, std::span<uint8_t> current, std::span<uint8_t> previous, size_t bytes,
                    bool structureFlag, const RunServices& services);

}  // namespace tolmeris::ascora
