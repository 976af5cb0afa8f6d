// The login dialogs driven as a user drives them, and the rights that a
// login leaves: per operation, database and field, and in the catalogue
// listing of the core library.
#include <gtest/gtest.h>

#include "database_builder.h"
#include "gardel_fixture.h"
#include "login_driver.h"

namespace tolmeris::test {
namespace {

// Runs the login calls on the test thread while a second thread plays the user, then checks what
// the login left behind. A test writes a permissions file, signs in through login() or a script of
// its own, and reads the profile name, the rights array and the answers of the permission
// functions from the session. The driver has to be built before the login call, which blocks until
// the dialog closes. One session serves a whole test, so a second login in it also shows that the
// first one's profile and rights have been replaced.
class LoginDialogTest : public GardelTest {
 protected:
  // Signs in through the profile dialog with the given profile and password;
  // a refused password is followed by Annulla.
  LONG login(const std::string& name, const std::string& password) {
    // The lambda holds name and password by reference; both outlive it, because the driver's
    // destructor joins its thread before login() returns.
    DialogDriver driver([&](HWND d) {
      choose(d, name);
      submit(d, password);
      // submit() comes back only after the dialog has handled OK, so a dialog still visible here
      // has refused the password. Closing it lets testPassword return 0; otherwise the call would
      // go on waiting for input.
      if (IsWindow(d) && IsWindowVisible(d)) press(d, IDCANCEL);
    });
    const LONG result = testPassword(nullptr, session());
    EXPECT_TRUE(driver.seen());
    return result;
  }
};

TEST_F(LoginDialogTest, LoginTable) {
  const std::string name30 = "Ufficio legislativo regionale1";  // 30 characters: stored without a NUL
  std::vector<permissions::FileRecord> records = standardProfiles();
  records.push_back(profile(name30, "", {database("Leggi", "110000")}));
  writeFile(permissionsFile(records));
  // rights is the expected length of the session's rights array: name30 has one database in its
  // record and expects 1.
  struct Case {
    const char* name;
    std::string typed;
    LONG result;
    const char* profile;
    int32_t rights;
  };
  const std::vector<Case> cases = {
      {"Mario", "rossi", 1, "Mario", 2},
      {"Anna", "20characterspassword", 1, "Anna", 2},
      {"Ospite", "", 1, "Ospite", 0},                        // no databases: no array, still signed in
      {"Administrator", "BelmoRix", 1, "Administrator", 0},  // no record of its own
      {name30.c_str(), "", 1, name30.c_str(), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(login(c.name, c.typed), c.result);
    EXPECT_EQ(profileName(), c.profile);
    EXPECT_EQ(session_.fields().rightsCount, c.rights);
    EXPECT_EQ(session_.fields().rights != nullptr, c.rights > 0);
  }
  EXPECT_TRUE(log_.codes().empty());
}

TEST_F(LoginDialogTest, ListsTheLiveProfilesSortedWithAdministrator) {
  std::vector<permissions::FileRecord> records = standardProfiles();
  records.push_back(profile("mario", "minuscolo"));  // names differ in case: two profiles
  writeFile(permissionsFile(records));
  // Filled on the driver's thread before the press that lets testPassword return, so the list is
  // complete when the checks below read it.
  std::vector<std::string> items;
  DialogDriver driver([&](HWND d) {
    items = comboItems(d);
    press(d, IDCANCEL);
  });
  EXPECT_EQ(testPassword(nullptr, session()), 0);
  // Sorted without regard to case; the two Marios in either order.
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(items[0], "Administrator");
  EXPECT_EQ(items[1], "Anna");
  // min and max put the two names in byte order whichever came first: 'M' (77) is below 'm' (109),
  // so the joined text is "Mario" followed by "mario".
  EXPECT_EQ(std::min(items[2], items[3]) + std::max(items[2], items[3]), "Mariomario");
  EXPECT_EQ(items[4], "Ospite");
  EXPECT_EQ(profileName(), "");
  // A driver runs its script on one dialog only, so the one above, still in scope, leaves the
  // dialogs that login() opens alone.
  EXPECT_EQ(login("mario", "rossi"), 0) << "the password of another letter case's profile";
  EXPECT_EQ(login("mario", "minuscolo"), 1);
  EXPECT_EQ(profileName(), "mario");
}

TEST_F(LoginDialogTest, WrongPasswordsAskAgain) {
  writeFile(permissionsFile(standardProfiles()));
  std::vector<std::string> afterWrong;
  DialogDriver driver([&](HWND d) {
    choose(d, "Anna");
    // Each text misses the 20-character password in one way: 19 characters, 21 characters, another
    // letter case, nothing at all. The 21 characters would pass if the input were cut to the
    // stored width.
    for (const std::string& wrong : {std::string("20characterspasswor"), std::string("20characterspassword!"),
                                     std::string("20CHARACTERSPASSWORD"), std::string("")}) {
      submit(d, wrong);
      afterWrong.push_back(itemText(d, IDC_PERMISSION_PASSWORD));
    }
    submit(d, "20characterspassword");
  });
  EXPECT_EQ(testPassword(nullptr, session()), 1);
  EXPECT_EQ(log_.codes(), (std::vector<std::string>{"S072", "S072", "S072", "S072"}));
  EXPECT_EQ(afterWrong, (std::vector<std::string>(4, "")));  // the field is emptied each time
  EXPECT_EQ(profileName(), "Anna");
}

TEST_F(LoginDialogTest, AnAdministratorRecordReplacesTheBuiltInPassword) {
  std::vector<permissions::FileRecord> records = standardProfiles();
  records.push_back(profile("Administrator", "segreto"));
  writeFile(permissionsFile(records));
  DialogDriver driver([&](HWND d) {
    choose(d, "Administrator");
    submit(d, "BelmoRix");
    submit(d, "segreto");
  });
  EXPECT_EQ(testPassword(nullptr, session()), 1);
  // A single S072 shows both halves: the built-in password is refused once the file has a record
  // for Administrator, and the record's own password is accepted at the second try.
  EXPECT_EQ(log_.codes(), std::vector<std::string>{"S072"});
  EXPECT_EQ(profileName(), "Administrator");
}

TEST_F(LoginDialogTest, CancelAndAProfileRemovedMeanwhile) {
  writeFile(permissionsFile(standardProfiles()));
  {
    DialogDriver driver([](HWND d) { press(d, IDCANCEL); });
    EXPECT_EQ(testPassword(nullptr, session()), 0);
  }
  EXPECT_EQ(profileName(), "");
  // Mario is removed between the filling of the list and OK: signed in
  // without a profile, so nothing is granted.
  DialogDriver driver([&](HWND d) {
    choose(d, "Mario");
    // The driver's thread rewrites the file while testPassword waits on the open dialog, whose
    // list still offers Mario. Anna remains as a live profile, because a file with none signs in
    // Administrator.
    writeFile(permissionsFile({profile("Anna", "a")}));
    submit(d, "rossi");
  });
  EXPECT_EQ(testPassword(nullptr, session()), 1);
  EXPECT_EQ(profileName(), "");
  setCurrentDatabase("Leggi");
  for (LONG code = 1; code <= 7; ++code) EXPECT_EQ(testAutorizzazioni(code, session(), nullptr), 0);
  EXPECT_EQ(filtroDatabasePermission("Leggi", session()), 0);
}

TEST_F(LoginDialogTest, DefinitionProgramAsksForTheAdministratorPassword) {
  writeFile(permissionsFile(standardProfiles()));
  std::string shown;
  DialogDriver driver([&](HWND d) {
    shown = itemText(d, IDC_PERMISSION_PROFILE);
    submit(d, "rossi");
    // 28 characters that begin with the right password: they are refused, so a matching start is
    // not enough.
    submit(d, "BelmoRix" + std::string(20, 'x'));
    submit(d, "BelmoRix");
  });
  EXPECT_EQ(testPasswordDefin(nullptr, session()), 1);
  EXPECT_EQ(shown, "Administrator");
  EXPECT_EQ(log_.codes(), (std::vector<std::string>{"S072", "S072"}));
  {
    // The login that has just succeeded does not carry over: the next call asks again, and
    // cancelling gives 0.
    DialogDriver cancel([](HWND d) { press(d, IDCANCEL); });
    EXPECT_EQ(testPasswordDefin(nullptr, session()), 0);
  }
}

TEST_F(LoginDialogTest, RightsPerOperationDatabaseAndField) {
  writeFile(permissionsFile(standardProfiles()));
  struct Case {
    const char* database;
    const char* codes;   // 1 to 7 granted
    const char* fields;  // Titolo, Note, Data shown
    int visible;         // the database in the listing
  };
  struct Login {
    const char* profile;
    const char* password;
    std::vector<Case> cases;
  };
  const std::vector<Login> logins = {
      {"Mario",
       "rossi",
       {{"Leggi", "1000000", "101", 1}, {"Sentenze", "1000000", "111", 1}, {"Codici", "0000000", "000", 0}}},
      {"Anna", "20characterspassword", {{"Leggi", "1111110", "111", 1}, {"Sentenze", "0001000", "111", 1}}},
      {"Ospite", "", {{"Leggi", "0000000", "000", 0}}},
      {"Administrator", "BelmoRix", {{"Codici", "1111111", "111", 1}}},
  };
  for (const Login& l : logins) {
    ASSERT_EQ(login(l.profile, l.password), 1) << l.profile;
    for (const Case& c : l.cases) {
      SCOPED_TRACE(std::string(l.profile) + " on " + c.database);
      // testAutorizzazioni and filtroCampiPermission take no database name, so the current
      // database must be set before they are asked.
      setCurrentDatabase(c.database);
      for (LONG code = 1; code <= 7; ++code) {
        // The character for a code becomes 0 or 1. For Anna on Leggi, "1111110" expects 1 for code
        // 6 and 0 for code 7, which has no stored right in a record.
        EXPECT_EQ(testAutorizzazioni(code, session(), nullptr), c.codes[code - 1] - '0') << "code " << code;
      }
      EXPECT_EQ(testAutorizzazioni(0, session(), nullptr), l.profile == std::string("Administrator"));
      // k steps through the fields string along with the names: "101" for Mario on Leggi hides
      // Note alone.
      int k = 0;
      for (const char* field : {"Titolo", "Note", "Data"}) {
        EXPECT_EQ(filtroCampiPermission(nullptr, field, session()), c.fields[k++] - '0') << field;
      }
      EXPECT_EQ(filtroDatabasePermission(c.database, session()), c.visible);
    }
  }
}

TEST_F(LoginDialogTest, CatalogueListingShowsTheProfilesDatabases) {
  int code = 1;
  for (const char* name : {"Leggi", "Sentenze", "Codici"}) {
    FixtureDatabase db;
    db.code = code++;
    db.name = name;
    db.fields = standardFields();
    writeFixtureDatabase(dir_.path(), db);
  }
  auto listed = [&] {
    LONG count = -1;
    win::GlobalBlock list(leggiListaDatabase(session(), nullptr, &count));
    EXPECT_TRUE(list) << "the list is handed back even when empty";
    std::vector<std::string> names;
    // Declared after list, so it is destroyed first and the lock ends before the block's owner
    // does.
    win::Locked<VoceListaDatabase> entries(list.get());
    for (LONG k = 0; entries && k < count; ++k) names.push_back(entries.get()[k].name);
    return names;
  };
  ASSERT_EQ(testPassword(nullptr, session()), 1);  // no file yet: Administrator
  EXPECT_EQ(listed(), (std::vector<std::string>{"Leggi", "Sentenze", "Codici"}));
  writeFile(permissionsFile(standardProfiles()));
  ASSERT_EQ(login("Mario", "rossi"), 1);
  EXPECT_EQ(listed(), (std::vector<std::string>{"Leggi", "Sentenze"}));
  ASSERT_EQ(login("Ospite", ""), 1);
  EXPECT_EQ(listed(), std::vector<std::string>{});
  EXPECT_TRUE(log_.codes().empty());
}

}  // namespace
}  // namespace tolmeris::test
