// The saved-search dialogs of silvane.dll, loaded by name and driven from a
// second thread: saving the query of an owner window, recalling a search of
// any database, relabelling and withdrawing; what each leaves in profile.ini.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "dialog_driver.h"
#include "test_support.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/silvane.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/waiting_file_system.h"
#include "tolmeris/win/win32_file_system.h"
#include "win_test_support.h"

namespace tolmeris {
namespace {

using profiles::SavedSearch;

// Builds the record a test expects or writes. The offset is not set here, and listed() zeroes it
// in what it reads, so comparisons rest on the four texts.
SavedSearch saved(const std::string& db, const std::string& label, const std::string& shown,
                  const std::string& engine = "TXT=regione") {
  SavedSearch s;
  s.database = db;
  s.label = label;
  s.shown = shown;
  s.engine = engine;
  return s;
}

// Posted, not sent: a click on Modify opens a second modal dialog inside the handler, and a sent
// message would block the script until that dialog closed. The effect therefore comes later, and
// scripts poll for it with test::eventually.
void click(HWND dialog, int id) {
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// Sent, so the selection stands when this returns. LB_SETCURSEL raises no LBN_SELCHANGE; the
// dialog learns of the choice when it asks the list.
void select(HWND dialog, int index) {
  SendDlgItemMessageA(dialog, IDC_PROFILE_LIST, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

// Reads the list line by line from the script's thread. Each message is answered separately, so
// the result may mix two states of the list; callers that expect a change compare repeatedly until
// it settles.
std::vector<std::string> entries(HWND dialog) {
  HWND list = GetDlgItem(dialog, IDC_PROFILE_LIST);
  std::vector<std::string> out;
  const LRESULT n = SendMessageA(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    // The list may be rebuilt meanwhile: an entry gone reads as "".
    const LRESULT length = SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
    // LB_ERR is -1: the size is then 0 + 1, one zero byte. A length of 5 gives 6 bytes, room for
    // the terminator.
    std::string text(static_cast<size_t>(std::max<LRESULT>(length, 0)) + 1, '\0');
    if (length < 0 || SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data())) < 0)
      text.clear();
    // Going through c_str() drops the terminator's byte; with it kept, the string would be one
    // character longer and equal to no expected text.
    out.push_back(text.c_str());
  }
  return out;
}

// An index past the end gives "", so a polling script can ask for a line while the list is still
// being refilled.
std::string entry(HWND dialog, size_t i) {
  const std::vector<std::string> all = entries(dialog);
  return i < all.size() ? all[i] : "";
}

// LB_ERR (-1) when no line is selected.
LRESULT selection(HWND dialog) { return SendDlgItemMessageA(dialog, IDC_PROFILE_LIST, LB_GETCURSEL, 0, 0); }

std::string text(HWND dialog, int id) {
  char buffer[2048] = {};
  GetDlgItemTextA(dialog, id, buffer, sizeof buffer);
  return buffer;
}

// Gives each test its own temporary folder, session, Italian resource set and freshly loaded
// silvane.dll, so profile.ini does not exist until a test or a dialog writes it. The dialogs run
// through run(), and listed() then tells what reached the disk.
class Silvane : public ::testing::Test {
 protected:
  void SetUp() override {
    // profile.ini lives in this folder, which must exist before write() or a dialog creates the
    // file.
    CreateDirectoryA(dir_.file("local").c_str(), nullptr);
    open("pelith.dll", kLanguageItalian);
    silvane_ = LoadLibraryA("silvane.dll");
    ASSERT_TRUE(silvane_);
  }
  void TearDown() override {
    if (silvane_) FreeLibrary(silvane_);
    if (resources_) FreeLibrary(resources_);
    // owner() is called from the test body, on the same thread as TearDown; a window can be
    // destroyed only by the thread that created it.
    if (owner_) DestroyWindow(owner_);
  }

  // Points the session at one language: its message file is copied under the database root and its
  // resource DLL loaded. A language other than Greek or English gets the Italian messages. Can be
  // called again to switch language.
  void open(const char* resources, int32_t language) {
    const char* messages = language == kLanguageGreek     ? "fmsggre.fus"
                           : language == kLanguageEnglish ? "fmsging.fus"
                                                          : "fmsgita.fus";
    CreateDirectoryA(dir_.file("tolm_000").c_str(), nullptr);
    test::writeFile(dir_.file("tolm_000") + "\\" + messages, test::readFile(test::builtSystemFile(messages)));
    session_.setDatabaseRoot(dir_.path());
    session_.setLocalRoot(dir_.file("local"));
    session_.setLanguage(language);
    // On a second call the previous set is released first. The session still holds the old handle
    // until the assignment below, so no dialog may be running here.
    if (resources_) FreeLibrary(resources_);
    resources_ = LoadLibraryA(resources);
    win::Locked<SessioneDB> s(session_.handle());
    s->resourceLibrary = resources_;
    // The save dialog files a query under this name: the records the tests expect from it carry
    // "Leggi".
    std::snprintf(s->databaseName, sizeof s->databaseName, "Leggi");
  }

  std::string path() const { return dir_.file("local") + "\\profile.ini"; }
  void write(const std::vector<SavedSearch>& searches) {
    for (const SavedSearch& s : searches)
      ASSERT_EQ(profiles::appendProfile(win::win32FileSystem(), path(), s), profiles::Outcome::done);
  }
  // Reads the file anew on each call, so it shows what is on disk and not what a dialog displays.
  std::vector<SavedSearch> listed() {
    profiles::Walk w;
    profiles::readProfiles(win::win32FileSystem(), path(), &w);
    std::vector<SavedSearch> out = profiles::listed(w);
    for (auto& s : out) s.offset = 0;
    return out;
  }

  // A top-level window standing for the query dialog, its control 300 the
  // shown query text.
  HWND owner(const std::string& shown) {
    // Created without WS_VISIBLE, so it stays hidden; the dialog needs only its handle and the
    // text of its child control.
    owner_ = CreateWindowExA(0, "STATIC", "query", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr, nullptr,
                             nullptr);
    // For a child window the menu argument carries the control's id.
    CreateWindowExA(0, "EDIT", shown.c_str(), WS_CHILD, 0, 0, 200, 20, owner_,
                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(300)), nullptr, nullptr);
    return owner_;
  }

  // Runs the dialog `name` with the export of the same role while `script`
  // works it from another thread; its result.
  INT_PTR run(const char* name, const char* procedure, LPARAM param, HWND parent,
              const std::function<void(HWND, DWORD)>& script, int control = IDC_PROFILE_LIST) {
    auto proc = reinterpret_cast<DLGPROC>(reinterpret_cast<void*>(GetProcAddress(silvane_, procedure)));
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this function has a
    // result.
    EXPECT_TRUE(proc);
    // DialogBoxParamA blocks until the dialog ends, which is why the script needs a thread of its
    // own. It also returns -1 when the dialog cannot be created, the same number the procedures
    // use for failure.
    return test::runDriven([&] { return DialogBoxParamA(resources_, name, parent, proc, param); },
                           [&](DWORD thread) {
                             // `control` tells which dialog to wait for. The save dialog is
                             // recognised by its label field, so its callers pass
                             // IDC_PROFILE_LABEL instead of the default list. If none appears, the
                             // script is skipped.
                             HWND dialog = test::waitDialog(thread, control);
                             if (dialog) script(dialog, thread);
                           });
  }

  test::TempDir dir_;
  test::Session session_;
  HMODULE resources_ = nullptr;
  HMODULE silvane_ = nullptr;
  HWND owner_ = nullptr;
};

TEST_F(Silvane, SavesTheOwnersQueryUnderALabel) {
  test::MessageLog log;
  // The final '#' is there on purpose: the saved record must lack it, while the caller's block
  // must still have it afterwards.
  HGLOBAL engine = win::newText("TXT=regione;TIT=decreto#");
  ParametriProfilo param{session_.handle(), engine};
  HWND query = owner("TXT='regione' AND TIT='decreto'");
  // An empty label is refused with "Q003" and the dialog stays.
  const INT_PTR r = run("InserisciProfilo", "ProfiliProc", reinterpret_cast<LPARAM>(&param), query,
                        [&](HWND dialog, DWORD) {
                          EXPECT_EQ(text(dialog, IDC_PROFILE_QUERY), "TXT='regione' AND TIT='decreto'");
                          click(dialog, IDOK);
                          // The refusal must be seen before the label is filled in. Otherwise the
                          // first OK, still in the queue, could find "decreti regionali" already
                          // there and save without any Q003.
                          EXPECT_TRUE(test::eventually([&] { return !log.codes().empty(); }));
                          EXPECT_TRUE(IsWindow(dialog));
                          SetDlgItemTextA(dialog, IDC_PROFILE_LABEL, "decreti regionali");
                          click(dialog, IDOK);
                        }, IDC_PROFILE_LABEL);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(log.codes(), std::vector<std::string>{"Q003"});
  EXPECT_EQ(listed(), (std::vector<SavedSearch>{saved("Leggi", "decreti regionali", "TXT='regione' AND TIT='decreto'",
                                                      "TXT=regione;TIT=decreto")}));
  // The caller's engine text is left as it was.
  EXPECT_EQ(win::blockText(engine), "TXT=regione;TIT=decreto#");
  // The dialog does not take over the engine text; the caller frees it.
  GlobalFree(engine);
}

TEST_F(Silvane, AnEmptyQueryBeepsAndSavesNothing) {
  test::MessageLog log;
  // Nothing to save on either side: no engine text here, and an empty shown query in the owner
  // window below.
  ParametriProfilo param{session_.handle(), nullptr};
  auto proc = reinterpret_cast<DLGPROC>(reinterpret_cast<void*>(GetProcAddress(silvane_, "ProfiliProc")));
  // Called directly, without a script: the dialog has to end by itself with 0, and if it stayed
  // open this call would not return.
  EXPECT_EQ(DialogBoxParamA(resources_, "InserisciProfilo", owner(""), proc, reinterpret_cast<LPARAM>(&param)), 0);
  EXPECT_EQ(log.beeps(), 1);
  EXPECT_FALSE(test::platformFileSystem().exists(path()));
}

TEST_F(Silvane, RecallListsEveryDatabaseAndReturnsTheBlock) {
  // 454 characters, longer than the recall block's query field takes. The list must show the text
  // whole, while the block returns the first 399 characters, so "FINE" is cut off.
  const std::string longShown = std::string(450, 'x') + "FINE";
  write({saved("Leggi", "prima", "TXT='a'", "TXT=a"), saved("Altro archivio", "seconda", longShown, "E2")});
  HGLOBAL block = nullptr;
  const INT_PTR r = run("CercaProfili", "CercaProfiliProc", reinterpret_cast<LPARAM>(session_.handle()), nullptr,
                        [&](HWND dialog, DWORD) {
                          // Both databases are listed although the session is on "Leggi", and the
                          // lines start out showing the queries, not the labels.
                          EXPECT_EQ(entries(dialog), (std::vector<std::string>{"[Leggi] - TXT='a'",
                                                                               "[Altro archivio] - " + longShown}));
                          EXPECT_EQ(selection(dialog), 0);
                          EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_PROFILE_SHOW_QUERY), BST_CHECKED);
                          click(dialog, IDC_PROFILE_SHOW_LABEL);
                          // Waits until the list has been refilled with labels, so that the
                          // selection below is made on the new lines.
                          EXPECT_TRUE(test::eventually([&] {
                            return entries(dialog) ==
                                   std::vector<std::string>{"[Leggi] - prima", "[Altro archivio] - seconda"};
                          }));
                          select(dialog, 1);
                          // Stands in for a double click on the list. The notification carries no
                          // line number, so the line must be selected first.
                          PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_PROFILE_LIST, LBN_DBLCLK),
                                       reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDC_PROFILE_LIST)));
                        });
  // Stops here on 0 or -1, neither of which is a handle that could be locked or freed.
  ASSERT_GT(r, 0);
  block = reinterpret_cast<HGLOBAL>(r);
  EXPECT_EQ(GlobalSize(block), sizeof(ProfiloRicerca));
  {
    win::Locked<ProfiloRicerca> p(block);
    // The label field comes back empty, although the chosen search is labelled "seconda".
    EXPECT_EQ(p->etichetta[0], '\0');
    EXPECT_EQ(std::string(p->query), longShown.substr(0, 399));
    EXPECT_EQ(std::string(p->nomeDB), "Altro archivio");
    // The engine text is a block of its own inside the recall block. It has to be freed while its
    // handle can still be read, before the outer block goes.
    HGLOBAL engine = static_cast<HGLOBAL>(p->testoQuery);
    EXPECT_EQ(win::blockText(engine), "E2");
    GlobalFree(engine);
  }
  GlobalFree(block);
}

TEST_F(Silvane, RecallFromNoFileListsNothingAndOkWaits) {
  const INT_PTR r = run("CercaProfili", "CercaProfiliProc", reinterpret_cast<LPARAM>(session_.handle()), nullptr,
                        [&](HWND dialog, DWORD) {
                          EXPECT_TRUE(entries(dialog).empty());
                          click(dialog, IDOK);
                          // That nothing happens cannot be polled for, so the script gives OK a
                          // fixed time to take effect and then checks that the dialog is still up.
                          Sleep(300);
                          EXPECT_TRUE(IsWindowVisible(dialog));
                          click(dialog, IDCANCEL);
                        });
  EXPECT_EQ(r, 0);
}

TEST_F(Silvane, RelabelKeepsTheSelectionAndRefusesATakenLabel) {
  test::MessageLog log;
  // Three distinct labels, the last in another database, so that a clash across databases can be
  // tried as well.
  write({saved("Leggi", "uno", "Q1"), saved("Leggi", "due", "Q2"), saved("Altro", "tre", "Q3")});
  const INT_PTR r = run("ModProfiliP", "ModProfiliProc", reinterpret_cast<LPARAM>(session_.handle()), nullptr,
                        [&](HWND dialog, DWORD thread) {
                          click(dialog, IDC_PROFILE_SHOW_LABEL);
                          EXPECT_TRUE(test::eventually([&] { return entry(dialog, 0) == "[Leggi] - uno"; }));
                          select(dialog, 1);
                          click(dialog, IDC_PROFILE_MODIFY);
                          // The change dialog runs on the same thread as the list dialog. It is
                          // told apart by IDC_PROFILE_LAYOUT, a control the list dialog is not
                          // expected to have.
                          HWND edit = test::waitDialog(thread, IDC_PROFILE_LAYOUT);
                          // Inside the script ASSERT leaves just the lambda; the checks after
                          // run() still take place.
                          ASSERT_TRUE(edit);
                          EXPECT_EQ(text(edit, IDC_PROFILE_LABEL), "due");
                          EXPECT_EQ(text(edit, IDC_PROFILE_QUERY), "Q2");
                          EXPECT_FALSE(IsWindowEnabled(GetDlgItem(edit, IDC_PROFILE_LAYOUT)));
                          // Its own label, and another entry's: a beep, the dialog stays.
                          click(edit, IDOK);
                          SetDlgItemTextA(edit, IDC_PROFILE_LABEL, "tre");
                          click(edit, IDOK);
                          // Both refusals must have been handled before "nuova" is typed, or a
                          // waiting OK would accept the new label and the count would stop short
                          // of 2. "tre" belongs to "Altro", so a label is refused even when
                          // another database uses it.
                          EXPECT_TRUE(test::eventually([&] { return log.beeps() == 2; }));
                          EXPECT_TRUE(IsWindow(edit));
                          SetDlgItemTextA(edit, IDC_PROFILE_LABEL, "nuova");
                          click(edit, IDOK);
                          // On screen the changed search keeps its line, index 1. In the file its
                          // record moves to the end, as the order uno, tre, nuova below shows.
                          EXPECT_TRUE(test::eventually([&] { return entry(dialog, 1) == "[Leggi] - nuova"; }));
                          EXPECT_EQ(selection(dialog), 1);
                          click(dialog, IDOK);
                        });
  EXPECT_EQ(r, 1);
  EXPECT_EQ(listed(), (std::vector<SavedSearch>{saved("Leggi", "uno", "Q1"), saved("Altro", "tre", "Q3"),
                                                saved("Leggi", "nuova", "Q2")}));
}

TEST_F(Silvane, WithdrawalTakesTheChosenLabelsRecord) {
  test::MessageLog log;
  // Same database and same query: in the opening view both lines read "[Leggi] - Q", so only the
  // position can tell which record to remove. Index 1 must take "secondo" and leave "primo".
  write({saved("Leggi", "primo", "Q"), saved("Leggi", "secondo", "Q")});
  const INT_PTR r = run("ModProfiliP", "ModProfiliProc", reinterpret_cast<LPARAM>(session_.handle()), nullptr,
                        [&](HWND dialog, DWORD) {
                          select(dialog, 1);
                          click(dialog, IDC_PROFILE_DELETE);
                          EXPECT_TRUE(test::eventually([&] { return entries(dialog).size() == 1; }));
                          // An index of -1 clears the selection; Delete then beeps and removes
                          // nothing.
                          SendDlgItemMessageA(dialog, IDC_PROFILE_LIST, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
                          click(dialog, IDC_PROFILE_DELETE);
                          EXPECT_TRUE(test::eventually([&] { return log.beeps() == 1; }));
                          click(dialog, IDCANCEL);
                        });
  // Cancel returns 0 but does not bring the withdrawn search back: the file has already lost it.
  EXPECT_EQ(r, 0);
  EXPECT_EQ(listed(), std::vector<SavedSearch>{saved("Leggi", "primo", "Q")});
}

TEST_F(Silvane, ModifyWithoutASelectionEndsTheList) {
  write({saved("Leggi", "uno", "Q1")});
  const INT_PTR r = run("ModProfiliP", "ModProfiliProc", reinterpret_cast<LPARAM>(session_.handle()), nullptr,
                        [&](HWND dialog, DWORD) {
                          SendDlgItemMessageA(dialog, IDC_PROFILE_LIST, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
                          // No closing click is needed. Modify without a selection ends the dialog
                          // with -1, unlike Delete, which beeps and leaves it open.
                          click(dialog, IDC_PROFILE_MODIFY);
                        });
  EXPECT_EQ(r, -1);
}

// Pictures of the four dialogs, into TOLMERIS_PICTURES, in the language
// TOLMERIS_PICTURE_LANGUAGE names, or in all three.
// Another user holding profile.ini: a save waits for the file (and gives up
// when the user does, leaving the file as it was); two users saving at once
// each append whole records, none lost.
TEST_F(Silvane, SavesWaitForOtherUsersOfTheFile) {
  // The wait dialog comes from the session's language set, as in the program.
  initLib(nullptr, GetModuleHandleA(nullptr), session_.handle());
  // Undoes initLib when the test ends, also when an ASSERT returns early, so that the library does
  // not keep the handle of a session that is about to be destroyed.
  struct Unlink {
    ~Unlink() { initLib(nullptr, nullptr, nullptr); }
  } unlink;
  write({saved("Leggi", "primo", "A")});
  const std::string before = test::readFile(path());
  struct Case {
    test::HeldFile::Hold hold;
    int holdMs;
    bool giveUp;
    profiles::Outcome outcome;
  };
  // The first holder keeps the file for 60 seconds, so the save can end soon only by giving up.
  // The second lets go after 1.5 seconds, and the save must then succeed without help.
  const Case cases[] = {
      {test::HeldFile::Hold::exclusive, 60000, true, profiles::Outcome::gaveUp},
      {test::HeldFile::Hold::reader, 1500, false, profiles::Outcome::done},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.giveUp ? "gave up" : "waited");
    profiles::Outcome o{};
    bool seen = false;
    {
      // The holder and the watcher live just for this block. The file has to be released before it
      // is read back below, and `seen` copied out before the watcher is gone.
      test::HeldFile held(path(), c.hold, c.holdMs);
      test::DialogWatcher watcher(c.giveUp);
      o = profiles::appendProfile(*win::makeWaitingFileSystem(nullptr), path(), saved("Leggi", "secondo", "B"));
      seen = watcher.seen();
    }
    EXPECT_EQ(o, c.outcome);
    if (c.giveUp) {
      EXPECT_TRUE(seen);
      EXPECT_EQ(test::readFile(path()), before);
    }
  }
  // Both cases try to save the same "secondo". It appears once, because the attempt that was given
  // up left no record.
  EXPECT_EQ(listed(), (std::vector<SavedSearch>{saved("Leggi", "primo", "A"), saved("Leggi", "secondo", "B")}));

  constexpr int kEach = 25;
  std::vector<std::thread> users;
  for (const char* user : {"anna", "bruno"})
    users.emplace_back([this, user] {
      // One file system object per thread, so that the two users share nothing but the file on
      // disk.
      auto files = win::makeWaitingFileSystem(nullptr);
      for (int i = 0; i < kEach; ++i) {
        const std::string n = std::to_string(i);
        EXPECT_EQ(profiles::appendProfile(*files, path(), saved("Leggi", user + n, user + n, "E" + n)),
                  profiles::Outcome::done);
      }
    });
  // The threads use the fixture and report into this test, so they must finish before the file is
  // counted.
  for (auto& u : users) u.join();
  const std::vector<SavedSearch> all = listed();
  // Two records from the cases above plus 25 for each of two users: 52.
  ASSERT_EQ(all.size(), 2u + 2 * kEach);
  for (const char* user : {"anna", "bruno"}) {
    // The two users' records may interleave in any way. Filtering by name and counting up checks
    // each user alone: anna0, then anna1, up to anna24. "primo" and "secondo" begin with neither
    // name and are passed over.
    int next = 0;  // each user's records whole and in the order saved
    for (const SavedSearch& s : all)
      if (s.label.starts_with(user)) {
        const std::string n = std::to_string(next++);
        EXPECT_EQ(s, saved("Leggi", user + n, user + n, "E" + n));
      }
    // The loop would pass with no records found at all; this makes sure that 25 were seen.
    EXPECT_EQ(next, kEach) << user;
  }
}

// The DISABLED_ prefix keeps this out of normal runs; Google Test runs it when asked to include
// disabled tests.
TEST_F(Silvane, DISABLED_Pictures) {
  const char* folder = std::getenv("TOLMERIS_PICTURES");
  ASSERT_TRUE(folder);
  const char* only = std::getenv("TOLMERIS_PICTURE_LANGUAGE");
  write({saved("Leggi", "decreti regionali", "TXT='regione' AND TIT='decreto'"),
         saved("Archivio legislativo", "salute", "ENT='Ministero della salute'")});
  for (auto [resources, language, tag, name] : {std::tuple{"pelith.dll", kLanguageItalian, "ita", "Italiano"},
                                                std::tuple{"sanvith.dll", kLanguageEnglish, "ing", "Inglese"},
                                                std::tuple{"morvith.dll", kLanguageGreek, "gre", "Greco"}}) {
    // `only` is compared with the Italian names, such as "Inglese"; when the variable is unset, no
    // language is skipped.
    if (only && std::string(only) != name) continue;
    open(resources, language);
    const std::string at = std::string(folder) + "/";
    // The engine text can stay null because the script does not press OK, so nothing is saved.
    ParametriProfilo param{session_.handle(), nullptr};
    HWND query = owner("TXT='regione' AND TIT='decreto'");
    run("InserisciProfilo", "ProfiliProc", reinterpret_cast<LPARAM>(&param), query,
        [&](HWND dialog, DWORD) {
          SetDlgItemTextA(dialog, IDC_PROFILE_LABEL, "decreti");
          // Leaves the dialog time to paint the new label before the picture is taken.
          Sleep(300);
          test::savePicture(dialog, at + "profile_save_" + tag + ".png");
          Sleep(2000);
        }, IDC_PROFILE_LABEL);
    DestroyWindow(owner_);
    // Cleared because owner() will overwrite it in the next round, and TearDown would otherwise
    // destroy the same window again.
    owner_ = nullptr;
    run("CercaProfili", "CercaProfiliProc", reinterpret_cast<LPARAM>(session_.handle()), nullptr,
        [&](HWND dialog, DWORD) {
          Sleep(300);
          test::savePicture(dialog, at + "profile_search_" + tag + ".png");
          Sleep(2000);
        });
    run("ModProfiliP", "ModProfiliProc", reinterpret_cast<LPARAM>(session_.handle()), nullptr,
        [&](HWND dialog, DWORD thread) {
          Sleep(300);
          test::savePicture(dialog, at + "profile_list_" + tag + ".png");
          Sleep(2000);
          // This depends on a line being selected when the list opens: without one, Modify ends
          // the dialog, no change dialog appears and its picture is skipped.
          click(dialog, IDC_PROFILE_MODIFY);
          HWND edit = test::waitDialog(thread, IDC_PROFILE_LAYOUT);
          Sleep(300);
          if (edit) test::savePicture(edit, at + "profile_change_" + tag + ".png");
          Sleep(2000);
        });
  }
}

}  // namespace
}  // namespace tolmeris
