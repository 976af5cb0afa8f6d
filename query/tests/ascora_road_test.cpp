// The advanced query road, driven as a user drives it: Ctrl+Q opens the
// query library's dialog on an indexed database, a term composed in the
// value panel runs through the query engine, the result dialog shows the
// count, a refinement ANDs with the result, the record window opens, and
// the query log follows every step.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "frame.h"
#include "program_run.h"
#include "query_fixture.h"
#include "query_road.h"
#include "test_support.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/field_table.h"
#include "tolmeris/field_types.h"
#include "indexing_fixtures.h"
#include "tolmeris/thesaurus_tree.h"
#include "tolmeris/paths.h"
#include "tolmeris/query_services.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/thesaurus_file.h"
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

// A query saved under a label with "&Profili...", then recalled through the
// frame's "Cerca profilo": it runs again on its database, with the same result.
TEST_F(AdvancedQueryRoadTest, ASavedSearchIsRecalledAndRun) {
  start("Italiano");
  HWND query = openQuery();
  ASSERT_TRUE(query);
  addTerm(query, "TIT", "legge");
  PostMessageA(query, WM_COMMAND, IDC_QL_PROFILES, 0);
  HWND save = run_->waitForDialog(IDC_PROFILE_LABEL);
  ASSERT_TRUE(save);
  EXPECT_EQ(itemText(save, IDC_PROFILE_QUERY), "TIT='legge'");
  SetDlgItemTextA(save, IDC_PROFILE_LABEL, "leggi");
  PostMessageA(save, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(eventually([&] { return !IsWindow(save); }));
  PostMessageA(query, WM_COMMAND, IDOK, 0);
  HWND result = resultDialog();
  ASSERT_TRUE(result);
  const Records first = currentSet();
  ASSERT_FALSE(first.empty());
  closeDialog(result, IDCANCEL);

  PostMessageA(frame_, WM_COMMAND, CMD_SEARCH_PROFILE, 0);
  HWND recall = run_->waitForDialog(IDC_PROFILE_LIST);
  ASSERT_TRUE(recall);
  const std::vector<std::string> saved = listLines(GetDlgItem(recall, IDC_PROFILE_LIST));
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_TRUE(saved[0].starts_with("[") && saved[0].ends_with("] - TIT='legge'")) << saved[0];
  PostMessageA(recall, WM_COMMAND, IDOK, 0);
  result = resultDialog();
  ASSERT_TRUE(result);
  EXPECT_EQ(currentSet(), first);
  closeDialog(result, IDCANCEL);
}

// A saved search outlives the program: saved in one run, it is listed and
// run in the next one on its own database, made current for it, with the
// same result.
TEST_F(AdvancedQueryRoadTest, ASavedSearchIsRecalledAfterARestart) {
  start("Italiano");
  HWND query = openQuery();
  ASSERT_TRUE(query);
  addTerm(query, "TIT", "legge");
  PostMessageA(query, WM_COMMAND, IDC_QL_PROFILES, 0);
  HWND save = run_->waitForDialog(IDC_PROFILE_LABEL);
  ASSERT_TRUE(save);
  SetDlgItemTextA(save, IDC_PROFILE_LABEL, "dopo il riavvio");
  PostMessageA(save, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(eventually([&] { return !IsWindow(save); }));
  closeDialog(query, IDCANCEL);
  PostMessageA(frame_, WM_CLOSE, 0, 0);
  ASSERT_TRUE(run_->waitForEnd());
  run_.reset();
  frame_ = nullptr;

  start("Italiano");
  ASSERT_FALSE(HasFatalFailure());
  // Another database is current when the search is recalled: its own is made current for it.
  test::openDatabase(*run_, frame_, "Leggi", 1);
  ASSERT_FALSE(HasFatalFailure());
  PostMessageA(frame_, WM_COMMAND, CMD_SEARCH_PROFILE, 0);
  HWND recall = run_->waitForDialog(IDC_PROFILE_LIST);
  ASSERT_TRUE(recall);
  const std::vector<std::string> saved = listLines(GetDlgItem(recall, IDC_PROFILE_LIST));
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0], std::string("[") + test::kIndexedName + "] - TIT='legge'");
  PostMessageA(recall, WM_COMMAND, IDOK, 0);
  HWND result = resultDialog();
  ASSERT_TRUE(result);
  EXPECT_EQ(currentSet(), engine("TIT='legge'#"));
  {
    win::Locked<SessioneDB> s(frame::program.session);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->databaseCode, test::kIndexedCode);
  }
  closeDialog(result, IDCANCEL);
}

// A save that cannot open profile.ini names the file and ends the query
// dialog; nothing is saved.
TEST_F(AdvancedQueryRoadTest, AFailedSaveEndsTheQueryDialog) {
  ASSERT_TRUE(CreateDirectoryA(roots_.local("profile.ini").c_str(), nullptr));
  start("Italiano");
  HWND query = openQuery();
  ASSERT_TRUE(query);
  addTerm(query, "TIT", "legge");
  PostMessageA(query, WM_COMMAND, IDC_QL_PROFILES, 0);
  HWND save = run_->waitForDialog(IDC_PROFILE_LABEL);
  ASSERT_TRUE(save);
  SetDlgItemTextA(save, IDC_PROFILE_LABEL, "leggi");
  PostMessageA(save, WM_COMMAND, IDOK, 0);
  EXPECT_TRUE(eventually([&] { return logged(log_, "F002", roots_.local("profile.ini")); }));
  EXPECT_TRUE(eventually([&] { return !IsWindow(save) && !IsWindow(query); }));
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

  // The frame's own road: Ctrl+Q over the record window asks "NewContinua",
  // and "Continua" hands the window-search request and the window over.
  {
    win::Locked<SessioneDB> s(frame::program.session);
    std::fill_n(s->previousResult, results::bitmapSize(s->nextRecord), uint8_t{0xFF});
  }
  frame::finestraUsata = 0;
  PostMessageA(frame_, WM_COMMAND, CMD_STANDARD_QUERY, 0);
  HWND question = run_->waitForDialog(IDC_NEWCONT_NEW);
  ASSERT_TRUE(question);
  closeDialog(question, IDC_NEWCONT_CONTINUE);
  query = run_->waitForDialog(IDC_QL_FIELDS);
  ASSERT_TRUE(query);
  addTerm(query, "NUM", "A200");
  PostMessageA(query, WM_COMMAND, IDOK, 0);
  result = resultDialog();
  ASSERT_TRUE(result);
  EXPECT_EQ(itemText(result, IDC_RESULT_COUNT), std::to_string(within.size()));
  EXPECT_EQ(currentSet(), within);
  EXPECT_EQ(frame::finestraUsata, 1);
  closeDialog(result, IDCANCEL);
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

namespace tolmeris {
namespace {

using test::eventually;
using test::itemText;
using test::listLines;

// The road with a synonym dictionary and a thesaurus attached to the indexed
// database: "legge" and "decreto" are synonyms; the thesaurus "Materie"
// holds aree{marine, protette}.
class DictionaryRoadTest : public test::QueryRoad {
 protected:
  void startWithDictionaries(int32_t freeQueryMode = 0) {
    start("Italiano", freeQueryMode);
    if (HasFatalFailure()) return;
    const std::string root = roots_.databaseRoot();
    CreateDirectoryA(databaseFolder(root, 0).c_str(), nullptr);
    std::string names(60, '\0');
    names.replace(0, 8, "Sinonimi");
    names.replace(30, 7, "Materie");
    test::writeFile(databaseFileName(root, test::kIndexedCode, thesaurus::kAttachedFile), names);
    // "Territorio" is a second thesaurus to switch to; "Titolo" is named as
    // the title field, to be lent to it as its dictionary.
    test::writeFile(systemFileName(root, thesaurus::kListFile),
                    thesaurus::listRecord("Sinonimi", thesaurus::kKindSynonyms, "sino_001.ths") +
                        thesaurus::listRecord("Materie", thesaurus::kKindThesaurus, "dict_001.ths") +
                        thesaurus::listRecord("Territorio", thesaurus::kKindThesaurus, "dict_002.ths") +
                        thesaurus::listRecord("Titolo", thesaurus::kKindThesaurus, "dict_003.ths"));
    test::writeFile(systemFileName(root, "dict_002.ths"),
                    thesaurus::writeThesaurus(std::vector<thesaurus::Term>{{"Regioni", -1, 1, 1}, {"Lazio", 0, 2, 1}}, "T"));
    test::writeFile(systemFileName(root, "dict_003.ths"),
                    thesaurus::writeThesaurus(
                        std::vector<thesaurus::Term>{{"Diritto", -1, 1, 1}, {"Civile", 0, 2, 1}, {"l'uso", 0, 2, 2}}, "T"));
    test::writeFile(systemFileName(root, "sino_001.ths"),
                    thesaurus::synonymGroupRecord("bilancio|finanza") + thesaurus::synonymGroupRecord("legge|decreto"));
    std::vector<thesaurus::Term> terms(3);
    terms[0].text = "aree";
    terms[1].text = "marine";
    terms[1].parent = 0;
    terms[1].level = 2;
    terms[2].text = "protette";
    terms[2].parent = 0;
    terms[2].level = 2;
    terms[2].ordinal = 2;
    test::writeFile(systemFileName(root, "dict_001.ths"), thesaurus::writeThesaurus(terms, "T"));
  }
  HWND openQuery() {
    PostMessageA(frame_, WM_COMMAND, CMD_STANDARD_QUERY, 0);
    return run_->waitForDialog(IDC_QL_FIELDS);
  }
  void chooseField(HWND dialog, const std::string& code) {
    HWND list = GetDlgItem(dialog, IDC_QL_FIELDS);
    const LRESULT at =
        SendMessageA(list, LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>((code + " = ").c_str()));
    ASSERT_GE(at, 0) << code;
    SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(at), 0);
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_QL_FIELDS, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
  }
  HWND valueEdit(HWND dialog) { return GetDlgItem(GetDlgItem(dialog, IDC_QL_KEY_WINDOW), 332); }
  size_t logCount(const char* code) {
    size_t n = 0;
    for (const std::string& l : log_.lines()) n += l.rfind(std::string("code\t") + code, 0) == 0;
    return n;
  }
};

TEST_F(DictionaryRoadTest, SynonymsAndHierarchiesExpandTheTerm) {
  startWithDictionaries();
  HWND query = openQuery();
  ASSERT_TRUE(query);
  chooseField(query, "TIT");
  SendMessageA(query, WM_COMMAND, IDC_QL_SYNONYMS, 0);
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(query, IDC_QL_NOT)));
  SetWindowTextA(valueEdit(query), "decreto");
  SendMessageA(query, WM_COMMAND, IDC_QL_COMPOSE, 0);
  EXPECT_EQ(itemText(query, IDC_QL_DISPLAY_TEXT), "SIN(TIT='decreto')");
  PostMessageA(query, WM_COMMAND, IDOK, 0);
  HWND result = run_->waitForDialog(IDC_RESULT_VIEW);
  ASSERT_TRUE(result);
  const Records found = engine("OR(TIT='decreto'; TIT='legge')#");
  // Records that hold only the synonym are found too.
  EXPECT_GT(found.size(), engine("TIT='decreto'#").size());
  EXPECT_EQ(currentSet(), found);
  EXPECT_EQ(queryLog(), "TIT='decreto'; TIT='legge'# ");  // the log keeps the terms to mark
  closeDialog(result, IDCANCEL);

  // The hierarchy: a term with every term below it.
  query = run_->waitForDialog(IDC_QL_FIELDS, 2);
  if (!query) query = openQuery();
  ASSERT_TRUE(query);
  chooseField(query, "TIT");
  if (IsDlgButtonChecked(query, IDC_QL_SYNONYMS)) SendMessageA(query, WM_COMMAND, IDC_QL_SYNONYMS, 0);
  SendMessageA(query, WM_COMMAND, IDC_QL_HIERARCHY, 0);
  SetWindowTextA(valueEdit(query), "aree");
  SendMessageA(query, WM_COMMAND, IDC_QL_COMPOSE, 0);
  EXPECT_EQ(itemText(query, IDC_QL_DISPLAY_TEXT), "HIER(TIT='aree')");
  PostMessageA(query, WM_COMMAND, IDOK, 0);
  result = run_->waitForDialog(IDC_RESULT_VIEW);
  ASSERT_TRUE(result);
  EXPECT_EQ(currentSet(), engine("OR(TIT='aree'; TIT='marine'; TIT='protette')#"));
  closeDialog(result, IDCANCEL);
}

// A page of the key lists of `lines` lines while it lives.
struct KeyListPage {
  explicit KeyListPage(const char* lines) { SetEnvironmentVariableA("TOLMERIS_KEY_LIST_PAGE", lines); }
  ~KeyListPage() { SetEnvironmentVariableA("TOLMERIS_KEY_LIST_PAGE", nullptr); }
};

TEST_F(DictionaryRoadTest, KeyListPagesAndAPickedKeyRuns) {
  const KeyListPage page("4");
  startWithDictionaries();
  HWND query = openQuery();
  ASSERT_TRUE(query);
  chooseField(query, "TIT");
  PostMessageA(query, WM_COMMAND, IDC_QL_KEY_LIST, 0);
  HWND keys = run_->waitForDialog(IDC_KL_COUNT);
  ASSERT_TRUE(keys);
  // The dialog shows while it reads its first page.
  ASSERT_TRUE(eventually([&] { return !itemText(keys, IDC_KL_COUNT).empty(); }));
  HWND list = GetDlgItem(keys, IDC_KL_LIST);
  const std::vector<std::string> first = listLines(list);
  EXPECT_EQ(first.size(), 4u);
  EXPECT_EQ(itemText(keys, IDC_KL_COUNT), "4");
  EXPECT_TRUE(GetDlgItem(keys, IDC_KL_NEXT));
  EXPECT_EQ(logCount("S011"), 1u);
  SendMessageA(keys, WM_COMMAND, IDC_KL_NEXT, 0);
  EXPECT_EQ(itemText(keys, IDC_KL_COUNT), "8");
  EXPECT_NE(listLines(list), first);
  SendMessageA(keys, WM_COMMAND, IDC_KL_PREVIOUS, 0);
  EXPECT_EQ(listLines(list), first);
  SendMessageA(keys, WM_COMMAND, IDC_KL_PREVIOUS, 0);  // none before the first: a beep
  // Typing selects the line that the typed text begins.
  SetDlgItemTextA(keys, IDC_KL_SEARCH, first[1].c_str());
  EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 1);
  PostMessageA(keys, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(eventually([&] { return !IsWindow(keys); }));
  EXPECT_EQ(itemText(GetDlgItem(query, IDC_QL_KEY_WINDOW), 332), first[1]);
  PostMessageA(query, WM_COMMAND, IDOK, 0);
  HWND result = run_->waitForDialog(IDC_RESULT_VIEW);
  ASSERT_TRUE(result);
  EXPECT_EQ(currentSet(), engine("TIT='" + first[1] + "'#"));
  closeDialog(result, IDCANCEL);
}

TEST_F(DictionaryRoadTest, AMissingIndexIsNamedByTheQueryDialog) {
  startWithDictionaries();
  DeleteFileA(databaseFileName(roots_.databaseRoot(), test::kIndexedCode, "find2.ind").c_str());
  HWND query = openQuery();
  ASSERT_TRUE(query);
  chooseField(query, "NUM");
  PostMessageA(query, WM_COMMAND, IDC_QL_KEY_LIST, 0);
  EXPECT_TRUE(eventually([&] { return logCount("H007") == 1; }));
  closeDialog(query, IDCANCEL);
}

TEST_F(DictionaryRoadTest, TheStandardQueryDialogInsertsAPickedKeyQuoted) {
  startWithDictionaries(1);
  PostMessageA(frame_, WM_COMMAND, CMD_STANDARD_QUERY, 0);
  HWND query = run_->waitForDialog(IDC_QUERY_TEXT);
  ASSERT_TRUE(query);
  HWND fields = GetDlgItem(query, IDC_QUERY_FIELDS);
  const LRESULT at = SendMessageA(fields, LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("(TIT)"));
  SendMessageA(fields, LB_SETCURSEL, static_cast<WPARAM>(at >= 0 ? at : 0), 0);
  SetDlgItemTextA(query, IDC_QUERY_TEXT, "TIT=");
  SendDlgItemMessageA(query, IDC_QUERY_TEXT, EM_SETSEL, 4, 4);
  PostMessageA(query, WM_COMMAND, IDC_QUERY_KEY_LIST, 0);
  HWND keys = run_->waitForDialog(IDC_KEYS_COUNT);
  ASSERT_TRUE(keys);
  ASSERT_TRUE(eventually([&] { return !itemText(keys, IDC_KEYS_COUNT).empty(); }));
  const std::vector<std::string> lines = listLines(GetDlgItem(keys, IDC_KEYS_LIST));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(itemText(keys, IDC_KEYS_COUNT), std::to_string(lines.size()));
  SendDlgItemMessageA(keys, IDC_KEYS_LIST, LB_SETCURSEL, 0, 0);
  PostMessageA(keys, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(eventually([&] { return !IsWindow(keys); }));
  EXPECT_EQ(itemText(query, IDC_QUERY_TEXT), "TIT='" + lines[0] + "'");
  closeDialog(query, IDCANCEL);
}

// The item of tree view `tree` under `parent` (the tree's first level for
// TVI_ROOT) whose text is `text`, or 0.
HTREEITEM treeItem(HWND tree, HTREEITEM parent, const std::string& text) {
  auto item = reinterpret_cast<HTREEITEM>(SendMessageA(
      tree, TVM_GETNEXTITEM, parent == TVI_ROOT ? TVGN_ROOT : TVGN_CHILD, reinterpret_cast<LPARAM>(parent)));
  for (; item; item = reinterpret_cast<HTREEITEM>(
                   SendMessageA(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)))) {
    char buffer[128] = {};
    TVITEMA it{};
    it.mask = TVIF_TEXT;
    it.hItem = item;
    it.pszText = buffer;
    it.cchTextMax = sizeof buffer;
    SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it));
    if (text == buffer) return item;
  }
  return nullptr;
}

// The item at `path` under the tree's "root" item, or 0.
HTREEITEM treePath(HWND tree, const std::vector<std::string>& path) {
  HTREEITEM item = treeItem(tree, TVI_ROOT, "root");
  for (const std::string& level : path)
    if (item) item = treeItem(tree, item, level);
  return item;
}

// Picks a term in the tree of a dictionary dialog as a click does.
void selectPath(HWND dialog, const std::vector<std::string>& path) {
  HWND tree = GetDlgItem(dialog, IDC_DT_TREE);
  HTREEITEM item = treePath(tree, path);
  ASSERT_TRUE(item) << path.back();
  SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
}

// The dialogs that hand back an OR term: each filled as a user fills it,
// its term shown in the display text and run as the engine runs its query
// form.
TEST_F(DictionaryRoadTest, SynonymsAndAlternativeKeysGiveOneOrTerm) {
  struct Row {
    const char* name;
    int button;
    int control;  // a control of the dialog opened
    std::function<void(HWND)> fill;
    std::string display;
    std::string query;
  };
  const auto typeKey = [](HWND d, const char* key) {
    SetDlgItemTextA(d, IDC_OC_KEY, key);
    SendMessageA(d, WM_COMMAND, IDC_OC_ADD, 0);
  };
  const std::vector<Row> rows = {
      {"SinProc", IDC_QL_SYNONYMS_DIALOG, IDC_SIN_CHOSEN,
       [](HWND d) {
         // The group of the word picked, and a word typed and added.
         HWND words = GetDlgItem(d, IDC_SIN_WORDS);
         ASSERT_NE(SendMessageA(words, LB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("legge")),
                   LB_ERR);
         SendMessageA(d, WM_COMMAND, MAKEWPARAM(IDC_SIN_WORDS, LBN_SELCHANGE), reinterpret_cast<LPARAM>(words));
         EXPECT_EQ(listLines(GetDlgItem(d, IDC_SIN_CHOSEN)), (std::vector<std::string>{"legge", "decreto"}));
         SetDlgItemTextA(d, IDC_SIN_WORD, "bilancio");
         SendMessageA(d, WM_COMMAND, IDC_SIN_ADD, 0);
       },
       "OR(TIT='legge'; TIT='decreto'; TIT='bilancio')", "OR(TIT='legge'; TIT='decreto'; TIT='bilancio')"},
      {"OrChiavi", IDC_QL_ALTERNATIVE_KEYS, IDC_OC_LINES,
       [&](HWND d) {
         // Keys of several fields; a date normalised; a repeated line kept once.
         for (const char* key : {"TIT=legge", "NUM=A200", "DAT=1/6/1999", "TIT=legge"}) typeKey(d, key);
         EXPECT_EQ(listLines(GetDlgItem(d, IDC_OC_LINES)).size(), 3u);
         // OK with the focus away from the key edit ends the dialog.
         SendMessageA(d, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(d, IDOK)), TRUE);
       },
       "OR(TIT='legge'; NUM='A200'; DAT='01/06/1999')", "OR(TIT='legge'; NUM='A200'; DAT='19990601')"},
  };
  startWithDictionaries();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    HWND query = run_->waitForDialog(IDC_QL_FIELDS, 2);
    if (!query) query = openQuery();
    ASSERT_TRUE(query);
    SendMessageA(query, WM_COMMAND, IDC_QL_CLEAR, 0);
    chooseField(query, "TIT");
    PostMessageA(query, WM_COMMAND, row.button, 0);
    HWND dialog = run_->waitForDialog(row.control);
    ASSERT_TRUE(dialog);
    row.fill(dialog);
    PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(eventually([&] { return !IsWindow(dialog); }));
    EXPECT_EQ(itemText(query, IDC_QL_DISPLAY_TEXT), row.display);
    PostMessageA(query, WM_COMMAND, IDOK, 0);
    HWND result = run_->waitForDialog(IDC_RESULT_VIEW);
    ASSERT_TRUE(result);
    const Records found = engine(row.query + "#");
    EXPECT_FALSE(found.empty());
    EXPECT_EQ(currentSet(), found);
    closeDialog(result, IDCANCEL);
  }
}

// A dictionary field's tree: the picked term's path comes back as one term
// of the field whose name the dictionary bears, its levels joined by "|".
TEST_F(DictionaryRoadTest, TheDictionaryTreeGivesThePathOfThePickedTerm) {
  startWithDictionaries();
  // The title field gets the thesaurus of its name as its dictionary.
  HGLOBAL dictionary = leggiDict("Titolo", frame::program.session);
  ASSERT_TRUE(dictionary);
  HGLOBAL table = nullptr;
  {
    win::Locked<SessioneDB> s(frame::program.session);
    table = s->fieldTable;
  }
  struct Lend {
    HGLOBAL table;
    HGLOBAL dictionary;
    ~Lend() {
      {
        win::Locked<TabellaCampi> fields(table);
        fields.get()[0].dictionary = nullptr;
      }
      freeDizionario(dictionary);
    }
  } lend{table, dictionary};
  {
    win::Locked<TabellaCampi> fields(table);
    ASSERT_EQ(std::string(fields.get()[0].code), "TIT");
    fields.get()[0].dictionary = dictionary;
  }
  HWND query = openQuery();
  ASSERT_TRUE(query);
  for (const bool confirm : {false, true}) {
    PostMessageA(query, 1026, 0, 0);
    HWND tree = run_->waitForDialog(IDC_DT_NAME);
    ASSERT_TRUE(tree);
    EXPECT_EQ(itemText(tree, IDC_DT_NAME), "Titolo");
    selectPath(tree, {"Diritto", "l'uso"});
    EXPECT_EQ(itemText(tree, IDC_DT_PATH), "1-'Diritto'; 2-'l''uso'");
    closeDialog(tree, confirm ? IDOK : IDCANCEL);
    EXPECT_EQ(itemText(query, IDC_QL_DISPLAY_TEXT), confirm ? "TIT='Diritto|l''uso'" : "");
  }
  closeDialog(query, IDCANCEL);
}

// The hierarchies: another thesaurus switched to and cancelled leaves the
// one the dialog opened with; switched to and confirmed, it stays.
TEST_F(DictionaryRoadTest, TheHierarchiesSwitchThesauriAndCancelRestores) {
  startWithDictionaries();
  HWND query = openQuery();
  ASSERT_TRUE(query);
  chooseField(query, "TIT");
  const auto open = [&] {
    PostMessageA(query, WM_COMMAND, IDC_QL_HIERARCHY_DIALOG, 0);
    return run_->waitForDialog(IDC_DT_PATH);
  };
  const auto switchTo = [](HWND d, const char* name) {
    HWND combo = GetDlgItem(d, IDC_GER_THESAURI);
    ASSERT_NE(SendMessageA(combo, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(name)), CB_ERR);
    SendMessageA(d, WM_COMMAND, MAKEWPARAM(IDC_GER_THESAURI, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
  };
  HWND dialog = open();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(itemText(dialog, IDC_GER_THESAURI), "Materie");
  EXPECT_TRUE(treePath(GetDlgItem(dialog, IDC_DT_TREE), {"aree", "marine"}));
  switchTo(dialog, "Territorio");
  EXPECT_TRUE(treePath(GetDlgItem(dialog, IDC_DT_TREE), {"Regioni", "Lazio"}));
  EXPECT_FALSE(treePath(GetDlgItem(dialog, IDC_DT_TREE), {"aree"}));
  closeDialog(dialog, IDCANCEL);
  EXPECT_EQ(itemText(query, IDC_QL_DISPLAY_TEXT), "");

  // Cancel put the opening thesaurus back.
  dialog = open();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(itemText(dialog, IDC_GER_THESAURI), "Materie");
  EXPECT_TRUE(treePath(GetDlgItem(dialog, IDC_DT_TREE), {"aree", "protette"}));
  switchTo(dialog, "Territorio");
  selectPath(dialog, {"Regioni"});
  closeDialog(dialog, IDOK);
  EXPECT_EQ(itemText(query, IDC_QL_DISPLAY_TEXT), "HIER(TIT='Regioni')");

  // Confirmed, the thesaurus switched to stays the dialog's.
  dialog = open();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(itemText(dialog, IDC_GER_THESAURI), "Territorio");
  EXPECT_TRUE(treePath(GetDlgItem(dialog, IDC_DT_TREE), {"Regioni", "Lazio"}));
  closeDialog(dialog, IDCANCEL);
  closeDialog(query, IDCANCEL);
}

// A database whose numbers hold a quote.
class QuotedKeyRoadTest : public test::QueryRoad {
 protected:
  std::unique_ptr<test::Archive> writeDatabase() override {
    return test::writeIndexedDatabase(
        roots_.databaseRoot(),
        {test::indexField(1, "Titolo", "TIT", kFullText, 2000), test::indexField(2, "Numero", "NUM", kAlphanumeric, 10)},
        {{"legge quadro", "O'B1"}, {"decreto", "A100"}});
  }
};

// Button 309 of the standard query dialog: a picked key holding a quote goes
// in quoted, its quote doubled, and the query runs.
TEST_F(QuotedKeyRoadTest, APickedKeyHasItsQuotesDoubled) {
  start("Italiano", 1);
  PostMessageA(frame_, WM_COMMAND, CMD_STANDARD_QUERY, 0);
  HWND query = run_->waitForDialog(IDC_QUERY_TEXT);
  ASSERT_TRUE(query);
  HWND fields = GetDlgItem(query, IDC_QUERY_FIELDS);
  const LRESULT at = SendMessageA(fields, LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("(NUM)"));
  ASSERT_NE(at, LB_ERR);
  SendMessageA(fields, LB_SETCURSEL, static_cast<WPARAM>(at), 0);
  SetDlgItemTextA(query, IDC_QUERY_TEXT, "NUM=");
  SendDlgItemMessageA(query, IDC_QUERY_TEXT, EM_SETSEL, 4, 4);
  PostMessageA(query, WM_COMMAND, IDC_QUERY_KEY_LIST, 0);
  HWND keys = run_->waitForDialog(IDC_KEYS_COUNT);
  ASSERT_TRUE(keys);
  ASSERT_TRUE(eventually([&] { return itemText(keys, IDC_KEYS_COUNT) == "2"; }));
  HWND list = GetDlgItem(keys, IDC_KEYS_LIST);
  const LRESULT quoted = SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("O'B1"));
  ASSERT_NE(quoted, LB_ERR) << "the key is listed as it stands";
  SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(quoted), 0);
  PostMessageA(keys, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(eventually([&] { return !IsWindow(keys); }));
  EXPECT_EQ(itemText(query, IDC_QUERY_TEXT), "NUM='O''B1'");
  const Records found = engine("NUM='O''B1'#");
  EXPECT_EQ(found, Records{1});
  closeDialog(query, IDCANCEL);
}

}  // namespace
}  // namespace tolmeris

namespace tolmeris {
namespace {

// Not a test: pictures of the dialogs for people to look at. Run
//   ascora_road_test --gtest_also_run_disabled_tests --gtest_filter=*Pictures*
// with TOLMERIS_PICTURES set to a folder of the host (the pictures are taken
// by the X screen grabber) and TOLMERIS_PICTURE_LANGUAGE to Italiano, Inglese
// or Greco; it saves <language>_<dialog>.png there.
class DictionaryPictures : public test::QueryRoad {};

TEST_F(DictionaryPictures, DISABLED_DialogsOfTheDictionaries) {
  const char* folder = std::getenv("TOLMERIS_PICTURES");
  const char* language = std::getenv("TOLMERIS_PICTURE_LANGUAGE");
  ASSERT_TRUE(folder && language);
  const std::string prefix = std::string(folder) + "/" + language + "_";
  const KeyListPage page("12");
  start(language, 0);
  ASSERT_FALSE(HasFatalFailure());
  const std::string root = roots_.databaseRoot();
  std::string names(60, '\0');
  names.replace(0, 8, "Sinonimi");
  names.replace(30, 7, "Materie");
  test::writeFile(databaseFileName(root, test::kIndexedCode, thesaurus::kAttachedFile), names);
  test::writeFile(systemFileName(root, thesaurus::kListFile),
                  thesaurus::listRecord("Sinonimi", thesaurus::kKindSynonyms, "sino_001.ths") +
                      thesaurus::listRecord("Altri sinonimi", thesaurus::kKindSynonyms, "sino_002.ths") +
                      thesaurus::listRecord("Materie", thesaurus::kKindThesaurus, "dict_001.ths") +
                      thesaurus::listRecord("Territorio", thesaurus::kKindThesaurus, "dict_002.ths"));
  test::writeFile(systemFileName(root, "sino_001.ths"),
                  thesaurus::synonymGroupRecord("casa|abitazione|dimora") +
                      thesaurus::synonymGroupRecord("legge|decreto|regolamento") +
                      thesaurus::synonymGroupRecord("bilancio|finanza"));
  test::writeFile(systemFileName(root, "sino_002.ths"), thesaurus::synonymGroupRecord("aree|zone"));
  const std::vector<thesaurus::Term> terms = {{"Diritto", -1, 1, 1}, {"Civile", 0, 2, 1}, {"Famiglia", 1, 3, 1},
                                              {"Penale", 0, 2, 2},   {"Ambiente", -1, 1, 2}, {"Aree protette", 4, 2, 1},
                                              {"Aree marine", 4, 2, 2}};
  test::writeFile(systemFileName(root, "dict_001.ths"), thesaurus::writeThesaurus(terms, "T"));
  test::writeFile(systemFileName(root, "dict_002.ths"),
                  thesaurus::writeThesaurus(std::vector<thesaurus::Term>{{"Regioni", -1, 1, 1}}, "T"));

  PostMessageA(frame_, WM_COMMAND, CMD_STANDARD_QUERY, 0);
  HWND query = run_->waitForDialog(IDC_QL_FIELDS);
  ASSERT_TRUE(query);
  HWND list = GetDlgItem(query, IDC_QL_FIELDS);
  SendMessageA(list, LB_SETCURSEL,
               static_cast<WPARAM>(SendMessageA(list, LB_FINDSTRING, static_cast<WPARAM>(-1),
                                                reinterpret_cast<LPARAM>("TIT = "))),
               0);
  SendMessageA(query, WM_COMMAND, MAKEWPARAM(IDC_QL_FIELDS, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
  auto shoot = [&](int button, int control, const char* name, const std::function<void(HWND)>& prepare = {}) {
    PostMessageA(query, WM_COMMAND, button, 0);
    HWND dialog = run_->waitForDialog(control);
    ASSERT_TRUE(dialog) << name;
    ASSERT_TRUE(test::eventually([&] { return IsWindowVisible(dialog) != FALSE; })) << name;
    Sleep(300);
    if (prepare) prepare(dialog);
    Sleep(400);
    test::savePicture(dialog, prefix + name + ".png");
    Sleep(2500);  // the grabber runs on the host beside this process
    PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    ASSERT_TRUE(test::eventually([&] { return !IsWindow(dialog); })) << name;
  };
  shoot(IDC_QL_KEY_LIST, IDC_KL_COUNT, "key_list", [](HWND d) {
    SetDlgItemTextA(d, IDC_KL_SEARCH, "le");
  });
  shoot(IDC_QL_ALTERNATIVE_KEYS, IDC_OC_LINES, "alternative_keys", [](HWND d) {
    for (const char* key : {"TIT=legge", "TIT=decreto", "DAT=1/2/1999"}) {
      SetDlgItemTextA(d, IDC_OC_KEY, key);
      SendMessageA(d, WM_COMMAND, IDC_OC_ADD, 0);
    }
  });
  shoot(IDC_QL_SYNONYMS_DIALOG, IDC_SIN_CHOSEN, "synonyms", [](HWND d) {
    SendDlgItemMessageA(d, IDC_SIN_WORDS, LB_SETCURSEL, 1, 0);
    SendMessageA(d, WM_COMMAND, MAKEWPARAM(IDC_SIN_WORDS, LBN_SELCHANGE), 0);
    SetDlgItemTextA(d, IDC_SIN_WORD, "casetta");
  });
  shoot(IDC_QL_HIERARCHY_DIALOG, IDC_DT_PATH, "hierarchies", [](HWND d) {
    HWND tree = GetDlgItem(d, IDC_DT_TREE);
    auto item = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
    item = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item)));
    if (item) SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
  });
  // The dictionary tree of a field with a dictionary: the title field lent
  // the thesaurus for the picture.
  HGLOBAL dictionary = leggiDict("Materie", frame::program.session);
  ASSERT_TRUE(dictionary);
  HGLOBAL table = nullptr;
  {
    win::Locked<SessioneDB> s(frame::program.session);
    table = s->fieldTable;
  }
  {
    win::Locked<TabellaCampi> fields(table);
    fields.get()[0].dictionary = dictionary;
  }
  PostMessageA(query, 1026, 0, 0);
  HWND tree = run_->waitForDialog(IDC_DT_PATH);
  ASSERT_TRUE(tree);
  SetDlgItemTextA(tree, IDC_DT_PATH, "1-'Diritto'; 2-'Civile'");
  Sleep(400);
  test::savePicture(tree, prefix + "dictionary_tree.png");
  Sleep(2500);  // the grabber runs on the host beside this process
  PostMessageA(tree, WM_COMMAND, IDCANCEL, 0);
  ASSERT_TRUE(test::eventually([&] { return !IsWindow(tree); }));
  {
    win::Locked<TabellaCampi> fields(table);
    fields.get()[0].dictionary = nullptr;
  }
  freeDizionario(dictionary);
  closeDialog(query, IDCANCEL);

  // The main program's key list of its standard query dialog.
  {
    win::Locked<SessioneDB> s(frame::program.session);
    s->freeQueryMode = 1;
  }
  PostMessageA(frame_, WM_COMMAND, CMD_STANDARD_QUERY, 0);
  HWND standard = run_->waitForDialog(IDC_QUERY_TEXT);
  ASSERT_TRUE(standard);
  const LRESULT title = SendDlgItemMessageA(standard, IDC_QUERY_FIELDS, LB_FINDSTRING, static_cast<WPARAM>(-1),
                                           reinterpret_cast<LPARAM>("(TIT)"));
  SendDlgItemMessageA(standard, IDC_QUERY_FIELDS, LB_SETCURSEL, static_cast<WPARAM>(title >= 0 ? title : 0), 0);
  PostMessageA(standard, WM_COMMAND, IDC_QUERY_KEY_LIST, 0);
  HWND keys = run_->waitForDialog(IDC_KEYS_COUNT);
  ASSERT_TRUE(keys);
  Sleep(400);
  test::savePicture(keys, prefix + "standard_key_list.png");
  Sleep(2500);  // the grabber runs on the host beside this process
  PostMessageA(keys, WM_COMMAND, IDCANCEL, 0);
  ASSERT_TRUE(test::eventually([&] { return !IsWindow(keys); }));
  closeDialog(standard, IDCANCEL);
}

}  // namespace
}  // namespace tolmeris
