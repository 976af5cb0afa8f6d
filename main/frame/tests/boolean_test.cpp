// The boolean operations of command 248 on two session windows of the
// fixture database "Leggi" (records 1 and 2): the dialog lists the query
// sessions by their windows, the complement leaves folder B out, and the
// combination is shown in folder A, folder B or a new session.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "frame.h"
#include "program_run.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/win/global_memory.h"

namespace tolmeris {
namespace {

using test::eventually;
using test::logged;
using test::MessageLog;
using test::ProgramRun;
using test::Roots;
using test::ScratchRegistry;

// Saves the screen as opbool_<language>.png in TOLMERIS_SCREENSHOT_DIR (a
// folder of the machine that runs Wine) when that is set and Wine runs in
// that language's code page (TOLMERIS_LANGUAGE), once `dialog` is painted.
void screenshot(HWND dialog, const std::string& language) {
  char folder[MAX_PATH] = {}, running[32] = {};
  if (!GetEnvironmentVariableA("TOLMERIS_SCREENSHOT_DIR", folder, sizeof folder)) return;
  if (GetEnvironmentVariableA("TOLMERIS_LANGUAGE", running, sizeof running) && language != running) return;
  EXPECT_TRUE(test::saveScreen(std::string(folder) + "/opbool_" + language + ".png", dialog)) << language;
}

using test::shownBy;

class BooleanTest : public ::testing::Test {
 protected:
  // The program on "Leggi" with two sessions: the first holds records
  // `first` (a bit mask of records 1 and 2), the second `second`.
  void twoSessions(ProgramRun& run, HWND frame, uint8_t first, uint8_t second) {
    test::openDatabase(run, frame, "Leggi", 1);
    for (uint8_t set : {first, second}) {
      {
        win::Locked<SessioneDB> s(frame::program.session);
        ASSERT_TRUE(s && s->currentResult);
        s->currentResult[0] = set;
      }
      const int before = frame::sessionCount();
      PostMessageA(frame, frame::kQueryResultMessage, 0, 0);
      HWND result = run.waitForDialog(IDC_RESULT_COUNT);
      ASSERT_TRUE(result);
      PostMessageA(result, WM_COMMAND, IDC_RESULT_VIEW, 0);
      ASSERT_TRUE(eventually([&] {
        HWND session = frame::finestraDaOrdinale(static_cast<uint16_t>(before + 1));
        return session && shownBy(session).record > 0;
      }));
    }
    a_ = frame::finestraDaOrdinale(1);
    b_ = frame::finestraDaOrdinale(2);
  }
  HWND openDialog(ProgramRun& run, HWND frame) {
    PostMessageA(frame, WM_COMMAND, CMD_BOOLEAN_OPERATIONS, 0);
    return run.waitForDialog(IDC_OPBOOL_FOLDER_A);
  }
  // Chooses the line of `session` in list `id`.
  static bool choose(HWND dialog, int id, HWND session) {
    HWND combo = GetDlgItem(dialog, id);
    const LRESULT count = SendMessageA(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
      if (SendMessageA(combo, CB_GETITEMDATA, i, 0) == reinterpret_cast<LRESULT>(session)) {
        SendMessageA(combo, CB_SETCURSEL, i, 0);
        return true;
      }
    }
    return false;
  }
  static void click(HWND dialog, int id) { SendMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

  MessageLog log_;
  Roots roots_;
  ScratchRegistry registry_;
  HWND a_ = nullptr;
  HWND b_ = nullptr;
};

TEST_F(BooleanTest, TwoSessionsCombineIntoTheChosenFolder) {
  const struct {
    const char* language;
    uint8_t first, second;  // the sessions' records (bit 0 record 1)
    int operation;
    int destination;   // the button pressed last before OK
    int sessionsAfter;
    int shownIn;       // ordinal of the session that shows the combination
    std::vector<int32_t> records;
  } cases[] = {
      {"Italiano", 0x03, 0x02, IDC_OPBOOL_INTERSECTION, IDC_OPBOOL_IN_A, 2, 1, {2}},
      {"Italiano", 0x01, 0x02, IDC_OPBOOL_UNION, IDC_OPBOOL_IN_B, 2, 2, {1, 2}},
      // "Folder B" chosen, then the complement: A receives it.
      {"Inglese", 0x02, 0x03, IDC_OPBOOL_COMPLEMENT, IDC_OPBOOL_IN_B, 2, 1, {1}},
      {"Greco", 0x01, 0x02, IDC_OPBOOL_UNION, IDC_OPBOOL_IN_NEW, 3, 3, {1, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.language) + " " + std::to_string(c.operation) + " " + std::to_string(c.destination));
    test::setRunRegistry(registry_, roots_, c.language);
    log_.clear();
    ProgramRun run;
    HWND frame = run.waitForFrame();
    ASSERT_TRUE(frame);
    ASSERT_NO_FATAL_FAILURE(twoSessions(run, frame, c.first, c.second));
    HWND dialog = openDialog(run, frame);
    ASSERT_TRUE(dialog);
    // Both sessions in both lists, union and folder A checked.
    EXPECT_EQ(SendMessageA(GetDlgItem(dialog, IDC_OPBOOL_FOLDER_A), CB_GETCOUNT, 0, 0), 2);
    EXPECT_EQ(SendMessageA(GetDlgItem(dialog, IDC_OPBOOL_FOLDER_B), CB_GETCOUNT, 0, 0), 2);
    EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_OPBOOL_UNION), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_OPBOOL_IN_A), BST_CHECKED);
    ASSERT_TRUE(choose(dialog, IDC_OPBOOL_FOLDER_A, a_));
    ASSERT_TRUE(choose(dialog, IDC_OPBOOL_FOLDER_B, b_));
    click(dialog, c.destination);
    click(dialog, c.operation);
    const bool complement = c.operation == IDC_OPBOOL_COMPLEMENT;
    EXPECT_EQ(IsWindowEnabled(GetDlgItem(dialog, IDC_OPBOOL_FOLDER_B)) != 0, !complement);
    EXPECT_EQ(IsWindowEnabled(GetDlgItem(dialog, IDC_OPBOOL_IN_B)) != 0, !complement);
    if (c.operation != IDC_OPBOOL_INTERSECTION) screenshot(dialog, c.language);
    PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(eventually([&] {
      HWND shown = frame::finestraDaOrdinale(static_cast<uint16_t>(c.shownIn));
      return frame::sessionCount() == c.sessionsAfter && shown && shownBy(shown).records == c.records &&
             shownBy(shown).record == c.records.front();
    })) << frame::sessionCount();
    HWND shown = frame::finestraDaOrdinale(static_cast<uint16_t>(c.shownIn));
    EXPECT_EQ(shownBy(shown).record, c.records.front());
    EXPECT_EQ(reinterpret_cast<HWND>(GetWindowLongPtrA(frame, frame::kFrameActiveSession)), shown);
    // The other folder keeps its own records.
    if (c.shownIn == 1) {
      EXPECT_EQ(shownBy(b_).records.size(), c.second == 0x03 ? 2u : 1u);
    }
    PostMessageA(frame, WM_CLOSE, 0, 0);
    ASSERT_TRUE(run.waitForEnd());
  }
}

// An empty combination, folders of two databases, two titles alike in
// their first 60 characters and a record deleted meanwhile: each says so,
// finds its own window or is left out.
TEST_F(BooleanTest, EmptyCombinationsAndOtherDatabasesChangeNothing) {
  test::setRunRegistry(registry_, roots_, "Italiano");
  ProgramRun run;
  HWND frame = run.waitForFrame();
  ASSERT_TRUE(frame);
  ASSERT_NO_FATAL_FAILURE(twoSessions(run, frame, 0x03, 0x01));
  const std::string common(60, 'x');
  SetWindowTextA(a_, (common + "A").c_str());
  SetWindowTextA(b_, (common + "B").c_str());
  const auto run248 = [&](int operation, HWND first, HWND second) {
    HWND dialog = openDialog(run, frame);
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(choose(dialog, IDC_OPBOOL_FOLDER_A, first));
    ASSERT_TRUE(choose(dialog, IDC_OPBOOL_FOLDER_B, second));
    click(dialog, operation);
    PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(eventually([&] { return !IsWindow(dialog); }));
    SendMessageA(frame, WM_NULL, 0, 0);
  };
  // The complement of every record is empty.
  run248(IDC_OPBOOL_COMPLEMENT, a_, b_);
  EXPECT_TRUE(eventually([&] { return logged(log_, "Q056"); }));
  // The second folder chosen by its window, though the titles match for 60 characters.
  run248(IDC_OPBOOL_COMPLEMENT, b_, a_);
  EXPECT_TRUE(eventually([&] { return shownBy(b_).records == std::vector<int32_t>{2}; }));
  EXPECT_EQ(shownBy(a_).records, (std::vector<int32_t>{1, 2}));
  // The same folders said to hold results of another database.
  {
    win::Locked<DatiSessione> d(frame::datiFinestra(b_));
    ASSERT_TRUE(d);
    d->database = 7;
  }
  run248(IDC_OPBOOL_INTERSECTION, a_, b_);
  EXPECT_TRUE(eventually([&] { return logged(log_, "Q069"); }));
  EXPECT_EQ(shownBy(a_).records, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(shownBy(b_).records, std::vector<int32_t>{2});
  EXPECT_EQ(frame::sessionCount(), 2);
  {
    win::Locked<DatiSessione> d(frame::datiFinestra(b_));
    if (d) d->database = 1;
  }
  // A record deleted by another user since the folders were made leaves the combination.
  {
    std::fstream pointers(roots_.databaseRoot() + "\\tolm_001\\fpnt.pnt", std::ios::binary | std::ios::in | std::ios::out);
    const char deleted[4] = {'\xFF', '\xFF', '\xFF', '\xFF'};
    pointers.write(deleted, 4);  // record 1
  }
  run248(IDC_OPBOOL_UNION, a_, b_);
  EXPECT_TRUE(eventually([&] { return shownBy(a_).records == std::vector<int32_t>{2}; }));
  // Taken out by the combination, not met later by the record window.
  EXPECT_FALSE(logged(log_, "Q094"));
  PostMessageA(frame, WM_CLOSE, 0, 0);
  ASSERT_TRUE(run.waitForEnd());
}

}  // namespace
}  // namespace tolmeris
