// The record window's roads to other views of a result, on two indexed
// databases, the first with dblink fields that dblink.inf points at the
// second (and at a database the catalogue lacks):
// - a click on a dblink line searches its key in the linked database through
//   the query engine and shows the first record found in the same window;
//   every road that shows nothing leaves the previous database current;
// - the record list (command 222 and the result dialog's list) lists the
//   result by chosen fields, sorts it by a column and narrows it to the
//   chosen rows.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "display_list.h"
#include "frame.h"
#include "list_view_driver.h"
#include "program_run.h"
#include "query_fixture.h"
#include "query_road.h"
#include "record_display.h"
#include "tolmeris/db_link_file.h"
#include "tolmeris/field_types.h"
#include "tolmeris/paths.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/win/global_memory.h"

namespace tolmeris {
namespace {

using test::eventually;
using test::logged;

constexpr int kLinkedCode = 4;
constexpr char kLinkedName[] = "Collegato";

class DisplayRoadTest : public test::QueryRoad {
 protected:
  void SetUp() override { start("Italiano", 1); }

  std::unique_ptr<test::Archive> writeDatabase() override {
    using test::indexField;
    const std::string root = roots_.databaseRoot();
    linked_ = test::writeIndexedDatabase(
        root, kLinkedCode, kLinkedName,
        {indexField(1, "Titolo", "TIT", kFullText, 2000), indexField(2, "Numero", "NUM", kAlphanumeric, 10)},
        {{"atto non collegato", "B200"}, {"legge collegata", "A100"}, {"seconda legge collegata", "A100"}});
    auto structure = indexField(7, "Tabella", "STR", kStructure, 0);
    structure.structure = true;
    structure.subFields = {indexField(1, "Tipo", "TIP", kAlphanumericSpan, 12)};
    auto source = test::writeIndexedDatabase(
        root,
        {indexField(1, "Titolo", "TIT", kFullText, 2000), indexField(2, "Rimando", "NUM", kDbLink, 10),
         indexField(3, "Altro", "XYZ", kDbLink, 10), indexField(4, "Perso", "PRS", kDbLink, 10),
         indexField(5, "Data", "DAT", kDate, 8), indexField(6, "Spesa", "SPE", kCurrency, 10), structure},
        {{"atto di partenza", "Z999", "A100", "A100", "01011990", "", "decreto"},
         {"atto legge quadro", "A100", "", "", "31121998", "0000001000", "legge"},
         {"atto decreto", "", "", "", "01011999", "0000000999", ""},
         {"atto Zonale", "", "", "", "15061998", "0000012345", ""}});
    test::writeFile(databaseFolder(root, test::kIndexedCode) + "\\" + dblink::kFileName,
                    dblink::encode({{"Rimando", kLinkedName}, {"Altro", kLinkedName}, {"Perso", "Inesistente"}}));
    return source;
  }

  // The query dialog's result of the source database's four records.
  HWND resultOfAll() {
    PostMessageA(frame_, WM_COMMAND, CMD_STANDARD_QUERY, 0);
    HWND query = run_->waitForDialog(IDC_QUERY_TEXT);
    if (!query) return nullptr;
    SetDlgItemTextA(query, IDC_QUERY_TEXT, "TIT='atto'");
    PostMessageA(query, WM_COMMAND, IDOK, 0);
    return run_->waitForDialog(IDC_RESULT_COUNT);
  }

  // The record window of the source database's first record, through the
  // query dialog and its result.
  HWND showSource() {
    HWND result = resultOfAll();
    if (!result) return nullptr;
    PostMessageA(result, WM_COMMAND, IDC_RESULT_VIEW, 0);
    HWND window = nullptr;
    eventually([&] { return (window = frame::finestraRisultatoCorrente(frame_)) != nullptr; });
    return window;
  }

  // Where the window shows the dblink line of field `code` with key `key`
  // (each value stands on a row of its own, from the text's left edge).
  std::optional<POINT> lineAt(HWND window, const std::string& code, const std::string& key) {
    const std::array<int32_t, 2> kinds{display::kKindDbLink, display::kKindDbLinkSpan};
    for (int y = 0; y < 400; y += 3) {
      const auto node = frame::nodoCliccato(window, 12, y, kinds);
      if (node && node->fieldCode == code && node->linkKey == key) return POINT{12, y + 1};
    }
    return std::nullopt;
  }

  void click(HWND window, POINT at) {
    SendMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
    SendMessageA(window, WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
  }

  struct Current {
    int32_t code;
    std::string name;
    std::string secondField;
  };
  Current current() {
    win::Locked<SessioneDB> s(frame::program.session);
    Current c{s->databaseCode, s->databaseName, {}};
    const auto fields = display::campiSessione(frame::program.session);
    if (!fields.empty()) c.secondField = fields[1 % fields.size()].name;
    return c;
  }

  bool shows(HWND window, const std::string& text) {
    for (const frame::DisplayLine& line : frame::righeFinestraRecord(window)) {
      if (line.text == text) return true;
    }
    return false;
  }

  // "SelCampo"'s fields, and the chosen ones taken with OK: the list dialog.
  HWND chooseFields(HWND fields, const std::vector<std::string>& chosen) {
    HWND list = GetDlgItem(fields, IDC_LIST_FIELDS);
    for (const std::string& name : chosen) {
      const LRESULT at = SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                      reinterpret_cast<LPARAM>(name.c_str()));
      EXPECT_GE(at, 0) << name;
      SendMessageA(list, LB_SETSEL, TRUE, at);
    }
    PostMessageA(fields, WM_COMMAND, IDOK, 0);
    return run_->waitForDialog(IDC_LIST_SELECT_ALL);
  }
  static std::vector<std::string> fieldNames(HWND fields) {
    return test::listLines(GetDlgItem(fields, IDC_LIST_FIELDS));
  }
  static std::vector<std::string> column(HWND listDialog, int column) {
    return test::listViewColumn(listDialog, IDC_LIST_VIEW, column);
  }
  static void clickColumn(HWND listDialog, int column) { test::clickListViewColumn(listDialog, IDC_LIST_VIEW, column); }
  static void selectRow(HWND listDialog, int index) { test::selectListViewRow(listDialog, IDC_LIST_VIEW, index); }
  // The window comes to show record `record` at `position` of `count`.
  bool showing(HWND window, int32_t position, int32_t record, int32_t count) {
    return eventually([&] {
      win::Locked<DatiFinestraRecord> d(recordWindowData(window));
      return d && d->position == position && d->record == record && d->count == count;
    });
  }
  Records windowRecords(HWND window) {
    win::Locked<DatiFinestraRecord> d(recordWindowData(window));
    if (!d || !d->result) return {};
    return results::records(std::span<const uint8_t>(d->result, d->resultSize), frame::nextRecordNumber() - 1);
  }

  std::unique_ptr<test::Archive> linked_;
};

TEST_F(DisplayRoadTest, AClickFollowsItsLineOrLeavesThePreviousDatabaseCurrent) {
  HWND window = showSource();
  ASSERT_TRUE(window);
  ASSERT_TRUE(eventually([&] { return shows(window, "atto di partenza"); }));
  const auto nothing = lineAt(window, "NUM", "Z999");
  const auto noField = lineAt(window, "XYZ", "A100");
  const auto noDatabase = lineAt(window, "PRS", "A100");
  ASSERT_TRUE(nothing && noField && noDatabase);
  log_.clear();

  // Failures: the message, and the source database current with its definition.
  const struct {
    POINT at;
    const char* code;
    const char* insert;
  } failures[] = {
      {*nothing, "Q053", ""},
      {*noField, "Q065", kLinkedName},
      {*noDatabase, "Q027", "Inesistente"},
  };
  for (const auto& f : failures) {
    SCOPED_TRACE(f.code);
    click(window, f.at);
    EXPECT_TRUE(logged(log_, f.code, f.insert)) << (log_.codes().empty() ? "" : log_.codes().front());
    const Current c = current();
    EXPECT_EQ(c.code, test::kIndexedCode);
    EXPECT_EQ(c.name, test::kIndexedName);
    EXPECT_EQ(c.secondField, "Rimando");
    EXPECT_TRUE(shows(window, "atto di partenza"));
    log_.clear();
  }
  // Beside a line, past its few units of margin, nothing happens.
  click(window, POINT{nothing->x + 600, nothing->y});
  EXPECT_TRUE(log_.codes().empty());
  EXPECT_EQ(current().code, test::kIndexedCode);

  // The next record's line is followed.
  SendMessageA(window, WM_COMMAND, RCMD_NEXT_RECORD, 0);
  ASSERT_TRUE(eventually([&] { return shows(window, "atto legge quadro"); }));
  const auto follow = lineAt(window, "NUM", "A100");
  ASSERT_TRUE(follow);

  // The followed line: the linked database current, its first record found
  // shown in the same window as record 1 of the new result.
  click(window, *follow);
  ASSERT_TRUE(eventually([&] { return shows(window, "legge collegata"); }));
  EXPECT_TRUE(log_.codes().empty()) << log_.codes().front();
  const Current c = current();
  EXPECT_EQ(c.code, kLinkedCode);
  EXPECT_EQ(c.name, kLinkedName);
  EXPECT_EQ(c.secondField, "Numero");
  EXPECT_EQ(currentSet(), engineRecords(*linked_, "NUM='A100'#"));
  EXPECT_TRUE(showing(window, 1, 2, 2));
  // The session window and the toolbar's list name the linked database.
  {
    win::Locked<DatiSessione> d(frame::datiFinestra(GetParent(window)));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->database, kLinkedCode);
  }
  char chosen[64] = {};
  GetWindowTextA(frame::program.combo, chosen, sizeof chosen);
  EXPECT_STREQ(chosen, kLinkedName);
  EXPECT_NE(queryLog().find("NUM='A100'"), std::string::npos);
  EXPECT_EQ(frame::finestraRisultatoCorrente(frame_), window);
}

// Command 222 over the record window's result: the fields that can be
// columns, the rows by chosen fields, sorting by a column as its type orders
// it, and a partial selection that narrows the window's result.
TEST_F(DisplayRoadTest, TheRecordListSortsAndNarrowsTheWindowsResult) {
  HWND window = showSource();
  ASSERT_TRUE(window);
  log_.clear();
  PostMessageA(frame_, WM_COMMAND, CMD_RECORD_LIST, 0);
  HWND fields = run_->waitForDialog(IDC_LIST_FIELDS);
  ASSERT_TRUE(fields);
  // Sorted, without the structure field.
  EXPECT_EQ(fieldNames(fields), (std::vector<std::string>{"Altro", "Data", "Perso", "Rimando", "Spesa", "Titolo"}));
  // OK with no field beeps and keeps the dialog.
  SendMessageA(fields, WM_COMMAND, IDOK, 0);
  EXPECT_TRUE(IsWindow(fields));
  EXPECT_GE(log_.beeps(), 1);
  HWND list = chooseFields(fields, {"Data", "Spesa"});
  ASSERT_TRUE(list);
  EXPECT_EQ(column(list, 0), (std::vector<std::string>{"1", "2", "3", "4"}));
  EXPECT_EQ(column(list, 1), (std::vector<std::string>{"01/01/1990", "31/12/1998", "01/01/1999", "15/06/1998"}));
  EXPECT_EQ(column(list, 2), (std::vector<std::string>{"", "1.000", "999", "12.345"}));
  clickColumn(list, 1);
  EXPECT_EQ(column(list, 0), (std::vector<std::string>{"1", "4", "2", "3"}));
  clickColumn(list, 2);
  EXPECT_EQ(column(list, 0), (std::vector<std::string>{"1", "3", "2", "4"}));
  // OK with no row chosen keeps the dialog and the result.
  SendMessageA(list, WM_COMMAND, IDOK, 0);
  EXPECT_TRUE(IsWindow(list));
  selectRow(list, 2);  // record 2
  selectRow(list, 3);  // record 4
  PostMessageA(list, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(eventually([&] { return !IsWindow(list); }));
  ASSERT_TRUE(eventually([&] { return windowRecords(window) == Records{2, 4}; }));
  EXPECT_TRUE(eventually([&] { return shows(window, "atto legge quadro"); }));
  EXPECT_TRUE(showing(window, 1, 2, 2));
  EXPECT_TRUE(log_.codes().empty()) << log_.codes().front();
}

// The result dialog's list: "select all" and OK keep the whole result, shown
// from its first record; Annulla on the list keeps the result as it was.
TEST_F(DisplayRoadTest, TheResultDialogsListKeepsTheWholeResultWhenAllIsSelected) {
  HWND result = resultOfAll();
  ASSERT_TRUE(result);
  PostMessageA(result, WM_COMMAND, IDC_RESULT_LIST, 0);
  HWND fields = run_->waitForDialog(IDC_LIST_FIELDS);
  ASSERT_TRUE(fields);
  HWND list = chooseFields(fields, {"Titolo"});
  ASSERT_TRUE(list);
  EXPECT_EQ(column(list, 1),
            (std::vector<std::string>{"atto di partenza", "atto legge quadro", "atto decreto", "atto Zonale"}));
  clickColumn(list, 1);  // text, case ignored: "Zonale" last
  EXPECT_EQ(column(list, 0), (std::vector<std::string>{"3", "1", "2", "4"}));
  SendMessageA(GetDlgItem(list, IDC_LIST_SELECT_ALL), BM_CLICK, 0, 0);
  PostMessageA(list, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(eventually([&] { return !IsWindow(list); }));
  HWND window = nullptr;
  ASSERT_TRUE(eventually([&] { return (window = frame::finestraRisultatoCorrente(frame_)) != nullptr; }));
  EXPECT_TRUE(eventually([&] { return windowRecords(window) == Records{1, 2, 3, 4}; }));
  EXPECT_EQ(currentSet(), (Records{1, 2, 3, 4}));
  EXPECT_TRUE(log_.codes().empty()) << log_.codes().front();
}

}  // namespace
}  // namespace tolmeris
