// The modification road of the main program on an indexed database, driven
// as a user drives it: a record found by a query, command 215 on the record
// window's record, its title changed in carvix's form and saved; the query
// engine then finds it by its new words and no longer by its old ones, as a
// database indexed from the changed records answers, and the deletion log
// holds its text before and after.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "form_slots.h"
#include "frame.h"
#include "helvar_fixture.h"
#include "program_run.h"
#include "query_fixture.h"
#include "query_road.h"
#include "test_support.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/deletion_log.h"
#include "tolmeris/field_types.h"
#include "tolmeris/paths.h"
#include "tolmeris/record_store.h"
#include "tolmeris/resource_ids.h"
#include "win_test_support.h"

namespace tolmeris {
namespace {

using test::eventually;
using test::itemText;
using test::logged;

using test::peek;

class ModifyRoadTest : public test::QueryRoad {
 protected:
  void SetUp() override { start("Italiano", 1); }

  std::string folder() { return databaseFolder(roots_.databaseRoot(), test::kIndexedCode); }
  // A query typed into the standard dialog; the records of its result (the
  // result dialog closed), or none when the dialog found nothing.
  Records ask(const std::string& typed, bool view = false) {
    PostMessageA(frame_, WM_COMMAND, CMD_STANDARD_QUERY, 0);
    // With a record window on show the program asks first: a new search.
    if (frame::finestraRisultatoCorrente(frame_)) {
      HWND mode = run_->waitForDialog(IDC_NEWCONT_NEW);
      if (mode) closeDialog(mode, IDC_NEWCONT_NEW);
    }
    HWND query = run_->waitForDialog(IDC_QUERY_TEXT);
    if (!query) return {};
    SetDlgItemTextA(query, IDC_QUERY_TEXT, typed.c_str());
    PostMessageA(query, WM_COMMAND, IDOK, 0);
    HWND result = run_->waitForDialog(IDC_RESULT_COUNT);
    if (!result) return {};
    const Records found = currentSet();
    closeDialog(result, view ? IDC_RESULT_VIEW : IDCANCEL);
    if (!view) {
      HWND again = run_->waitForDialog(IDC_QUERY_TEXT);
      if (again) closeDialog(again, IDCANCEL);
    }
    return found;
  }
  // The modification window's frame and its form once its editor has the text.
  HWND modificationWindow() {
    HWND modify = nullptr;
    eventually([&] { return (modify = test::findOwnWindow("Tolmeris - Modifica record")) != nullptr; }, 20);
    return modify;
  }
  // The modification window of `record`, asked for by its number with no
  // record window on show, and its first field's editor.
  HWND modifyByNumber(const char* record, HWND* editor) {
    PostMessageA(frame_, WM_COMMAND, CMD_MODIFY_RECORD, 0);
    HWND number = run_->waitForDialog(IDC_MODIFY_NUMBER);
    if (!number) return nullptr;
    SetDlgItemTextA(number, IDC_MODIFY_NUMBER, record);
    PostMessageA(number, WM_COMMAND, IDOK, 0);
    HWND modify = modificationWindow();
    if (!modify) return nullptr;
    eventually([&] {
      HWND form = FindWindowExA(modify, nullptr, "ChildModClass", nullptr);
      return (*editor = form ? FindWindowExA(form, nullptr, "EditModClass", nullptr) : nullptr) != nullptr;
    });
    return *editor ? modify : nullptr;
  }
  bool definitionFree() {
    HANDLE f = CreateFileA((folder() + "\\fdef.def").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    CloseHandle(f);
    return true;
  }
};

HWND childOfClass(HWND parent, const char* cls) {
  return FindWindowExA(parent, nullptr, cls, nullptr);
}

TEST_F(ModifyRoadTest, AChangedTitleIsFoundByItsNewWordsAndLogged) {
  ASSERT_EQ(ask("TIT='tutela'", true), (Records{2}));
  HWND window = nullptr;
  ASSERT_TRUE(eventually([&] { return (window = frame::finestraRisultatoCorrente(frame_)) != nullptr; }));

  // Command 215 offers the shown record; a typed number must lie inside the database.
  PostMessageA(frame_, WM_COMMAND, CMD_MODIFY_RECORD, 0);
  HWND choice = run_->waitForDialog(IDC_MODIFY_BY_NUMBER);
  ASSERT_TRUE(choice);
  EXPECT_TRUE(IsDlgButtonChecked(choice, IDC_MODIFY_CURRENT));
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(choice, IDC_MODIFY_NUMBER)));
  CheckRadioButton(choice, IDC_MODIFY_CURRENT, IDC_MODIFY_BY_NUMBER, IDC_MODIFY_BY_NUMBER);
  SendMessageA(choice, WM_COMMAND, IDC_MODIFY_BY_NUMBER, 0);
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(choice, IDC_MODIFY_NUMBER)));
  for (const char* typed : {"", "0", "7", "9999999999999999999"}) {
    SetDlgItemTextA(choice, IDC_MODIFY_NUMBER, typed);
    SendMessageA(choice, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(IsWindow(choice)) << typed;
  }
  EXPECT_EQ(log_.codes(), (std::vector<std::string>{"Q043", "Q074", "Q074", "Q074"}));
  CheckRadioButton(choice, IDC_MODIFY_CURRENT, IDC_MODIFY_BY_NUMBER, IDC_MODIFY_CURRENT);
  PostMessageA(choice, WM_COMMAND, IDOK, 0);

  HWND modify = modificationWindow();
  ASSERT_TRUE(modify);
  HWND form = nullptr, editor = nullptr;
  ASSERT_TRUE(eventually([&] {
    form = childOfClass(modify, "ChildModClass");
    editor = form ? childOfClass(form, "EditModClass") : nullptr;
    return editor != nullptr;
  }));
  EXPECT_EQ(itemText(GetDlgItem(modify, 307), 501), "2");
  SetWindowTextA(editor, "norme per la difesa delle coste");
  PostMessageA(modify, WM_COMMAND, 228, 0);
  ASSERT_TRUE(eventually([&] { return logged(log_, "Q075"); }, 30)) << ::testing::PrintToString(log_.lines());
  EXPECT_FALSE(IsWindow(modify));
  EXPECT_TRUE(definitionFree());
  EXPECT_EQ(peek(folder() + "\\fdef.def").substr(0, 1), "T");

  // The deletion log: the text before the change, then after it.
  const std::string log = peek(folder() + "\\flogdb.log");
  const auto entries = deletion_log::readEntries({reinterpret_cast<const uint8_t*>(log.data()), log.size()});
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].kind, deletion_log::kOldText);
  EXPECT_EQ(entries[1].kind, deletion_log::kNewText);
  EXPECT_EQ(entries[0].record, 2);
  EXPECT_EQ(entries[1].record, 2);
  EXPECT_NE(log.find("tutela"), std::string::npos);
  EXPECT_NE(log.find("coste"), std::string::npos);

  // The engine answers as it does on a database indexed from the changed records.
  auto structure = test::indexField(4, "Atti", "STR", kStructure, 0);
  structure.structure = true;
  structure.subFields = {test::indexField(1, "Tipo", "TIP", kAlphanumericSpan, 12),
                         test::indexField(2, "Anno", "ANO", kInteger, 4)};
  test::KeyOptions options;
  options.wordPositions = 1;
  const test::Archive rebuilt(
      {test::indexField(1, "Titolo", "TIT", kFullText, 2000), test::indexField(2, "Numero", "NUM", kAlphanumeric, 10),
       test::indexField(3, "Data", "DAT", kDate, 8), structure},
      {{"legge quadro sulle aree protette", "A100", "15051999", "decreto|1998"},
       {"norme per la difesa delle coste", "A200", "01061999", "legge|2001"},
       {"legge regionale quadro", "A300", "20122001", "legge|1998"},
       {"legge sulle aree marine protette", "A200", "02022002", "decreto|2002"},
       {"decreto del presidente", "A100", "03032003", "legge|2003"},
       {"legge di bilancio", "B100", "04042004", "legge|1998"}},
      options);
  const struct {
    const char* typed;
    std::vector<const char*> terms;  // the engine's texts whose records the query unites
  } queries[] = {
      {"TIT='coste' OR NUM='A100'", {"TIT='coste'#", "NUM='A100'#"}},
      {"TIT='tutela' OR NUM='A100'", {"TIT='tutela'#", "NUM='A100'#"}},
      {"TIT='marine' OR NUM='B100'", {"TIT='marine'#", "NUM='B100'#"}},
      {"ADJ1[TIT='difesa'; TIT='coste'] OR NUM='A300'", {"ADJ1(TIT='difesa'; TIT='coste')#", "NUM='A300'#"}},
      {"ADJ1[TIT='aree'; TIT='marine'] OR NUM='A300'", {"ADJ1(TIT='aree'; TIT='marine')#", "NUM='A300'#"}},
  };
  for (const auto& q : queries) {
    SCOPED_TRACE(q.typed);
    std::set<int32_t> united;
    for (const char* term : q.terms)
      for (int32_t r : test::engineRecords(rebuilt, term)) united.insert(r);
    EXPECT_EQ(ask(q.typed), Records(united.begin(), united.end()));
  }
  EXPECT_EQ(test::engineRecords(rebuilt, "TIT='coste'#"), Records{2});
  const std::vector<std::string> codes = log_.codes();
  for (const char* bad : {"S015", "S030", "F002", "F003", "G007"})
    EXPECT_EQ(std::count(codes.begin(), codes.end(), bad), 0) << bad;
}

// The duplicate road: a found record duplicated from its record window, its
// title changed, saved as a new record; the program indexes the hand-off
// file, the query engine finds the new record by its new words, and the
// record that was shown stays as it was, byte for byte.
TEST_F(ModifyRoadTest, ADuplicatedRecordIsIndexedAsANewOneAndTheShownOneStays) {
  const auto storedText = [&](int32_t record) {
    auto pnt = test::platformFileSystem().open(folder() + "\\" + records::kPntFile, OpenMode::read, Share::readWrite);
    auto text = test::platformFileSystem().open(folder() + "\\" + records::kTextFile, OpenMode::read, Share::readWrite);
    records::RecordPnt entry;
    std::string stored;
    if (!pnt || !text || records::readEntry(*pnt, record, &entry) != records::TextStatus::ok ||
        records::readStoredText(*text, entry, &stored) != records::TextStatus::ok)
      return std::string("unreadable");
    return stored;
  };
  const std::string original = storedText(2);
  int32_t next = 0;
  {
    win::Locked<SessioneDB> s(frame::program.session);
    next = s->nextRecord;
  }
  ASSERT_EQ(ask("TIT='tutela'", true), (Records{2}));
  ASSERT_TRUE(eventually([&] { return frame::finestraRisultatoCorrente(frame_) != nullptr; }));
  PostMessageA(frame_, WM_COMMAND, CMD_DUPLICATE_RECORD, 0);
  HWND choice = run_->waitForDialog(IDC_MODIFY_BY_NUMBER);
  ASSERT_TRUE(choice);
  PostMessageA(choice, WM_COMMAND, IDOK, 0);
  HWND duplicate = modificationWindow();
  ASSERT_TRUE(duplicate);
  HWND form = nullptr, editor = nullptr;
  ASSERT_TRUE(eventually([&] {
    form = childOfClass(duplicate, "ChildModClass");
    editor = form ? childOfClass(form, "EditModClass") : nullptr;
    return editor != nullptr;
  }));
  EXPECT_EQ(itemText(GetDlgItem(duplicate, 307), 501), "2");
  SetWindowTextA(editor, "norme sulla tutela dei fiumi");
  PostMessageA(duplicate, WM_COMMAND, 228, 0);
  ASSERT_TRUE(eventually([&] { return logged(log_, "H003"); }, 60)) << ::testing::PrintToString(log_.lines());
  // The program indexes while the window's own loop still runs; the window closes after its save.
  EXPECT_TRUE(eventually([&] { return !IsWindow(duplicate); }, 20));
  EXPECT_TRUE(eventually([&] { return definitionFree(); }, 20));

  EXPECT_EQ(ask("TIT='fiumi'"), (Records{next}));
  EXPECT_EQ(ask("TIT='tutela'"), (Records{2, next}));
  EXPECT_EQ(storedText(2), original);
  const std::vector<std::string> codes = log_.codes();
  for (const char* bad : {"S015", "F002", "F003", "G007", "Q046", "E027"})
    EXPECT_EQ(std::count(codes.begin(), codes.end(), bad), 0) << bad;
}

// A record deleted by another user while its form is open: the save tells
// "Q037", writes nothing and keeps nothing locked.
TEST_F(ModifyRoadTest, ARecordDeletedMeanwhileIsNotSaved) {
  PostMessageA(frame_, WM_COMMAND, CMD_MODIFY_RECORD, 0);
  HWND number = run_->waitForDialog(IDC_MODIFY_NUMBER);
  ASSERT_TRUE(number);
  EXPECT_FALSE(GetDlgItem(number, IDC_MODIFY_CURRENT));  // no record window: a number only
  SetDlgItemTextA(number, IDC_MODIFY_NUMBER, "8");
  SendMessageA(number, WM_COMMAND, IDOK, 0);
  EXPECT_EQ(itemText(number, IDC_MODIFY_NUMBER), "0");
  SetDlgItemTextA(number, IDC_MODIFY_NUMBER, "3");
  PostMessageA(number, WM_COMMAND, IDOK, 0);
  HWND modify = modificationWindow();
  ASSERT_TRUE(modify);
  HWND editor = nullptr;
  ASSERT_TRUE(eventually([&] {
    HWND form = childOfClass(modify, "ChildModClass");
    return (editor = form ? childOfClass(form, "EditModClass") : nullptr) != nullptr;
  })) << ::testing::PrintToString(log_.lines());
  const std::string textsBefore = peek(folder() + "\\ftext.ind");
  {
    // Another user deletes record 3.
    HANDLE pnt = CreateFileA((folder() + "\\fpnt.pnt").c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(pnt, INVALID_HANDLE_VALUE);
    SetFilePointer(pnt, 2 * records::kPntEntrySize, nullptr, FILE_BEGIN);
    uint8_t deleted[4];
    packLong(records::kNone, deleted);
    DWORD written = 0;
    WriteFile(pnt, deleted, sizeof deleted, &written, nullptr);
    CloseHandle(pnt);
  }
  SetWindowTextA(editor, "legge regionale nuova");
  PostMessageA(modify, WM_COMMAND, 228, 0);
  EXPECT_TRUE(eventually([&] { return logged(log_, "Q037"); }, 30));
  EXPECT_TRUE(eventually([&] { return !IsWindow(modify); }));
  EXPECT_TRUE(definitionFree());
  EXPECT_EQ(peek(folder() + "\\ftext.ind"), textsBefore);
  EXPECT_TRUE(peek(folder() + "\\flogdb.log").empty());
  EXPECT_FALSE(logged(log_, "Q075"));
  EXPECT_EQ(log_.codes(), (std::vector<std::string>{"Q074", "Q037"}));
}

// Another writer, in a process of its own, asks for the lock while a save
// holds it: it waits until the save has logged the change and let the lock
// go, and the save ends as it does alone. The log, written inside the save's
// update, is held by a third user: the save waits for it in the file wait,
// its window open and the lock held.
TEST_F(ModifyRoadTest, ASecondWriterWaitsOnTheLockUntilTheSaveEnds) {
  HWND editor = nullptr;
  HWND modify = modifyByNumber("3", &editor);
  ASSERT_TRUE(modify) << ::testing::PrintToString(log_.lines());
  // The deletion log held open here keeps the save, its record rewritten,
  // waiting under the lock to log the change.
  const std::string logPath = folder() + "\\flogdb.log";
  HANDLE heldLog =
      CreateFileA(logPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, 0, nullptr);
  ASSERT_NE(heldLog, INVALID_HANDLE_VALUE);
  SetWindowTextA(editor, "legge regionale quadro sulle coste");
  PostMessageA(modify, WM_COMMAND, 228, 0);
  EXPECT_TRUE(eventually([&] { return !definitionFree(); }, 30));

  const std::string report = roots_.databaseRoot() + "\\second_writer.txt";
  std::string command = "\"" + test::besideTest("second_writer.exe") + "\" \"" + roots_.databaseRoot() + "\" " +
                        std::to_string(test::kIndexedCode);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION writer{};
  ASSERT_TRUE(CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &writer));
  // It waits as long as the save holds the lock.
  EXPECT_EQ(WaitForSingleObject(writer.hProcess, 2000), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(GetFileAttributesA(report.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_FALSE(logged(log_, "Q075"));
  CloseHandle(heldLog);
  EXPECT_TRUE(eventually([&] { return !IsWindow(modify); }, 30));
  EXPECT_EQ(WaitForSingleObject(writer.hProcess, 60000), static_cast<DWORD>(WAIT_OBJECT_0));
  DWORD exitCode = 1;
  GetExitCodeProcess(writer.hProcess, &exitCode);
  CloseHandle(writer.hThread);
  CloseHandle(writer.hProcess);
  EXPECT_EQ(exitCode, 0u);
  EXPECT_TRUE(eventually([&] { return logged(log_, "Q075"); }, 30));

  // It had the lock once the save was whole: marked, and its log pair written.
  const std::string log = peek(logPath);
  const auto entries = deletion_log::readEntries({reinterpret_cast<const uint8_t*>(log.data()), log.size()});
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].record, 3);
  EXPECT_EQ(peek(report), "T " + std::to_string(log.size()));
  EXPECT_TRUE(definitionFree());
  EXPECT_EQ(log_.codes(), (std::vector<std::string>{"Q075"}));
  EXPECT_EQ(ask("TIT='coste'"), (Records{3}));
  EXPECT_EQ(ask("TIT='regionale' AND TIT='quadro'"), (Records{3}));
}

// A database whose first field is a table field of the kind of act, as the
// demo archive's "Tipo atto": a kind changed in the form and saved joins the
// field's value list and is found, and the old kind no longer finds the record.
class ModifyTableRoadTest : public ModifyRoadTest {
 protected:
  std::unique_ptr<test::Archive> writeDatabase() override {
    // The field's value list, as a full indexing run leaves it.
    std::string list;
    for (std::string kind : {"decreto", "legge"}) list += kind.append(40 - kind.size(), ' ');
    auto archive = test::writeIndexedDatabase(
        roots_.databaseRoot(),
        {test::indexField(1, "Tipo atto", "TAT", kTable, 40), test::indexField(2, "Titolo", "TIT", kFullText, 2000)},
        {{"legge", "legge quadro sulle aree protette"},
         {"decreto", "norme per la tutela delle aree marine"},
         {"legge", "legge regionale quadro"}});
    test::writeFile(folder() + "\\ft1.tab", list);
    return archive;
  }
  std::vector<std::string> kinds() { return modify::valoriTabella(peek(folder() + "\\ft1.tab"), 40); }
};

TEST_F(ModifyTableRoadTest, AChangedTableValueJoinsItsListAndIsFound) {
  ASSERT_EQ(kinds(), (std::vector<std::string>{"decreto", "legge"}));
  HWND editor = nullptr;
  HWND modify = modifyByNumber("2", &editor);
  ASSERT_TRUE(modify) << ::testing::PrintToString(log_.lines());
  EXPECT_EQ(test::itemText(GetParent(editor), GetDlgCtrlID(editor)), "decreto");
  SetWindowTextA(editor, "regolamento");
  PostMessageA(modify, WM_COMMAND, 228, 0);
  ASSERT_TRUE(eventually([&] { return logged(log_, "Q075"); }, 30)) << ::testing::PrintToString(log_.lines());
  EXPECT_TRUE(definitionFree());

  std::vector<std::string> listed = kinds();
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"decreto", "legge", "regolamento"}));
  EXPECT_EQ(ask("TAT='regolamento'"), (Records{2}));
  EXPECT_EQ(ask("TAT='decreto' OR TAT='legge'"), (Records{1, 3}));
  EXPECT_EQ(ask("TIT='tutela'"), (Records{2}));
  EXPECT_EQ(log_.codes(), (std::vector<std::string>{"Q075"}));
}

}  // namespace
}  // namespace tolmeris
