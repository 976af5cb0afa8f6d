// The administration of profiles and rights under Wine, driven from another
// thread as an administrator would: the profile list, a profile's databases
// and rights, the field options, the Administrator's password and the reset,
// with the language sets' own templates; then a login of the new profile in
// another session, and pictures of each dialog in the three languages.
#include <gtest/gtest.h>
#include <windows.h>
// These need windows.h before them.
#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "database_builder.h"
#include "gardel.h"
#include "login_driver.h"
#include "permissions_fixture.h"
#include "test_support.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/diritti.h"
#include "tolmeris/field_types.h"
#include "tolmeris/ids/permissions_ids.h"
#include "tolmeris/notelk.h"
#include "tolmeris/sessione.h"
#include "tolmeris/win/global_memory.h"
#include "dialog_driver.h"
#include "win_test_support.h"

namespace tolmeris::test {
namespace {

using permissions::kFileName;

void type(HWND dialog, int id, const std::string& text) {
  SetDlgItemTextA(dialog, id, text.c_str());
}

std::vector<std::string> listItems(HWND dialog, int id) {
  HWND list = GetDlgItem(dialog, id);
  std::vector<std::string> items;
  const LRESULT n = SendMessageA(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    char text[64] = {};
    SendMessageA(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
    items.push_back(text);
  }
  return items;
}

void selectItem(HWND dialog, int id, const std::string& name) {
  const auto items = listItems(dialog, id);
  const auto at = std::find(items.begin(), items.end(), name);
  SendDlgItemMessageA(dialog, id, LB_SETCURSEL, at == items.end() ? -1 : at - items.begin(), 0);
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, LBN_SELCHANGE), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// Chooses a database of "Database disponibili" as a click in the list does.
void chooseAvailable(HWND dialog, const std::string& name) {
  HWND combo = GetDlgItem(dialog, IDC_PERM_AVAILABLE);
  const LRESULT at = SendMessageA(combo, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(name.c_str()));
  SendMessageA(combo, CB_SETCURSEL, at, 0);
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_PERM_AVAILABLE, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
}

HWND fieldList(HWND dialog) {
  HWND list = nullptr;
  EnumChildWindows(
      dialog,
      [](HWND w, LPARAM p) CALLBACK {
        char cls[32] = {};
        GetClassNameA(w, cls, sizeof cls);
        if (std::string(cls) == WC_LISTVIEWA) *reinterpret_cast<HWND*>(p) = w;
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&list));
  return list;
}

// The rows of the options' field list: name and mode text.
std::vector<std::string> fieldRows(HWND dialog) {
  HWND list = fieldList(dialog);
  std::vector<std::string> rows;
  const int n = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
  for (int k = 0; k < n; ++k) {
    char name[64] = {}, mode[64] = {};
    LVITEMA lv{};
    lv.pszText = name;
    lv.cchTextMax = sizeof name;
    SendMessageA(list, LVM_GETITEMTEXTA, k, reinterpret_cast<LPARAM>(&lv));
    lv.iSubItem = 1;
    lv.pszText = mode;
    SendMessageA(list, LVM_GETITEMTEXTA, k, reinterpret_cast<LPARAM>(&lv));
    rows.push_back(std::string(name) + "=" + mode);
  }
  return rows;
}

// Selects a field and presses one of the mode buttons.
void setFieldMode(HWND dialog, const std::string& field, int button) {
  HWND list = fieldList(dialog);
  LVFINDINFOA find{};
  find.flags = LVFI_STRING;
  find.psz = field.c_str();
  const int item = static_cast<int>(SendMessageA(list, LVM_FINDITEMA, WPARAM(-1), reinterpret_cast<LPARAM>(&find)));
  LVITEMA state{};
  state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  state.state = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageA(list, LVM_SETITEMSTATE, item, reinterpret_cast<LPARAM>(&state));
  press(dialog, button);
}

struct Language {
  const char* set;
  int32_t code;
  const char* messages;
  const char* name;
};
constexpr Language kLanguages[] = {{"pelith.dll", kLanguageItalian, "fmsgita.fus", "ita"},
                                   {"sanvith.dll", kLanguageEnglish, "fmsging.fus", "ing"},
                                   {"morvith.dll", kLanguageGreek, "fmsggre.fus", "gre"}};

class Administration : public ::testing::Test {
 protected:
  void SetUp() override {
    FixtureDatabase leggi;
    leggi.fields = standardFields();
    writeFixtureDatabase(dir_.path(), leggi);
    FixtureDatabase sentenze;
    sentenze.code = 2;
    sentenze.name = "Sentenze";
    sentenze.fields = standardFields();
    writeFixtureDatabase(dir_.path(), sentenze);
    start(kLanguages[0]);
  }
  void start(const Language& language) {
    if (resources_) FreeLibrary(resources_);
    writeFile(dir_.file("tolm_000") + "\\" + language.messages, readFile(builtSystemFile(language.messages)));
    session_.setDatabaseRoot(dir_.path());
    session_.setLocalRoot(dir_.file("local"));
    session_.setLanguage(language.code);
    resources_ = LoadLibraryA(language.set);
    ASSERT_TRUE(resources_);
    win::Locked<SessioneDB>(session_.handle())->resourceLibrary = resources_;
    ASSERT_GT(CaricaTabella(nullptr, session_.handle()), 0);
    signIn(session_.handle(), "Administrator");
  }
  void TearDown() override {
    if (resources_) FreeLibrary(resources_);
  }
  static void signIn(HGLOBAL session, const std::string& profile) {
    win::Locked<SessioneDB> s(session);
    ASSERT_TRUE(s);
    std::memset(s->profileName, 0, sizeof s->profileName);
    std::memcpy(s->profileName, profile.data(), profile.size());
  }
  // The session's current database, as the frame leaves it.
  void openDatabase(int32_t code, const std::string& name) {
    {
      win::Locked<SessioneDB> s(session_.handle());
      ASSERT_TRUE(s);
      s->databaseCode = code;
      std::memset(s->databaseName, 0, sizeof s->databaseName);
      std::memcpy(s->databaseName, name.data(), name.size());
    }
    ASSERT_EQ(leggiInfo(nullptr, session_.handle()), 1);
  }
  std::string path() const { return permissionsPath(dir_.path()); }
  std::string file() const { return readFile(path()); }
  bool exists() const { return GetFileAttributesA(path().c_str()) != INVALID_FILE_ATTRIBUTES; }

  // Runs `call` on this thread while `script` drives its dialogs from
  // another; whatever the script leaves open is cancelled.
  template <typename Call>
  LONG run(Call call, const std::function<void(DWORD thread)>& script) {
    return runDriven(call, script, true);
  }
  LONG administer(const std::function<void(DWORD thread)>& script) {
    return run([&] { return permissionDatabase(nullptr, session_.handle()); }, script);
  }
  LONG reset(const std::function<void(DWORD thread)>& script) {
    return run([&] { return resetPermission(nullptr, session_.handle()); }, script);
  }

  TempDir dir_;
  Session session_;
  HINSTANCE resources_ = nullptr;
  MessageLog log_;
};

TEST_F(Administration, AnyOtherProfileGetsNothingAndNoDialog) {
  for (const char* profile : {"rossi", "administrator", ""}) {
    SCOPED_TRACE(profile);
    signIn(session_.handle(), profile);
    bool seen = false;
    EXPECT_EQ(administer([&](DWORD t) { seen = eventually([&] { return findDialog(t, IDOK) != nullptr; }, 1); }), 0);
    EXPECT_EQ(reset([&](DWORD t) { seen = seen || eventually([&] { return findDialog(t, IDOK) != nullptr; }, 1); }), 0);
    EXPECT_FALSE(seen);
  }
  EXPECT_FALSE(exists());
}

// The road of one administration: a profile made, granted one database
// with search alone and its title hidden, saved; the file is the fixture's
// for the same description, and a login of the profile in another session
// gets exactly those rights. The session's own database comes back.
TEST_F(Administration, AScriptedSessionGrantsAndHidesAndTheNextLoginSeesIt) {
  openDatabase(2, "Sentenze");
  std::vector<std::string> profiles, authorisedAfterTwoChoices, rowsAtOpening, rowsAllHidden;
  int beepsOnAdministrator = -1;
  const LONG result = administer([&](DWORD t) {
    HWND list = waitDialog(t, IDC_PERMDEF_PROFILES);
    ASSERT_TRUE(list);
    type(list, IDC_PERMDEF_NEW_NAME, "rossi");
    press(list, IDC_PERMDEF_INSERT);
    type(list, IDC_PERMDEF_NEW_NAME, "ROSSI");  // the same name in another case: nothing
    press(list, IDC_PERMDEF_INSERT);
    selectItem(list, IDC_PERMDEF_PROFILES, "Administrator");
    const int before = log_.beeps();
    press(list, IDC_PERMDEF_DELETE);  // only beeps
    beepsOnAdministrator = log_.beeps() - before;
    profiles = listItems(list, IDC_PERMDEF_PROFILES);
    selectItem(list, IDC_PERMDEF_PROFILES, "rossi");
    PostMessageA(list, WM_COMMAND, IDC_PERMDEF_SETTINGS, 0);

    HWND rights = waitDialog(t, IDC_PERM_AVAILABLE);
    ASSERT_TRUE(rights);
    type(rights, IDC_PERM_PASSWORD, "r");
    chooseAvailable(rights, "Sentenze");
    chooseAvailable(rights, "Leggi");  // A then B: only B is pending
    authorisedAfterTwoChoices = listItems(rights, IDC_PERM_AUTHORISED);
    press(rights, IDC_PERM_RIGHT_SEARCH);
    PostMessageA(rights, WM_COMMAND, IDC_PERM_OPTIONS, 0);

    HWND options = waitDialog(t, IDC_PERMOPT_ALL_ACTIVE);
    ASSERT_TRUE(options);
    eventually([&] { return fieldList(options) != nullptr; });
    rowsAtOpening = fieldRows(options);
    for (const char* f : {"Data", "Numero", "Titolo"}) setFieldMode(options, f, IDC_PERMOPT_HIDDEN);
    rowsAllHidden = fieldRows(options);
    press(options, IDOK);  // "S071": it stays
    press(options, IDC_PERMOPT_ALL_ACTIVE);
    setFieldMode(options, "Titolo", IDC_PERMOPT_HIDDEN);
    PostMessageA(options, WM_COMMAND, IDOK, 0);
    eventually([&] { return !IsWindow(options); });

    PostMessageA(rights, WM_COMMAND, IDOK, 0);  // registers first: the options cleared the flag
    eventually([&] { return !IsWindow(rights); });
    PostMessageA(list, WM_COMMAND, IDOK, 0);
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(beepsOnAdministrator, 1);
  EXPECT_EQ(profiles, (std::vector<std::string>{"Administrator", "rossi"}));
  EXPECT_EQ(authorisedAfterTwoChoices, (std::vector<std::string>{"Leggi"}));
  EXPECT_EQ(rowsAtOpening, (std::vector<std::string>{"Data=attivato", "Numero=attivato", "Titolo=attivato"}));
  EXPECT_EQ(rowsAllHidden, (std::vector<std::string>{"Data=nascosto", "Numero=nascosto", "Titolo=nascosto"}));
  const std::vector<std::string> codes = log_.codes();
  EXPECT_EQ(std::count(codes.begin(), codes.end(), "S071"), 1);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), "Q078"), 1);
  EXPECT_EQ(file(), permissionsFile({profile("rossi", "", {}, false),
                                     profile("rossi", "r", {database("Leggi", "100000", {{"Titolo", 2}})})}));
  EXPECT_EQ(readFile(dir_.file("tolm_000") + "\\" + permissions::kWorkFileName), "") << "the work copy is emptied";
  // The session's own database is back, its definition read again.
  EXPECT_EQ(session_.fields().databaseCode, 2);
  EXPECT_STREQ(session_.fields().databaseName, "Sentenze");

  // Another user's next login sees the changes.
  Session other;
  other.setDatabaseRoot(dir_.path());
  other.setLocalRoot(dir_.file("local2"));
  win::Locked<SessioneDB>(other.handle())->resourceLibrary = resources_;
  DialogDriver driver([](HWND d) {
    choose(d, "rossi");
    submit(d, "r");
  });
  ASSERT_EQ(testPassword(nullptr, other.handle()), 1);
  EXPECT_STREQ(other.fields().profileName, "rossi");
  EXPECT_EQ(other.fields().rightsCount, 1);
  EXPECT_EQ(filtroDatabasePermission("Leggi", other.handle()), 1);
  EXPECT_EQ(filtroDatabasePermission("Sentenze", other.handle()), 0);
  {
    win::Locked<SessioneDB> s(other.handle());
    ASSERT_TRUE(s);
    std::strcpy(s->databaseName, "Leggi");
  }
  EXPECT_EQ(testAutorizzazioni(1, other.handle(), nullptr), 1);
  for (LONG code = 2; code <= 7; ++code) EXPECT_EQ(testAutorizzazioni(code, other.handle(), nullptr), 0) << code;
  EXPECT_EQ(filtroCampiPermission(nullptr, "Titolo", other.handle()), 0);
  EXPECT_EQ(filtroCampiPermission(nullptr, "Numero", other.handle()), 1);
  win::Locked<SessioneDB> s(other.handle());
  if (s->rights) {
    win::Locked<DirittiDatabase> e(s->rights);
    for (int32_t k = 0; k < s->rightsCount; ++k)
      if (e.get()[k].fieldEntries) GlobalFree(static_cast<HGLOBAL>(e.get()[k].fieldEntries));
  }
}

// "&Registra" on a database that has rights asks "S074": No keeps them, Yes
// replaces them.
TEST_F(Administration, RegisteringOverStoredRightsAsksFirst) {
  const std::string before =
      permissionsFile({profile("rossi", "r", {database("Leggi", "100000"), database("Sentenze", "000100")})});
  writePermissions(dir_.path(), before);
  for (const char* answer : {"7", "6"}) {
    SCOPED_TRACE(answer);
    log_.clear();
    SetEnvironmentVariableA("TOLMERIS_MESSAGE_ANSWERS", answer);
    std::vector<std::string> authorised;
    bool searchShown = false;
    std::vector<bool> shownAgain;  // search and update, "Leggi" selected again after the answer
    const LONG result = administer([&](DWORD t) {
      HWND list = waitDialog(t, IDC_PERMDEF_PROFILES);
      selectItem(list, IDC_PERMDEF_PROFILES, "rossi");
      PostMessageA(list, WM_COMMAND, IDC_PERMDEF_SETTINGS, 0);
      HWND rights = waitDialog(t, IDC_PERM_AVAILABLE);
      authorised = listItems(rights, IDC_PERM_AUTHORISED);
      selectItem(rights, IDC_PERM_AUTHORISED, "Leggi");
      searchShown = IsDlgButtonChecked(rights, IDC_PERM_RIGHT_SEARCH) == BST_CHECKED;
      press(rights, IDC_PERM_RIGHT_UPDATE);
      press(rights, IDC_PERM_REGISTER);
      // The boxes now show what the profile holds for "Leggi".
      selectItem(rights, IDC_PERM_AUTHORISED, "Sentenze");
      selectItem(rights, IDC_PERM_AUTHORISED, "Leggi");
      for (int box : {IDC_PERM_RIGHT_SEARCH, IDC_PERM_RIGHT_UPDATE})
        shownAgain.push_back(IsDlgButtonChecked(rights, box) == BST_CHECKED);
      // After a No the edits are dropped; after a Yes they are written.
      PostMessageA(rights, WM_COMMAND, std::string(answer) == "6" ? IDOK : IDCANCEL, 0);
      eventually([&] { return !IsWindow(rights); });
      PostMessageA(list, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(authorised, (std::vector<std::string>{"Leggi", "Sentenze"}));
    EXPECT_TRUE(searchShown);
    const std::vector<std::string> codes = log_.codes();
    EXPECT_NE(std::find(codes.begin(), codes.end(), "S074"), codes.end());
    if (std::string(answer) == "7") {
      EXPECT_EQ(shownAgain, (std::vector<bool>{true, false})) << "No keeps the stored rights";
      EXPECT_EQ(file(), before) << "No keeps the stored rights";
    } else {
      EXPECT_EQ(shownAgain, (std::vector<bool>{true, true})) << "Yes stores the boxes";
      EXPECT_EQ(
          file(),
          permissionsFile({profile("rossi", "r", {database("Leggi", "100000"), database("Sentenze", "000100")}, false),
                           profile("rossi", "r", {database("Leggi", "110000"), database("Sentenze", "000100")})}));
    }
  }
}

// A second administrator meets the work copy held by the first (another
// process here) and gives up waiting; a file changed under an open
// administration is not written over.
TEST_F(Administration, ASecondAdministrationWaitsAndAChangedFileIsKept) {
  const std::string before = permissionsFile({profile("Mario", "m")});
  writePermissions(dir_.path(), before);
  {
    HeldFile held(dir_.file("tolm_000") + "\\" + permissions::kWorkFileName, true, 20000);
    DialogWatcher cancel(true);
    EXPECT_EQ(administer([](DWORD) {}), 0);
    EXPECT_TRUE(cancel.seen());
  }
  EXPECT_EQ(file(), before);

  const std::string other = permissionsFile({profile("Mario", "m"), profile("Luca", "l")});
  const LONG result = administer([&](DWORD t) {
    HWND list = waitDialog(t, IDC_PERMDEF_PROFILES);
    type(list, IDC_PERMDEF_NEW_NAME, "rossi");
    press(list, IDC_PERMDEF_INSERT);
    writeFile(path(), other);  // another administrator's save meanwhile
    PostMessageA(list, WM_COMMAND, IDOK, 0);
  });
  EXPECT_EQ(result, -1);
  EXPECT_EQ(file(), other);
  const std::vector<std::string> codes = log_.codes();
  EXPECT_NE(std::find(codes.begin(), codes.end(), "S073"), codes.end());
}

// The reset compares the whole typed password: a wrong one, the built-in
// one while the Administrator has its own, and ones longer than the field
// (the stored 20 characters and one more among them) are refused; the right
// one deletes the file, and the next start asks nothing.
TEST_F(Administration, TheResetAsksTheAdministratorsPasswordAgain) {
  const std::string password = "capoCapoCapoCapo2020";  // fills the field: no NUL stored
  ASSERT_EQ(password.size(), permissions::kPasswordWidth);
  writePermissions(dir_.path(), permissionsFile({profile("Administrator", password), profile("rossi", "r")}));
  std::vector<bool> stayed;
  const LONG result = reset([&](DWORD t) {
    HWND d = waitDialog(t, IDC_PERMRESET_PASSWORD);
    for (const std::string& typed : {std::string("BelmoRix"), std::string("CapoCapoCapoCapo2020"), password + "x",
                                     password + std::string(10, 'x')}) {
      type(d, IDC_PERMRESET_PASSWORD, typed);
      press(d, IDOK);
      stayed.push_back(IsWindow(d) && exists());
    }
    type(d, IDC_PERMRESET_PASSWORD, password);
    PostMessageA(d, WM_COMMAND, IDOK, 0);
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(stayed, (std::vector<bool>{true, true, true, true}));
  EXPECT_FALSE(exists());
  const std::vector<std::string> codes = log_.codes();
  EXPECT_EQ(std::count(codes.begin(), codes.end(), "S072"), 4);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), "S069"), 1);
  Session next;
  next.setDatabaseRoot(dir_.path());
  bool asked = false;
  DialogDriver driver([&](HWND d) {
    asked = true;
    PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
  });
  EXPECT_EQ(testPassword(nullptr, next.handle()), 1);
  EXPECT_STREQ(next.fields().profileName, "Administrator");
  EXPECT_FALSE(asked);
}

// A profile stored under a name with trailing blanks opens in its dialog
// (found by the name as listed) and is written under its name without them,
// its old entry leaving the list; a name typed with trailing blanks is
// stored without them.
TEST_F(Administration, ANameWithTrailingBlanksIsEditedWithoutThem) {
  writePermissions(dir_.path(), permissionsFile({profile("rossi ", "r")}));
  std::string shownName;
  std::vector<std::string> profiles;
  const LONG result = administer([&](DWORD t) {
    HWND list = waitDialog(t, IDC_PERMDEF_PROFILES);
    ASSERT_TRUE(list);
    type(list, IDC_PERMDEF_NEW_NAME, "bianchi  ");
    press(list, IDC_PERMDEF_INSERT);
    selectItem(list, IDC_PERMDEF_PROFILES, "rossi ");
    PostMessageA(list, WM_COMMAND, IDC_PERMDEF_SETTINGS, 0);
    HWND rights = waitDialog(t, IDC_PERM_AVAILABLE);
    ASSERT_TRUE(rights) << "the profile's dialog opens";
    char name[64] = {};
    GetDlgItemTextA(rights, IDC_PERM_PROFILE, name, sizeof name);
    shownName = name;
    chooseAvailable(rights, "Leggi");
    press(rights, IDC_PERM_RIGHT_SEARCH);
    PostMessageA(rights, WM_COMMAND, IDOK, 0);
    eventually([&] { return !IsWindow(rights); });
    profiles = listItems(list, IDC_PERMDEF_PROFILES);
    PostMessageA(list, WM_COMMAND, IDOK, 0);
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(shownName, "rossi");
  EXPECT_EQ(profiles, (std::vector<std::string>{"Administrator", "bianchi", "rossi"}));
  EXPECT_EQ(file(), permissionsFile({profile("rossi ", "r", {}, false), profile("bianchi", ""),
                                     profile("rossi", "r", {database("Leggi", "100000")})}));
}

// A work copy that cannot be created is named in "F002" as the file that
// failed; the administration ends and the permissions file is untouched.
TEST_F(Administration, AWorkCopyThatCannotBeCreatedIsNamed) {
  const std::string before = permissionsFile({profile("Mario", "m")});
  writePermissions(dir_.path(), before);
  const std::string work = dir_.file("tolm_000") + "\\" + permissions::kWorkFileName;
  ASSERT_TRUE(CreateDirectoryA(work.c_str(), nullptr));
  EXPECT_EQ(administer([](DWORD) {}), 0);
  RemoveDirectoryA(work.c_str());
  const std::vector<std::string> lines = log_.lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "code\tF002\t" + work + "\t"), lines.end())
      << (lines.empty() ? std::string("nothing logged") : lines.front());
  EXPECT_EQ(file(), before);
}

// Not a test: pictures of the administration's dialogs for people to look
// at. Run
//   gardel_admin_test --gtest_also_run_disabled_tests --gtest_filter=*Pictures*
// with TOLMERIS_PICTURES set to a folder of the machine that runs Wine and
// TOLMERIS_PICTURE_LANGUAGE to ita, ing or gre (with the harness's
// TOLMERIS_LANGUAGE the same language, for Wine's code page); it saves
// permissions_<language>_<dialog>.png there.
TEST_F(Administration, DISABLED_Pictures) {
  writePermissions(dir_.path(),
                   permissionsFile({profile("rossi", "r", {database("Leggi", "100000", {{"Titolo", 2}})})}));
  const char* folder = std::getenv("TOLMERIS_PICTURES");
  const char* wanted = std::getenv("TOLMERIS_PICTURE_LANGUAGE");
  for (const Language& language : kLanguages) {
    if (wanted && std::string(wanted) != language.name) continue;
    start(language);
    auto picture = [&](HWND dialog, const char* name) {
      const std::string file =
          std::string(folder ? folder : "/tmp") + "/permissions_" + language.name + "_" + name + ".png";
      std::string seen = "Z:" + file;
      std::replace(seen.begin(), seen.end(), '/', '\\');
      DeleteFileA(seen.c_str());
      savePicture(dialog, file);
      EXPECT_TRUE(eventually([&] { return GetFileAttributesA(seen.c_str()) != INVALID_FILE_ATTRIBUTES; }, 20)) << file;
    };
    administer([&](DWORD t) {
      HWND list = waitDialog(t, IDC_PERMDEF_PROFILES);
      selectItem(list, IDC_PERMDEF_PROFILES, "rossi");
      picture(list, "permdefinproc");
      PostMessageA(list, WM_COMMAND, IDC_PERMDEF_SETTINGS, 0);
      HWND rights = waitDialog(t, IDC_PERM_AVAILABLE);
      selectItem(rights, IDC_PERM_AUTHORISED, "Leggi");
      picture(rights, "insperm");
      PostMessageA(rights, WM_COMMAND, IDC_PERM_OPTIONS, 0);
      HWND options = waitDialog(t, IDC_PERMOPT_ALL_ACTIVE);
      eventually([&] { return fieldList(options) != nullptr; });
      setFieldMode(options, "Numero", IDC_PERMOPT_VIEW_ONLY);
      picture(options, "opzioniperm");
      PostMessageA(options, WM_COMMAND, IDCANCEL, 0);
      eventually([&] { return !IsWindow(options); });
      PostMessageA(rights, WM_COMMAND, IDCANCEL, 0);
      eventually([&] { return !IsWindow(rights); });
      selectItem(list, IDC_PERMDEF_PROFILES, "Administrator");
      PostMessageA(list, WM_COMMAND, IDC_PERMDEF_SETTINGS, 0);
      HWND admin = waitDialog(t, IDC_PERMADMIN_PASSWORD);
      picture(admin, "inspermadmin");
      PostMessageA(admin, WM_COMMAND, IDCANCEL, 0);
      eventually([&] { return !IsWindow(admin); });
      PostMessageA(list, WM_COMMAND, IDCANCEL, 0);
    });
    reset([&](DWORD t) {
      HWND d = waitDialog(t, IDC_PERMRESET_PASSWORD);
      picture(d, "resetpermission");
      PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
    });
  }
  EXPECT_TRUE(exists()) << "cancelled: nothing deleted";
}

}  // namespace
}  // namespace tolmeris::test
