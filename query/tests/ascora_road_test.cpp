// The advanced query road, driven as a user drives it: Ctrl+Q opens the
// query library's dialog on an indexed database, a term composed in the
// value panel runs through the query engine, the result dialog shows the
// count, a refinement ANDs with the result, the record window opens, and
// the query log follows every step.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "frame.h"
#include "program_run.h"
#include "query_fixture.h"
#include "query_road.h"
#include "tolmeris/query_services.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/result_bitmap.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/library_loader.h"

namespace tolmeris {
namespace {

using test::eventually;
using test::logged;
using Records = std::vector<int32_t>;

constexpr int kKeyWindow = IDC_QL_KEY_WINDOW;
constexpr int kValueEdit = 332;

using test::itemText;
using test::listLines;

// A visible window of thread `thread` that holds control `control`.
struct DialogSearch {
  int control;
  HWND found;
};
BOOL CALLBACK findDialog(HWND window, LPARAM param) {
  auto* s = reinterpret_cast<DialogSearch*>(param);
  if (!IsWindowVisible(window) || !GetDlgItem(window, s->control)) return TRUE;
  s->found = window;
  return FALSE;
}
HWND dialogOfThread(DWORD thread, int control) {
  DialogSearch search{control, nullptr};
  if (thread != 0) EnumThreadWindows(thread, findDialog, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

class AdvancedQueryRoadTest : public test::QueryRoad {
 protected:
  void start(const char* language) { QueryRoad::start(language, 0); }

  HWND openQuery(int command = CMD_STANDARD_QUERY) {
    PostMessageA(frame_, WM_COMMAND, command, 0);
    return run_->waitForDialog(IDC_QL_FIELDS);
  }
  // Chooses the field listed with `code` in the dialog's field list.
  void chooseField(HWND dialog, const std::string& code) {
    HWND list = GetDlgItem(dialog, IDC_QL_FIELDS);
    const LRESULT at =
        SendMessageA(list, LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>((code + " = ").c_str()));
    ASSERT_GE(at, 0) << code;
    SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(at), 0);
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_QL_FIELDS, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
  }
  HWND panelControl(HWND dialog, int id) { return GetDlgItem(GetDlgItem(dialog, kKeyWindow), id); }
  // Types `value` in the value edit of field `code` and adds the term.
  void addTerm(HWND dialog, const std::string& code, const std::string& value) {
    chooseField(dialog, code);
    HWND edit = panelControl(dialog, kValueEdit);
    ASSERT_TRUE(edit);
    SetWindowTextA(edit, value.c_str());
    SendMessageA(dialog, WM_COMMAND, IDC_QL_COMPOSE, 0);
  }
  HWND resultDialog(double seconds = 10) { return run_->waitForDialog(IDC_RESULT_VIEW, seconds); }
};

TEST_F(AdvancedQueryRoadTest, SearchRefineAndShow) {
  start("Italiano");
  HWND query = openQuery();
  ASSERT_TRUE(query);
  // Every field but dates of no list kind; the structure field as a whole.
  EXPECT_EQ(listLines(GetDlgItem(query, IDC_QL_FIELDS)),
            (std::vector<std::string>{"DAT = Data", "NUM = Numero", "STR = Atti", "TIT = Titolo"}));
  addTerm(query, "TIT", "legge");
  EXPECT_EQ(itemText(query, IDC_QL_DISPLAY_TEXT), "TIT='legge'");
  EXPECT_EQ(GetWindowTextLengthA(panelControl(query, kValueEdit)), 0);  // emptied for the next term
  PostMessageA(query, WM_COMMAND, IDOK, 0);
  HWND result = resultDialog();
  ASSERT_TRUE(result);
  const Records found = engine("TIT='legge'#");
  ASSERT_FALSE(found.empty());
  EXPECT_EQ(itemText(result, IDC_RESULT_COUNT), std::to_string(found.size()));
  EXPECT_EQ(currentSet(), found);
  EXPECT_EQ(queryLog(), "TIT='legge'# ");

  // "Continua ..." refines: the typed value still in the panel is added on OK.
  closeDialog(result, IDC_RESULT_CONTINUE);
  query = run_->waitForDialog(IDC_QL_FIELDS);
  ASSERT_TRUE(query);
  chooseField(query, "NUM");
  SetWindowTextA(panelControl(query, kValueEdit), "A200");
  PostMessageA(query, WM_COMMAND, IDOK, 0);
  result = resultDialog();
  ASSERT_TRUE(result);
  Records refined;
  for (int32_t r : engine("NUM='A200'#"))
    if (std::find(found.begin(), found.end(), r) != found.end()) refined.push_back(r);
  ASSERT_FALSE(refined.empty());
  EXPECT_LT(refined.size(), found.size());
  EXPECT_EQ(itemText(result, IDC_RESULT_COUNT), std::to_string(refined.size()));
  EXPECT_EQ(currentSet(), refined);
  EXPECT_EQ(queryLog(), "TIT='legge'#  NUM='A200'# ");

  // The record window opens on the result and takes the log's terms; the
  // log stays, empty, for what is run on that result.
  closeDialog(result, IDC_RESULT_VIEW);
  EXPECT_TRUE(eventually([&] { return GetWindowLongPtrA(frame_, frame::kFrameActiveSession) != 0; }));
  EXPECT_TRUE(eventually([&] { return queryLogEmpty(); }));

  // The toolbar's query refines the result on show.
  query = openQuery(CMD_TOOLBAR_QUERY);
  ASSERT_TRUE(query);
  addTerm(query, "TIT", "aree");
  PostMessageA(query, WM_COMMAND, IDOK, 0);
  result = resultDialog();
  ASSERT_TRUE(result);
  Records again;
  for (int32_t r : engine("TIT='aree'#"))
    if (std::find(refined.begin(), refined.end(), r) != refined.end()) again.push_back(r);
  ASSERT_FALSE(again.empty());
  EXPECT_EQ(currentSet(), again);
  EXPECT_EQ(queryLog(), " TIT='aree'# ");
  closeDialog(result, IDCANCEL);

  // A refinement with no log to add to: "F002", no search, nothing shown.
  ASSERT_TRUE(DeleteFileA(roots_.local("flog.log").c_str()));
  log_.clear();
  query = openQuery(CMD_TOOLBAR_QUERY);
  ASSERT_TRUE(query);
  addTerm(query, "TIT", "quadro");
  PostMessageA(query, WM_COMMAND, IDOK, 0);
  EXPECT_TRUE(eventually([&] { return logged(log_, "F002", roots_.local("flog.log")); }));
  EXPECT_FALSE(resultDialog(1.5));
  EXPECT_EQ(currentSet(), again);
}

// A search within the records of the active record window, as the frame asks
// for it: the engine's result ANDed with the window's own copy of its set.
TEST_F(AdvancedQueryRoadTest, SearchWithinTheRecordWindow) {
  start("Italiano");
  HWND query = openQuery();
  ASSERT_TRUE(query);
  addTerm(query, "TIT", "legge");
  PostMessageA(query, WM_COMMAND, IDOK, 0);
  HWND result = resultDialog();
  ASSERT_TRUE(result);
  const Records shown = engine("TIT='legge'#");
  closeDialog(result, IDC_RESULT_VIEW);
  HWND session = nullptr, record = nullptr;
  ASSERT_TRUE(eventually([&] {
    session = reinterpret_cast<HWND>(GetWindowLongPtrA(frame_, frame::kFrameActiveSession));
    record = session ? FindWindowExA(session, nullptr, "Cl_QUERY", nullptr) : nullptr;
    return record != nullptr;
  }));
  const Records asked = engine("NUM='A200'#");
  Records within;
  for (int32_t r : asked)
    if (std::find(shown.begin(), shown.end(), r) != shown.end()) within.push_back(r);
  ASSERT_FALSE(within.empty());
  ASSERT_LT(within.size(), asked.size());  // the window's set must make a difference

  // The library is called as the frame calls it, with the window-refine
  // request and a window: first the record window, then a window of
  // another kind, which counts as none.
  for (HWND given : {record, session}) {
    SCOPED_TRACE(given == record ? "record window" : "session window");
    {  // A different set in the session, so that only the window's counts.
      win::Locked<SessioneDB> s(frame::program.session);
      std::fill_n(s->previousResult, results::bitmapSize(s->nextRecord), uint8_t{0xFF});
    }
    RaffinaRicerca runMode = 0;
    CercaInFinestra windowRequest = 1;
    FinestraUsata windowMark = 0;
    std::atomic<DWORD> callerThread{0};
    std::thread caller([&] {
      callerThread = GetCurrentThreadId();
      win::callByName<PFN_queryLibera>(frame::program.session, "ascora.dll", "queryLibera", frame_,
                                       frame::program.session, &runMode, &windowRequest, &windowMark, given);
    });
    HWND dialog = nullptr;
    if (!eventually([&] { return (dialog = dialogOfThread(callerThread, IDC_QL_FIELDS)) != nullptr; })) {
      caller.join();
      FAIL() << "the query dialog did not open";
    }
    addTerm(dialog, "NUM", "A200");
    PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    caller.join();
    EXPECT_EQ(windowMark, 1);
    EXPECT_EQ(runMode, 0);
    if (given == record) {
      result = resultDialog();
      ASSERT_TRUE(result);
      EXPECT_EQ(itemText(result, IDC_RESULT_COUNT), std::to_string(within.size()));
      EXPECT_EQ(currentSet(), within);
      EXPECT_EQ(queryLog(), "NUM='A200'# ");
      closeDialog(result, IDCANCEL);
    } else {
      // No search, nothing posted.
      EXPECT_FALSE(resultDialog(1.5));
      EXPECT_EQ(currentSet(), within);
    }
  }
}

TEST_F(AdvancedQueryRoadTest, PanelsByTypeAndTheirRefusals) {
  start("Italiano");
  HWND query = openQuery();
  ASSERT_TRUE(query);
  // A date in three parts: an open day composes the year, month and "$".
  chooseField(query, "DAT");
  ASSERT_TRUE(panelControl(query, 1500));
  EXPECT_FALSE(panelControl(query, kValueEdit));
  EXPECT_EQ(itemText(query, IDC_QL_FIELD_LABEL), "(DAT)");
  SetWindowTextA(panelControl(query, 1501), "5");
  SetWindowTextA(panelControl(query, 1502), "1999");
  SendMessageA(query, WM_COMMAND, IDC_QL_COMPOSE, 0);
  EXPECT_EQ(itemText(query, IDC_QL_DISPLAY_TEXT), "DAT='?\?/05/1999'");
  // A bad year is refused and stays typed.
  SetWindowTextA(panelControl(query, 1502), "19x9");
  SendMessageA(query, WM_COMMAND, IDC_QL_COMPOSE, 0);
  EXPECT_TRUE(logged(log_, "Q086"));
  EXPECT_EQ(itemText(query, IDC_QL_DISPLAY_TEXT), "DAT='?\?/05/1999'");
  EXPECT_EQ(itemText(GetDlgItem(query, kKeyWindow), 1502), "19x9");
  SetWindowTextA(panelControl(query, 1502), "");

  // Span and extended span: checking 331 clears and disables 323 and NOT.
  chooseField(query, "TIT");
  SendMessageA(query, WM_COMMAND, IDC_QL_SPAN, 0);
  EXPECT_EQ(IsDlgButtonChecked(query, IDC_QL_SPAN), BST_CHECKED);
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(query, IDC_QL_NOT)));
  SendMessageA(query, WM_COMMAND, IDC_QL_EXTENDED_SPAN, 0);
  EXPECT_EQ(IsDlgButtonChecked(query, IDC_QL_SPAN), BST_UNCHECKED);
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(query, IDC_QL_SPAN)));
  SendMessageA(query, WM_COMMAND, IDC_QL_EXTENDED_SPAN, 0);
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(query, IDC_QL_SPAN)));
  EXPECT_EQ(IsDlgButtonChecked(query, IDC_QL_SPAN), BST_UNCHECKED);
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(query, IDC_QL_NOT)));
  // NOT and ">" on a value: the markers stand in the grammar's order.
  CheckDlgButton(query, IDC_QL_NOT, BST_CHECKED);
  CheckRadioButton(query, IDC_QL_EQUAL, IDC_QL_LESS, IDC_QL_GREATER);
  SetWindowTextA(panelControl(query, kValueEdit), "O'Neil");
  SendMessageA(query, WM_COMMAND, IDC_QL_COMPOSE, 0);
  EXPECT_EQ(itemText(query, IDC_QL_DISPLAY_TEXT), "DAT='?\?/05/1999'; TIT=->'O''Neil'");

  // 328 toggles the session's case flag; 327 empties both texts.
  int32_t before = 0;
  {
    win::Locked<SessioneDB> s(frame::program.session);
    before = s->caseInsensitiveSearch;
  }
  SendMessageA(query, WM_COMMAND, IDC_QL_CASE, 0);
  {
    win::Locked<SessioneDB> s(frame::program.session);
    EXPECT_EQ(s->caseInsensitiveSearch, before == 1 ? 0 : 1);
  }
  SendMessageA(query, WM_COMMAND, IDC_QL_CLEAR, 0);
  EXPECT_EQ(itemText(query, IDC_QL_DISPLAY_TEXT), "");
  // OK with nothing composed closes without a search.
  PostMessageA(query, WM_COMMAND, IDOK, 0);
  EXPECT_TRUE(eventually([&] { return !IsWindow(query); }));
  EXPECT_FALSE(resultDialog(1.5));
  EXPECT_EQ(queryLog(), "");

  // With a workflow step the list holds the fields that cordin names (our
  // stand-in names them all).
  {
    win::Locked<SessioneDB> s(frame::program.session);
    std::strcpy(s->workStep, "Revisione");
  }
  query = openQuery();
  ASSERT_TRUE(query);
  EXPECT_EQ(listLines(GetDlgItem(query, IDC_QL_FIELDS)),
            (std::vector<std::string>{"DAT = Data", "NUM = Numero", "STR = Atti", "TIT = Titolo"}));
  closeDialog(query, IDCANCEL);
}

// Holds the dialog open with a text-field panel, then a date-field panel, in
// each language, while a script outside takes pictures of the screen: it
// runs only when TOLMERIS_QUERY_SHOTS names a folder, where the test writes
// "<language>-<panel>.ready" and waits for "<language>-<panel>.done".
TEST_F(AdvancedQueryRoadTest, ScreenshotsOnRequest) {
  const char* folder = std::getenv("TOLMERIS_QUERY_SHOTS");
  if (!folder || !*folder) GTEST_SKIP() << "no pictures asked for";
  const char* language = std::getenv("TOLMERIS_QUERY_SHOTS_LANGUAGE");
  start(language ? language : "Italiano");
  HWND query = openQuery();
  ASSERT_TRUE(query);
  auto hold = [&](const std::string& name) {
    test::writeFile(std::string(folder) + "\\" + name + ".ready", "");
    eventually(
        [&] {
          return GetFileAttributesA((std::string(folder) + "\\" + name + ".done").c_str()) != INVALID_FILE_ATTRIBUTES;
        },
        60);
  };
  addTerm(query, "TIT", "legge quadro");
  chooseField(query, "TIT");
  SetWindowTextA(panelControl(query, kValueEdit), "aree");
  hold("text");
  chooseField(query, "DAT");
  SetWindowTextA(panelControl(query, 1500), "15");
  SetWindowTextA(panelControl(query, 1501), "05");
  SetWindowTextA(panelControl(query, 1502), "1999");
  hold("date");
  closeDialog(query, IDCANCEL);
}

}  // namespace
}  // namespace tolmeris
