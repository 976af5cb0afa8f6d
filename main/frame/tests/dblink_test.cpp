// Links to another database followed from a record window: two indexed
// databases, the first with dblink fields that dblink.inf points at the
// second (and at a database the catalogue lacks). A click on a line searches
// its key in the linked database through the query engine and shows the
// first record found in the same window; every road that shows nothing
// leaves the previous database current.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "frame.h"
#include "program_run.h"
#include "query_fixture.h"
#include "query_road.h"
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

class DbLinkTest : public test::QueryRoad {
 protected:
  void SetUp() override { start("Italiano", 1); }

  std::unique_ptr<test::Archive> writeDatabase() override {
    using test::indexField;
    const std::string root = roots_.databaseRoot();
    linked_ = test::writeIndexedDatabase(
        root, kLinkedCode, kLinkedName,
        {indexField(1, "Titolo", "TIT", kFullText, 2000), indexField(2, "Numero", "NUM", kAlphanumeric, 10)},
        {{"atto non collegato", "B200"}, {"legge collegata", "A100"}, {"seconda legge collegata", "A100"}});
    auto source = test::writeIndexedDatabase(
        root,
        {indexField(1, "Titolo", "TIT", kFullText, 2000), indexField(2, "Rimando", "NUM", kDbLink, 10),
         indexField(3, "Altro", "XYZ", kDbLink, 10), indexField(4, "Perso", "PRS", kDbLink, 10)},
        {{"atto di partenza", "A100\r\nZ999", "A100", "A100"}});
    test::writeFile(databaseFolder(root, test::kIndexedCode) + "\\" + dblink::kFileName,
                    dblink::encode({{"Rimando", kLinkedName}, {"Altro", kLinkedName}, {"Perso", "Inesistente"}}));
    return source;
  }

  // The record window of the source database's first record, through the
  // query dialog and its result.
  HWND showSource() {
    PostMessageA(frame_, WM_COMMAND, CMD_STANDARD_QUERY, 0);
    HWND query = run_->waitForDialog(IDC_QUERY_TEXT);
    if (!query) return nullptr;
    SetDlgItemTextA(query, IDC_QUERY_TEXT, "TIT='partenza'");
    PostMessageA(query, WM_COMMAND, IDOK, 0);
    HWND result = run_->waitForDialog(IDC_RESULT_COUNT);
    if (!result) return nullptr;
    PostMessageA(result, WM_COMMAND, IDC_RESULT_VIEW, 0);
    HWND window = nullptr;
    eventually([&] { return (window = frame::finestraRisultatoCorrente(frame_)) != nullptr; });
    return window;
  }

  // Where the window shows the dblink line of field `code` with key `key`.
  std::optional<POINT> lineAt(HWND window, const std::string& code, const std::string& key) {
    const std::array<int32_t, 2> kinds{display::kKindDbLink, display::kKindDbLinkSpan};
    for (int y = 0; y < 400; y += 3) {
      for (int x = 0; x < 700; x += 6) {
        const auto node = frame::nodoCliccato(window, x, y, kinds);
        if (!node) continue;
        if (node->fieldCode == code && node->linkKey == key) return POINT{x + 2, y + 1};
        break;  // another line of this row
      }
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
    for (const DisplayLine& line : frame::righeFinestraRecord(window)) {
      if (line.text == text) return true;
    }
    return false;
  }

  std::unique_ptr<test::Archive> linked_;
};

TEST_F(DbLinkTest, AClickFollowsItsLineOrLeavesThePreviousDatabaseCurrent) {
  HWND window = showSource();
  ASSERT_TRUE(window);
  ASSERT_TRUE(shows(window, "atto di partenza"));
  const auto follow = lineAt(window, "NUM", "A100");
  const auto nothing = lineAt(window, "NUM", "Z999");
  const auto noField = lineAt(window, "XYZ", "A100");
  const auto noDatabase = lineAt(window, "PRS", "A100");
  ASSERT_TRUE(follow && nothing && noField && noDatabase);
  // Each line is a row of its own: the second line of a value comes below its first.
  EXPECT_GT(nothing->y, follow->y);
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
  click(window, POINT{follow->x + 600, follow->y});
  EXPECT_TRUE(log_.codes().empty());
  EXPECT_EQ(current().code, test::kIndexedCode);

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
  {
    win::Locked<DatiFinestraRecord> d(recordWindowData(window));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->position, 1);
    EXPECT_EQ(d->record, 2);
    EXPECT_EQ(d->count, 2);
  }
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

}  // namespace
}  // namespace tolmeris
