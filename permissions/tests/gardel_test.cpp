// Login without a dialog: no permissions file, a file without live profiles,
// and files that must refuse the login; a busy file given up.
#include <gtest/gtest.h>

#include <memory>

#include "gardel_fixture.h"
#include "login_driver.h"

namespace tolmeris::test {
namespace {

using permissions::permissionsHeader;


// A dialog that should not appear is noted and closed, so a failing case ends.
class NoDialog {
 public:
  NoDialog() : driver_([](HWND d) { PostMessageA(d, WM_COMMAND, IDCANCEL, 0); }) {}
  bool appeared() const { return driver_.seen(); }

 private:
  DialogDriver driver_;
};

TEST_F(GardelTest, WithoutAFileEveryoneIsAdministratorWithEveryRight) {
  NoDialog watch;
  EXPECT_EQ(testPasswordDefin(nullptr, session()), 1);
  EXPECT_EQ(profileName(), "");  // the definition program's check writes no profile
  EXPECT_EQ(testPassword(nullptr, session()), 1);
  EXPECT_EQ(profileName(), "Administrator");
  EXPECT_EQ(session_.fields().rightsCount, 0);
  EXPECT_EQ(session_.fields().rights, nullptr);
  setCurrentDatabase("Non catalogato");
  for (LONG code = 1; code <= 7; ++code) EXPECT_EQ(testAutorizzazioni(code, session(), nullptr), 1) << code;
  EXPECT_EQ(filtroDatabasePermission("Qualsiasi", session()), 1);
  EXPECT_EQ(filtroCampiPermission(nullptr, "Note", session()), 1);
  EXPECT_FALSE(watch.appeared());
  EXPECT_TRUE(log_.codes().empty());
}

TEST_F(GardelTest, AFileWithoutLiveProfilesSignsInAdministrator) {
  for (const std::string& file :
       {permissionsHeader(), permissionsFile({profile("Mario", "m", {}, false), profile("Anna", "a", {}, false)})}) {
    NoDialog watch;
    clearProfile();
    writeFile(file);
    EXPECT_EQ(testPassword(nullptr, session()), 1);
    EXPECT_EQ(profileName(), "Administrator");
    EXPECT_EQ(testPasswordDefin(nullptr, session()), 1);
    EXPECT_FALSE(watch.appeared());
  }
  EXPECT_TRUE(log_.codes().empty());
}

TEST_F(GardelTest, ADamagedFileRefusesTheLogin) {
  const std::string good = permissionsFile(standardProfiles());
  const std::vector<std::pair<const char*, std::string>> damaged = {
      {"empty", ""},
      {"shorter than the header", permissionsHeader().substr(0, 100)},
      {"only a cut record", permissionsHeader() + good.substr(512, 40)},
      {"last record cut", good.substr(0, good.size() - 1)},
      {"stray bytes at the end", good + "xyz"},
  };
  for (const auto& [what, bytes] : damaged) {
    SCOPED_TRACE(what);
    writeFile(bytes);
    log_.clear();
    NoDialog watch;
    EXPECT_EQ(testPassword(nullptr, session()), 0);
    EXPECT_EQ(testPasswordDefin(nullptr, session()), 0);
    EXPECT_EQ(profileName(), "");
    EXPECT_EQ(log_.codes(), (std::vector<std::string>{"F003", "F003"}));
    EXPECT_FALSE(watch.appeared());
  }
  setCurrentDatabase("Leggi");
  EXPECT_EQ(testAutorizzazioni(1, session(), nullptr), 0);
  EXPECT_EQ(filtroDatabasePermission("Leggi", session()), 0);
}

TEST_F(GardelTest, AFileThatCannotBeOpenedIsNoMissingFile) {
  // A folder in the file's place: it exists, and it cannot be read.
  ASSERT_TRUE(CreateDirectoryA(permissionsPath(dir_.path()).c_str(), nullptr));
  EXPECT_EQ(testPassword(nullptr, session()), 0);
  EXPECT_EQ(profileName(), "");
  ASSERT_EQ(log_.codes(), std::vector<std::string>{"F002"});
  EXPECT_EQ(log_.lines()[0], "code\tF002\t" + permissionsPath(dir_.path()) + "\t");
  RemoveDirectoryA(permissionsPath(dir_.path()).c_str());
  // A session without its shared folder cannot tell that the file is missing.
  Session noRoot;
  log_.clear();
  EXPECT_EQ(testPassword(nullptr, noRoot.handle()), 0);
  EXPECT_EQ(std::string(noRoot.fields().profileName), "");
  EXPECT_EQ(log_.codes(), std::vector<std::string>{"F002"});
}

TEST_F(GardelTest, GivingUpOnABusyFileEndsTheLoginSilently) {
  writeFile(permissionsFile(standardProfiles()));
  const std::string path = permissionsPath(dir_.path());
  auto holder = std::make_unique<HeldFile>(path, true, 60000);
  {
    // The wait dialog counts a second, then the user cancels it.
    DialogDriver cancel([](HWND d) {
      Sleep(1200);
      PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(testPassword(nullptr, session()), 0);
    EXPECT_TRUE(cancel.seen());
  }
  holder.reset();
  EXPECT_EQ(profileName(), "");
  EXPECT_TRUE(log_.codes().empty());
}

}  // namespace
}  // namespace tolmeris::test
