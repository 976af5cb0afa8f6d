// The maintenance road of the main program's indexing, export and sort
// commands, driven as a user drives them on an indexed database: the save in
// input format (264), the sort of a result by a field (249), the export of a
// result in the free format (255, with its save-file dialog), the system
// stop-word list (261), the reset (263) and the menu's indexing (229: the
// options of the emptied database, the open-file dialog, the indexing of the
// saved records).
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "frame.h"
#include "program_run.h"
#include "query_fixture.h"
#include "query_road.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/field_table.h"
#include "tolmeris/definition_file.h"
#include "tolmeris/paths.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/win/global_memory.h"
#include "test_support.h"

namespace tolmeris {
namespace {

using test::eventually;
using test::logged;
using test::peek;

// The file name box of the common file dialogs: a combo box in the
// explorer style, an edit box in the old one.
constexpr int kFileNameCombo = 1148;
constexpr int kFileNameBox = 1152;

class IndexingExportRoadTest : public test::QueryRoad {
 protected:
  void SetUp() override { start("Italiano", 1); }

  std::string folder() { return databaseFolder(roots_.databaseRoot(), test::kIndexedCode); }
  std::string savedDump() { return roots_.localRoot() + "\\tolm_003\\DBASE.DAT"; }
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
  // The window's records in their order.
  std::vector<int32_t> order(HWND window) {
    std::vector<int32_t> out;
    win::Locked<DatiFinestraRecord> d(frame::datiFinestra(window));
    for (int32_t i = 1; d && i <= d->count; ++i)
      out.push_back(takeDocMem(nullptr, i, d->result, d->order, frame::program.session));
    return out;
  }
  int32_t shownRecord(HWND window) {
    win::Locked<DatiFinestraRecord> d(frame::datiFinestra(window));
    return d ? d->record : 0;
  }
  int32_t counter(size_t offset) {
    const std::string def = peek(folder() + "\\fdef.def");
    return def.size() > offset + 4 ? unpackLong(def.data() + offset) : -1;
  }
  // Answers the common file dialog with `path`.
  void chooseFile(const std::string& path) {
    HWND files = nullptr;
    int box = 0;
    eventually([&] {
      for (int id : {kFileNameCombo, kFileNameBox}) {
        if ((files = run_->waitForDialog(id, 0.05)) != nullptr) box = id;
        if (files) return true;
      }
      return false;
    }, 20);
    ASSERT_TRUE(files);
    SetDlgItemTextA(files, box, path.c_str());
    PostMessageA(files, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(eventually([&] { return !IsWindow(files); }, 20));
  }
  void selectFormat(HWND dialog, int data) {
    HWND combo = GetDlgItem(dialog, IDC_EXPORT_FORMAT);
    for (LRESULT i = 0; i < SendMessageA(combo, CB_GETCOUNT, 0, 0); ++i) {
      if (SendMessageA(combo, CB_GETITEMDATA, i, 0) == data) SendMessageA(combo, CB_SETCURSEL, i, 0);
    }
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_EXPORT_FORMAT, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
  }
};

TEST_F(IndexingExportRoadTest, SaveSortAndExportAResult) {
  // 264: the whole database in input format, in the user's folder.
  PostMessageA(frame_, WM_COMMAND, CMD_SAVE_AS_INPUT, 0);
  ASSERT_TRUE(eventually([&] { return logged(log_, "G002"); }, 30)) << ::testing::PrintToString(log_.lines());
  const std::string dump = peek(savedDump());
  EXPECT_EQ(dump.substr(0, 14), "Tolmeris DBASE");
  size_t ends = 0;
  for (size_t at = dump.find("~\x02"); at != std::string::npos; at = dump.find("~\x02", at + 2)) ++ends;
  EXPECT_EQ(ends, 6u);
  EXPECT_FALSE(GetFileAttributesA((savedDump() + ".tmp").c_str()) != INVALID_FILE_ATTRIBUTES);

  // 249: a result of all five sorted by its number field (text: equal keys
  // keep their order), the window showing the record now at its position.
  HWND window = showResult({1, 2, 3, 4, 5});
  ASSERT_TRUE(window);
  ASSERT_TRUE(eventually([&] { return shownRecord(window) == 1; }));
  {
    win::Locked<DatiFinestraRecord> d(frame::datiFinestra(window));
    ASSERT_TRUE(d);
    d->position = 2;
  }
  PostMessageA(frame_, WM_COMMAND, CMD_SORT, 0);
  HWND sort = run_->waitForDialog(IDC_SORT_FIELDS);
  ASSERT_TRUE(sort);
  EXPECT_EQ(test::listLines(GetDlgItem(sort, IDC_SORT_FIELDS)), (std::vector<std::string>{"Data", "Numero"}));
  const LRESULT numero =
      SendDlgItemMessageA(sort, IDC_SORT_FIELDS, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("Numero"));
  SendDlgItemMessageA(sort, IDC_SORT_FIELDS, LB_SETCURSEL, numero, 0);
  closeDialog(sort, IDOK);
  ASSERT_TRUE(eventually([&] { return order(window) == std::vector<int32_t>{1, 5, 2, 4, 3}; }, 30))
      << ::testing::PrintToString(order(window)) << ::testing::PrintToString(log_.lines());
  EXPECT_TRUE(eventually([&] { return shownRecord(window) == 5; }));

  // 255: the session's records in the free format; an empty field separator
  // is refused and the dialog stays.
  PostMessageA(frame_, WM_COMMAND, CMD_EXPORT, 0);
  HWND dialog = run_->waitForDialog(IDC_EXPORT_FORMAT);
  ASSERT_TRUE(dialog);
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDC_EXPORT_FIELD_SEPARATOR)));
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, IDC_EXPORT_SESSION)));
  selectFormat(dialog, 3);
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, IDC_EXPORT_FIELD_SEPARATOR)));
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDC_EXPORT_RECORD_SEPARATOR)));
  SetDlgItemTextA(dialog, IDC_EXPORT_FIELD_SEPARATOR, "");
  SendMessageA(dialog, WM_COMMAND, IDOK, 0);
  EXPECT_TRUE(logged(log_, "S078"));
  ASSERT_TRUE(IsWindow(dialog));
  SetDlgItemTextA(dialog, IDC_EXPORT_FIELD_SEPARATOR, ";");
  SendMessageA(dialog, WM_COMMAND, IDC_EXPORT_OTHER, 0);
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, IDC_EXPORT_RECORD_SEPARATOR)));
  SendMessageA(dialog, WM_COMMAND, IDOK, 0);
  EXPECT_TRUE(logged(log_, "S079"));
  SendMessageA(dialog, WM_COMMAND, IDC_EXPORT_NEW_LINE, 0);
  CheckDlgButton(dialog, IDC_EXPORT_ALL, BST_UNCHECKED);
  CheckDlgButton(dialog, IDC_EXPORT_SESSION, BST_CHECKED);
  PostMessageA(dialog, WM_COMMAND, IDOK, 0);
  const std::string exported = roots_.local("export.txt");
  chooseFile(exported);
  ASSERT_TRUE(eventually([&] {
    const std::vector<std::string> codes = log_.codes();
    return std::count(codes.begin(), codes.end(), "G002") == 2;
  }, 30))
      << ::testing::PrintToString(log_.lines());
  const std::string text = peek(exported);
  // In the window's sorted order, each record ended by ";" and CR LF.
  EXPECT_EQ(text.substr(0, 35), "\"legge quadro sulle aree protette\";");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5);
  EXPECT_NE(text.find(";15/05/1999;decreto|1998;\r\n\"decreto del presidente\";A100;03/03/2003;legge|2003;\r\n"),
            std::string::npos)
      << text;
}

TEST_F(IndexingExportRoadTest, StopWordsResetAndTheMenusIndexing) {
  // 261: a missing system list opens empty; "Della" is kept in lower case,
  // "della" and blanks beep.
  PostMessageA(frame_, WM_COMMAND, CMD_STOPWORD_DICTIONARY, 0);
  HWND words = run_->waitForDialog(IDC_STOPWORD_LIST);
  ASSERT_TRUE(words);
  for (const char* typed : {"Della", "della", "   ", "nel  "}) {
    SetDlgItemTextA(words, IDC_STOPWORD_EDIT, typed);
    SendMessageA(words, WM_COMMAND, IDC_STOPWORD_ADD, 0);
  }
  EXPECT_EQ(log_.beeps(), 2);
  EXPECT_EQ(test::listLines(GetDlgItem(words, IDC_STOPWORD_LIST)), (std::vector<std::string>{"Della", "nel"}));
  closeDialog(words, IDOK);
  EXPECT_EQ(peek(roots_.system("stopword.ths")),
            std::string("della") + std::string(15, '\0') + "nel" + std::string(17, '\0'));

  // The records saved in input format before the reset (its message box
  // shown, so that the next scripted answer is the reset's).
  PostMessageA(frame_, WM_COMMAND, CMD_SAVE_AS_INPUT, 0);
  ASSERT_TRUE(eventually([&] { return logged(log_, "G002") && log_.lines().back().rfind("box", 0) == 0; }, 30));

  // 263: Yes empties the database; the counts start again.
  SetEnvironmentVariableA("TOLMERIS_MESSAGE_ANSWERS", "6");
  PostMessageA(frame_, WM_COMMAND, CMD_RESET_DATABASE, 0);
  ASSERT_TRUE(eventually([&] { return logged(log_, "Q079"); }, 30)) << ::testing::PrintToString(log_.lines());
  EXPECT_EQ(GetFileAttributesA((folder() + "\\fpnt.pnt").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesA((folder() + "\\find1.ind").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(counter(definition::kNextRecord), 1);
  EXPECT_EQ(counter(definition::kLiveRecords), 0);
  EXPECT_EQ(frame::nextRecordNumber(), 1);

  // 229 on the emptied database: the options first. Cancel gives back what
  // the boxes changed; OK writes them.
  const uint8_t stopWords = static_cast<uint8_t>(counter(definition::kStopWords) & 0xFF);
  PostMessageA(frame_, WM_COMMAND, CMD_IMPORT, 0);
  HWND options = run_->waitForDialog(IDC_OPTIONS_STOPWORDS);
  ASSERT_TRUE(options);
  const bool checked = IsDlgButtonChecked(options, IDC_OPTIONS_STOPWORDS) == BST_CHECKED;
  EXPECT_EQ(checked, stopWords == 1);
  SendDlgItemMessageA(options, IDC_OPTIONS_STOPWORDS, BM_CLICK, 0, 0);
  closeDialog(options, IDCANCEL);
  {
    win::Locked<SessioneDB> s(frame::program.session);
    win::Locked<TabellaCampi> f(s->fieldTable);
    EXPECT_EQ(f->stopWords, stopWords);
  }
  PostMessageA(frame_, WM_COMMAND, CMD_IMPORT, 0);
  options = run_->waitForDialog(IDC_OPTIONS_STOPWORDS);
  ASSERT_TRUE(options);
  SendDlgItemMessageA(options, IDC_OPTIONS_STOPWORDS, BM_CLICK, 0, 0);
  closeDialog(options, IDOK);
  EXPECT_EQ(counter(definition::kStopWords) & 0xFF, stopWords == 1 ? 0 : 1);
  // The open-file dialog: the saved records are indexed anew.
  chooseFile(savedDump());
  ASSERT_TRUE(eventually([&] { return frame::nextRecordNumber() == 7; }, 60)) << ::testing::PrintToString(log_.lines());
  EXPECT_TRUE(eventually([&] { return counter(definition::kLiveRecords) == 6; }, 30));
  EXPECT_FALSE(logged(log_, "Q045"));
}

}  // namespace
}  // namespace tolmeris

namespace tolmeris {
namespace {

// Not a test: pictures of the dialogs of the indexing options, the stop-word
// list, the export and the sort, for people to look at. Run
//   maintenance_road_test --gtest_also_run_disabled_tests --gtest_filter=*IndexingExportPictures*
// with TOLMERIS_PICTURES and TOLMERIS_PICTURE_LANGUAGE as for the other
// maintenance pictures.
class IndexingExportPictures : public IndexingExportRoadTest {
 protected:
  void SetUp() override {
    const char* language = std::getenv("TOLMERIS_PICTURE_LANGUAGE");
    language_ = language ? language : "Italiano";
    start(language_.c_str(), 1);
  }
  HWND picture(int control, const char* name, int close = IDCANCEL) {
    HWND dialog = run_->waitForDialog(control);
    EXPECT_TRUE(dialog) << name;
    if (!dialog) return nullptr;
    const char* folder = std::getenv("TOLMERIS_PICTURES");
    const std::string file = std::string(folder ? folder : "/tmp") + "/" + language_ + "_" + name + ".png";
    std::string seen = "Z:" + file;
    std::replace(seen.begin(), seen.end(), '/', '\\');
    DeleteFileA(seen.c_str());
    test::savePicture(dialog, file);
    EXPECT_TRUE(eventually([&] { return GetFileAttributesA(seen.c_str()) != INVALID_FILE_ATTRIBUTES; }, 20)) << file;
    Sleep(1000);
    if (close) closeDialog(dialog, close);
    return dialog;
  }
  std::string language_;
};

TEST_F(IndexingExportPictures, DISABLED_DialogsOfIndexingExportAndSort) {
  HWND window = showResult({1, 2, 3});
  ASSERT_TRUE(window);
  PostMessageA(frame_, WM_COMMAND, CMD_SORT, 0);
  picture(IDC_SORT_FIELDS, "SelCampoSort");
  PostMessageA(frame_, WM_COMMAND, CMD_EXPORT, 0);
  HWND dialog = picture(IDC_EXPORT_FORMAT, "EsportaRecDlgProc", 0);
  ASSERT_TRUE(dialog);
  selectFormat(dialog, 3);
  SendMessageA(dialog, WM_COMMAND, IDC_EXPORT_OTHER, 0);
  picture(IDC_EXPORT_FORMAT, "EsportaRecDlgProc_free");
  {
    const std::string words = std::string("della") + std::string(15, '\0') + "nel" + std::string(17, '\0');
    test::writeFile(roots_.system("stopword.ths"), words);
  }
  PostMessageA(frame_, WM_COMMAND, CMD_STOPWORD_DICTIONARY, 0);
  picture(IDC_STOPWORD_LIST, "StopwordProc");
  SetEnvironmentVariableA("TOLMERIS_MESSAGE_ANSWERS", "6");
  PostMessageA(frame_, WM_COMMAND, CMD_RESET_DATABASE, 0);
  ASSERT_TRUE(eventually([&] { return logged(log_, "Q079"); }, 30));
  PostMessageA(frame_, WM_COMMAND, CMD_IMPORT, 0);
  picture(IDC_OPTIONS_STOPWORDS, "StopWord", IDOK);
  picture(kFileNameCombo, "scegliFileDati");
}

}  // namespace
}  // namespace tolmeris
