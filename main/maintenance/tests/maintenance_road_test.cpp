// The deletion and restore road of the main program, driven as a user drives
// it on an indexed database: the record window's delete, command 217 over
// every record of a result (No skips, Yes deletes, Cancel stops), command
// 218, and command 216 bringing a deleted record back.
#include <gtest/gtest.h>
#include <windows.h>
// These need windows.h before them.
#include <commctrl.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "frame.h"
#include "program_run.h"
#include "query_fixture.h"
#include "query_road.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/deletion_log.h"
#include "tolmeris/paths.h"
#include "tolmeris/record_store.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/win/global_memory.h"

namespace tolmeris {
namespace {

using test::eventually;
using test::logged;

using test::peek;

class MaintenanceRoadTest : public test::QueryRoad {
 protected:
  void SetUp() override { start("Italiano", 1); }

  std::string folder() { return databaseFolder(roots_.databaseRoot(), test::kIndexedCode); }
  int32_t textOffset(int32_t record) {
    const std::string pnt = peek(folder() + "\\fpnt.pnt");
    const size_t at = static_cast<size_t>(record - 1) * records::kPntEntrySize;
    return at + 4 <= pnt.size() ? unpackLong(reinterpret_cast<const uint8_t*>(pnt.data()) + at) : -2;
  }
  bool deleted(int32_t record) { return textOffset(record) == records::kNone; }
  std::vector<deletion_log::Entry> logEntries() {
    const std::string log = peek(folder() + "\\flogdb.log");
    return deletion_log::readEntries({reinterpret_cast<const uint8_t*>(log.data()), log.size()});
  }
  // A result of `records` shown in a record window.
  HWND showResult(std::initializer_list<int32_t> records) {
    {
      win::Locked<SessioneDB> s(frame::program.session);
      if (!s || !s->currentResult) return nullptr;
      std::fill_n(s->currentResult, results::bitmapSize(s->nextRecord), 0);
      for (int32_t r : records) results::include({s->currentResult, results::bitmapSize(s->nextRecord)}, r);
    }
    PostMessageA(frame_, frame::kQueryResultMessage, 0, 0);
    HWND result = run_->waitForDialog(IDC_RESULT_COUNT);
    if (!result) return nullptr;
    PostMessageA(result, WM_COMMAND, IDC_RESULT_VIEW, 0);
    HWND window = nullptr;
    eventually([&] { return (window = frame::finestraRisultatoCorrente(frame_)) != nullptr; });
    return window;
  }
  int32_t shownRecord(HWND window) {
    win::Locked<DatiFinestraRecord> d(frame::datiFinestra(window));
    return d ? d->record : 0;
  }
  int32_t resultCount(HWND window) {
    win::Locked<DatiFinestraRecord> d(frame::datiFinestra(window));
    return d ? d->count : -1;
  }
  // Answers the next question dialog with button `id`.
  void answer(int id) {
    HWND question = run_->waitForDialog(IDC_DELETE_QUESTION);
    ASSERT_TRUE(question);
    closeDialog(question, id);
  }
};

TEST_F(MaintenanceRoadTest, DeleteRunOverAResultAndRestore) {
  HWND window = showResult({1, 2, 3, 4});
  ASSERT_TRUE(window);
  ASSERT_TRUE(eventually([&] { return shownRecord(window) == 1; }));

  // The record window's delete: the shown record, after its question.
  PostMessageA(window, WM_COMMAND, RCMD_DELETE, 0);
  HWND question = run_->waitForDialog(IDC_DELETE_QUESTION);
  ASSERT_TRUE(question);
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(question, IDC_DELETE_YES_ALL)));
  closeDialog(question, IDOK);
  // The files are read once the window shows that the program is done with them.
  ASSERT_TRUE(eventually([&] { return resultCount(window) == 3 && shownRecord(window) == 2; }, 30));
  EXPECT_TRUE(deleted(1));
  ASSERT_EQ(logEntries().size(), 1u);
  EXPECT_EQ(logEntries()[0].kind, deletion_log::kDeleted);
  EXPECT_EQ(logEntries()[0].record, 1);

  // Command 217 over every record of the result: No keeps 2, Yes deletes 3,
  // Cancel stops before 4.
  PostMessageA(frame_, WM_COMMAND, CMD_DELETE_RECORD, 0);
  HWND choice = run_->waitForDialog(IDC_DELETE_BY_NUMBER);
  ASSERT_TRUE(choice);
  EXPECT_TRUE(IsDlgButtonChecked(choice, IDC_DELETE_CURRENT));
  CheckRadioButton(choice, IDC_DELETE_ALL, IDC_DELETE_BY_NUMBER, IDC_DELETE_ALL);
  closeDialog(choice, IDOK);
  answer(IDC_DELETE_NO);
  answer(IDOK);
  answer(IDCANCEL);
  EXPECT_TRUE(deleted(3));
  EXPECT_FALSE(deleted(2));
  EXPECT_FALSE(deleted(4));

  // Command 216: record 1 by its number comes back, and its log entry is used.
  PostMessageA(frame_, WM_COMMAND, CMD_RESTORE_RECORDS, 0);
  HWND restore = run_->waitForDialog(IDC_RESTORE_BY_NUMBER);
  ASSERT_TRUE(restore);
  CheckRadioButton(restore, IDC_RESTORE_CURRENT, IDC_RESTORE_BY_NUMBER, IDC_RESTORE_BY_NUMBER);
  SetDlgItemTextA(restore, IDC_RESTORE_NUMBER, "1");
  closeDialog(restore, IDOK);
  EXPECT_TRUE(eventually([&] { return logged(log_, "Q076"); }, 30)) << ::testing::PrintToString(log_.lines());
  EXPECT_FALSE(deleted(1));
  ASSERT_EQ(logEntries().size(), 2u);
  EXPECT_EQ(logEntries()[0].kind, deletion_log::kRestored);
  // The restored record is found by its words again.
  EXPECT_FALSE(logged(log_, "D014"));
  EXPECT_FALSE(logged(log_, "F003"));
}

TEST_F(MaintenanceRoadTest, DeletingTheLastRecordOfAResultClosesItsWindow) {
  HWND window = showResult({5});
  ASSERT_TRUE(window);
  PostMessageA(frame_, WM_COMMAND, CMD_DELETE_FOLDER_RECORDS, 0);
  answer(IDOK);
  EXPECT_TRUE(eventually([&] { return !IsWindow(window); }, 30));
  EXPECT_TRUE(deleted(5));
  // Without a record window, 217 asks for a number: out of range, empty and
  // not only digits are refused, and the dialog stays.
  PostMessageA(frame_, WM_COMMAND, CMD_DELETE_RECORD, 0);
  HWND canc = run_->waitForDialog(IDC_CANC_NUMBER);
  ASSERT_TRUE(canc);
  SetDlgItemTextA(canc, IDC_CANC_NUMBER, "");
  SendMessageA(canc, WM_COMMAND, IDOK, 0);
  SetDlgItemTextA(canc, IDC_CANC_NUMBER, "99");
  SendMessageA(canc, WM_COMMAND, IDOK, 0);
  EXPECT_TRUE(logged(log_, "Q043"));
  EXPECT_TRUE(logged(log_, "Q068"));
  SetDlgItemTextA(canc, IDC_CANC_NUMBER, "1x");
  SendMessageA(canc, WM_COMMAND, IDOK, 0);
  EXPECT_TRUE(IsWindow(canc));
  EXPECT_FALSE(deleted(1));
  SetDlgItemTextA(canc, IDC_CANC_NUMBER, "6");
  PostMessageA(canc, WM_COMMAND, IDOK, 0);
  EXPECT_TRUE(eventually([&] { return !IsWindow(canc); }));
  EXPECT_TRUE(deleted(6));
  EXPECT_TRUE(logged(log_, "Q073"));
}

}  // namespace
}  // namespace tolmeris

namespace tolmeris {
namespace {

// Not a test: pictures of the ten maintenance dialogs for people to look at.
// Run
//   maintenance_road_test --gtest_also_run_disabled_tests --gtest_filter=*Pictures*
// with TOLMERIS_PICTURES set to a folder of the machine that runs Wine and
// TOLMERIS_PICTURE_LANGUAGE to Italiano, Inglese or Greco; it saves
// <language>_<dialog>.png there.
using test::savePicture;

class MaintenancePictures : public MaintenanceRoadTest {
 protected:
  void SetUp() override {
    const char* language = std::getenv("TOLMERIS_PICTURE_LANGUAGE");
    language_ = language ? language : "Italiano";
    start(language_.c_str(), 1);
  }
  // Waits for the dialog holding `control`, saves its picture, and closes it with `close` (0: leaves it open).
  HWND picture(int control, const char* name, int close = IDCANCEL) {
    HWND dialog = run_->waitForDialog(control);
    EXPECT_TRUE(dialog) << name;
    if (!dialog) return nullptr;
    const char* folder = std::getenv("TOLMERIS_PICTURES");  // a folder of the machine that runs Wine
    const std::string file = std::string(folder ? folder : "/tmp") + "/" + language_ + "_" + name + ".png";
    // The grabber runs beside the program: the dialog stays as it is until its picture is there.
    std::string seen = "Z:" + file;
    std::replace(seen.begin(), seen.end(), '/', '\\');
    DeleteFileA(seen.c_str());
    savePicture(dialog, file);
    EXPECT_TRUE(eventually([&] { return GetFileAttributesA(seen.c_str()) != INVALID_FILE_ATTRIBUTES; }, 20)) << file;
    Sleep(1000);
    if (close) closeDialog(dialog, close);
    return dialog;
  }
  std::string language_;
};

TEST_F(MaintenancePictures, DISABLED_DialogsOfTheMaintenance) {
  // A text before a modification, so that record 1 has two versions.
  const std::string texts = peek(folder() + "\\ftext.ind");
  const std::string pnt = peek(folder() + "\\fpnt.pnt");
  const records::RecordPnt entry = records::unpackPnt({reinterpret_cast<const uint8_t*>(pnt.data()), 30});
  {
    std::string log(texts, static_cast<size_t>(entry.textOffset), static_cast<size_t>(entry.textLength));
    const auto head = deletion_log::encodeHead(deletion_log::kOldText, 1, entry.textLength, {14, 2, 2025, 9, 30, 0});
    log.insert(0, reinterpret_cast<const char*>(head.data()), head.size());
    test::writeFile(folder() + "\\flogdb.log", log);
  }
  HWND window = showResult({1, 2, 3});
  ASSERT_TRUE(window);
  PostMessageA(window, WM_COMMAND, RCMD_DELETE, 0);
  picture(IDC_DELETE_QUESTION, "DelRecordProc");
  PostMessageA(frame_, WM_COMMAND, CMD_DELETE_FOLDER_RECORDS, 0);
  picture(IDC_DELETE_QUESTION, "DelSessioneProc");
  PostMessageA(frame_, WM_COMMAND, CMD_DELETE_RECORD, 0);
  HWND choice = picture(IDC_DELETE_BY_NUMBER, "CancellaRecordProc", 0);
  ASSERT_TRUE(choice);
  CheckRadioButton(choice, IDC_DELETE_ALL, IDC_DELETE_BY_NUMBER, IDC_DELETE_BY_NUMBER);
  SetDlgItemTextA(choice, IDC_DELETE_NUMBER, "2");
  closeDialog(choice, IDOK);
  HWND number = picture(IDC_DELETE_VIEW, "DelRecNumProc", 0);
  ASSERT_TRUE(number);
  PostMessageA(number, WM_COMMAND, IDC_DELETE_VIEW, 0);
  Sleep(500);
  picture(IDC_VIS_TEXT, "VIS_CANC");
  closeDialog(number, IDCANCEL);
  // Record 1 deleted: its versions are the deletion and the older text.
  PostMessageA(window, WM_COMMAND, RCMD_DELETE, 0);
  answer(IDOK);
  ASSERT_TRUE(eventually([&] { return logEntries().size() == 2; }));
  PostMessageA(frame_, WM_COMMAND, CMD_RESTORE_RECORDS, 0);
  HWND restore = picture(IDC_RESTORE_BY_NUMBER, "RestoreRecord", 0);
  ASSERT_TRUE(restore);
  CheckRadioButton(restore, IDC_RESTORE_CURRENT, IDC_RESTORE_BY_NUMBER, IDC_RESTORE_BY_NUMBER);
  SetDlgItemTextA(restore, IDC_RESTORE_NUMBER, "1");
  closeDialog(restore, IDOK);
  HWND list = picture(IDC_RESTORE_VIEW, "RestoreList", 0);
  ASSERT_TRUE(list);
  HWND rows = GetDlgItem(list, IDC_RESTORE_LIST);
  LVITEMA item{};
  item.stateMask = item.state = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageA(rows, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&item));
  PostMessageA(list, WM_COMMAND, IDC_RESTORE_VIEW, 0);
  Sleep(500);
  picture(IDC_VIS_TEXT, "VisRestore");
  closeDialog(list, IDCANCEL);
  PostMessageA(window, WM_CLOSE, 0, 0);
  ASSERT_TRUE(eventually([&] { return !IsWindow(window); }));
  PostMessageA(frame_, WM_COMMAND, CMD_DELETE_RECORD, 0);
  picture(IDC_CANC_NUMBER, "CANC");
  PostMessageA(frame_, WM_COMMAND, CMD_RESTORE_RECORDS, 0);
  picture(IDC_RESTORE_DOC_NUMBER, "RestoreDoc");
}

}  // namespace
}  // namespace tolmeris
