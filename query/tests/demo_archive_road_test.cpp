// The query library's own dialogs on the demo archive, as a user drives them
// from the advanced query dialog: an act that the archive cites keyed
// through the law-reference dialog, and two words asked adjacent in the
// acts' text, found as the archive's dump says; a search saved under a label
// and recalled after a restart, two sessions intersected, and the queries of
// the outside query server when the demo is a database of catalogue kind 0,
// each found as the query engine itself answers.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "demo_archive.h"
#include "query_road.h"
#include "test_support.h"
#include "tolmeris/catalogue.h"
#include "tolmeris/paths.h"
#include "tolmeris/resource_ids.h"

namespace tolmeris {
namespace {

using test::eventually;
using test::itemText;
using Records = std::vector<int32_t>;

constexpr int kRecords = 400;
constexpr int kValueEdit = 332;  // the value panel's edit of a text field

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

class DemoArchiveRoad : public test::QueryRoad {
 protected:
  using DemoField = test::DemoField;

  void SetUp() override {
    code_ = test::makeDemoArchive(roots_, kRecords, &dump_);
    ASSERT_GE(code_, 0);
    ASSERT_EQ(dump_.size(), static_cast<size_t>(kRecords));
    ASSERT_NO_FATAL_FAILURE(startOnTheDemo());
  }
  void TearDown() override {
    test::endServers();
    SetEnvironmentVariableA("UTENTE_MODE", nullptr);
    QueryRoad::TearDown();
  }
  // Starts the program as a user does and opens the demo archive with the
  // query library's dialog chosen.
  void startOnTheDemo() {
    frame::raffinaRicerca = 0;
    frame::cercaInFinestra = 0;
    frame::finestraUsata = 0;
    test::setRunRegistry(registry_, roots_, "Italiano");
    run_ = std::make_unique<test::ProgramRun>();
    frame_ = run_->waitForFrame();
    ASSERT_TRUE(frame_) << "the frame of the program";
    test::openDatabase(*run_, frame_, test::kDemoName, code_);
    if (HasFatalFailure()) return;
    win::Locked<SessioneDB> s(frame::program.session);
    s->freeQueryMode = 0;
  }
  // Leaves the program as a user does.
  void stop() {
    PostMessageA(frame_, WM_CLOSE, 0, 0);
    ASSERT_TRUE(run_->waitForEnd()) << "the program's end";
    run_.reset();
    frame_ = nullptr;
  }
  void restart() {
    ASSERT_NO_FATAL_FAILURE(stop());
    startOnTheDemo();
  }
  // Ctrl+Q; with a session shown, answered "&Nuovo".
  HWND openQuery() {
    const bool shown = frame::sessionCount() > 0;
    PostMessageA(frame_, WM_COMMAND, CMD_STANDARD_QUERY, 0);
    if (shown) {
      HWND question = run_->waitForDialog(IDC_NEWCONT_NEW);
      EXPECT_TRUE(question) << "the question of a new search or a refinement";
      if (!question) return nullptr;
      PostMessageA(question, WM_COMMAND, IDC_NEWCONT_NEW, 0);
    }
    return run_->waitForDialog(IDC_QL_FIELDS);
  }
  // Chooses the field `code`; `settled` waits until the dialog took the
  // choice (for fields that open no dialog of their own).
  void chooseField(HWND dialog, const std::string& code, bool settled = false) {
    HWND list = GetDlgItem(dialog, IDC_QL_FIELDS);
    const LRESULT at =
        SendMessageA(list, LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>((code + " = ").c_str()));
    ASSERT_GE(at, 0) << code;
    SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(at), 0);
    const WPARAM change = MAKEWPARAM(IDC_QL_FIELDS, LBN_SELCHANGE);
    if (settled)
      SendMessageA(dialog, WM_COMMAND, change, reinterpret_cast<LPARAM>(list));
    else
      PostMessageA(dialog, WM_COMMAND, change, reinterpret_cast<LPARAM>(list));
  }
  // Types `value` in the value panel of the chosen field `code` and adds the term.
  void addTerm(HWND dialog, const std::string& code, const std::string& value) {
    ASSERT_NO_FATAL_FAILURE(chooseField(dialog, code, true));
    HWND edit = GetDlgItem(GetDlgItem(dialog, IDC_QL_KEY_WINDOW), kValueEdit);
    ASSERT_TRUE(edit) << "the value edit of " << code;
    SetWindowTextA(edit, value.c_str());
    SendMessageA(dialog, WM_COMMAND, IDC_QL_COMPOSE, 0);
  }
  // Runs `value` asked in field `code` from the advanced query dialog and
  // shows the result in a new session window, which it gives.
  HWND sessionOf(const std::string& code, const std::string& value) {
    HWND query = openQuery();
    EXPECT_TRUE(query) << "the advanced query dialog";
    if (!query) return nullptr;
    addTerm(query, code, value);
    PostMessageA(query, WM_COMMAND, IDOK, 0);
    HWND result = run_->waitForDialog(IDC_RESULT_VIEW, 20);
    EXPECT_TRUE(result) << "the result window of " << code << "=" << value;
    if (!result) return nullptr;
    const int before = frame::sessionCount();
    PostMessageA(result, WM_COMMAND, IDC_RESULT_VIEW, 0);
    HWND session = nullptr;
    EXPECT_TRUE(eventually([&] {
      session = frame::finestraDaOrdinale(static_cast<uint16_t>(before + 1));
      return session && test::shownBy(session).record > 0;
    }, 20)) << "the session window of " << code << "=" << value;
    return session;
  }
  Records run(HWND query) {
    PostMessageA(query, WM_COMMAND, IDOK, 0);
    HWND result = run_->waitForDialog(IDC_RESULT_VIEW, 20);
    EXPECT_TRUE(result) << "the result window of the query";
    if (!result) return {};
    Records found = currentSet();
    closeDialog(result, IDCANCEL);
    return found;
  }
  // The records of the dump whose field `field` satisfies `holds`.
  template <typename F>
  Records where(DemoField field, F holds) const {
    Records out;
    for (size_t i = 0; i < dump_.size(); ++i)
      if (dump_[i].size() > static_cast<size_t>(field) && holds(dump_[i][field])) out.push_back(static_cast<int32_t>(i + 1));
    return out;
  }

  int code_ = -1;
  test::DemoRecords dump_;
};

TEST_F(DemoArchiveRoad, ACitedActKeyedByItsPartsFindsTheActsThatCiteIt) {
  // The first act of kind 1 (a law of the last century) that a record cites.
  std::string act;
  for (const auto& record : dump_) {
    const std::string& refs = record[test::kDemoCitations];
    for (size_t at = 0; act.empty() && at + 25 <= refs.size(); at += 26)
      if (refs[at] == '1' && refs.substr(at + 3, 2) >= "30") act = refs.substr(at, 25);
    if (!act.empty()) break;
  }
  ASSERT_EQ(act.size(), 25u) << "the demo cites no law of the last century";
  const std::string year = act.substr(3, 2), month = act.substr(5, 2), day = act.substr(7, 2);
  const std::string number = std::to_string(std::stoi(act.substr(9, 4)));
  // Every record that cites the act, whatever the article.
  const Records citing = where(test::kDemoCitations, [&](const std::string& refs) {
    for (size_t at = 0; at + 25 <= refs.size(); at += 26)
      if (refs.compare(at, 1, act, 0, 1) == 0 && refs.compare(at + 3, 16, act, 3, 16) == 0) return true;
    return false;
  });
  ASSERT_FALSE(citing.empty());

  HWND query = openQuery();
  ASSERT_TRUE(query);
  chooseField(query, "CIT");
  HWND dialog = run_->waitForDialog(IDC_RN_KINDS);
  ASSERT_TRUE(dialog) << "the law-reference dialog of CIT";
  SendDlgItemMessageA(dialog, IDC_RN_KINDS, LB_SETCURSEL, 0, 0);
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_RN_KINDS, LBN_SELCHANGE), 0);
  SetDlgItemTextA(dialog, IDC_RN_DAY, day.c_str());
  SetDlgItemTextA(dialog, IDC_RN_MONTH, month.c_str());
  SetDlgItemTextA(dialog, IDC_RN_YEAR, year.c_str());
  SetDlgItemTextA(dialog, IDC_RN_NUMBER, number.c_str());
  PostMessageA(dialog, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(eventually([&] { return !IsWindow(dialog); })) << "the law-reference dialog closing";
  ASSERT_TRUE(eventually([&] { return !itemText(query, IDC_QL_DISPLAY_TEXT).empty(); }))
      << "the citation in the display text";
  static const char* const months[] = {"gennaio", "febbraio", "marzo",     "aprile",  "maggio",   "giugno",
                                       "luglio",  "agosto",   "settembre", "ottobre", "novembre", "dicembre"};
  EXPECT_EQ(itemText(query, IDC_QL_DISPLAY_TEXT), "CIT='l. " + std::to_string(std::stoi(day)) + " " +
                                                      months[std::stoi(month) - 1] + " 19" + year + " n. " + number +
                                                      " '");
  EXPECT_EQ(run(query), citing);
  EXPECT_EQ(queryLog(), "CIT=1??" + act.substr(3, 16) + "??????# ");
}

TEST_F(DemoArchiveRoad, TwoWordsAskedAdjacentFindTheTextsThatJoinThem) {
  // "apportate" comes only in the phrase of a modified act, right before "modifiche".
  const Records joined =
      where(test::kDemoText, [](const std::string& text) { return lower(text).find("apportate modifiche") != std::string::npos; });
  ASSERT_FALSE(joined.empty());

  HWND query = openQuery();
  ASSERT_TRUE(query);
  chooseField(query, "TXT");
  ASSERT_TRUE(eventually([&] { return IsWindowEnabled(GetDlgItem(query, IDC_QL_ADJ)) != FALSE; }))
      << "adjacency offered on the text";
  PostMessageA(query, WM_COMMAND, IDC_QL_ADJ, 0);
  HWND adj = run_->waitForDialog(IDC_PX_DISTANCE);
  ASSERT_TRUE(adj) << "the adjacency dialog";
  SetDlgItemTextA(adj, IDC_PX_WORDS, "apportate modifiche");
  PostMessageA(adj, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(eventually([&] { return !IsWindow(adj); })) << "the adjacency dialog closing";
  EXPECT_EQ(itemText(query, IDC_QL_DISPLAY_TEXT), "ADJ1(TXT='apportate'; TXT='modifiche')");
  EXPECT_EQ(run(query), joined);
}

// Records found by both of two answers, in order.
Records both(const Records& a, const Records& b) {
  Records out;
  std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
  return out;
}

// A search saved under a label from the advanced query dialog outlives the
// program: after a restart, with another database open, it is listed with
// the demo's name and runs on the demo again, as the engine answers it.
TEST_F(DemoArchiveRoad, ASearchSavedFromTheQueryDialogIsRecalledAfterARestart) {
  HWND query = openQuery();
  ASSERT_TRUE(query);
  ASSERT_NO_FATAL_FAILURE(addTerm(query, "TXT", "regione"));
  PostMessageA(query, WM_COMMAND, IDC_QL_PROFILES, 0);
  HWND save = run_->waitForDialog(IDC_PROFILE_LABEL);
  ASSERT_TRUE(save) << "the dialog that saves the search";
  EXPECT_EQ(itemText(save, IDC_PROFILE_QUERY), "TXT='regione'");
  SetDlgItemTextA(save, IDC_PROFILE_LABEL, "regioni del demo");
  PostMessageA(save, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(eventually([&] { return !IsWindow(save); })) << "the save dialog closing";
  closeDialog(query, IDCANCEL);

  ASSERT_NO_FATAL_FAILURE(restart());
  test::openDatabase(*run_, frame_, "Leggi", 1);
  ASSERT_FALSE(HasFatalFailure());
  PostMessageA(frame_, WM_COMMAND, CMD_SEARCH_PROFILE, 0);
  HWND recall = run_->waitForDialog(IDC_PROFILE_LIST);
  ASSERT_TRUE(recall) << "the saved searches' list";
  const std::vector<std::string> saved = test::listLines(GetDlgItem(recall, IDC_PROFILE_LIST));
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0], std::string("[") + test::kDemoName + "] - TXT='regione'");
  PostMessageA(recall, WM_COMMAND, IDOK, 0);
  HWND result = run_->waitForDialog(IDC_RESULT_VIEW, 20);
  ASSERT_TRUE(result) << "the result window of the recalled search";
  const Records found = currentSet();
  closeDialog(result, IDCANCEL);
  {
    win::Locked<SessioneDB> s(frame::program.session);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->databaseCode, code_);
  }
  const Records regione = test::searchRecords(frame_, "TXT='regione'#");
  ASSERT_FALSE(regione.empty());
  EXPECT_LT(regione.size(), dump_.size());
  EXPECT_EQ(found, regione);
}

// Two sessions of the demo, each the answer of a query of its own,
// intersected into a new session through "OpBool": the combination is the
// engine's answer to both queries joined by AND, and the operands keep theirs.
TEST_F(DemoArchiveRoad, TwoSessionsIntersectedHoldWhatTheEngineFindsForBothQueries) {
  HWND first = sessionOf("TXT", "regione");
  ASSERT_TRUE(first);
  const Records regions = test::shownBy(first).records;
  HWND second = sessionOf("TXT", "contributi");
  ASSERT_TRUE(second);
  const Records contributions = test::shownBy(second).records;

  PostMessageA(frame_, WM_COMMAND, CMD_BOOLEAN_OPERATIONS, 0);
  HWND dialog = run_->waitForDialog(IDC_OPBOOL_FOLDER_A);
  ASSERT_TRUE(dialog) << "the boolean operations' dialog";
  for (const auto& [list, session] : {std::pair{IDC_OPBOOL_FOLDER_A, first}, std::pair{IDC_OPBOOL_FOLDER_B, second}}) {
    HWND combo = GetDlgItem(dialog, list);
    LRESULT at = -1;
    for (LRESULT i = 0; i < SendMessageA(combo, CB_GETCOUNT, 0, 0); ++i)
      if (SendMessageA(combo, CB_GETITEMDATA, i, 0) == reinterpret_cast<LRESULT>(session)) at = i;
    ASSERT_GE(at, 0) << "the session in list " << list;
    SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
  }
  SendDlgItemMessageA(dialog, IDC_OPBOOL_INTERSECTION, BM_CLICK, 0, 0);
  SendDlgItemMessageA(dialog, IDC_OPBOOL_IN_NEW, BM_CLICK, 0, 0);
  const int before = frame::sessionCount();
  PostMessageA(dialog, WM_COMMAND, IDOK, 0);
  HWND combined = nullptr;
  ASSERT_TRUE(eventually([&] {
    combined = frame::finestraDaOrdinale(static_cast<uint16_t>(before + 1));
    return combined && test::shownBy(combined).record > 0;
  }, 20)) << "the new session of the intersection";
  const Records intersection = test::shownBy(combined).records;
  EXPECT_EQ(test::shownBy(first).records, regions);
  EXPECT_EQ(test::shownBy(second).records, contributions);

  EXPECT_EQ(regions, test::searchRecords(frame_, "TXT='regione'#"));
  EXPECT_EQ(contributions, test::searchRecords(frame_, "TXT='contributi'#"));
  const Records engine = test::searchRecords(frame_, "TXT='regione'; TXT='contributi'#");
  // Both operands lose records in it, so that an operand shown whole would fail.
  ASSERT_FALSE(engine.empty());
  EXPECT_LT(engine.size(), regions.size());
  EXPECT_LT(engine.size(), contributions.size());
  EXPECT_EQ(intersection, engine);
  EXPECT_EQ(intersection, both(regions, contributions));
}

// The demo made a database of catalogue kind 0: Ctrl+Q starts the query
// server beside it and runs the query it sends; "&Continua" refines the
// result with the server's next query.
TEST_F(DemoArchiveRoad, CtrlQOnAKindZeroDatabaseRunsTheServersQueries) {
  ASSERT_NO_FATAL_FAILURE(stop());
  {
    const std::string bytes = test::readFile(roots_.system(catalogue::kFileName));
    auto databases = catalogue::readCatalogue({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
    bool found = false;
    for (auto& d : databases) {
      if (d.code != code_) continue;
      d.kind = 0;
      found = true;
    }
    ASSERT_TRUE(found);
    const auto written = catalogue::writeCatalogue(databases);
    ASSERT_TRUE(written);
    test::writeFile(roots_.system(catalogue::kFileName), *written);
  }
  ASSERT_NO_FATAL_FAILURE(startOnTheDemo());
  {
    win::Locked<SessioneDB> s(frame::program.session);
    ASSERT_TRUE(s);
    ASSERT_EQ(s->catalogueKind, 0);
  }
  ASSERT_NO_FATAL_FAILURE(
      test::serveQueries(databaseFolder(roots_.databaseRoot(), code_), {"TXT='regione'", "TXT='contributi'"}));

  log_.clear();
  PostMessageA(frame_, WM_COMMAND, CMD_STANDARD_QUERY, 0);  // Ctrl+Q
  HWND result = run_->waitForDialog(IDC_RESULT_COUNT, 20);
  ASSERT_TRUE(result) << "the result window of the server's first query";
  const Records first = currentSet();
  EXPECT_TRUE(frame::program.ddeServer) << "the conversation with the server";
  closeDialog(result, IDC_RESULT_CONTINUE);
  result = run_->waitForDialog(IDC_RESULT_COUNT, 20);
  ASSERT_TRUE(result) << "the result window of the refinement";
  const Records refined = currentSet();
  closeDialog(result, IDCANCEL);
  EXPECT_TRUE(log_.lines().empty()) << log_.lines().front();

  const Records regione = test::searchRecords(frame_, "TXT='regione'#");
  ASSERT_FALSE(regione.empty());
  EXPECT_EQ(first, regione);
  const Records engine = test::searchRecords(frame_, "TXT='regione'; TXT='contributi'#");
  ASSERT_FALSE(engine.empty());
  EXPECT_LT(engine.size(), regione.size());
  EXPECT_EQ(refined, engine);
}

}  // namespace
}  // namespace tolmeris
