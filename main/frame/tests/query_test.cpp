// The query road of the main program, driven as a user drives it: Ctrl+Q
// opens "Query1Box" on an indexed database, the typed query runs through the
// query engine, "RisRicerca" shows the count, refinements AND with the result
// on show, and the query log follows every step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "frame.h"
#include "permissions_fixture.h"
#include "program_run.h"
#include "query_fixture.h"
#include "query_road.h"
#include "tolmeris/catalogue.h"
#include "tolmeris/paths.h"
#include "tolmeris/profile_file.h"
#include "tolmeris/query_terms.h"
#include "tolmeris/record_store.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/result_bitmap.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/message_box.h"

namespace tolmeris {
namespace {

using test::eventually;
using test::logged;
using Records = std::vector<int32_t>;

Records intersect(const Records& a, const Records& b) {
  Records out;
  for (int32_t r : a)
    if (std::find(b.begin(), b.end(), r) != b.end()) out.push_back(r);
  return out;
}

Records unite(const Records& a, const Records& b) {
  std::set<int32_t> all(a.begin(), a.end());
  all.insert(b.begin(), b.end());
  return {all.begin(), all.end()};
}

Records without(const Records& a, const Records& b) {
  Records out;
  for (int32_t r : a)
    if (std::find(b.begin(), b.end(), r) == b.end()) out.push_back(r);
  return out;
}

using test::itemText;
using test::listLines;

class QueryRoadTest : public test::QueryRoad {
 protected:
  void SetUp() override { start("Italiano", 1); }

  // Opens "Query1Box" with `command` (Ctrl+Q is 244).
  HWND openQueryDialog(int command = CMD_STANDARD_QUERY) {
    PostMessageA(frame_, WM_COMMAND, command, 0);
    return run_->waitForDialog(IDC_QUERY_TEXT);
  }
  // Types `typed` into an open "Query1Box" and presses OK.
  void typeAndRun(HWND dialog, const std::string& typed) {
    SetDlgItemTextA(dialog, IDC_QUERY_TEXT, typed.c_str());
    PostMessageA(dialog, WM_COMMAND, IDOK, 0);
  }
  // "Continua ..." on the result dialog, then `typed` in the query dialog
  // that it opens again; the result dialog that follows.
  HWND refine(HWND result, const std::string& typed) {
    closeDialog(result, IDC_RESULT_CONTINUE);
    HWND query = run_->waitForDialog(IDC_QUERY_TEXT);
    if (!query) return nullptr;
    typeAndRun(query, typed);
    return resultDialog();
  }
  // The result dialog, when one comes.
  HWND resultDialog(double seconds = 10) { return run_->waitForDialog(IDC_RESULT_COUNT, seconds); }
  // "Annulla" on the result dialog: the query dialog comes back holding the
  // query as typed, and is closed.
  void cancelBackToQuery(HWND result, const std::string& typed) {
    closeDialog(result, IDCANCEL);
    HWND query = run_->waitForDialog(IDC_QUERY_TEXT);
    ASSERT_TRUE(query);
    EXPECT_EQ(itemText(query, IDC_QUERY_TEXT), typed);
    closeDialog(query, IDCANCEL);
  }
  // The query dialog's road to a result of `typed`, its result dialog
  // cancelled back (the query dialog closed again): the records then on
  // show and the query log.
  void showResultOf(const char* typed, Records* shown, std::string* log) {
    HWND query = openQueryDialog();
    ASSERT_TRUE(query);
    typeAndRun(query, typed);
    HWND result = resultDialog();
    ASSERT_TRUE(result);
    cancelBackToQuery(result, typed);
    *shown = currentSet();
    *log = queryLog();
  }
  // The caret of the query text.
  static DWORD caret(HWND query) {
    DWORD start = 0, end = 0;
    SendDlgItemMessageA(query, IDC_QUERY_TEXT, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                        reinterpret_cast<LPARAM>(&end));
    return start;
  }
  // A query that found nothing: its message, the dialog open with the text.
  void keptWithNothingFound(HWND query, const std::string& typed, const char* code) {
    ASSERT_TRUE(eventually([&] { return logged(log_, code); }));
    EXPECT_TRUE(IsWindow(query));
    EXPECT_EQ(itemText(query, IDC_QUERY_TEXT), typed);
    EXPECT_FALSE(resultDialog(1.5));
  }
};

TEST_F(QueryRoadTest, TypedQueriesCountWhatTheEngineFinds) {
  const Records legge = engine("TIT='legge'#");
  const Records a100 = engine("NUM='A100'#");
  const Records a200 = engine("NUM='A200'#");
  ASSERT_EQ(legge, (Records{1, 3, 4, 6}));
  const struct {
    const char* typed;
    Records expected;
    const char* log;
  } cases[] = {
      {"TIT='legge'", legge, "TIT='legge'; # "},
      {"TIT='legge' AND NUM='A200'", intersect(legge, a200), "TIT='legge'; NUM='A200'; # "},
      {"TIT='legge' AND -(NUM='A100' OR NUM='A200')", without(legge, unite(a100, a200)),
       "TIT='legge'; NUM='A100'; NUM='A200'; # "},
      {"(NUM='A100' OR NUM='A200') AND TIT='protette'", intersect(unite(a100, a200), engine("TIT='protette'#")),
       "NUM='A100'; NUM='A200'; TIT='protette'; # "},
      {"ADJ1[TIT='aree'; TIT='marine'] OR NUM='A300'",
       unite(engine("ADJ1(TIT='aree'; TIT='marine')#"), engine("NUM='A300'#")),
       "ADJ1(TIT='aree'; TIT='marine'); NUM='A300'; # "},
      {"TIT=-'legge' AND NUM='A100'", engine("TIT=-'legge'; NUM='A100'#"), "TIT=-'legge'; NUM='A100'; # "},
      {"{TIP='legge'; ANO='1998'} OR NUM='A100'", unite(engine("{TIP='legge'; ANO='1998'}#"), a100),
       "TIP='legge'; ANO='1998'; NUM='A100'; # "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    ASSERT_FALSE(c.expected.empty());
    HWND query = openQueryDialog();
    ASSERT_TRUE(query);
    typeAndRun(query, c.typed);
    HWND result = resultDialog();
    ASSERT_TRUE(result);
    EXPECT_EQ(itemText(result, IDC_RESULT_COUNT), std::to_string(c.expected.size()));
    EXPECT_EQ(currentSet(), c.expected);
    EXPECT_EQ(queryLog(), c.log);
    cancelBackToQuery(result, c.typed);
  }
  EXPECT_TRUE(log_.codes().empty()) << log_.codes().front();
}

TEST_F(QueryRoadTest, RefinementsAndWithTheResultOnShow) {
  HWND query = openQueryDialog(CMD_FREE_QUERY);
  ASSERT_TRUE(query);
  typeAndRun(query, "TIT='legge'");
  HWND result = resultDialog();
  ASSERT_TRUE(result);
  // "Continua ..." opens the query again; the next query refines.
  result = refine(result, "NUM='A200'");
  ASSERT_TRUE(result);
  const Records refined = intersect(engine("TIT='legge'#"), engine("NUM='A200'#"));
  EXPECT_EQ(itemText(result, IDC_RESULT_COUNT), std::to_string(refined.size()));
  EXPECT_EQ(currentSet(), refined);
  EXPECT_EQ(queryLog(), "TIT='legge'; #  NUM='A200'; # ");

  // A refinement that finds nothing: "Q055", the query dialog stays with the
  // query, the log loses that query, and the result before it stays.
  closeDialog(result, IDC_RESULT_CONTINUE);
  query = run_->waitForDialog(IDC_QUERY_TEXT);
  ASSERT_TRUE(query);
  typeAndRun(query, "NUM='B100'");
  keptWithNothingFound(query, "NUM='B100'", "Q055");
  EXPECT_EQ(currentSet(), refined);
  EXPECT_EQ(queryLog(), "TIT='legge'; #  NUM='A200'; #");
  // The next try in the same dialog still refines.
  typeAndRun(query, "TIT='legge'");
  result = resultDialog();
  ASSERT_TRUE(result);
  EXPECT_EQ(currentSet(), refined);
  cancelBackToQuery(result, "TIT='legge'");

  // A refinement that the engine finds nothing for (the toolbar's query
  // refines): the same, its query gone from the log, the result kept.
  const std::string logBefore = queryLog();
  log_.clear();
  query = openQueryDialog(CMD_TOOLBAR_QUERY);
  ASSERT_TRUE(query);
  typeAndRun(query, "NUM='Z999'");
  keptWithNothingFound(query, "NUM='Z999'", "Q055");
  // The log loses the query (and the blank that ended the log before it).
  auto trimmed = [](std::string log) {
    while (!log.empty() && log.back() == ' ') log.pop_back();
    return log;
  };
  EXPECT_EQ(trimmed(queryLog()), trimmed(logBefore));
  EXPECT_EQ(currentSet(), refined);
  closeDialog(query, IDCANCEL);

  // A new search that finds nothing: "Q054", the dialog stays with the
  // query, the result on show and the log stay as they were.
  log_.clear();
  const std::string logBeforeNew = queryLog();
  query = openQueryDialog();
  ASSERT_TRUE(query);
  const std::string nothing = "TIT='legge' AND NUM='A100' AND (TIT='bilancio')";
  typeAndRun(query, nothing);
  keptWithNothingFound(query, nothing, "Q054");
  EXPECT_EQ(caret(query), nothing.size());
  EXPECT_EQ(currentSet(), refined);
  EXPECT_EQ(queryLog(), logBeforeNew);
  closeDialog(query, IDCANCEL);
}

TEST_F(QueryRoadTest, BadQueriesKeepTheDialogAndTheResult) {
  Records shown;
  std::string shownLog;
  ASSERT_NO_FATAL_FAILURE(showResultOf("NUM='A100'", &shown, &shownLog));
  ASSERT_EQ(shown, engine("NUM='A100'#"));
  HWND query = nullptr;

  // Refused by the dialog: the message says where and what was expected
  // there, the dialog stays with the text, the caret at the fault.
  const struct {
    const char* typed;
    const char* code;
    const char* inserts;
    DWORD caret;
  } refused[] = {
      {"", "Q096", "", 0},
      {"regione", "Q098", "1\tregione", 0},
      {"TIT='legge' and NUM='A100'", "Q081", "13\tAND", 12},
      {"TIT='legge' AND", "Q097", "16", 15},
      {"TI", "Q098", "1\tTI", 0},
      {"XYZ='a' AND TIT='legge'", "Q099", "1\tXYZ", 0},
      {"TIT=legge", "Q089", "5\t'", 4},
      {"TIT='legge", "Q090", "5", 4},
      {"(TIT='legge' AND NUM='A100'", "Q089", "28\t)", 27},
      {"TIT='legge')", "Q018", "12", 11},
      {"OR(TIT='a';NUM='b')#", "Q072", "1\tOR(", 0},
      // The checks after it, their positions those of the text as typed.
      {"TIT='legge' AND NUM='A100' AND DAT='x'", "Q004", "27", 26},
      {"(TIT='a' OR NUM='b' OR TIT='c')", "Q004", "20", 19},
  };
  query = openQueryDialog();
  ASSERT_TRUE(query);
  for (const auto& c : refused) {
    SCOPED_TRACE(c.typed);
    log_.clear();
    typeAndRun(query, c.typed);
    ASSERT_TRUE(eventually([&] { return !log_.codes().empty(); }));
    EXPECT_TRUE(logged(log_, c.code, c.inserts)) << log_.lines().front();
    EXPECT_TRUE(IsWindow(query));
    EXPECT_EQ(itemText(query, IDC_QUERY_TEXT), c.typed);
    EXPECT_EQ(caret(query), c.caret);
  }
  EXPECT_EQ(queryLog(), shownLog);
  EXPECT_EQ(currentSet(), shown);
  closeDialog(query, IDCANCEL);
  // A log that cannot be written: its message with the full name, no search.
  DeleteFileA(roots_.local("flog.log").c_str());
  ASSERT_TRUE(CreateDirectoryA(roots_.local("flog.log").c_str(), nullptr));
  query = openQueryDialog();
  ASSERT_TRUE(query);
  log_.clear();
  typeAndRun(query, "TIT='legge'");
  EXPECT_TRUE(eventually([&] { return logged(log_, "F002", roots_.local("flog.log")); }));
  EXPECT_FALSE(resultDialog(1.5));
  EXPECT_FALSE(logged(log_, "Q054"));
  EXPECT_EQ(currentSet(), shown);
  EXPECT_TRUE(IsWindow(query));
  closeDialog(query, IDCANCEL);
  RemoveDirectoryA(roots_.local("flog.log").c_str());
  // A text of 1025 characters or more.
  query = openQueryDialog();
  ASSERT_TRUE(query);
  log_.clear();
  typeAndRun(query, "TIT='" + std::string(1030, 'a') + "'");
  EXPECT_TRUE(eventually([&] { return logged(log_, "S003"); }));
  EXPECT_TRUE(IsWindow(query));
  closeDialog(query, IDCANCEL);
  EXPECT_EQ(currentSet(), shown);
}

TEST_F(QueryRoadTest, FieldListAndResultPositions) {
  HWND query = openQueryDialog();
  ASSERT_TRUE(query);
  HWND list = GetDlgItem(query, IDC_QUERY_FIELDS);
  // Dates are not listed; a structure field lists its sub-fields.
  const std::vector<std::string> lines = listLines(list);
  EXPECT_EQ(lines, (std::vector<std::string>{"(TIT) Titolo", "(NUM) Numero", "(TIP) Tipo", "(ANO) Anno"}));
  // A double click inserts "CODE=" at the caret: appended at the end,
  // replacing the selection elsewhere.
  HWND edit = GetDlgItem(query, IDC_QUERY_TEXT);
  SetWindowTextA(edit, "x AND ");
  SendMessageA(edit, EM_SETSEL, 6, 6);
  SendMessageA(list, LB_SETCURSEL, 0, 0);
  SendMessageA(query, WM_COMMAND, MAKEWPARAM(IDC_QUERY_FIELDS, LBN_DBLCLK), reinterpret_cast<LPARAM>(list));
  EXPECT_EQ(itemText(query, IDC_QUERY_TEXT), "x AND TIT=");
  SendMessageA(edit, EM_SETSEL, 0, 1);
  SendMessageA(list, LB_SETCURSEL, 1, 0);
  SendMessageA(query, WM_COMMAND, MAKEWPARAM(IDC_QUERY_FIELDS, LBN_DBLCLK), reinterpret_cast<LPARAM>(list));
  EXPECT_EQ(itemText(query, IDC_QUERY_TEXT), "NUM= AND TIT=");

  typeAndRun(query, "TIT='legge'");
  HWND result = resultDialog();
  ASSERT_TRUE(result);
  EXPECT_EQ(IsDlgButtonChecked(result, IDC_RESULT_FIRST), BST_CHECKED);
  // A typed position outside 1 to the count keeps the dialog open.
  SendMessageA(result, WM_COMMAND, IDC_RESULT_RECORD, 0);
  for (const char* typed : {"0", "5", "12x", "99999999999"}) {
    SCOPED_TRACE(typed);
    log_.clear();
    SetDlgItemTextA(result, IDC_RESULT_POSITION, typed);
    SendMessageA(result, WM_COMMAND, IDC_RESULT_VIEW, 0);
    EXPECT_TRUE(logged(log_, "Q068"));
    EXPECT_TRUE(IsWindow(result));
  }
  SetDlgItemTextA(result, IDC_RESULT_POSITION, "4");
  closeDialog(result, IDC_RESULT_VIEW);
  // The result stays the session's for the record windows; the log waits for them.
  EXPECT_EQ(currentSet(), engine("TIT='legge'#"));
  EXPECT_EQ(queryLog(), "TIT='legge'; # ");
}

// With a record window on show, the query commands of the menu first ask
// whether the query starts anew or searches within that window's records
// ("NewContinua"); without one, and from the toolbar, they ask nothing.
TEST_F(QueryRoadTest, NewSearchOrWithinTheRecordWindow) {
  HWND query = openQueryDialog();
  ASSERT_TRUE(query);
  EXPECT_EQ(frame::cercaInFinestra, 0);
  typeAndRun(query, "TIT='legge'");
  HWND result = resultDialog();
  ASSERT_TRUE(result);
  closeDialog(result, IDC_RESULT_VIEW);
  ASSERT_TRUE(eventually([&] { return frame::finestraRisultatoCorrente(frame_) != nullptr; }));
  const Records asked = engine("NUM='A200'#");
  const Records within = intersect(asked, engine("TIT='legge'#"));
  ASSERT_FALSE(within.empty());
  ASSERT_LT(within.size(), asked.size());  // the window's set must make a difference

  // The question, and how each answer goes on: Annulla ends the command.
  auto ask = [&](int command) {
    PostMessageA(frame_, WM_COMMAND, command, 0);
    return run_->waitForDialog(IDC_NEWCONT_NEW);
  };
  HWND question = ask(CMD_STANDARD_QUERY);
  ASSERT_TRUE(question);
  char text[128] = {};
  GetWindowTextA(FindWindowExA(question, nullptr, "Static", nullptr), text, sizeof text);
  EXPECT_STREQ(text, "Vuoi iniziare una nuova ricerca o continuare quella corrente ?");
  EXPECT_EQ(itemText(question, IDC_NEWCONT_NEW), "&Nuovo");
  EXPECT_EQ(itemText(question, IDC_NEWCONT_CONTINUE), "&Continua");
  closeDialog(question, IDCANCEL);
  EXPECT_FALSE(run_->waitForDialog(IDC_QUERY_TEXT, 1.5));

  const struct {
    int command;
    int answer;
    CercaInFinestra withinWindow;
    Records expected;
  } cases[] = {
      {CMD_STANDARD_QUERY, IDC_NEWCONT_CONTINUE, 1, within},
      {CMD_FREE_QUERY, IDC_NEWCONT_NEW, 0, asked},
      {CMD_FREE_QUERY, IDC_NEWCONT_CONTINUE, 1, within},
      {CMD_STANDARD_QUERY, IDC_NEWCONT_NEW, 0, asked},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.command) + " answered " + std::to_string(c.answer));
    frame::finestraUsata = 0;
    question = ask(c.command);
    ASSERT_TRUE(question);
    closeDialog(question, c.answer);
    query = run_->waitForDialog(IDC_QUERY_TEXT);
    ASSERT_TRUE(query);
    EXPECT_EQ(frame::raffinaRicerca, 0);
    EXPECT_EQ(frame::cercaInFinestra, c.withinWindow);
    typeAndRun(query, "NUM='A200'");
    result = resultDialog();
    ASSERT_TRUE(result);
    EXPECT_EQ(itemText(result, IDC_RESULT_COUNT), std::to_string(c.expected.size()));
    EXPECT_EQ(currentSet(), c.expected);
    // A search within the window marks it used, so that its records show there.
    EXPECT_EQ(frame::finestraUsata, c.withinWindow);
    closeDialog(result, IDCANCEL);
  }

  // The toolbar's query refines without asking.
  PostMessageA(frame_, WM_COMMAND, CMD_TOOLBAR_QUERY, 0);
  query = run_->waitForDialog(IDC_QUERY_TEXT);
  ASSERT_TRUE(query);
  EXPECT_EQ(frame::raffinaRicerca, 1);
  EXPECT_EQ(frame::cercaInFinestra, 0);
  closeDialog(query, IDCANCEL);
  EXPECT_TRUE(log_.codes().empty()) << log_.codes().front();
}

// The log read into a result window's term chain: appended behind the terms
// it holds, values in their display forms, the log emptied.
TEST_F(QueryRoadTest, LoggedTermsJoinTheTermChain) {
  test::writeFile(roots_.local("flog.log"), "TIT=!'legge'; DAT='19990515'; #  ADJ1(TIT='aree' TIT='marine'); # ");
  HGLOBAL head = win::allocBlock(sizeof(TermineQuery));
  {
    win::Locked<TermineQuery> t(head);
    std::memcpy(t->code, "NUM", 3);
    t->value = win::newText("A100");
  }
  ASSERT_EQ(frame::leggiTerminiQuery(&head), 1);
  EXPECT_TRUE(queryLogEmpty());
  std::vector<std::string> chain;
  for (HGLOBAL term = head; term;) {
    win::Locked<TermineQuery> t(term);
    chain.push_back(std::string(t->code) + "|" + std::to_string(t->distance) + "|" + std::to_string(t->span) + "|" +
                    win::blockText(t->value));
    term = t->next;
  }
  EXPECT_EQ(chain,
            (std::vector<std::string>{"NUM|0|0|A100", "TIT|0|1|legge", "DAT|0|0|15/05/1999", "TIT|1|0|aree~marine"}));
  // With the log read (empty) and without one nothing changes.
  ASSERT_EQ(frame::leggiTerminiQuery(&head), 1);
  ASSERT_TRUE(DeleteFileA(roots_.local("flog.log").c_str()));
  ASSERT_EQ(frame::leggiTerminiQuery(&head), 1);
  size_t count = 0;
  for (HGLOBAL term = head; term; ++count) {
    win::Locked<TermineQuery> t(term);
    term = t->next;
  }
  EXPECT_EQ(count, 4u);
  frame::liberaTerminiQuery(head);
}

// Query texts run through the engine's search: from the query server (with
// or without its line end) and in the command line's view mode.
TEST_F(QueryRoadTest, QueryTextsOfTheServerAndTheCommandLine) {
  ASSERT_EQ(frame::eseguiQueryDDE("TIT='legge'\r\n"), 1);
  HWND result = resultDialog();
  ASSERT_TRUE(result);
  EXPECT_EQ(itemText(result, IDC_RESULT_COUNT), "4");
  EXPECT_EQ(queryLog(), "TIT='legge'#");
  closeDialog(result, IDCANCEL);
  ASSERT_EQ(frame::eseguiQueryDDE("NUM='A100'"), 1);
  result = resultDialog();
  ASSERT_TRUE(result);
  EXPECT_EQ(currentSet(), engine("NUM='A100'#"));
  closeDialog(result, IDCANCEL);
  for (const std::string& bad : {std::string("\r\n"), std::string(), std::string(32000, 'a')}) {
    log_.clear();
    EXPECT_EQ(frame::eseguiQueryDDE(bad.c_str()), 0);
    EXPECT_EQ(log_.codes().size(), 1u);
  }
  EXPECT_TRUE(logged(log_, "S003"));

  ASSERT_EQ(frame::eseguiQuery(win::newText("TIT='marine'")), 1);
  EXPECT_EQ(currentSet(), engine("TIT='marine'#"));
  // The result opens at once in a record window, which takes the log's terms.
  HWND session = frame::finestraDaOrdinale(1);
  ASSERT_TRUE(session);
  HWND record = FindWindowExA(session, nullptr, "Cl_QUERY", nullptr);
  ASSERT_TRUE(record);
  const auto marks = frame::marksShown(record);
  ASSERT_FALSE(marks.empty());
  EXPECT_EQ(marks[0].row.substr(marks[0].start, marks[0].length), "marine");
  EXPECT_EQ(marks[0].field, "TIT");
  EXPECT_TRUE(queryLogEmpty());
  EXPECT_FALSE(resultDialog(1));
  // The direct call made the session on this thread, which closes it.
  DestroyWindow(session);
  {
    win::Locked<SessioneDB> s(frame::program.session);
    EXPECT_EQ(s->databaseCode, test::kIndexedCode);
    EXPECT_STREQ(s->databaseName, test::kIndexedName);
  }
  log_.clear();
  EXPECT_EQ(frame::eseguiQuery(win::newText(std::string(40000, 'a'))), 0);
  EXPECT_TRUE(logged(log_, "S003"));
}

// A search that fails on a damaged file shows the engine's message alone, on
// every road that runs one: no "nothing found" after it, no result dialog,
// and the result on show and the query log stay as they were.
TEST_F(QueryRoadTest, AFailedSearchIsNoEmptyResult) {
  Records shown;
  std::string shownLog;
  ASSERT_NO_FATAL_FAILURE(showResultOf("NUM='A100'", &shown, &shownLog));
  ASSERT_FALSE(shown.empty());
  HWND query = nullptr;
  HWND result = nullptr;
  // The title's key index, cut inside its last record.
  const std::string index = databaseFolder(roots_.databaseRoot(), test::kIndexedCode) + "\\find1.ind";
  const std::string good = test::readFile(index);
  ASSERT_GT(good.size(), 5u);
  test::writeFile(index, good.substr(0, good.size() - 5));
  auto messageAlone = [&](bool setKept) {
    EXPECT_TRUE(eventually([&] { return logged(log_, "F003", index); }));
    EXPECT_FALSE(resultDialog(1.5));
    EXPECT_EQ(log_.codes(), std::vector<std::string>{"F003"});
    if (setKept) {
      EXPECT_EQ(currentSet(), shown);
    }
  };
  {
    SCOPED_TRACE("a new search of the query dialog");
    log_.clear();
    query = openQueryDialog();
    ASSERT_TRUE(query);
    typeAndRun(query, "TIT='legge'");
    messageAlone(true);
    EXPECT_TRUE(IsWindow(query));
    EXPECT_EQ(queryLog(), shownLog);
    closeDialog(query, IDCANCEL);
  }
  {
    SCOPED_TRACE("a refinement of the query dialog");
    log_.clear();
    PostMessageA(frame_, WM_COMMAND, CMD_TOOLBAR_QUERY, 0);
    query = run_->waitForDialog(IDC_QUERY_TEXT);
    ASSERT_TRUE(query);
    typeAndRun(query, "TIT='legge'");
    messageAlone(true);
    EXPECT_EQ(queryLog(), shownLog);
    closeDialog(query, IDCANCEL);
    frame::raffinaRicerca = 0;
  }
  {
    SCOPED_TRACE("a text of the query server");
    log_.clear();
    EXPECT_EQ(frame::eseguiQueryDDE("TIT='legge'\r\n"), 0);
    messageAlone(true);
    EXPECT_EQ(queryLog(), shownLog);
  }
  {
    SCOPED_TRACE("the command line's view");
    log_.clear();
    EXPECT_EQ(frame::eseguiQuery(win::newText("TIT='legge'")), 0);
    messageAlone(true);
    EXPECT_EQ(queryLog(), shownLog);
    EXPECT_FALSE(frame::finestraDaOrdinale(1));
  }
  {
    SCOPED_TRACE("the command line's query");
    log_.clear();
    frame::eseguiQueryRigaComando("TIT='legge'");
    messageAlone(false);
  }
  // Whole again, the same query finds its records.
  test::writeFile(index, good);
  log_.clear();
  EXPECT_EQ(frame::eseguiQueryDDE("TIT='legge'\r\n"), 1);
  result = resultDialog();
  ASSERT_TRUE(result);
  EXPECT_EQ(currentSet(), engine("TIT='legge'#"));
  closeDialog(result, IDCANCEL);
}

// A pointer file cut short fails every search whose answer needs it: the
// message names it with its full path, on the query dialog's road and the
// query server's, with no "nothing found", no result dialog, the result on
// show and the log as they were, and the file as the damage left it.
TEST_F(QueryRoadTest, ACutPointerFileIsNamedNotAnEmptyResult) {
  Records shown;
  std::string shownLog;
  ASSERT_NO_FATAL_FAILURE(showResultOf("NUM='A100'", &shown, &shownLog));
  ASSERT_FALSE(shown.empty());
  HWND query = nullptr;
  HWND result = nullptr;
  const std::string pointers = databaseFolder(roots_.databaseRoot(), test::kIndexedCode) + "\\" + records::kPntFile;
  const std::string good = test::readFile(pointers);
  ASSERT_EQ(good.size(), 6 * records::kPntEntrySize);
  const struct {
    const char* damage;
    std::string bytes;
  } cuts[] = {
      {"cut to half", good.substr(0, good.size() / 2)},
      {"cut at the end of an entry", good.substr(0, good.size() - records::kPntEntrySize)},
      {"cut inside an entry", good.substr(0, good.size() - 7)},
      {"cut to zero", ""},
  };
  for (const auto& c : cuts) {
    SCOPED_TRACE(c.damage);
    test::writeFile(pointers, c.bytes);
    log_.clear();
    query = openQueryDialog();
    ASSERT_TRUE(query);
    typeAndRun(query, "TIT='legge'");
    EXPECT_TRUE(eventually([&] { return logged(log_, "F003", pointers); }));
    EXPECT_FALSE(resultDialog(1.5));
    EXPECT_EQ(log_.codes(), std::vector<std::string>{"F003"});
    EXPECT_TRUE(IsWindow(query));
    EXPECT_EQ(itemText(query, IDC_QUERY_TEXT), "TIT='legge'");
    closeDialog(query, IDCANCEL);
    log_.clear();
    EXPECT_EQ(frame::eseguiQueryDDE("TIT='legge'\r\n"), 0);
    EXPECT_TRUE(logged(log_, "F003", pointers));
    EXPECT_EQ(log_.codes(), std::vector<std::string>{"F003"});
    EXPECT_FALSE(resultDialog(1));
    EXPECT_EQ(currentSet(), shown);
    EXPECT_EQ(queryLog(), shownLog);
    EXPECT_EQ(test::readFile(pointers), c.bytes);
  }
  // Whole again, the same query finds its records.
  test::writeFile(pointers, good);
  log_.clear();
  EXPECT_EQ(frame::eseguiQueryDDE("TIT='legge'\r\n"), 1);
  result = resultDialog();
  ASSERT_TRUE(result);
  EXPECT_EQ(currentSet(), engine("TIT='legge'#"));
  closeDialog(result, IDCANCEL);
  EXPECT_TRUE(log_.codes().empty()) << log_.codes().front();
}

// A damaged catalogue is named with its full path where the program meets it.
// Choosing a database: "F003", then "Q095" (no list of databases), no dialog
// that lists nothing, and the database in use stays. Starting on a database
// of the command line: "F003", and the program ends as it does for a
// database that it cannot open. The catalogue stays as the damage left it.
TEST_F(QueryRoadTest, ADamagedCatalogueIsNamedWhereADatabaseIsChosen) {
  const std::string path = roots_.system(catalogue::kFileName);
  const std::string good = test::readFile(path);
  ASSERT_EQ(good.size(), 2 * catalogue::kRecordSize);
  std::string notANumber = good;
  notANumber[catalogue::kRecordSize] = 'x';  // the second database's code
  std::string unnamed = good;
  unnamed.replace(catalogue::kRecordSize + 2, catalogue::kNameWidth, catalogue::kNameWidth, ' ');
  const struct {
    const char* damage;
    std::string bytes;
  } damages[] = {
      {"cut inside a line", good.substr(0, good.size() - 5)},
      {"a code that is no number", notANumber},
      {"a code twice", good + good.substr(0, catalogue::kRecordSize)},
      {"a line without a name", unnamed},
      {"a zero byte in a name", good.substr(0, 5) + '\0' + good.substr(6)},
  };
  for (const auto& d : damages) {
    SCOPED_TRACE(d.damage);
    test::writeFile(path, d.bytes);
    log_.clear();
    PostMessageA(frame_, WM_COMMAND, CMD_OPEN_DATABASE, 0);
    EXPECT_TRUE(eventually([&] { return logged(log_, "Q095"); }));
    EXPECT_EQ(log_.codes(), (std::vector<std::string>{"F003", "Q095"}));
    EXPECT_TRUE(logged(log_, "F003", path));
    EXPECT_FALSE(run_->waitForDialog(IDC_DATABASE_LIST, 1.5));
    {
      win::Locked<SessioneDB> s(frame::program.session);
      ASSERT_TRUE(s);
      EXPECT_EQ(s->databaseCode, test::kIndexedCode);
      EXPECT_STREQ(s->databaseName, test::kIndexedName);
    }
    EXPECT_EQ(test::readFile(path), d.bytes);
  }
  // Sound again, the dialog lists both databases.
  test::writeFile(path, good);
  log_.clear();
  PostMessageA(frame_, WM_COMMAND, CMD_OPEN_DATABASE, 0);
  HWND dialog = run_->waitForDialog(IDC_DATABASE_LIST);
  ASSERT_TRUE(dialog);
  EXPECT_EQ(listLines(GetDlgItem(dialog, IDC_DATABASE_LIST)), (std::vector<std::string>{"Leggi", test::kIndexedName}));
  closeDialog(dialog, IDCANCEL);
  EXPECT_TRUE(log_.codes().empty()) << log_.codes().front();

  // The command line's database, looked up in a damaged catalogue.
  PostMessageA(frame_, WM_CLOSE, 0, 0);
  ASSERT_TRUE(run_->waitForEnd());
  frame_ = nullptr;
  test::writeFile(path, notANumber);
  log_.clear();
  run_ = std::make_unique<test::ProgramRun>(std::string("ricerca,") + test::kIndexedName + ",TIT='legge'");
  ASSERT_TRUE(run_->waitForEnd(30));
  EXPECT_EQ(run_->exitCode(), 0);
  EXPECT_EQ(log_.codes(), std::vector<std::string>{"F003"});
  EXPECT_TRUE(logged(log_, "F003", path));
  EXPECT_EQ(test::readFile(path), notANumber);
}

// A profile that may not see a field does not get it in the field list.
class QueryRoadWithPermissionsTest : public QueryRoadTest {
 protected:
  void SetUp() override {
    test::writePermissions(
        roots_.databaseRoot(),
        test::permissionsFile({test::profile(
            "Mario", "rossi", {test::database(test::kIndexedName, "100000", {{"Numero", 2}, {"Titolo", 1}})})}));
    profile_ = "Mario";
    password_ = "rossi";
    QueryRoadTest::SetUp();
  }
};

TEST_F(QueryRoadWithPermissionsTest, HiddenFieldsAreNotListed) {
  HWND query = openQueryDialog();
  ASSERT_TRUE(query);
  HWND list = GetDlgItem(query, IDC_QUERY_FIELDS);
  const std::vector<std::string> lines = listLines(list);
  EXPECT_EQ(lines, (std::vector<std::string>{"(TIT) Titolo", "(TIP) Tipo", "(ANO) Anno"}));
  closeDialog(query, IDCANCEL);
}

// A saved search of a database on which the signed-in profile may not
// search: "S082", nothing runs, and the database current before is current
// again with its own definition.
class SavedSearchWithoutTheRightTest : public QueryRoadTest {
 protected:
  void SetUp() override {
    test::writePermissions(roots_.databaseRoot(),
                           test::permissionsFile({test::profile(
                               "Mario", "rossi",
                               {test::database(test::kIndexedName, "100000"), test::database("Leggi", "010000")})}));
    profile_ = "Mario";
    password_ = "rossi";
    QueryRoadTest::SetUp();
  }
};

TEST_F(SavedSearchWithoutTheRightTest, TheSearchIsRefusedAndTheDatabaseBefore) {
  ASSERT_FALSE(HasFatalFailure());
  profiles::SavedSearch saved;
  saved.database = "Leggi";
  saved.label = "senza diritto";
  saved.shown = "TIT='paesaggio'";
  saved.engine = "TIT='paesaggio'";
  std::string file = profiles::encodeHeader(), record;
  ASSERT_TRUE(profiles::encodeRecord(saved, &record));
  test::writeFile(roots_.local(profiles::kProfileFile), file + record);
  const std::string logBefore = queryLog();
  const Records before = currentSet();
  log_.clear();

  PostMessageA(frame_, WM_COMMAND, CMD_SEARCH_PROFILE, 0);
  HWND recall = run_->waitForDialog(IDC_PROFILE_LIST);
  ASSERT_TRUE(recall) << "the recall dialog";
  ASSERT_EQ(listLines(GetDlgItem(recall, IDC_PROFILE_LIST)), std::vector<std::string>{"[Leggi] - TIT='paesaggio'"});
  SendDlgItemMessageA(recall, IDC_PROFILE_LIST, LB_SETCURSEL, 0, 0);
  PostMessageA(recall, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(eventually([&] { return logged(log_, "S082"); })) << ::testing::PrintToString(log_.codes());
  EXPECT_FALSE(resultDialog(1.5));
  SendMessageA(frame_, WM_NULL, 0, 0);
  {
    win::Locked<SessioneDB> s(frame::program.session);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->databaseCode, test::kIndexedCode);
    EXPECT_STREQ(s->databaseName, test::kIndexedName);
  }
  EXPECT_EQ(queryLog(), logBefore);
  EXPECT_EQ(currentSet(), before);
  EXPECT_EQ(log_.codes(), std::vector<std::string>{"S082"});
}

// Not a test: pictures of the messages of damaged files as the user sees
// them (a cut key index and a cut pointer file met by a query, a damaged
// catalogue met by the choice of a database). Run
//   query_test --gtest_also_run_disabled_tests --gtest_filter=*DamagePictures*
// with TOLMERIS_PICTURES set to a folder of the machine that runs Wine and
// TOLMERIS_PICTURE_LANGUAGE to Italiano, Inglese or Greco; it saves
// <language>_<message>.png there.
class DamagePictures : public QueryRoadTest {
 protected:
  void SetUp() override {
    const char* language = std::getenv("TOLMERIS_PICTURE_LANGUAGE");
    language_ = language ? language : "Italiano";
    start(language_.c_str(), 1);
  }
  // The suite's message box on the program's thread, within 10 seconds.
  HWND messageBox() {
    struct Find {
      HWND found;
    } find{nullptr};
    eventually([&] {
      EnumThreadWindows(
          run_->threadId(),
          [](HWND w, LPARAM p) CALLBACK -> BOOL {
            char cls[32] = {}, caption[64] = {};
            GetClassNameA(w, cls, sizeof cls);
            GetWindowTextA(w, caption, sizeof caption);
            if (IsWindowVisible(w) && std::strcmp(cls, "#32770") == 0 &&
                std::strcmp(caption, win::kProductCaption) == 0)
              reinterpret_cast<Find*>(p)->found = w;
            return !reinterpret_cast<Find*>(p)->found;
          },
          reinterpret_cast<LPARAM>(&find));
      return find.found != nullptr;
    });
    return find.found;
  }
  // Saves the picture of the message box on show and closes it with OK.
  void picture(const std::string& name) {
    HWND box = messageBox();
    ASSERT_TRUE(box) << name;
    const char* folder = std::getenv("TOLMERIS_PICTURES");
    const std::string file = std::string(folder ? folder : "/tmp") + "/" + language_ + "_" + name + ".png";
    // The grabber runs beside the program: the box stays until its picture is there.
    std::string seen = "Z:" + file;
    std::replace(seen.begin(), seen.end(), '/', '\\');
    DeleteFileA(seen.c_str());
    test::savePicture(box, file);
    EXPECT_TRUE(eventually([&] { return GetFileAttributesA(seen.c_str()) != INVALID_FILE_ATTRIBUTES; }, 20)) << file;
    closeDialog(box, IDOK);
  }
  // A query typed into the query dialog, its message pictured as `name`.
  void queryPicture(const std::string& name) {
    HWND query = openQueryDialog();
    ASSERT_TRUE(query);
    typeAndRun(query, "TIT='legge'");
    picture(name);
    closeDialog(query, IDCANCEL);
  }
  std::string language_;
};

TEST_F(DamagePictures, DISABLED_MessagesOfDamagedFiles) {
  ASSERT_FALSE(HasFatalFailure());
  // Shown as boxes rather than logged.
  SetEnvironmentVariableA("TOLMERIS_MESSAGE_LOG", nullptr);
  const std::string folder = databaseFolder(roots_.databaseRoot(), test::kIndexedCode);
  for (const char* name : {"find1.ind", records::kPntFile}) {
    const std::string path = folder + "\\" + name;
    const std::string good = test::readFile(path);
    test::writeFile(path, good.substr(0, good.size() / 2));
    queryPicture(name == std::string("find1.ind") ? "cut_key_index" : "cut_pointer_file");
    test::writeFile(path, good);
  }
  const std::string catalogue = roots_.system(catalogue::kFileName);
  const std::string good = test::readFile(catalogue);
  test::writeFile(catalogue, good.substr(0, good.size() - 5));
  PostMessageA(frame_, WM_COMMAND, CMD_OPEN_DATABASE, 0);
  picture("damaged_catalogue");
  picture("damaged_catalogue_no_list");
  test::writeFile(catalogue, good);
}

}  // namespace
}  // namespace tolmeris
