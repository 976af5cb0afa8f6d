// The database lock's release told to the waits of this machine: a wait for
// the lock ends when a holder lets it go, whatever the spelling of the path
// on either side, and only then.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "test_support.h"
#include "tolmeris/win/lock_release.h"
#include "tolmeris/win/win32_file_system.h"

namespace tolmeris::win {
namespace {

TEST(LockRelease, TheDefinitionFileIsKnownByItsName) {
  struct Case {
    const char* path;
    bool definition;
  };
  const Case cases[] = {
      {"C:\\Dati\\fdef.def", true}, {"C:/Dati/FDEF.DEF", true}, {"fdef.def", true},    {"C:fdef.def", true},
      {"C:\\Dati\\xfdef.def", false}, {"C:\\Dati\\fdef.def.bak", false}, {"fdef.de", false}, {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isDefinitionFile(c.path), c.definition) << c.path;
}

// Another thread opens the file again and again until the wait ends; the
// event is named for the whole machine, so a thread stands for a process.
// Each case: how the holder opens it, how the waiter spells it, whether the
// wait ends on a release.
TEST(LockRelease, AWaitEndsWhenTheLockIsLetGo) {
  test::TempDir dir;
  const std::string folder = dir.path() + "\\";
  test::writeFile(folder + "fdef.def", std::string(1024, '\0'));
  test::writeFile(folder + "fdat.dat", std::string(16, '\0'));
  struct Case {
    const char* held;
    OpenMode mode;
    Share share;
    std::string waited;
    bool released;
  };
  const Case cases[] = {
      {"fdef.def", OpenMode::readWrite, Share::none, folder + "fdef.def", true},
      {"FDEF.DEF", OpenMode::readWrite, Share::none, folder + ".\\Fdef.def", true},
      // A reader's open, and a file other than the definition, are no lock.
      {"fdef.def", OpenMode::read, Share::read, folder + "fdef.def", false},
      {"fdat.dat", OpenMode::readWrite, Share::none, folder + "fdef.def", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.held) + " for " + c.waited);
    std::atomic<bool> done{false}, refused{false};
    std::thread holder([&] {
      while (!done && !refused) {
        if (!win32FileSystem().open(folder + c.held, c.mode, c.share)) refused = true;
        Sleep(20);
      }
    });
    // Long against the holder's rounds, and ended at the first release.
    const bool released = pauseForLock(c.waited, c.released ? 60000 : 500);
    done = true;
    holder.join();
    EXPECT_FALSE(refused);
    EXPECT_EQ(released, c.released);
  }
}

}  // namespace
}  // namespace tolmeris::win
