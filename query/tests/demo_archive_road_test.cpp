// The query library's own dialogs on the demo archive, as a user drives them
// from the advanced query dialog: an act that the archive cites keyed
// through the law-reference dialog, and two words asked adjacent in the
// acts' text. What the program finds is what the archive's dump says.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "demo_archive.h"
#include "query_road.h"
#include "test_support.h"
#include "tolmeris/resource_ids.h"

namespace tolmeris {
namespace {

using test::eventually;
using test::itemText;
using Records = std::vector<int32_t>;

constexpr int kRecords = 400;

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
    frame::raffinaRicerca = 0;
    frame::cercaInFinestra = 0;
    frame::finestraUsata = 0;
    test::setRunRegistry(registry_, roots_, "Italiano");
    run_ = std::make_unique<test::ProgramRun>();
    frame_ = run_->waitForFrame();
    ASSERT_TRUE(frame_);
    test::openDatabase(*run_, frame_, test::kDemoName, code_);
    if (HasFatalFailure()) return;
    win::Locked<SessioneDB> s(frame::program.session);
    s->freeQueryMode = 0;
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
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_QL_FIELDS, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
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

}  // namespace
}  // namespace tolmeris
