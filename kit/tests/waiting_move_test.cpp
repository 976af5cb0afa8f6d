// A move of the waiting file system that another process stands in the way
// of: it waits in the file-wait dialog until the file is free, or until the
// user gives up, and nothing is lost either way.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "test_support.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/resources/resource_sets.h"
#include "tolmeris/sessione.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/waiting_file_system.h"
#include "win_test_support.h"

namespace tolmeris {
namespace {

// The session's resource library holds the wait dialog: the test program's
// own, or a language's set.
class WaitingMoveTest : public ::testing::Test {
 protected:
  void SetUp() override { useResources(GetModuleHandleA(nullptr)); }
  void TearDown() override { initLib(nullptr, nullptr, nullptr); }
  void useResources(HMODULE library) {
    {
      win::Locked<SessioneDB> s(session_.handle());
      s->resourceLibrary = library;
    }
    initLib(nullptr, GetModuleHandleA(nullptr), session_.handle());
  }
  test::TempDir dir_;
  test::Session session_;
};

TEST_F(WaitingMoveTest, AMoveWaitsForTheFileAnotherUserHoldsOrLeavesBothFilesWhenTheUserGivesUp) {
  struct Case {
    const char* what;
    bool waitOnMoves;
    bool holdLive;     // else the work copy that is moved over it
    int holdMs;
    bool giveUp;
    bool moved;
  };
  const Case cases[] = {
      {"the live file, held a moment by a reader", true, true, 1500, false, true},
      {"the work copy, held a moment", true, false, 1500, false, true},
      {"the live file, held until the user gives up", true, true, 60000, true, false},
      {"a file system that does not wait on moves", false, true, 60000, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string live = dir_.file("option.dat");
    const std::string work = dir_.file("option.tmp");
    test::writeFile(live, "the old settings");
    test::writeFile(work, "the new settings");
    const std::string held = c.holdLive ? live : work;
    bool moved = false;
    bool seen = false;
    std::string shown;
    {
      test::HeldFile holder(held, test::HeldFile::Hold::reader, c.holdMs);
      test::DialogWatcher watcher(c.giveUp);
      const auto files = win::makeWaitingFileSystem(nullptr, c.waitOnMoves);
      moved = files->rename(work, live, true);
      seen = watcher.seen();
      shown = watcher.fileShown();
    }
    EXPECT_EQ(moved, c.moved);
    // Only a file system that waits on moves shows the dialog, naming the held file.
    EXPECT_EQ(seen, c.waitOnMoves);
    if (c.waitOnMoves) {
      EXPECT_EQ(shown, held);
    }
    if (c.moved) {
      EXPECT_EQ(test::readFile(live), "the new settings");
      EXPECT_FALSE(test::platformFileSystem().exists(work));
    } else {
      EXPECT_EQ(test::readFile(live), "the old settings");
      EXPECT_EQ(test::readFile(work), "the new settings");
    }
  }
}

// Not a test: the dialog of such a wait in a language's resource set, for
// people to look at. Run with TOLMERIS_PICTURE_LANGUAGE set to 100, 101 or
// 102 (Greek texts need a Greek locale): the dialog stays until its count
// reaches 6 and then is given up; take the picture meanwhile
// (tools/screenshot out.png).
TEST_F(WaitingMoveTest, DISABLED_PictureOfTheWait) {
  const char* language = std::getenv("TOLMERIS_PICTURE_LANGUAGE");
  ASSERT_TRUE(language);
  HMODULE set = LoadLibraryA(resources::resourceSetFile(std::atoi(language), resources::ResourceProgram::main));
  ASSERT_TRUE(set);
  useResources(set);
  const std::string live = dir_.file("option.dat");
  const std::string work = dir_.file("option.tmp");
  test::writeFile(live, "old");
  test::writeFile(work, "new");
  test::HeldFile holder(live, test::HeldFile::Hold::reader, 60000);
  const DWORD thread = GetCurrentThreadId();
  std::atomic<bool> done{false};
  std::thread giver([&] {
    for (int i = 0; i < 600 && !done; ++i, Sleep(50)) {
      HWND dialog = nullptr;
      EnumThreadWindows(
          thread,
          [](HWND w, LPARAM p) CALLBACK {
            char name[16];
            GetClassNameA(w, name, sizeof name);
            if (std::string(name) == "#32770") *reinterpret_cast<HWND*>(p) = w;
            return TRUE;
          },
          reinterpret_cast<LPARAM>(&dialog));
      char seconds[16] = {};
      if (dialog && GetDlgItemTextA(dialog, kWaitSecondsControl, seconds, sizeof seconds) > 0 &&
          std::atoi(seconds) >= 6) {
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        return;
      }
    }
  });
  const auto files = win::makeWaitingFileSystem(nullptr, true);
  EXPECT_FALSE(files->rename(work, live, true));
  done = true;
  giver.join();
  FreeLibrary(set);
}

}  // namespace
}  // namespace tolmeris
