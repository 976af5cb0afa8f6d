// The dialogs of law references, normative links, proximity and structure
// fields, driven from the advanced query dialog of the main program as a
// user drives them: each term goes into both texts and runs through the
// query engine.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "frame.h"
#include "program_run.h"
#include "query_fixture.h"
#include "query_road.h"
#include "test_support.h"
#include "tolmeris/field_types.h"
#include "tolmeris/paths.h"
#include "tolmeris/resource_ids.h"

namespace tolmeris {
namespace {

using test::eventually;
using test::itemText;
using Records = std::vector<int32_t>;

// l. 12 marzo 1998 n. 25, art. 3 (2) and l. reg. Lazio 15 giugno 1995 n. 7.
constexpr char kLaw[] = "1009803120025000000003002";
constexpr char kRegional[] = "2LA9506150007000000000000";
// Normative links whose own acts are Circ. 1 marzo 1998 n. 99 and Circ. 24 dicembre 1995 n. 55.
constexpr char kLink1[] = "8009905100000004321000000 8009803010000000099000000 1 ";
constexpr char kLink2[] = "8009905100000004321000000 8009512240000000055000000 0 ";

class SpecialDialogsRoad : public test::QueryRoad {
 protected:
  std::unique_ptr<test::Archive> writeDatabase() override {
    auto structure = test::indexField(4, "Atti", "STR", kStructure, 0);
    structure.structure = true;
    structure.subFields = {test::indexField(1, "Tipo", "TIP", kAlphanumericSpan, 12),
                           test::indexField(2, "Anno", "ANO", kInteger, 4),
                           test::indexField(3, "Data", "DTA", kDate, 8)};
    return test::writeIndexedDatabase(
        roots_.databaseRoot(),
        {test::indexField(1, "Titolo", "TIT", kFullText, 2000), test::indexField(2, "Riferimenti", "RIF", kLawReference, 25),
         test::indexField(3, "Legami", "LNK", kNormativeLink, 54), structure},
        {{"legge quadro sulle aree protette", kLaw, kLink1, "legge|1998|12031998"},
         {"norme per la tutela delle aree marine", kRegional, kLink2, "decreto|1998|01021998\r\nlegge|2001|05052001"},
         {"aree marine protette", kLaw, "", "legge|2001|07072001"},
         {"marine aree", kRegional, "", "legge|1998|03031999\r\ndecreto|2001|04042001"},
         // the regional law again, keyed with a paragraph of no article: it reads the same
         {"quinto", "2LA9506150007000000000001", "", ""}});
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
  size_t logCount(const char* code) {
    size_t n = 0;
    for (const std::string& l : log_.lines()) n += l.rfind(std::string("code\t") + code, 0) == 0;
    return n;
  }
  // Runs the composed query and gives the records it found.
  Records run(HWND query) {
    PostMessageA(query, WM_COMMAND, IDOK, 0);
    HWND result = run_->waitForDialog(IDC_RESULT_VIEW, 10);
    if (!result) return {};
    Records found = currentSet();
    closeDialog(result, IDCANCEL);
    return found;
  }
  void press(HWND dialog, int id) { PostMessageA(dialog, WM_COMMAND, id, 0); }
  // A click in the value cell of row `row` of the structure grid.
  void clickValueCell(HWND grid, int row) {
    RECT area{}, header{};
    GetWindowRect(GetDlgItem(grid, IDC_SQ_GRID), &area);
    GetWindowRect(GetDlgItem(grid, IDC_SQ_VALUE_HEADER), &header);
    MapWindowPoints(nullptr, grid, reinterpret_cast<POINT*>(&area), 2);
    MapWindowPoints(nullptr, grid, reinterpret_cast<POINT*>(&header), 2);
    const int height = (area.bottom - area.top) / 6;
    PostMessageA(grid, WM_LBUTTONDOWN, 0, MAKELPARAM(header.left + 10, area.top + row * height + height / 2));
  }
};

TEST_F(SpecialDialogsRoad, ALawReferenceKeysTheActAndFindsTheCitingRecords) {
  start("Italiano", 0);
  HWND query = openQuery();
  ASSERT_TRUE(query);
  chooseField(query, "RIF");
  HWND act = run_->waitForDialog(IDC_RN_KINDS);
  ASSERT_TRUE(act);
  // The kinds and the first one chosen: no body for a state law.
  EXPECT_EQ(SendDlgItemMessageA(act, IDC_RN_KINDS, LB_GETCOUNT, 0, 0), 11);
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(act, IDC_RN_BODY)));
  // A regional law offers the regions; a ministerial decree no article.
  SendDlgItemMessageA(act, IDC_RN_KINDS, LB_SETCURSEL, 1, 0);
  SendMessageA(act, WM_COMMAND, MAKEWPARAM(IDC_RN_KINDS, LBN_SELCHANGE), 0);
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(act, IDC_RN_BODY)));
  EXPECT_EQ(SendDlgItemMessageA(act, IDC_RN_BODY, CB_GETCOUNT, 0, 0), 19);
  SendDlgItemMessageA(act, IDC_RN_KINDS, LB_SETCURSEL, 2, 0);
  SendMessageA(act, WM_COMMAND, MAKEWPARAM(IDC_RN_KINDS, LBN_SELCHANGE), 0);
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(act, IDC_RN_ARTICLE)));
  EXPECT_EQ(itemText(act, IDC_RN_NUMBER_LABEL), "decr min");
  SendDlgItemMessageA(act, IDC_RN_KINDS, LB_SETCURSEL, 0, 0);
  SendMessageA(act, WM_COMMAND, MAKEWPARAM(IDC_RN_KINDS, LBN_SELCHANGE), 0);
  // Nothing typed, then a month past 12: refused, the dialog stays.
  press(act, IDOK);
  ASSERT_TRUE(eventually([&] { return logCount("E042") == 1; }));
  SetDlgItemTextA(act, IDC_RN_MONTH, "13");
  press(act, IDOK);
  ASSERT_TRUE(eventually([&] { return logCount("E040") == 1; }));
  EXPECT_TRUE(IsWindow(act));
  SetDlgItemTextA(act, IDC_RN_DAY, "12");
  SetDlgItemTextA(act, IDC_RN_MONTH, "3");
  SetDlgItemTextA(act, IDC_RN_YEAR, "98");
  SetDlgItemTextA(act, IDC_RN_NUMBER, "25");
  press(act, IDOK);
  ASSERT_TRUE(eventually([&] { return !IsWindow(act); }));
  ASSERT_TRUE(eventually([&] { return !itemText(query, IDC_QL_DISPLAY_TEXT).empty(); }));
  EXPECT_EQ(itemText(query, IDC_QL_DISPLAY_TEXT), "RIF='l. 12 marzo 1998 n. 25 '");
  const Records expected = engine("RIF=1??9803120025000000??????#");
  EXPECT_EQ(expected, (Records{1, 3}));
  EXPECT_EQ(run(query), expected);
  EXPECT_EQ(queryLog(), "RIF=1??9803120025000000??????# ");
}

TEST_F(SpecialDialogsRoad, TheSpecialKeyListShowsEachCitationOnceAndGivesItsKey) {
  start("Italiano", 0);
  HWND query = openQuery();
  ASSERT_TRUE(query);
  chooseField(query, "RIF");
  HWND act = run_->waitForDialog(IDC_RN_KINDS);
  ASSERT_TRUE(act);
  closeDialog(act, IDCANCEL);
  press(query, IDC_QL_KEY_LIST);
  HWND keys = run_->waitForDialog(IDC_KL_COUNT);
  ASSERT_TRUE(keys);
  ASSERT_TRUE(eventually([&] { return itemText(keys, IDC_KL_COUNT) == "2"; }));
  HWND list = GetDlgItem(keys, IDC_KL_LIST);
  EXPECT_EQ(test::listLines(list), (std::vector<std::string>{"l. 12 marzo 1998 n. 25, art. 3 (2)",
                                                              "l. reg. Lazio 15 giugno 1995 n. 7"}));
  press(keys, IDOK);  // nothing chosen
  ASSERT_TRUE(eventually([&] { return logCount("Q083") == 1; }));
  SendMessageA(list, LB_SETCURSEL, 1, 0);
  press(keys, IDOK);
  ASSERT_TRUE(eventually([&] { return !IsWindow(keys); }));
  ASSERT_TRUE(eventually([&] { return !itemText(query, IDC_QL_DISPLAY_TEXT).empty(); }));
  EXPECT_EQ(itemText(query, IDC_QL_DISPLAY_TEXT), "RIF='l. reg. Lazio 15 giugno 1995 n. 7'");
  // The first key read of the two stays with the line.
  EXPECT_EQ(run(query), (Records{2, 4}));
  EXPECT_EQ(queryLog(), "RIF='2LA9506150007000000000000'# ");
}

TEST_F(SpecialDialogsRoad, AMissingIndexIsNamedAndTheSpecialListStaysOpen) {
  start("Italiano", 0);
  ASSERT_TRUE(DeleteFileA((databaseFolder(roots_.databaseRoot(), test::kIndexedCode) + "\\find2.ind").c_str()));
  HWND query = openQuery();
  ASSERT_TRUE(query);
  chooseField(query, "RIF");
  HWND act = run_->waitForDialog(IDC_RN_KINDS);
  ASSERT_TRUE(act);
  closeDialog(act, IDCANCEL);
  press(query, IDC_QL_KEY_LIST);
  HWND keys = run_->waitForDialog(IDC_KL_COUNT);
  ASSERT_TRUE(keys);
  ASSERT_TRUE(eventually([&] { return logCount("H007") == 1; }));
  EXPECT_TRUE(IsWindow(keys));
  EXPECT_EQ(SendDlgItemMessageA(keys, IDC_KL_LIST, LB_GETCOUNT, 0, 0), 0);
  closeDialog(keys, IDCANCEL);
  closeDialog(query, IDCANCEL);
}

TEST_F(SpecialDialogsRoad, ANormativeLinkKeysTheCircularTheRecordHolds) {
  start("Italiano", 0);
  HWND query = openQuery();
  ASSERT_TRUE(query);
  chooseField(query, "LNK");
  HWND link = run_->waitForDialog(IDC_LN_PROTOCOL);
  ASSERT_TRUE(link);
  press(link, IDOK);  // neither year nor protocol: a beep, the dialog stays
  Sleep(200);
  EXPECT_TRUE(IsWindow(link));
  SetDlgItemTextA(link, IDC_LN_MONTH, "3");
  SetDlgItemTextA(link, IDC_LN_YEAR, "1998");
  SetDlgItemTextA(link, IDC_LN_PROTOCOL, "99");
  press(link, IDOK);
  ASSERT_TRUE(eventually([&] { return !IsWindow(link); }));
  ASSERT_TRUE(eventually([&] { return !itemText(query, IDC_QL_DISPLAY_TEXT).empty(); }));
  EXPECT_EQ(itemText(query, IDC_QL_DISPLAY_TEXT), "LNK='Circ. ?? marzo 1998 n. 99 '");
  EXPECT_EQ(run(query), (Records{1}));
  EXPECT_EQ(queryLog(), "LNK='8009803?\?0000000099?????\?'# ");
}

TEST_F(SpecialDialogsRoad, AdjacentWordsRunAsOneProximityTerm) {
  start("Italiano", 0);
  HWND query = openQuery();
  ASSERT_TRUE(query);
  chooseField(query, "TIT");
  ASSERT_TRUE(eventually([&] { return IsWindowEnabled(GetDlgItem(query, IDC_QL_ADJ)) != FALSE; }));
  press(query, IDC_QL_ADJ);
  HWND adj = run_->waitForDialog(IDC_PX_DISTANCE);
  ASSERT_TRUE(adj);
  EXPECT_EQ(itemText(adj, IDC_PX_DISTANCE), "1");  // no setting for the database
  // A click beside the picture opens nothing.
  SendMessageA(adj, WM_LBUTTONDOWN, 0, MAKELPARAM(5, 5));
  EXPECT_EQ(run_->waitForDialog(IDC_KL_COUNT, 0.5), nullptr);
  SetDlgItemTextA(adj, IDC_PX_WORDS, " aree ");
  press(adj, IDOK);
  ASSERT_TRUE(eventually([&] { return logCount("S009") == 1; }));
  SetDlgItemTextA(adj, IDC_PX_WORDS, "aree   marine");
  press(adj, IDOK);
  ASSERT_TRUE(eventually([&] { return !IsWindow(adj); }));
  EXPECT_EQ(itemText(query, IDC_QL_DISPLAY_TEXT), "ADJ1(TIT='aree'; TIT='marine')");
  const Records expected = engine("ADJ1(TIT='aree'; TIT='marine')#");
  EXPECT_EQ(expected, (Records{2, 3}));
  EXPECT_EQ(run(query), expected);
}

TEST_F(SpecialDialogsRoad, TwoSubFieldsOfOneRowRunAsAStructureTerm) {
  start("Italiano", 0);
  HWND query = openQuery();
  ASSERT_TRUE(query);
  chooseField(query, "STR");
  HWND grid = run_->waitForDialog(IDC_SQ_GRID);
  ASSERT_TRUE(grid);
  EXPECT_EQ(itemText(grid, IDC_SQ_NAME), "Atti");
  HWND edit = GetDlgItem(grid, IDC_SQ_EDIT);
  ASSERT_TRUE(edit);
  // OK with no value adds nothing: a beep, and the dialog stays.
  const int beeps = log_.beeps();
  press(grid, IDOK);
  ASSERT_TRUE(eventually([&] { return log_.beeps() == beeps + 1; })) << "the beep of an empty structure";
  EXPECT_TRUE(IsWindow(grid));
  SetWindowTextA(edit, "legge");
  PostMessageA(grid, 1032, 0, 0);  // the next row
  ASSERT_TRUE(eventually([&] {
    HWND e = GetDlgItem(grid, IDC_SQ_EDIT);
    return e && e != edit;
  }));
  edit = GetDlgItem(grid, IDC_SQ_EDIT);
  // A greater-than search is refused, the dialog stays.
  SetWindowTextA(edit, ">2000");
  press(grid, IDOK);
  ASSERT_TRUE(eventually([&] { return logCount("S006") == 1; }));
  EXPECT_TRUE(IsWindow(grid));
  SetWindowTextA(edit, "2001");
  press(grid, IDOK);
  ASSERT_TRUE(eventually([&] { return !IsWindow(grid); }));
  ASSERT_TRUE(eventually([&] { return !itemText(query, IDC_QL_DISPLAY_TEXT).empty(); }));
  EXPECT_EQ(itemText(query, IDC_QL_DISPLAY_TEXT), "TIP='legge'; ANO='2001'");
  // Both on one row: the records whose row holds both, not the fourth.
  EXPECT_EQ(run(query), (Records{2, 3}));
  EXPECT_EQ(queryLog(), "TIP='legge'; ANO='2001'; DTA='~'# ");
}

TEST_F(SpecialDialogsRoad, ADateSubFieldTakesItsDateFromTheDateDialog) {
  start("Italiano", 0);
  HWND query = openQuery();
  ASSERT_TRUE(query);
  chooseField(query, "STR");
  HWND grid = run_->waitForDialog(IDC_SQ_GRID);
  ASSERT_TRUE(grid);
  clickValueCell(grid, 2);
  HWND date = run_->waitForDialog(IDC_DQ_YEAR);
  ASSERT_TRUE(date);
  press(date, IDOK);  // no part given
  ASSERT_TRUE(eventually([&] { return logCount("S007") == 1; }));
  SetDlgItemTextA(date, IDC_DQ_YEAR, "1998");
  press(date, IDOK);
  ASSERT_TRUE(eventually([&] { return !IsWindow(date); }));
  ASSERT_TRUE(eventually([&] { return itemText(grid, IDC_SQ_EDIT) == "??/??/1998"; }));
  press(grid, IDOK);
  ASSERT_TRUE(eventually([&] { return !IsWindow(grid); }));
  ASSERT_TRUE(eventually([&] { return !itemText(query, IDC_QL_DISPLAY_TEXT).empty(); }));
  EXPECT_EQ(itemText(query, IDC_QL_DISPLAY_TEXT), "DTA='1998$'");
  EXPECT_EQ(run(query), (Records{1, 2}));
  EXPECT_EQ(queryLog(), "TIP='~'; ANO='~'; DTA='1998$'# ");
}

// A structure of 255 sub-fields, the most a definition holds: the grid
// scrolls to its last one.
class WideStructureRoad : public SpecialDialogsRoad {
 protected:
  std::unique_ptr<test::Archive> writeDatabase() override {
    auto structure = test::indexField(2, "Molti", "MOL", kStructure, 0);
    structure.structure = true;
    std::string value;
    for (int i = 0; i < 255; ++i) {
      char code[8];
      std::snprintf(code, sizeof code, "X%02X", i);
      structure.subFields.push_back(test::indexField(static_cast<uint16_t>(i + 1), code, code, kAlphanumeric, 4));
      value += (i ? "|" : "") + std::string(i == 254 ? "z" : "a");
    }
    return test::writeIndexedDatabase(roots_.databaseRoot(),
                                      {test::indexField(1, "Titolo", "TIT", kFullText, 200), structure},
                                      {{"uno", value}, {"due", ""}});
  }
};

TEST_F(WideStructureRoad, TheLastOf255SubFieldsIsReachable) {
  start("Italiano", 0);
  HWND query = openQuery();
  ASSERT_TRUE(query);
  chooseField(query, "MOL");
  HWND grid = run_->waitForDialog(IDC_SQ_GRID);
  ASSERT_TRUE(grid);
  HWND bar = GetDlgItem(grid, IDC_SQ_SCROLL);
  ASSERT_TRUE(bar);
  int low = -1, high = -1;
  GetScrollRange(bar, SB_CTL, &low, &high);
  EXPECT_EQ(high, 249);
  for (int i = 0; i < 50; ++i) SendMessageA(grid, WM_VSCROLL, SB_PAGEDOWN, reinterpret_cast<LPARAM>(bar));
  SendMessageA(grid, WM_VSCROLL, SB_LINEDOWN, reinterpret_cast<LPARAM>(bar));  // at the end: a beep
  EXPECT_EQ(GetScrollPos(bar, SB_CTL), 249);

  // A drag checks the current row once, when the thumb is released: a
  // refused value keeps the grid where it was.
  SetWindowTextA(GetDlgItem(grid, IDC_SQ_EDIT), ">a");
  for (int at = 240; at > 100; at -= 20)
    PostMessageA(grid, WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, at), reinterpret_cast<LPARAM>(bar));
  PostMessageA(grid, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 100), reinterpret_cast<LPARAM>(bar));
  ASSERT_TRUE(eventually([&] { return logCount("S006") >= 1; })) << "the refusal of \">a\" at the release";
  Sleep(300);  // no refusal comes after it
  EXPECT_EQ(logCount("S006"), 1u);
  EXPECT_EQ(GetScrollPos(bar, SB_CTL), 249);
  SetWindowTextA(GetDlgItem(grid, IDC_SQ_EDIT), "");
  SendMessageA(grid, WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 100), reinterpret_cast<LPARAM>(bar));
  EXPECT_EQ(GetScrollPos(bar, SB_CTL), 249);
  SendMessageA(grid, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 100), reinterpret_cast<LPARAM>(bar));
  EXPECT_EQ(GetScrollPos(bar, SB_CTL), 100);
  for (int i = 0; i < 30; ++i) SendMessageA(grid, WM_VSCROLL, SB_PAGEDOWN, reinterpret_cast<LPARAM>(bar));
  EXPECT_EQ(GetScrollPos(bar, SB_CTL), 249);
  for (int row = 1; row <= 5; ++row) {
    HWND before = GetDlgItem(grid, IDC_SQ_EDIT);
    PostMessageA(grid, 1032, 0, 0);
    ASSERT_TRUE(eventually([&] {
      HWND e = GetDlgItem(grid, IDC_SQ_EDIT);
      return e && e != before;
    })) << row;
  }
  SetWindowTextA(GetDlgItem(grid, IDC_SQ_EDIT), "z");
  press(grid, IDOK);
  ASSERT_TRUE(eventually([&] { return !IsWindow(grid); }));
  ASSERT_TRUE(eventually([&] { return !itemText(query, IDC_QL_DISPLAY_TEXT).empty(); }));
  EXPECT_EQ(itemText(query, IDC_QL_DISPLAY_TEXT), "XFE='z'");
  EXPECT_EQ(run(query), (Records{1}));
}

// Not a test: pictures of the dialogs for people to look at. Run with
//   --gtest_also_run_disabled_tests --gtest_filter=*Pictures*
// TOLMERIS_PICTURES set to a folder of the host and TOLMERIS_PICTURE_LANGUAGE
// to Italiano, Inglese or Greco; it saves <language>_<dialog>.png there.
TEST_F(SpecialDialogsRoad, DISABLED_Pictures) {
  const char* folder = std::getenv("TOLMERIS_PICTURES");
  const char* language = std::getenv("TOLMERIS_PICTURE_LANGUAGE");
  ASSERT_TRUE(folder && language);
  const std::string prefix = std::string(folder) + "/" + language + "_";
  start(language, 0);
  ASSERT_FALSE(HasFatalFailure());
  HWND query = openQuery();
  ASSERT_TRUE(query);
  auto shoot = [&](const std::function<void()>& open, int control, const char* name,
                   const std::function<void(HWND)>& prepare) {
    open();
    HWND dialog = run_->waitForDialog(control);
    ASSERT_TRUE(dialog) << name;
    ASSERT_TRUE(eventually([&] { return IsWindowVisible(dialog) != FALSE; })) << name;
    Sleep(300);
    prepare(dialog);
    Sleep(400);
    test::savePicture(dialog, prefix + name + ".png");
    Sleep(2500);  // the grabber runs on the host beside this process
    PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    ASSERT_TRUE(eventually([&] { return !IsWindow(dialog); })) << name;
  };
  shoot([&] { chooseField(query, "RIF"); }, IDC_RN_KINDS, "law_reference", [](HWND d) {
    SendDlgItemMessageA(d, IDC_RN_KINDS, LB_SETCURSEL, 1, 0);
    SendMessageA(d, WM_COMMAND, MAKEWPARAM(IDC_RN_KINDS, LBN_SELCHANGE), 0);
    SendDlgItemMessageA(d, IDC_RN_BODY, CB_SETCURSEL, 1, 0);
    SetDlgItemTextA(d, IDC_RN_DAY, "12");
    SetDlgItemTextA(d, IDC_RN_MONTH, "3");
    SetDlgItemTextA(d, IDC_RN_YEAR, "98");
    SetDlgItemTextA(d, IDC_RN_NUMBER, "25");
  });
  shoot([&] { chooseField(query, "LNK"); }, IDC_LN_PROTOCOL, "normative_link", [](HWND d) {
    SetDlgItemTextA(d, IDC_LN_MONTH, "3");
    SetDlgItemTextA(d, IDC_LN_YEAR, "1998");
    SetDlgItemTextA(d, IDC_LN_PROTOCOL, "99");
  });
  chooseField(query, "TIT");
  ASSERT_TRUE(eventually([&] { return IsWindowEnabled(GetDlgItem(query, IDC_QL_ADJ)) != FALSE; }));
  shoot([&] { press(query, IDC_QL_ADJ); }, IDC_PX_DISTANCE, "adjacent", [](HWND d) {
    SetDlgItemTextA(d, IDC_PX_WORDS, "aree marine");
  });
  shoot([&] { press(query, IDC_QL_NEAR); }, IDC_PX_DISTANCE, "near", [](HWND d) {
    SetDlgItemTextA(d, IDC_PX_WORDS, "aree protette");
    SetDlgItemTextA(d, IDC_PX_DISTANCE, "3");
  });
  shoot([&] { chooseField(query, "STR"); }, IDC_SQ_GRID, "structure", [](HWND d) {
    SetWindowTextA(GetDlgItem(d, IDC_SQ_EDIT), "legge");
  });
  shoot([&] { chooseField(query, "STR"); }, IDC_SQ_GRID, "structure_date", [&](HWND d) {
    clickValueCell(d, 2);
    HWND date = run_->waitForDialog(IDC_DQ_YEAR);
    ASSERT_TRUE(date);
    SetDlgItemTextA(date, IDC_DQ_MONTH, "3");
    SetDlgItemTextA(date, IDC_DQ_YEAR, "1998");
    Sleep(400);
    test::savePicture(date, prefix + "date.png");
    Sleep(2500);
    PostMessageA(date, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(eventually([&] { return !IsWindow(date); }));
  });
  closeDialog(query, IDCANCEL);
}

}  // namespace
}  // namespace tolmeris
