// The administration through the main program: the Administrator grants a
// new profile one database with search alone and hides a field; the next
// start as that profile sees one database and is refused an update; a reset
// leaves a start that asks nothing. And the database information of command
// 273, with no database open and with one.
#include <gtest/gtest.h>
#include <windows.h>
// These need windows.h before them.
#include <commctrl.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "database_builder.h"
#include "frame.h"
#include "gardel.h"
#include "tolmeris/entry/image_naming.h"
#include "permissions_fixture.h"
#include "program_run.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/field_types.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/win/global_memory.h"

namespace tolmeris {
namespace {

using test::eventually;
using test::logged;
using test::ProgramRun;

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
  HWND list = GetDlgItem(dialog, id);
  const LRESULT at = SendMessageA(list, LB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(name.c_str()));
  SendMessageA(list, LB_SETCURSEL, at, 0);
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
}

void press(HWND dialog, int id) {
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

std::string itemText(HWND dialog, int id) {
  char text[128] = {};
  GetDlgItemTextA(dialog, id, text, sizeof text);
  return text;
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

class AdministrationRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    test::FixtureDatabase second;
    second.code = 2;
    second.name = "Sentenze";
    second.fields = test::standardFields();
    test::writeFixtureDatabase(roots_.databaseRoot(), second);
    test::setRunRegistry(registry_, roots_, "Italiano");
  }
  int32_t currentCode() {
    win::Locked<SessioneDB> s(frame::program.session);
    return s ? s->databaseCode : -1;
  }
  std::string permissions() const { return test::readFile(roots_.system(permissions::kFileName)); }
  bool permissionsExist() const {
    return GetFileAttributesA(roots_.system(permissions::kFileName).c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  void close(ProgramRun& run, HWND frame) {
    PostMessageA(frame, WM_CLOSE, 0, 0);
    ASSERT_TRUE(run.waitForEnd());
  }

  test::MessageLog log_;
  test::Roots roots_;
  test::ScratchRegistry registry_;
};

TEST_F(AdministrationRoad, GrantHideRestartAndReset) {
  {
    // Without a permissions file everyone is the Administrator.
    ProgramRun run;
    HWND frame = run.waitForFrame();
    ASSERT_TRUE(frame);
    test::openDatabase(run, frame, "Sentenze", 2);
    PostMessageA(frame, WM_COMMAND, CMD_PERMISSIONS, 0);
    HWND list = run.waitForDialog(IDC_PERMDEF_PROFILES);
    ASSERT_TRUE(list);
    SetDlgItemTextA(list, IDC_PERMDEF_NEW_NAME, "rossi");
    press(list, IDC_PERMDEF_INSERT);
    selectItem(list, IDC_PERMDEF_PROFILES, "rossi");
    PostMessageA(list, WM_COMMAND, IDC_PERMDEF_SETTINGS, 0);
    HWND rights = run.waitForDialog(IDC_PERM_AVAILABLE);
    ASSERT_TRUE(rights);
    SetDlgItemTextA(rights, IDC_PERM_PASSWORD, "r");
    HWND combo = GetDlgItem(rights, IDC_PERM_AVAILABLE);
    SendMessageA(combo, CB_SETCURSEL,
                 SendMessageA(combo, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>("Leggi")), 0);
    SendMessageA(rights, WM_COMMAND, MAKEWPARAM(IDC_PERM_AVAILABLE, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
    press(rights, IDC_PERM_RIGHT_SEARCH);
    PostMessageA(rights, WM_COMMAND, IDC_PERM_OPTIONS, 0);
    HWND options = run.waitForDialog(IDC_PERMOPT_ALL_ACTIVE);
    ASSERT_TRUE(options);
    ASSERT_TRUE(eventually([&] { return fieldList(options) != nullptr; }));
    // The body of the records: the full-text title.
    HWND fields = fieldList(options);
    LVFINDINFOA find{};
    find.flags = LVFI_STRING;
    find.psz = "Titolo";
    const int item = static_cast<int>(SendMessageA(fields, LVM_FINDITEMA, WPARAM(-1), reinterpret_cast<LPARAM>(&find)));
    LVITEMA state{};
    state.stateMask = state.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageA(fields, LVM_SETITEMSTATE, item, reinterpret_cast<LPARAM>(&state));
    press(options, IDC_PERMOPT_HIDDEN);
    PostMessageA(options, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(eventually([&] { return !IsWindow(options); }));
    PostMessageA(rights, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(eventually([&] { return !IsWindow(rights); }));
    PostMessageA(list, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(eventually([&] { return !IsWindow(list); }));
    SendMessageA(frame, WM_NULL, 0, 0);  // the frame handled what came before
    // The options read Leggi's definition; the session's own database is back.
    EXPECT_EQ(currentCode(), 2);
    close(run, frame);
  }
  EXPECT_EQ(permissions(),
            test::permissionsFile({test::profile("rossi", "", {}, false),
                                   test::profile("rossi", "r", {test::database("Leggi", "100000", {{"Titolo", 2}})})}));
  {
    ProgramRun run;
    test::logIn(run, "rossi", "r");
    HWND frame = run.waitForFrame();
    ASSERT_TRUE(frame);
    PostMessageA(frame, WM_COMMAND, CMD_OPEN_DATABASE, 0);
    HWND choice = run.waitForDialog(IDC_DATABASE_LIST);
    ASSERT_TRUE(choice);
    EXPECT_EQ(listItems(choice, IDC_DATABASE_LIST), (std::vector<std::string>{"Leggi"}));
    PostMessageA(choice, WM_COMMAND, IDCANCEL, 0);
    ASSERT_TRUE(eventually([&] { return !IsWindow(choice); }));
    test::openDatabase(run, frame, "Leggi", 1);
    log_.clear();
    SendMessageA(frame, WM_COMMAND, CMD_MODIFY_RECORD, 0);
    EXPECT_TRUE(logged(log_, "S082"));
    log_.clear();
    SendMessageA(frame, WM_COMMAND, CMD_PERMISSIONS, 0);
    EXPECT_TRUE(logged(log_, "S082"));
    // The hidden field is hidden from this profile's every record text.
    {
      win::Locked<SessioneDB> s(frame::program.session);
      ASSERT_TRUE(s);
    }
    EXPECT_EQ(filtroCampiPermission(nullptr, "Titolo", frame::program.session), 0);
    EXPECT_EQ(filtroCampiPermission(nullptr, "Numero", frame::program.session), 1);
    close(run, frame);
  }
  {
    ProgramRun run;
    test::logIn(run, "Administrator", "BelmoRix");
    HWND frame = run.waitForFrame();
    ASSERT_TRUE(frame);
    log_.clear();
    PostMessageA(frame, WM_COMMAND, CMD_RESET_PERMISSIONS, 0);
    HWND reset = run.waitForDialog(IDC_PERMRESET_PASSWORD);
    ASSERT_TRUE(reset);
    SetDlgItemTextA(reset, IDC_PERMRESET_PASSWORD, "BelmoRix");
    PostMessageA(reset, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(eventually([&] { return !IsWindow(reset); }));
    EXPECT_TRUE(logged(log_, "S069"));
    EXPECT_FALSE(permissionsExist());
    close(run, frame);
  }
  {
    // The next start asks nothing.
    ProgramRun run;
    HWND frame = run.waitForFrame();
    ASSERT_TRUE(frame);
    EXPECT_FALSE(run.waitForDialog(IDC_PERMISSION_PROFILE, 0.5));
    {
      win::Locked<SessioneDB> s(frame::program.session);
      EXPECT_STREQ(s->profileName, "Administrator");
    }
    close(run, frame);
  }
}

// The database information: each database's dates, total and folder, with
// no database open and with one open; the current one stays as it was. An
// unreadable definition closes the dialog with its file named.
TEST_F(AdministrationRoad, DatabaseInformation) {
  // Sentenze: indexed on 14 December 2026, the second date never written, 5 records.
  const std::string definition = roots_.databaseRoot() + "\\tolm_002\\fdef.def";
  std::string bytes = test::readFile(definition);
  bytes.replace(70, 8, "14/12/26");
  bytes.replace(89, 8, "00/00/00");
  bytes.replace(546, 4, test::longs({5}));
  test::writeFile(definition, bytes);
  ProgramRun run;
  HWND frame = run.waitForFrame();
  ASSERT_TRUE(frame);
  for (int open : {0, 1}) {
    SCOPED_TRACE(open);
    if (open) test::openDatabase(run, frame, "Leggi", 1);
    PostMessageA(frame, WM_COMMAND, CMD_DATABASE_INFORMATION, 0);
    HWND info = run.waitForDialog(IDC_INFO_CREATED);
    ASSERT_TRUE(info);
    EXPECT_EQ(listItems(info, IDC_DATABASE_LIST), (std::vector<std::string>{"Leggi", "Sentenze"}));
    EXPECT_EQ(itemText(info, IDC_INFO_FOLDER), "TOLM_001");
    selectItem(info, IDC_DATABASE_LIST, "Sentenze");
    EXPECT_EQ(itemText(info, IDC_INFO_CREATED), "14/12/26");
    EXPECT_EQ(itemText(info, IDC_INFO_UPDATED), "-");
    EXPECT_EQ(itemText(info, IDC_INFO_TOTAL), "5");
    EXPECT_EQ(itemText(info, IDC_INFO_FOLDER), "TOLM_002");
    PostMessageA(info, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(eventually([&] { return !IsWindow(info); }));
    SendMessageA(frame, WM_NULL, 0, 0);  // the frame handled what came before
    EXPECT_EQ(currentCode(), open ? 1 : 0);
  }
  log_.clear();
  DeleteFileA(definition.c_str());
  SendMessageA(frame, WM_COMMAND, CMD_DATABASE_INFORMATION, 0);
  EXPECT_TRUE(logged(log_, "F002", definition)) << (log_.lines().empty() ? "" : log_.lines().front());
  EXPECT_EQ(currentCode(), 1);
  close(run, frame);
}

// Command 256 on a database with a picture field: a refused base name keeps
// the dialog, automatic naming writes the block that data entry reads,
// manual naming writes byte 280 alone; a cancelled dialog writes nothing; a
// database without picture fields is refused with "Q030". Command 279 hands
// over to the data-entry library.
TEST_F(AdministrationRoad, ImageAndDataEntrySettings) {
  test::FixtureDatabase pictures;
  pictures.code = 3;
  pictures.name = "Immagini";
  pictures.fields = test::standardFields();
  pictures.fields.push_back(test::field(4, "Foto", "FOT", kImage, 80));
  test::writeFixtureDatabase(roots_.databaseRoot(), pictures);
  const std::string definition = roots_.databaseRoot() + "\\tolm_003\\fdef.def";
  const std::string before = test::readFile(definition);
  ProgramRun run;
  HWND frame = run.waitForFrame();
  ASSERT_TRUE(frame);
  test::openDatabase(run, frame, "Immagini", 3);
  auto naming = [&] {
    const std::string now = test::readFile(definition);
    return entry::leggiBloccoImmagini(
        {reinterpret_cast<const uint8_t*>(now.data()) + 280, std::min<size_t>(now.size() - 280, 512)});
  };
  // Cancelled at the second dialog: nothing written.
  PostMessageA(frame, WM_COMMAND, CMD_IMAGE_SETTINGS, 0);
  HWND choice = run.waitForDialog(IDC_IMAGE_AUTOMATIC);
  ASSERT_TRUE(choice);
  CheckRadioButton(choice, IDC_IMAGE_MANUAL, IDC_IMAGE_AUTOMATIC, IDC_IMAGE_AUTOMATIC);
  PostMessageA(choice, WM_COMMAND, IDOK, 0);
  HWND automatic = run.waitForDialog(IDC_IMAGE_BASE_NAME);
  ASSERT_TRUE(automatic);
  PostMessageA(automatic, WM_COMMAND, IDCANCEL, 0);
  ASSERT_TRUE(eventually([&] { return !IsWindow(automatic); }));
  SendMessageA(frame, WM_NULL, 0, 0);
  EXPECT_EQ(test::readFile(definition), before);

  PostMessageA(frame, WM_COMMAND, CMD_IMAGE_SETTINGS, 0);
  choice = run.waitForDialog(IDC_IMAGE_AUTOMATIC);
  ASSERT_TRUE(choice);
  CheckRadioButton(choice, IDC_IMAGE_MANUAL, IDC_IMAGE_AUTOMATIC, IDC_IMAGE_AUTOMATIC);
  PostMessageA(choice, WM_COMMAND, IDOK, 0);
  automatic = run.waitForDialog(IDC_IMAGE_BASE_NAME);
  ASSERT_TRUE(automatic);
  SetDlgItemTextA(automatic, IDC_IMAGE_FOLDER, "C:\\Immagini");
  SetDlgItemTextA(automatic, IDC_IMAGE_BASE_NAME, "SCAN1A01");
  log_.clear();
  press(automatic, IDOK);
  EXPECT_TRUE(logged(log_, "Q034"));
  EXPECT_TRUE(IsWindow(automatic));
  // A folder that would carry the block past block 0 is refused.
  SetDlgItemTextA(automatic, IDC_IMAGE_FOLDER, std::string(220, 'f').c_str());
  SetDlgItemTextA(automatic, IDC_IMAGE_BASE_NAME, "SCAN001");
  press(automatic, IDOK);
  EXPECT_TRUE(IsWindow(automatic));
  SetDlgItemTextA(automatic, IDC_IMAGE_FOLDER, "C:\\Immagini");
  SendDlgItemMessageA(automatic, IDC_IMAGE_TYPE, CB_SETCURSEL, 18, 0);
  PostMessageA(automatic, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(eventually([&] { return !IsWindow(automatic); }));
  SendMessageA(frame, WM_NULL, 0, 0);
  const entry::ImageNamingRead on = naming();
  ASSERT_EQ(on.state, entry::ImageNamingState::on);
  EXPECT_EQ(on.naming.counter, 1);
  EXPECT_EQ(on.naming.format, 18);
  EXPECT_EQ(on.naming.folder, "C:\\Immagini");
  EXPECT_EQ(on.naming.baseName, "SCAN001");
  const std::string automaticBytes = test::readFile(definition);
  EXPECT_EQ(automaticBytes.substr(512), before.substr(512)) << "block 1 and after untouched";
  // The session's own write is no change of the definition: its next check
  // finds none, so the database is not read again (its result sets kept).
  LONG count = 0;
  EXPECT_EQ(testVariazioni(frame, frame::program.session, &count), 1) << "after the automatic naming";

  PostMessageA(frame, WM_COMMAND, CMD_IMAGE_SETTINGS, 0);
  choice = run.waitForDialog(IDC_IMAGE_AUTOMATIC);
  ASSERT_TRUE(choice);
  PostMessageA(choice, WM_COMMAND, IDOK, 0);  // manual naming is checked at the start
  ASSERT_TRUE(eventually([&] { return !IsWindow(choice); }));
  SendMessageA(frame, WM_NULL, 0, 0);
  std::string manual = automaticBytes;
  manual[280] = '\0';
  EXPECT_EQ(test::readFile(definition), manual) << "byte 280 alone";
  EXPECT_EQ(testVariazioni(frame, frame::program.session, &count), 1) << "after the manual naming";

  // A database without picture fields.
  test::openDatabase(run, frame, "Leggi", 1);
  log_.clear();
  PostMessageA(frame, WM_COMMAND, CMD_IMAGE_SETTINGS, 0);
  choice = run.waitForDialog(IDC_IMAGE_AUTOMATIC);
  ASSERT_TRUE(choice);
  PostMessageA(choice, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(eventually([&] { return !IsWindow(choice); }));
  SendMessageA(frame, WM_NULL, 0, 0);
  EXPECT_TRUE(logged(log_, "Q030"));

  // Data-entry settings: the choice goes to the data-entry library by name,
  // whose "Default" dialog opens on the database.
  log_.clear();
  PostMessageA(frame, WM_COMMAND, CMD_DATA_ENTRY_SETTINGS, 0);
  HWND entry = run.waitForDialog(IDC_ENTRY_DEFAULTS);
  ASSERT_TRUE(entry);
  press(entry, IDC_ENTRY_DEFAULTS);
  EXPECT_EQ(IsDlgButtonChecked(entry, IDC_ENTRY_SAME_DATA), BST_UNCHECKED);
  PostMessageA(entry, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(eventually([&] { return !IsWindow(entry); }));
  HWND defaults = run.waitForDialog(IDC_ENTRY_SETTINGS_STORE, 30);
  ASSERT_TRUE(defaults) << (log_.lines().empty() ? "" : log_.lines().front());
  EXPECT_TRUE(GetDlgItem(defaults, IDC_ENTRY_SETTINGS_TEXT));
  PostMessageA(defaults, WM_COMMAND, IDCANCEL, 0);
  ASSERT_TRUE(eventually([&] { return !IsWindow(defaults); }));
  SendMessageA(frame, WM_NULL, 0, 0);
  EXPECT_TRUE(log_.codes().empty()) << ::testing::PrintToString(log_.lines());
  close(run, frame);
}

// Not a test: pictures of the frame's settings and information dialogs for
// people to look at. Run
//   administration_road_test --gtest_also_run_disabled_tests --gtest_filter=*Pictures*
// with TOLMERIS_PICTURES set to a folder of the machine that runs Wine and
// TOLMERIS_PICTURE_LANGUAGE to Italiano, Inglese or Greco (with the harness's
// TOLMERIS_LANGUAGE the same); it saves frame_<language>_<dialog>.png there.
TEST_F(AdministrationRoad, DISABLED_Pictures) {
  const char* folder = std::getenv("TOLMERIS_PICTURES");
  const char* language = std::getenv("TOLMERIS_PICTURE_LANGUAGE");
  const std::string name = language ? language : "Italiano";
  test::setRunRegistry(registry_, roots_, name);
  auto picture = [&](HWND dialog, const char* what) {
    const std::string file = std::string(folder ? folder : "/tmp") + "/frame_" + name + "_" + what + ".png";
    std::string seen = "Z:" + file;
    std::replace(seen.begin(), seen.end(), '/', '\\');
    DeleteFileA(seen.c_str());
    test::savePicture(dialog, file);
    EXPECT_TRUE(eventually([&] { return GetFileAttributesA(seen.c_str()) != INVALID_FILE_ATTRIBUTES; }, 20)) << file;
  };
  ProgramRun run;
  HWND frame = run.waitForFrame();
  ASSERT_TRUE(frame);
  PostMessageA(frame, WM_COMMAND, CMD_DATABASE_INFORMATION, 0);
  HWND info = run.waitForDialog(IDC_INFO_CREATED);
  ASSERT_TRUE(info);
  picture(info, "infodbase");
  PostMessageA(info, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(eventually([&] { return !IsWindow(info); }));
  test::openDatabase(run, frame, "Leggi", 1);
  PostMessageA(frame, WM_COMMAND, CMD_IMAGE_SETTINGS, 0);
  HWND choice = run.waitForDialog(IDC_IMAGE_AUTOMATIC);
  ASSERT_TRUE(choice);
  picture(choice, "impimgproc");
  PostMessageA(choice, WM_COMMAND, IDCANCEL, 0);
  ASSERT_TRUE(eventually([&] { return !IsWindow(choice); }));
  // The second dialog is shown only for a database with picture fields: on its own here.
  HWND automatic = nullptr;
  std::thread shower([&] {
    automatic = run.waitForDialog(IDC_IMAGE_BASE_NAME);
    if (!automatic) return;
    SetDlgItemTextA(automatic, IDC_IMAGE_FOLDER, "C:\\Immagini");
    SetDlgItemTextA(automatic, IDC_IMAGE_BASE_NAME, "SCAN001");
    picture(automatic, "autoimgproc");
    PostMessageA(automatic, WM_COMMAND, IDCANCEL, 0);
  });
  test::FixtureDatabase pictures;
  pictures.code = 3;
  pictures.name = "Immagini";
  pictures.fields = test::standardFields();
  pictures.fields.push_back(test::field(4, "Foto", "FOT", kImage, 80));
  test::writeFixtureDatabase(roots_.databaseRoot(), pictures);
  test::openDatabase(run, frame, "Immagini", 3);
  PostMessageA(frame, WM_COMMAND, CMD_IMAGE_SETTINGS, 0);
  choice = run.waitForDialog(IDC_IMAGE_AUTOMATIC);
  ASSERT_TRUE(choice);
  CheckRadioButton(choice, IDC_IMAGE_MANUAL, IDC_IMAGE_AUTOMATIC, IDC_IMAGE_AUTOMATIC);
  PostMessageA(choice, WM_COMMAND, IDOK, 0);
  shower.join();
  ASSERT_TRUE(automatic);
  PostMessageA(frame, WM_COMMAND, CMD_DATA_ENTRY_SETTINGS, 0);
  HWND entry = run.waitForDialog(IDC_ENTRY_DEFAULTS);
  ASSERT_TRUE(entry);
  picture(entry, "impentryproc");
  PostMessageA(entry, WM_COMMAND, IDCANCEL, 0);
  ASSERT_TRUE(eventually([&] { return !IsWindow(entry); }));
  close(run, frame);
}

}  // namespace
}  // namespace tolmeris
