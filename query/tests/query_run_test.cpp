#include "query_run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tolmeris/result_bitmap.h"

namespace tolmeris::ascora {
namespace {

// A scripted engine and log around the run: what each was asked to do.
struct Script {
  int32_t count = 5;
  bool logWorks = true;
  bool hasWindow = true;
  bool filterCompletes = true;
  std::vector<std::string> calls;
  std::vector<uint8_t> window;
  std::vector<uint8_t>* current = nullptr;
  std::vector<uint8_t> found;  // what the engine writes into the current set

  RunServices services() {
    RunServices s;
    s.writeLog = [this](bool refinement) {
      calls.push_back(refinement ? "log refinement" : "log new");
      return logWorks;
    };
    s.search = [this] {
      calls.push_back("search");
      std::copy(found.begin(), found.end(), current->begin());
      return count;
    };
    s.windowResult = [this]() -> std::optional<std::span<const uint8_t>> {
      if (!hasWindow) return std::nullopt;
      return std::span<const uint8_t>(window);
    };
    s.structureFilter = [this] {
      calls.push_back("filter");
      return filterCompletes;
    };
    return s;
  }
};

constexpr uint8_t kGuard = 0xA5;

TEST(QueryRun, TruthTable) {
  struct Row {
    const char* name;
    RunFlags flags;
    int32_t count;
    bool hasWindow;
    bool structure;
    bool filterCompletes;
    std::vector<std::string> calls;
    uint32_t runModeAfter;
    uint16_t markAfter;
    bool post;
    std::vector<uint8_t> current;   // first 3 bytes after the run
    std::vector<uint8_t> previous;  // first 3 bytes after the run
  };
  // The engine finds 0xFF 0x0F 0x01, the previous set holds 0x0F 0xF0 0x01,
  // the window's copy 0x03 0x03 0x00.
  const Row rows[] = {
      {"new search", {0, 0, 0}, 5, true, false, true, {"log new", "search"}, 0, 0, true, {0xFF, 0x0F, 0x01}, {0, 0, 0}},
      {"refinement, mode 5",
       {5, 0, 0},
       5,
       true,
       false,
       true,
       {"log refinement", "search"},
       1,
       0,
       true,
       {0x0F, 0x00, 0x01},
       {0x0F, 0xF0, 0x01}},
      {"window refinement",
       {0, 1, 0},
       5,
       true,
       false,
       true,
       {"log new", "search"},
       0,
       1,
       true,
       {0x03, 0x03, 0x00},
       {0x0F, 0xF0, 0x01}},
      {"window refinement, no window",
       {0, 1, 0},
       5,
       false,
       false,
       true,
       {},
       0,
       1,
       false,
       {0, 0, 0},
       {0x0F, 0xF0, 0x01}},
      {"count 0 posts nothing",
       {0, 0, 0},
       0,
       true,
       false,
       true,
       {"log new", "search"},
       0,
       0,
       false,
       {0xFF, 0x0F, 0x01},
       {0, 0, 0}},
      {"filter completes: posted even for 0",
       {0, 0, 0},
       0,
       true,
       true,
       true,
       {"log new", "search", "filter"},
       0,
       0,
       true,
       {0xFF, 0x0F, 0x01},
       {0, 0, 0}},
      {"filter fails",
       {0, 0, 0},
       5,
       true,
       true,
       false,
       {"log new", "search", "filter"},
       0,
       0,
       false,
       {0xFF, 0x0F, 0x01},
       {0, 0, 0}},
      // The engine failed and said why: no filter over what it left, nothing
      // posted (the owner would say that nothing was found).
      {"failed search",
       {0, 0, 0},
       -1,
       true,
       true,
       true,
       {"log new", "search"},
       0,
       0,
       false,
       {0xFF, 0x0F, 0x01},
       {0, 0, 0}},
      {"failed refinement",
       {5, 0, 0},
       -1,
       true,
       false,
       true,
       {"log refinement", "search"},
       1,
       0,
       false,
       {0x0F, 0x00, 0x01},
       {0x0F, 0xF0, 0x01}},
  };
  for (const Row& row : rows) {
    // N = 17: records 1-16 in 3 bytes; a guard byte after each set.
    const size_t bytes = results::bitmapSize(17);
    ASSERT_EQ(bytes, 3u);
    std::vector<uint8_t> current(bytes + 1, 0), previous = {0x0F, 0xF0, 0x01, kGuard};
    current[bytes] = kGuard;
    Script script;
    script.count = row.count;
    script.hasWindow = row.hasWindow;
    script.filterCompletes = row.filterCompletes;
    script.window = {0x03, 0x03, 0x00, 0xFF};
    script.current = &current;
    script.found = {0xFF, 0x0F, 0x01};
    RunFlags flags = row.flags;
    const RunOutcome out = runQuery(flags, current, previous, bytes, row.structure, script.services());
    EXPECT_EQ(script.calls, row.calls) << row.name;
    EXPECT_EQ(flags.runMode, row.runModeAfter) << row.name;
    EXPECT_EQ(flags.windowMark, row.markAfter) << row.name;
    EXPECT_EQ(out.post, row.post) << row.name;
    if (out.post) {
      EXPECT_EQ(out.wParam, row.runModeAfter) << row.name;
    }
    EXPECT_EQ(std::vector<uint8_t>(current.begin(), current.begin() + 3), row.current) << row.name;
    EXPECT_EQ(std::vector<uint8_t>(previous.begin(), previous.begin() + 3), row.previous) << row.name;
    EXPECT_EQ(current[bytes], kGuard) << row.name;
    EXPECT_EQ(previous[bytes], kGuard) << row.name;
  }
}

// A window opened before records were added holds a shorter copy: the
// records past it are not the window's, and nothing is read past its end.
TEST(QueryRun, AWindowCopyShorterThanTheSetClearsTheRecordsPastIt) {
  std::vector<uint8_t> current(3, 0), previous(3, 0);
  Script script;
  script.current = &current;
  script.found = {0xFF, 0x0F, 0x01};
  script.window = {0x03, 0x03};
  RunFlags flags{0, 1, 0};
  const RunOutcome out = runQuery(flags, current, previous, 3, false, script.services());
  EXPECT_TRUE(out.post);
  EXPECT_EQ(current, (std::vector<uint8_t>{0x03, 0x03, 0x00}));
}

TEST(QueryRun, ALogThatCannotBeWrittenStopsBeforeTheSearch) {
  for (uint32_t mode : {0u, 1u}) {
    std::vector<uint8_t> current(3, 0), previous(3, 0x77);
    Script script;
    script.logWorks = false;
    script.current = &current;
    RunFlags flags{mode, 0, 0};
    const RunOutcome out = runQuery(flags, current, previous, 3, false, script.services());
    EXPECT_FALSE(out.searched);
    EXPECT_FALSE(out.post);
    EXPECT_EQ(script.calls, (std::vector<std::string>{mode ? "log refinement" : "log new"}));
  }
}

}  // namespace
}  // namespace tolmeris::ascora
