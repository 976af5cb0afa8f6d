// The main program from start-up to shutdown: each language, the failures of
// the start-up, the rights gate on the commands, opening and switching
// databases, and the query settings in option.dat.
#include "frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

#include "database_builder.h"
#include "entry_test_host.h"
#include "gardel.h"
#include "indexing_fixtures.h"
#include "options_file.h"
#include "permissions_fixture.h"
#include "program_run.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/fdati_store.h"
#include "tolmeris/helvar.h"
#include "tolmeris/result_bitmap.h"
#include "tolmeris/unique_keys.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/win/global_memory.h"

namespace tolmeris {
namespace {

using test::eventually;
using test::logged;
using test::logIn;
using test::MessageLog;
using test::ProgramRun;
using test::Roots;
using test::ScratchRegistry;

// Folders count as well as files, and a path whose attributes cannot be read counts as missing.
bool exists(const std::string& file) {
  return GetFileAttributesA(file.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Gives an empty vector both for an empty file and for one that cannot be opened. A check for
// emptiness therefore needs exists() before it, as with flog.log in the first test.
std::vector<uint8_t> bytesOf(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// True once `dialog` has closed and the frame has finished the command that
// opened it. The file a command writes is read only then: a reader polling it
// meanwhile would hold it open against the program's own replacement of it.
bool commandDone(HWND frame, HWND dialog) {
  // The dialog window goes before the command that opened it has returned, so its end alone does
  // not show that the file is written.
  if (!eventually([&] { return !IsWindow(dialog); })) return false;
  DWORD_PTR result = 0;
  // With the dialog gone, the frame's thread answers WM_NULL only when it takes messages again,
  // that is, after the command's handler has returned. No answer within 10000 ms gives 0, hence
  // false.
  return SendMessageTimeoutA(frame, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &result) != 0;
}

// Runs the whole program inside the test process on a thread of its own. The tests drive its
// windows with messages and read frame::program directly, taking the session through win::Locked
// in short scopes.
class FrameTest : public ::testing::Test {
 protected:
  // Call it before the ProgramRun is built, because the start-up reads the language from there:
  // "Francese" ends the program with Q048.
  void registry(const std::string& language) { test::setRunRegistry(registry_, roots_, language); }
  // Chooses `name` in the dialog "Database" of command 200.
  void openDatabase(ProgramRun& run, HWND frame, const char* name) {
    // Posted, because the command runs a modal dialog: a sent message would not return until the
    // dialog closed, and nobody would be left to operate it.
    PostMessageA(frame, WM_COMMAND, CMD_OPEN_DATABASE, 0);
    HWND dialog = run.waitForDialog(IDC_DATABASE_LIST);
    // A failed ASSERT returns from this helper alone; the test that called it goes on.
    ASSERT_TRUE(dialog);
    HWND list = GetDlgItem(dialog, IDC_DATABASE_LIST);
    // The start index -1 makes the search cover the list from its first entry.
    const LRESULT item =
        SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(name));
    ASSERT_NE(item, LB_ERR) << name;
    // LB_SETCURSEL sends no LBN_SELCHANGE, so the dialog learns of the choice when it handles
    // IDOK.
    SendMessageA(list, LB_SETCURSEL, item, 0);
    PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    // The session can show the new name while the command is still busy with the menu and the
    // combo box. Callers that check those call settle() next. The wait would end at once if `name`
    // were already the current database.
    ASSERT_TRUE(eventually([&] { return currentDatabase() == name; }));
  }
  std::string currentDatabase() {
    // An empty string stands for two states: no session, and a session without a current database.
    win::Locked<SessioneDB> s(frame::program.session);
    return s ? std::string(s->databaseName) : std::string();
  }
  // Waits until the frame handled every message posted before this call.
  void settle(HWND frame) { SendMessageA(frame, WM_NULL, 0, 0); }
  // Opens "Leggi" in the program and makes its image list ready for indexing.
  HWND startOnLeggi(ProgramRun& run) {
    // Returns null when no frame appears, so callers assert the result before they use it.
    HWND frame = run.waitForFrame();
    if (!frame) return nullptr;
    openDatabase(run, frame, "Leggi");
    settle(frame);
    // The fixture's records were stored without images; indexing adds to the image list.
    test::writeFile(roots_.databaseRoot() + "\\tolm_001\\fimg.ind", "");
    return frame;
  }
  // Posts 0xD03 for `input` as data entry does; true when 0xD1D came back.
  bool indexThroughFrame(HWND frame, const std::string& input) {
    // A message-only window that belongs to the test's thread: what the frame posts to it lands in
    // this thread's queue, where the loop below fetches it.
    HWND requester = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    // Cleared before the message goes out, so that a caller's checks of the log see this indexing
    // alone.
    log_.clear();
    // The block with the path goes over to the frame with the message; it is not freed on this
    // side.
    PostMessageA(frame, frame::kIndexNewRecordsMessage, reinterpret_cast<WPARAM>(win::newText(input)),
                 reinterpret_cast<LPARAM>(requester));
    MSG m;
    const bool ended = eventually(
        [&] {
          // The same message as lower and upper bound lets nothing but the reply through.
          // PM_REMOVE takes it off the queue.
          return PeekMessageA(&m, requester, frame::kIndexingEndedMessage, frame::kIndexingEndedMessage, PM_REMOVE) !=
                 0;
        },
        30);
    // Windows lets only the creating thread destroy a window, so this happens here, whether the
    // reply came or not.
    DestroyWindow(requester);
    return ended;
  }

  // As fixture members these three outlive the ProgramRun, which a test body holds as a local
  // variable.
  MessageLog log_;
  Roots roots_;
  ScratchRegistry registry_;
};

// The three starts follow one another in one process, so each also shows that the shutdown before
// it left a state from which the program can start again.
TEST_F(FrameTest, StartsAndClosesInEachLanguage) {
  struct Case {
    const char* language;
    bool splash;
    BYTE charset;
  };
  const Case cases[] = {
      {"Italiano", true, ANSI_CHARSET}, {"Inglese", true, ANSI_CHARSET}, {"Greco", false, GREEK_CHARSET}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    registry(c.language);
    // Old content that the start-up has to remove: further down the file must still exist and be
    // empty.
    test::writeFile(roots_.local("flog.log"), "an old query log");
    log_.clear();
    ProgramRun run;
    HWND frame = run.waitForFrame();
    ASSERT_TRUE(frame);
    // For Greco no splash is expected, so there this wait has to run out before the test goes on.
    const bool splash = run.waitForDialog(IDC_SPLASH_PRODUCT, 1.5) != nullptr;
    EXPECT_EQ(splash, c.splash);
    char title[80] = {};
    GetWindowTextA(frame, title, sizeof title);
    EXPECT_STREQ(title, "Tolmeris - Information Management System");
    EXPECT_TRUE(IsZoomed(frame));
    HMENU menu = GetMenu(frame);
    ASSERT_TRUE(menu);
    EXPECT_EQ(GetMenuItemCount(menu), 9);
    // Before a database is opened, opening one is offered, while closing and querying are not.
    EXPECT_TRUE(test::menuItemEnabled(menu, CMD_OPEN_DATABASE));
    EXPECT_FALSE(test::menuItemEnabled(menu, CMD_CLOSE_DATABASE));
    EXPECT_FALSE(test::menuItemEnabled(menu, CMD_STANDARD_QUERY));
    EXPECT_TRUE(test::menuItemChecked(menu, CMD_TOOLBAR));
    // Without a permissions file the user is the Administrator.
    for (UINT id : {258u, 259u, 260u, 261u, 262u, 270u, 271u, 278u}) {
      EXPECT_TRUE(test::menuItemEnabled(menu, id)) << id;
    }
    EXPECT_TRUE(test::subMenuEnabled(menu, frame::kSuperUserMenu, frame::kDefineSubMenu));
    // Even the Administrator finds this item disabled while no database is open.
    EXPECT_FALSE(test::menuItemEnabled(menu, 269));
    {
      // The block gives the lock back before WM_CLOSE is posted, since the session is gone once
      // the program has ended.
      win::Locked<SessioneDB> s(frame::program.session);
      ASSERT_TRUE(s);
      EXPECT_EQ(s->queryFont.lfCharSet, c.charset);
      EXPECT_STREQ(s->queryFont.lfFaceName, "Times New Roman");
      EXPECT_STREQ(s->profileName, "Administrator");
    }
    ASSERT_TRUE(exists(roots_.local("flog.log")));
    EXPECT_TRUE(bytesOf(roots_.local("flog.log")).empty());
    // Written while the program is running, so that its absence at the end is the work of the
    // shutdown and not of the start-up.
    test::writeFile(roots_.local("docarray"), "result list");
    PostMessageA(frame, WM_CLOSE, 0, 0);
    ASSERT_TRUE(run.waitForEnd());
    EXPECT_EQ(run.exitCode(), 0);
    EXPECT_FALSE(exists(roots_.local("docarray")));
    EXPECT_EQ(frame::program.session, nullptr);
    EXPECT_FALSE(IsWindow(frame));
    // The streamed part is evaluated only when the check fails, and then the list has a first
    // element; front() is not reached on an empty list.
    EXPECT_TRUE(log_.codes().empty()) << log_.codes().front();
  }
}

// Each case prepares one obstacle and lets the program end by itself, without WM_CLOSE. The exit
// code is 0 here too, so the logged code and its insert are what tells the failures apart.
TEST_F(FrameTest, StartUpFailuresEndTheProgramWithTheirMessage) {
  struct Case {
    const char* name;
    std::function<void()> setUp;
    const char* code;
    std::string insert;
  };
  const Case cases[] = {
      {"registry without the key", [&] { registry_.createKey(false); }, "S052", ""},
      {"unknown language", [&] { registry("Francese"); }, "Q048", ""},
      {"missing local root",
       [&] {
         registry("Italiano");
         // Set after registry(), so that this value is the one that stands. The folder is not
         // created, and the message names the log file that was to be opened in it.
         registry_.set(true, "path local", roots_.local("missing"));
       },
       "F002", "FLOG.LOG"},
      {"unreadable options file",
       [&] {
         registry("Italiano");
         // A folder under the name of the options file: the name exists but cannot be opened as a
         // file.
         CreateDirectoryA(roots_.local("option.dat").c_str(), nullptr);
       },
       "F002", roots_.local("option.dat")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the values of the case before; otherwise a later case could start with a language or
    // a path that is not its own.
    registry_.clear();
    c.setUp();
    log_.clear();
    {
      // The run is over and destroyed at the end of this block, before the log and the session are
      // looked at.
      ProgramRun run;
      ASSERT_TRUE(run.waitForEnd());
      EXPECT_EQ(run.exitCode(), 0);
    }
    EXPECT_TRUE(logged(log_, c.code, c.insert)) << (log_.lines().empty() ? "" : log_.lines().front());
    EXPECT_EQ(frame::program.session, nullptr);
    // Just the last case creates this folder. For the others the call fails, and its result is
    // ignored.
    RemoveDirectoryA(roots_.local("option.dat").c_str());
  }
}

// The menu item of an opened database has the id CMD_FIRST_OPENED_DATABASE plus the database's
// code: 1 for "Leggi", 2 for "Sentenze". The check mark has to follow the current database through
// opening, the combo box and closing.
TEST_F(FrameTest, OpensSwitchesAndClosesDatabases) {
  test::FixtureDatabase second;
  // Has to differ from the code 1 of "Leggi", or the two databases would share a folder and a menu
  // item.
  second.code = 2;
  second.name = "Sentenze";
  second.fields = test::standardFields();
  second.records = {{{"Sentenza sul ricorso", "3", "20020101"}}};
  test::writeFixtureDatabase(roots_.databaseRoot(), second);
  registry("Italiano");
  ProgramRun run;
  HWND frame = run.waitForFrame();
  ASSERT_TRUE(frame);
  HMENU menu = GetMenu(frame);
  openDatabase(run, frame, "Leggi");
  settle(frame);
  EXPECT_TRUE(test::menuItemChecked(menu, CMD_FIRST_OPENED_DATABASE + 1));
  EXPECT_TRUE(test::menuItemEnabled(menu, CMD_CLOSE_DATABASE));
  EXPECT_TRUE(test::menuItemEnabled(menu, CMD_STANDARD_QUERY));
  openDatabase(run, frame, "Sentenze");
  settle(frame);
  // The mark has to leave the former database; two marked items would show two current ones.
  EXPECT_FALSE(test::menuItemChecked(menu, CMD_FIRST_OPENED_DATABASE + 1));
  EXPECT_TRUE(test::menuItemChecked(menu, CMD_FIRST_OPENED_DATABASE + 2));
  // Opening an opened database again adds no second item.
  openDatabase(run, frame, "Leggi");
  settle(frame);
  // Two opened databases on top of the menu's 9 entries make 11. A second item for "Leggi" would
  // make 12.
  EXPECT_EQ(GetMenuItemCount(GetSubMenu(menu, 0)), 9 + 2);
  HWND combo = frame::program.combo;
  ASSERT_TRUE(combo);
  EXPECT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 2);
  // Switching through the toolbar's combo box.
  const LRESULT item =
      SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("Sentenze"));
  // CB_SETCURSEL sends no CBN_SELCHANGE, so the notification a user's choice would cause is sent
  // by hand below. It opens no dialog and can be sent rather than posted: when it returns, the
  // switch is done.
  SendMessageA(combo, CB_SETCURSEL, item, 0);
  SendMessageA(frame, WM_COMMAND, MAKEWPARAM(CMD_DATABASE_COMBO, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
  EXPECT_EQ(currentDatabase(), "Sentenze");
  EXPECT_TRUE(test::menuItemChecked(menu, CMD_FIRST_OPENED_DATABASE + 2));
  EXPECT_FALSE(test::menuItemChecked(menu, CMD_FIRST_OPENED_DATABASE + 1));
  // Closing the current database.
  SendMessageA(frame, WM_COMMAND, CMD_CLOSE_DATABASE, 0);
  EXPECT_EQ(currentDatabase(), "");
  // GetMenuState gives -1 for an id the menu does not hold: the item has to be removed, not merely
  // unchecked.
  EXPECT_EQ(GetMenuState(menu, CMD_FIRST_OPENED_DATABASE + 2, MF_BYCOMMAND), static_cast<UINT>(-1));
  EXPECT_FALSE(test::menuItemEnabled(menu, CMD_CLOSE_DATABASE));
  EXPECT_FALSE(test::menuItemEnabled(menu, CMD_STANDARD_QUERY));
  EXPECT_TRUE(test::menuItemEnabled(menu, CMD_PERMISSIONS));
  // "Leggi" stays in the combo box as an opened database, but it does not become the current one
  // in place of the closed one.
  EXPECT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 1);
  // A cancelled choice changes nothing.
  PostMessageA(frame, WM_COMMAND, CMD_OPEN_DATABASE, 0);
  HWND dialog = run.waitForDialog(IDC_DATABASE_LIST);
  ASSERT_TRUE(dialog);
  PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
  // The name was empty before the dialog opened, so checking it proves something only after the
  // dialog has gone.
  ASSERT_TRUE(eventually([&] { return !IsWindow(dialog); }));
  EXPECT_EQ(currentDatabase(), "");
  PostMessageA(frame, WM_CLOSE, 0, 0);
  ASSERT_TRUE(run.waitForEnd());
  EXPECT_EQ(run.exitCode(), 0);
  EXPECT_TRUE(log_.codes().empty());
}

// Another user leaves the definition damaged: the next command reads it
// again, names it, and the frame then shows no current database, so that no
// command stays offered on a database the session no longer has.
TEST_F(FrameTest, ADefinitionThatCannotBeReadAgainLeavesNoCurrentDatabase) {
  registry("Italiano");
  ProgramRun run;
  HWND frame = startOnLeggi(run);
  ASSERT_TRUE(frame);
  HMENU menu = GetMenu(frame);
  ASSERT_TRUE(test::menuItemEnabled(menu, CMD_STANDARD_QUERY));
  const std::string definition = roots_.databaseRoot() + "\\tolm_001\\fdef.def";
  // Kept so that the last line of the test can put the definition back.
  const std::string whole = test::readFile(definition);
  // Leaves the first 40 bytes, which the program has to recognise as unreadable.
  test::writeFile(definition, whole.substr(0, 40));
  // The change shows in the file's creation time.
  HANDLE file = CreateFileA(definition.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  const FILETIME later{0x12345678, 0x01e00000};
  // Just the creation time is set; the null pointers leave the access and write times alone. The
  // handle was opened with FILE_WRITE_ATTRIBUTES, the right this call needs.
  ASSERT_TRUE(SetFileTime(file, &later, nullptr, nullptr));
  // Closed before the command runs, so that this handle does not stand in the way when the program
  // opens the file.
  CloseHandle(file);
  log_.clear();
  // Can be sent although this command normally opens a dialog: it stops at the unreadable
  // definition, so the call returns.
  SendMessageA(frame, WM_COMMAND, CMD_STANDARD_QUERY, 0);
  settle(frame);
  EXPECT_TRUE(logged(log_, "F003", definition)) << ::testing::PrintToString(log_.lines());
  {
    win::Locked<SessioneDB> s(frame::program.session);
    ASSERT_TRUE(s);
    // Code 0 means that the session has no current database.
    EXPECT_EQ(s->databaseCode, 0);
  }
  EXPECT_FALSE(test::menuItemEnabled(menu, CMD_STANDARD_QUERY));
  ASSERT_TRUE(frame::program.combo);
  // CB_ERR here means that no entry is selected.
  EXPECT_EQ(SendMessageA(frame::program.combo, CB_GETCURSEL, 0, 0), CB_ERR);
  PostMessageA(frame, WM_CLOSE, 0, 0);
  ASSERT_TRUE(run.waitForEnd());
  test::writeFile(definition, whole);
}

// The inner block is the first start and ends completely before the second begins, so the settings
// can pass between the two only through what the program stored.
TEST_F(FrameTest, QuerySettingsAreSavedAndReadAtTheNextStart) {
  registry("Italiano");
  {
    ProgramRun run;
    HWND frame = run.waitForFrame();
    ASSERT_TRUE(frame);
    openDatabase(run, frame, "Leggi");
    PostMessageA(frame, WM_COMMAND, CMD_QUERY_SETTINGS, 0);
    HWND dialog = run.waitForDialog(IDC_SETTINGS_FIELD);
    ASSERT_TRUE(dialog);
    char distance[8] = {};
    GetDlgItemTextA(dialog, IDC_SETTINGS_DISTANCE, distance, sizeof distance);
    // The distance shown while no record is stored for this database yet.
    EXPECT_STREQ(distance, "1");
    HWND fields = GetDlgItem(dialog, IDC_SETTINGS_FIELD);
    ASSERT_EQ(SendMessageA(fields, CB_GETCOUNT, 0, 0), 3);
    SendMessageA(fields, CB_SETCURSEL, 1, 0);
    char field[40] = {};
    // The name of the chosen entry is read from the list, to be compared with the stored record
    // below.
    SendMessageA(fields, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(field));
    SetDlgItemTextA(dialog, IDC_SETTINGS_DISTANCE, "5");
    CheckDlgButton(dialog, IDC_SETTINGS_CASE, BST_CHECKED);
    PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(commandDone(frame, dialog));
    // One header of 512 bytes and one record of 63 make 575.
    ASSERT_EQ(bytesOf(roots_.local("option.dat")).size(), 512u + 63u);
    const auto records = frame::decodeOptions(bytesOf(roots_.local("option.dat")));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].database, "Leggi");
    EXPECT_EQ(records[0].listField, field);
    EXPECT_EQ(records[0].distance, 5);
    EXPECT_EQ(records[0].caseFlag, 1);
    {
      win::Locked<SessioneDB> s(frame::program.session);
      // The check box also takes effect in the running session, not just at the next start.
      EXPECT_EQ(s->caseInsensitiveSearch, 1);
    }
    PostMessageA(frame, WM_CLOSE, 0, 0);
    ASSERT_TRUE(run.waitForEnd());
  }
  ProgramRun run;
  HWND frame = run.waitForFrame();
  ASSERT_TRUE(frame);
  openDatabase(run, frame, "Leggi");
  PostMessageA(frame, WM_COMMAND, CMD_QUERY_SETTINGS, 0);
  HWND dialog = run.waitForDialog(IDC_SETTINGS_FIELD);
  ASSERT_TRUE(dialog);
  char distance[8] = {};
  GetDlgItemTextA(dialog, IDC_SETTINGS_DISTANCE, distance, sizeof distance);
  EXPECT_STREQ(distance, "5");
  EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_SETTINGS_CASE), BST_CHECKED);
  // The entry chosen in the first run is selected again.
  EXPECT_EQ(SendDlgItemMessageA(dialog, IDC_SETTINGS_FIELD, CB_GETCURSEL, 0, 0), 1);
  // An emptied distance keeps the stored one; the second save overwrites the record.
  SetDlgItemTextA(dialog, IDC_SETTINGS_DISTANCE, "");
  CheckDlgButton(dialog, IDC_SETTINGS_CASE, BST_UNCHECKED);
  PostMessageA(dialog, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(commandDone(frame, dialog));
  ASSERT_EQ(frame::decodeOptions(bytesOf(roots_.local("option.dat"))).size(), 1u);
  EXPECT_EQ(frame::decodeOptions(bytesOf(roots_.local("option.dat")))[0].caseFlag, 0);
  EXPECT_EQ(frame::decodeOptions(bytesOf(roots_.local("option.dat")))[0].distance, 5);
  // Still 575 bytes; an appended record would give 638.
  EXPECT_EQ(bytesOf(roots_.local("option.dat")).size(), 512u + 63u);
  PostMessageA(frame, WM_CLOSE, 0, 0);
  ASSERT_TRUE(run.waitForEnd());
  EXPECT_EQ(run.exitCode(), 0);
}

// A damaged options file is no start-up failure: the frame comes up, no message is logged, and the
// whole records that can be used are kept.
TEST_F(FrameTest, DamagedOptionsFilesStartWithWhatTheyHold) {
  registry("Italiano");
  struct Case {
    const char* name;
    std::string bytes;
    bool descriptorForLeggi;
  };
  frame::OptionRecord leggi{"Leggi", "Titolo", {}, 1, 4};
  const auto header = frame::optionsHeader();
  const auto record = frame::encodeOptionRecord(leggi);
  std::string whole(header.begin(), header.end());
  whole.append(record.begin(), record.end());
  // `whole` has 575 bytes. Cut by one, the record is incomplete and dropped; with 30 bytes added,
  // the first record counts and the rest is too short for another. The garbage has the length of
  // two full records, 638 bytes, but must not yield a "Leggi".
  const Case cases[] = {
      {"shorter than its header", std::string(100, '\x7f'), false},
      {"header only", whole.substr(0, 512), false},
      {"record cut short", whole.substr(0, whole.size() - 1), false},
      {"fragment after a record", whole + std::string(30, '\xff'), true},
      {"garbage without terminators", std::string(512 + 63 * 2, 'Z'), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::writeFile(roots_.local("option.dat"), c.bytes);
    log_.clear();
    ProgramRun run;
    HWND frame = run.waitForFrame();
    ASSERT_TRUE(frame);
    {
      win::Locked<SessioneDB> s(frame::program.session);
      ASSERT_TRUE(s);
      // No database has been opened yet, so a descriptor found here comes from the file read at
      // the start.
      EXPECT_EQ(frame::cercaDatabase("Leggi", s->optionChain) != nullptr, c.descriptorForLeggi);
    }
    PostMessageA(frame, WM_CLOSE, 0, 0);
    ASSERT_TRUE(run.waitForEnd());
    EXPECT_EQ(run.exitCode(), 0);
    EXPECT_TRUE(log_.codes().empty());
  }
}

// Logs in with two profiles and compares the menu with their rights on "Leggi". The commands are
// then sent straight to the frame, which a disabled menu item does not prevent, so the refusal has
// to come from the command itself.
TEST_F(FrameTest, EveryCommandAsksTheGate) {
  test::writePermissions(roots_.databaseRoot(), test::permissionsFile(test::standardProfiles()));
  registry("Italiano");
  struct Command {
    int id;
    const char* code;
    const char* insert;
  };
  struct Case {
    const char* profile;
    const char* password;
    std::vector<std::pair<UINT, bool>> menu;  // item and its state after opening "Leggi"
    std::vector<Command> commands;
    bool query = false;  // Ctrl+Q passes the gate and opens the query library's dialog
    bool designer = false;  // the form designer passes the gate and opens
  };
  const Case cases[] = {
      // Search only on "Leggi".
      {"Mario",
       "rossi",
       {{244, true}, {226, false}, {215, false}, {250, false}, {254, false}, {258, false}, {278, false}},
       {{CMD_LINK_TO, "S082", ""},
        {CMD_GO_TO, "S082", ""},
        {CMD_INSERT_NEW, "S082", ""},
        {CMD_PERMISSIONS, "S082", ""},
        {CMD_HIERARCHIC_THESAURUS, "S082", ""}},
       true},
      // Every right but administration on "Leggi".
      {"Anna",
       "20characterspassword",
       {{244, true}, {226, true}, {215, true}, {253, true}, {254, true}, {258, false}},
       {{CMD_PERMISSIONS, "S082", ""},
        {CMD_QUERY_SETTINGS, "S082", ""}},
       false,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.profile);
    log_.clear();
    ProgramRun run;
    // Comes before the wait for the frame, because with a permissions file the program asks for
    // the login first.
    logIn(run, c.profile, c.password);
    HWND frame = run.waitForFrame();
    ASSERT_TRUE(frame);
    HMENU menu = GetMenu(frame);
    // A refused administration right at login says nothing.
    EXPECT_FALSE(test::menuItemEnabled(menu, CMD_DEFINITION_PROGRAM));
    EXPECT_TRUE(log_.codes().empty());
    openDatabase(run, frame, "Leggi");
    settle(frame);
    // Checked after the opening, since these rights belong to the database and not to the login
    // alone.
    for (const auto& [id, on] : c.menu) EXPECT_EQ(test::menuItemEnabled(menu, id), on) << id;
    for (const Command& command : c.commands) {
      log_.clear();
      // Sent, so that the refusal is in the log when the call returns. A command that passed the
      // gate into a dialog would hold the test here, which is why the permitted ones are posted
      // further down.
      SendMessageA(frame, WM_COMMAND, command.id, 0);
      EXPECT_TRUE(logged(log_, command.code, command.insert))
          << command.id << ": " << (log_.lines().empty() ? "nothing" : log_.lines().front());
    }
    if (c.designer) {
      // The form designer opens; it closes without saving.
      PostMessageA(frame, WM_COMMAND, CMD_INPUT_FORM_DESIGN, 0);
      HWND designer = run.waitForDialog(IDC_ENTRY_TOOLBAR);
      ASSERT_TRUE(designer) << ::testing::PrintToString(log_.lines());
      PostMessageA(designer, WM_COMMAND, IDCANCEL, 0);
      // IDCANCEL does not close the designer at once; it brings up this question, found by its own
      // IDCANCEL control, and the designer goes after the answer.
      HWND question = run.waitForDialog(IDCANCEL);
      ASSERT_TRUE(question);
      PostMessageA(question, WM_COMMAND, IDCANCEL, 0);
      EXPECT_TRUE(test::eventually([&] { return !IsWindow(designer); }));
    }
    // The saved searches ask no right: the recall dialog opens.
    PostMessageA(frame, WM_COMMAND, CMD_SEARCH_PROFILE, 0);
    HWND profiles = run.waitForDialog(IDC_PROFILE_LIST);
    EXPECT_TRUE(profiles);
    if (profiles) PostMessageA(profiles, WM_COMMAND, IDCANCEL, 0);
    // IsWindow(nullptr) is false, so if the dialog never came this passes at once and the failure
    // above stands alone.
    EXPECT_TRUE(test::eventually([&] { return !IsWindow(profiles); }));
    if (c.query) {
      PostMessageA(frame, WM_COMMAND, CMD_STANDARD_QUERY, 0);
      HWND query = run.waitForDialog(IDC_QL_FIELDS);
      EXPECT_TRUE(query);
      if (query) PostMessageA(query, WM_COMMAND, IDCANCEL, 0);
      EXPECT_TRUE(eventually([&] { return !query || !IsWindow(query); }));
    }
    PostMessageA(frame, WM_CLOSE, 0, 0);
    ASSERT_TRUE(run.waitForEnd());
    EXPECT_EQ(run.exitCode(), 0);
  }
}

// The private messages that the frame takes from other parts of the suite.
TEST_F(FrameTest, PrivateMessages) {
  registry("Italiano");
  ProgramRun run;
  HWND frame = run.waitForFrame();
  ASSERT_TRUE(frame);
  log_.clear();
  // Indexing of new records without an open database: nothing happens, the name block is not lost.
  HGLOBAL name = win::newText("T:\\dati.txt");
  // No requester is named in lParam. The message is sent, so its handler is finished when the log
  // is read.
  SendMessageA(frame, frame::kIndexNewRecordsMessage, reinterpret_cast<WPARAM>(name), 0);
  EXPECT_FALSE(logged(log_, "H003"));
  // Messages without an effect on the frame.
  for (UINT message : {frame::kFieldEditorMessage1, frame::kFieldEditorMessage2, frame::kQueryResultMessage,
                       frame::kIndexFixedFileMessage, frame::kBroadcastMessage}) {
    // Both parameters are zero, so the frame has to cope without a block or a window to work with.
    SendMessageA(frame, message, 0, 0);
  }
  EXPECT_TRUE(IsWindow(frame));
  PostMessageA(frame, WM_CLOSE, 0, 0);
  ASSERT_TRUE(run.waitForEnd());
  EXPECT_EQ(run.exitCode(), 0);
}

// Message 0xD03 indexes the named data file into the current database and
// tells the window in its lParam when it is done.
TEST_F(FrameTest, IndexesNewRecordsAndTellsTheRequester) {
  registry("Inglese");
  ProgramRun run;
  HWND frame = startOnLeggi(run);
  ASSERT_TRUE(frame);
  const std::string input = roots_.local("DBASE.DAT");
  test::writeFile(input, test::dumpInput({{"Legge sul bilancio", "20", "01022024"},
                                          {"Decreto sul bilancio regionale", "21", "02022024"}}));
  EXPECT_TRUE(indexThroughFrame(frame, input));
  EXPECT_TRUE(logged(log_, "H004", "2")) << ::testing::PrintToString(log_.lines());
  // Successful indexing consumes the data file.
  EXPECT_EQ(GetFileAttributesA(input.c_str()), INVALID_FILE_ATTRIBUTES);
  {
    win::Locked<SessioneDB> s(frame::program.session);
    // The two new records take the numbers 3 and 4, so the next free one is 5.
    EXPECT_EQ(s->nextRecord, 5);
    EXPECT_NE(s->currentResult, nullptr);
  }
  const std::string definition = test::readFile(roots_.databaseRoot() + "\\tolm_001\\fdef.def");
  // The same number has to be in the definition on disk, not just in the session.
  EXPECT_EQ(unpackLong(definition.data() + definition::kNextRecord), 5);
  PostMessageA(frame, WM_CLOSE, 0, 0);
  ASSERT_TRUE(run.waitForEnd());
}

// A record handed off by data entry in tolmdoc.tmp, indexed through 0xD03:
// the query engine then finds it by a word and by its number, and the
// number handed off again is refused as a duplicate.
TEST_F(FrameTest, AHandedOffRecordIsIndexedAndFound) {
  registry("Inglese");
  ProgramRun run;
  HWND frame = startOnLeggi(run);
  ASSERT_TRUE(frame);
  // Collects the messages of the hand-off and of the uniqueness check. The comparison near the end
  // expects exactly one, so the hand-off must have caused none.
  test::RecordingEntryHost host;
  const std::string handOff = roots_.local(fdati::kHandOffName);
  ASSERT_EQ(fdati::writeHandOff(test::platformFileSystem(), handOff,
                                fdati::composeBody({"Legge sulla caccia", "30", "03032024"}), host),
            1);
  EXPECT_TRUE(indexThroughFrame(frame, handOff));
  EXPECT_TRUE(logged(log_, "H003")) << ::testing::PrintToString(log_.lines());  // "1 record indexed"
  EXPECT_EQ(GetFileAttributesA(handOff.c_str()), INVALID_FILE_ATTRIBUTES);
  // The reply can arrive while the frame is still inside its handler; the search below uses the
  // session and has to wait for that to end.
  settle(frame);

  HMODULE helvar = LoadLibraryA("helvar.dll");
  ASSERT_NE(helvar, nullptr);
  // The step through void (*)() is the usual way to change a function pointer's type without a
  // compiler warning.
  auto search = reinterpret_cast<PFN_search>(reinterpret_cast<void (*)()>(GetProcAddress(helvar, "search")));
  ASSERT_NE(search, nullptr);
  for (const char* query : {"TIT='caccia'#", "NUM='30'#"}) {
    // Runs on the test's thread with the program's session handle. The session is locked only
    // after the search has returned, to look at its result.
    EXPECT_EQ(search(query, frame::program.session, nullptr, 1), 1) << query;
    win::Locked<SessioneDB> s(frame::program.session);
    // The bitmap's size follows from this number, so it is asserted before the bitmap is read.
    // With 4 as the next number, the new record is number 3.
    ASSERT_EQ(s->nextRecord, 4);
    EXPECT_TRUE(results::contains(std::span<const uint8_t>(s->currentResult, results::bitmapSize(4)), 3)) << query;
  }
  FreeLibrary(helvar);

  auto fields = test::standardFields();
  // Set on a local copy of the fields: the check for duplicates applies to this call, not to the
  // stored definition.
  fields[1].checks.noDuplicates = true;
  const entry::EntryDatabase db{test::platformFileSystem(), roots_.databaseRoot() + "\\tolm_001", '\\', fields, host,
                                "", 0};
  // Fields count from 1 here, so field 2 is fields[1], "Numero". The result 0 is the refusal, and
  // Q046 names the value and the field.
  EXPECT_EQ(entry::controllaUnico(db, 2, "30"), 0);
  EXPECT_EQ(host.messages, std::vector<std::string>{"Q046 30 Numero"});
  PostMessageA(frame, WM_CLOSE, 0, 0);
  ASSERT_TRUE(run.waitForEnd());
}

// The command line "aggiornamento,<database>,<file>" opens the database and
// indexes the file through the same hand-off, once the program is up.
TEST_F(FrameTest, CommandLineIndexesItsDataFile) {
  registry("Italiano");
  // Written before the start, unlike in startOnLeggi(): here the indexing begins without a further
  // step of the test, so the image list has to be ready by then.
  test::writeFile(roots_.databaseRoot() + "\\tolm_001\\fimg.ind", "");
  const std::string input = roots_.local("DBASE.DAT");
  test::writeFile(input, test::dumpInput({{"Legge sul bilancio", "20", "01022024"},
                                          {"Decreto sul bilancio regionale", "21", "02022024"}}));
  // Cleared before the program starts, since its message may come at any moment afterwards.
  log_.clear();
  ProgramRun run("aggiornamento,Leggi," + input);
  HWND frame = run.waitForFrame();
  ASSERT_TRUE(frame);
  // No window of the test is told when this indexing ends, so the logged message is the sign to
  // wait for.
  EXPECT_TRUE(eventually([&] { return logged(log_, "H004", "2"); }, 30)) << ::testing::PrintToString(log_.lines());
  // The message can be logged before the handler has finished; the file and the session are
  // checked after it.
  settle(frame);
  EXPECT_EQ(GetFileAttributesA(input.c_str()), INVALID_FILE_ATTRIBUTES);
  {
    win::Locked<SessioneDB> s(frame::program.session);
    EXPECT_STREQ(s->databaseName, "Leggi");
    EXPECT_EQ(s->nextRecord, 5);
  }
  PostMessageA(frame, WM_CLOSE, 0, 0);
  ASSERT_TRUE(run.waitForEnd());
  EXPECT_EQ(run.exitCode(), 0);
}

}  // namespace
}  // namespace tolmeris
