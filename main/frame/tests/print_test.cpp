// Printing records (command 208) and labels (command 209) as the frame runs
// them, on the prefix's PostScript printer: the pages of each scope, copies
// and page breaks, the dialogs' refusals, a deleted record in the list, a
// record longer than a page, a stopped job, and the layout files left as
// they were.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "frame.h"
#include "picture_files.h"
#include "program_run.h"
#include "tolmeris/layout_file.h"
#include "tolmeris/paths.h"
#include "tolmeris/record_store.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/win/global_memory.h"

namespace tolmeris {
namespace {

using test::eventually;
using test::giveRecordPictures;
using test::logged;
using test::MessageLog;
using test::ProgramRun;
using test::Roots;
using test::ScratchRegistry;

std::string printedText() {
  std::ifstream in(test::kTestPrintFile, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The printer list and the default printer are the prefix's: the scratch
// registry steps aside while a print dialog and its job run.
class PrefixRegistry {
 public:
  explicit PrefixRegistry(ScratchRegistry& registry) : registry_(registry) { registry_.release(); }
  ~PrefixRegistry() { registry_.redirect(); }
  PrefixRegistry(const PrefixRegistry&) = delete;
  PrefixRegistry& operator=(const PrefixRegistry&) = delete;

 private:
  ScratchRegistry& registry_;
};

HWND childOfClass(HWND parent, const char* cls) {
  return FindWindowExA(parent, nullptr, cls, nullptr);
}

// The session layout's bytes as the session holds them.
std::string sessionLayoutBytes() {
  win::Locked<SessioneDB> s(frame::program.session);
  if (!s || !s->layout) return {};
  win::Locked<const char> p(s->layout);
  return std::string(p.get(), GlobalSize(s->layout));
}

void pickExact(HWND dialog, int combo, const char* text) {
  HWND c = GetDlgItem(dialog, combo);
  SendMessageA(c, CB_SETCURSEL,
               SendMessageA(c, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text)), 0);
}

// What a record job is asked for in "StampaSessioneProc".
struct RecordJob {
  int scope = IDC_PRINT_ALL;
  const char* list = "";
  bool pageBreak = true;
  bool identifier = true;
  bool pageNumbers = true;
  const char* copies = "1";
  const char* layout = "Standard";
};

class PrintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::setRunRegistry(registry_, roots_, "Italiano");
    std::remove(test::kTestPrintFile);
  }
  void start(const char* language = "Italiano") {
    test::setRunRegistry(registry_, roots_, language);
    run_.emplace();
    frame_ = run_->waitForFrame();
    ASSERT_TRUE(frame_);
  }
  void openLeggiAndShowBoth() {
    SendMessageA(frame_, WM_NULL, 0, 0);
    PostMessageA(frame_, WM_COMMAND, CMD_OPEN_DATABASE, 0);
    HWND dialog = run_->waitForDialog(IDC_DATABASE_LIST);
    ASSERT_TRUE(dialog);
    pickList(dialog, IDC_DATABASE_LIST, "Leggi");
    PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(eventually([&] {
      win::Locked<SessioneDB> s(frame::program.session);
      return s && s->databaseCode == 1 && s->currentResult && s->fieldTable;
    }));
    SendMessageA(frame_, WM_NULL, 0, 0);
    {
      win::Locked<SessioneDB> s(frame::program.session);
      s->currentResult[0] = 0x03;  // records 1 and 2
    }
    PostMessageA(frame_, frame::kQueryResultMessage, 0, 0);
    HWND result = run_->waitForDialog(IDC_RESULT_COUNT);
    ASSERT_TRUE(result);
    PostMessageA(result, WM_COMMAND, IDC_RESULT_VIEW, 0);
    ASSERT_TRUE(eventually([&] {
      session_ = childOfClass(frame_, "SessionClass");
      record_ = session_ ? childOfClass(session_, "Cl_QUERY") : nullptr;
      return record_ && IsWindowVisible(record_) && GetDlgItem(record_, frame::kRecordToolbarId);
    }));
  }
  void pickList(HWND dialog, int id, const char* text) {
    HWND list = GetDlgItem(dialog, id);
    SendMessageA(list, LB_SETCURSEL,
                 SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text)), 0);
  }
  // Command 208's dialog, filled as `job` says, on the test printer.
  HWND recordDialog(const RecordJob& job) {
    PostMessageA(frame_, WM_COMMAND, CMD_PRINT_RECORDS, 0);
    HWND dialog = run_->waitForDialog(IDC_PRINT_COPIES);
    if (!dialog) return nullptr;
    pickExact(dialog, IDC_PRINT_PRINTER, "Tolmeris PS");
    pickExact(dialog, IDC_PRINT_LAYOUT, job.layout);
    CheckRadioButton(dialog, IDC_PRINT_ALL, IDC_PRINT_BY_LIST, job.scope);
    SetDlgItemTextA(dialog, IDC_PRINT_LIST, job.list);
    CheckDlgButton(dialog, IDC_PRINT_PAGE_BREAK, job.pageBreak ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, IDC_PRINT_IDENTIFIER, job.identifier ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, IDC_PRINT_PAGE_NUMBERS, job.pageNumbers ? BST_CHECKED : BST_UNCHECKED);
    SetDlgItemTextA(dialog, IDC_PRINT_COPIES, job.copies);
    return dialog;
  }
  // The pages of the job that OK in `dialog` starts, once the program is idle again.
  int pagesAfterOk(HWND dialog) {
    std::remove(test::kTestPrintFile);
    PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    eventually([&] { return !IsWindow(dialog); });
    // The job keeps the frame disabled until it ends, but the frame is still
    // enabled between the dialog's end and the job's start: a job is over once
    // the frame is enabled with pages printed, or one that prints nothing once
    // the frame is enabled after that wait.
    const auto over = [&] { return IsWindowEnabled(frame_) != FALSE && test::printedPages(printedText()) > 0; };
    if (!eventually(over, 45)) eventually([&] { return IsWindowEnabled(frame_) != FALSE; }, 60);
    SendMessageA(frame_, WM_NULL, 0, 0);
    return test::printedPages(printedText());
  }
  int printRecords(const RecordJob& job) {
    HWND dialog = recordDialog(job);
    if (!dialog) return -1;
    return pagesAfterOk(dialog);
  }
  void end() {
    PostMessageA(frame_, WM_CLOSE, 0, 0);
    ASSERT_TRUE(run_->waitForEnd());
  }
  // A user layout "Stretto" like the database's, whose margins leave about
  // a centimetre of text down the page.
  void writeNarrowUserLayout() {
    const std::string database = test::readFile(databaseFileName(roots_.databaseRoot(), 1, "flayout.def"));
    layout::LayoutEntry narrow =
        layout::readEntry(
            std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(database.data()) + 512, database.size() - 512))
            .value();
    narrow.name = "Stretto";
    narrow.topMargin = 140;
    narrow.bottomMargin = 145;
    CreateDirectoryA(localDatabaseFolder(roots_.localRoot(), 1).c_str(), nullptr);
    userLayout_ = localDatabaseFolder(roots_.localRoot(), 1) + "\\llayout.def";
    // The user's current layout stays the database's "Standard".
    test::writeFile(userLayout_, layout::newFileHead("Standard") + layout::writeEntry(narrow));
  }

  MessageLog log_;
  Roots roots_;
  ScratchRegistry registry_;
  std::optional<ProgramRun> run_;
  HWND frame_ = nullptr, session_ = nullptr, record_ = nullptr;
  std::string userLayout_;
};

TEST_F(PrintTest, EachScopeCopiesAndBreaksPrintTheirPages) {
  writeNarrowUserLayout();
  const std::string userBefore = test::readFile(userLayout_);
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(openLeggiAndShowBoth());
  const std::string layoutBefore = sessionLayoutBytes();
  ASSERT_FALSE(layoutBefore.empty());
  PrefixRegistry prefix(registry_);

  // The dialog opens on the current record with breaks, identifiers and page numbers.
  {
    PostMessageA(frame_, WM_COMMAND, CMD_PRINT_RECORDS, 0);
    HWND dialog = run_->waitForDialog(IDC_PRINT_COPIES);
    ASSERT_TRUE(dialog) << ::testing::PrintToString(log_.codes());
    EXPECT_TRUE(IsDlgButtonChecked(dialog, IDC_PRINT_CURRENT));
    for (int id : {IDC_PRINT_PAGE_BREAK, IDC_PRINT_IDENTIFIER, IDC_PRINT_PAGE_NUMBERS}) {
      EXPECT_TRUE(IsDlgButtonChecked(dialog, id)) << id;
    }
    EXPECT_FALSE(IsDlgButtonChecked(dialog, IDC_PRINT_IMAGES));
    char copies[16] = {};
    GetDlgItemTextA(dialog, IDC_PRINT_COPIES, copies, sizeof copies);
    EXPECT_STREQ(copies, "1");
    char title[128] = {};
    GetDlgItemTextA(dialog, IDC_PRINT_SESSION, title, sizeof title);
    char session[128] = {};
    GetWindowTextA(session_, session, sizeof session);
    EXPECT_STREQ(title, session);
    // Cancel prints nothing.
    PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(eventually([&] { return !IsWindow(dialog); }));
    SendMessageA(frame_, WM_NULL, 0, 0);
    EXPECT_TRUE(printedText().empty());
  }

  const struct {
    const char* what;
    RecordJob job;
    int pages;
  } cases[] = {
      {"all, a page each", {IDC_PRINT_ALL}, 2},
      {"all on one page", {IDC_PRINT_ALL, "", false}, 1},
      {"the current one", {IDC_PRINT_CURRENT}, 1},
      {"as the window shows it", {IDC_PRINT_WINDOW}, 1},
      {"a list", {IDC_PRINT_BY_LIST, " 1 , 2 "}, 2},
      {"one of a list", {IDC_PRINT_BY_LIST, "2"}, 1},
      // Each copy starts a page of its own.
      {"two copies on one page each", {IDC_PRINT_ALL, "", false, true, true, "2"}, 2},
      {"copies read from a spin text", {IDC_PRINT_CURRENT, "", true, true, true, "3.0"}, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    log_.clear();
    EXPECT_EQ(printRecords(c.job), c.pages);
    EXPECT_TRUE(IsWindowEnabled(frame_));
    EXPECT_TRUE(log_.codes().empty()) << ::testing::PrintToString(log_.lines());
    if (c.job.pageNumbers) EXPECT_NE(printedText().find("Documento Tolmeris"), std::string::npos);
  }

  // A record longer than a page goes on over the next pages, and the job ends.
  {
    log_.clear();
    RecordJob narrow{IDC_PRINT_CURRENT};
    narrow.layout = "Stretto";
    const int pages = printRecords(narrow);
    EXPECT_GE(pages, 2);
    EXPECT_LE(pages, 12);
    EXPECT_TRUE(log_.codes().empty()) << ::testing::PrintToString(log_.lines());
  }

  // Bad lists keep the dialog open with "Q044": out of range, falling, a
  // blank inside a number. Nothing is printed.
  for (const char* bad : {"3", "0", "2-1", "2,1", "1 2", "1,"}) {
    SCOPED_TRACE(bad);
    log_.clear();
    HWND dialog = recordDialog({IDC_PRINT_BY_LIST, bad});
    ASSERT_TRUE(dialog);
    std::remove(test::kTestPrintFile);
    SendMessageA(dialog, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(eventually([&] { return logged(log_, "Q044"); }));
    EXPECT_TRUE(IsWindow(dialog));
    PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(eventually([&] { return !IsWindow(dialog); }));
    SendMessageA(frame_, WM_NULL, 0, 0);
    EXPECT_TRUE(printedText().empty());
  }

  // The session's layout is back, and the user's file is as it was: the
  // job's layout was read for the job only.
  EXPECT_EQ(sessionLayoutBytes(), layoutBefore);
  EXPECT_EQ(test::readFile(userLayout_), userBefore);

  // A record of the list deleted meanwhile: "Q074", no job.
  {
    log_.clear();
    std::fstream f(databaseFolder(roots_.databaseRoot(), 1) + "\\fpnt.pnt",
                   std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(1 * records::kPntEntrySize);
    const char deleted[4] = {'\xFF', '\xFF', '\xFF', '\xFF'};
    f.write(deleted, 4);
    f.close();
    EXPECT_EQ(printRecords({IDC_PRINT_BY_LIST, "1-2"}), 0);
    EXPECT_TRUE(logged(log_, "Q074")) << ::testing::PrintToString(log_.lines());
  }
  end();
}

// How many pictures a PostScript job draws: the driver gives each its own
// "image" operator on a line.
int drawnPictures(const std::string& ps) {
  int count = 0;
  for (size_t at = ps.find("\nimage"); at != std::string::npos; at = ps.find("\nimage", at + 1)) {
    const size_t next = at + 6;
    if (next < ps.size() && (ps[next] == '\n' || ps[next] == '\r')) ++count;
  }
  return count;
}

// Record 1's two pictures, written into `pictures`: a wide one, black then
// green, and a tall one, red then blue; the picture list begins with
// another record's names.
void giveRecordOneTwoPictures(const std::string& database, const test::TempDir& pictures) {
  const std::string wide = pictures.file("wide.bmp"), tall = pictures.file("tall.bmp");
  test::writeBytes(wide, test::bmpFile(300, 200, [](int x, int) { return x < 150 ? RGB(0, 0, 0) : RGB(0, 200, 0); }));
  test::writeBytes(tall, test::bmpFile(20, 90, [](int, int y) { return y < 45 ? RGB(200, 0, 0) : RGB(0, 0, 200); }));
  std::ofstream(database + "\\fimg.ind", std::ios::binary) << "names of another record\r\n";
  giveRecordPictures(database, 1, {wide, tall});
}

// With "Immagine" each picture of a record is printed in its box with the
// whole text beside it, a page each; a picture that cannot be read is passed
// over with "Q006" and its record's text still printed; a record without
// pictures prints once.
TEST_F(PrintTest, RecordsPrintTheirPicturesBesideTheirText) {
  const std::string database = databaseFolder(roots_.databaseRoot(), 1);
  test::TempDir pictures;
  giveRecordOneTwoPictures(database, pictures);
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(openLeggiAndShowBoth());
  PrefixRegistry prefix(registry_);

  auto withImages = [&](const RecordJob& job) {
    HWND dialog = recordDialog(job);
    if (!dialog) return -1;
    CheckDlgButton(dialog, IDC_PRINT_IMAGES, BST_CHECKED);
    return pagesAfterOk(dialog);
  };
  // Two pictures: the record twice, a page each, even with breaks off (the
  // pictures ask for them); the second record has none and prints once.
  const struct {
    const char* what;
    RecordJob job;
    int pages, pictures;
  } cases[] = {
      {"all", {IDC_PRINT_ALL, "", false}, 3, 2},
      {"the record without pictures", {IDC_PRINT_BY_LIST, "2"}, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    log_.clear();
    EXPECT_EQ(withImages(c.job), c.pages);
    EXPECT_EQ(drawnPictures(printedText()), c.pictures);
    EXPECT_TRUE(log_.codes().empty()) << ::testing::PrintToString(log_.lines());
  }
  // Without "Immagine" the pictures stay out.
  EXPECT_EQ(printRecords({IDC_PRINT_ALL}), 2);
  EXPECT_EQ(drawnPictures(printedText()), 0);

  // A picture that is gone: "Q006", its record's text printed all the same.
  giveRecordPictures(database, 2, {pictures.file("gone.png")});
  log_.clear();
  EXPECT_EQ(withImages({IDC_PRINT_BY_LIST, "2"}), 1);
  EXPECT_EQ(drawnPictures(printedText()), 0);
  EXPECT_TRUE(logged(log_, "Q006")) << ::testing::PrintToString(log_.lines());
  end();
}

// Printers but no default one: both print dialogs stay open with none
// chosen, OK without a printer says "A101" and prints nothing, and a chosen
// printer prints.
TEST_F(PrintTest, WithoutADefaultPrinterTheDialogsWaitForAChoice) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(openLeggiAndShowBoth());
  PrefixRegistry prefix(registry_);
  // The prefix's default printer is put back whatever happens.
  struct DefaultGone {
    char saved[512] = {};
    DefaultGone() {
      GetProfileStringA("windows", "Device", "", saved, sizeof saved);
      WriteProfileStringA("windows", "Device", nullptr);
    }
    ~DefaultGone() { WriteProfileStringA("windows", "Device", saved); }
  } gone;
  ASSERT_NE(gone.saved[0], '\0') << "the prefix has a default printer";

  const struct {
    const char* what;
    UINT command;
    int control;
  } dialogs[] = {{"records", CMD_PRINT_RECORDS, IDC_PRINT_COPIES}, {"labels", CMD_PRINT_LABELS, IDC_LABEL_COLUMNS}};
  for (const auto& d : dialogs) {
    SCOPED_TRACE(d.what);
    log_.clear();
    std::remove(test::kTestPrintFile);
    PostMessageA(frame_, WM_COMMAND, d.command, 0);
    HWND dialog = run_->waitForDialog(d.control);
    ASSERT_TRUE(dialog) << ::testing::PrintToString(log_.lines());
    HWND printers = GetDlgItem(dialog, IDC_PRINT_PRINTER);
    EXPECT_GE(SendMessageA(printers, CB_GETCOUNT, 0, 0), 1);
    EXPECT_EQ(SendMessageA(printers, CB_GETCURSEL, 0, 0), CB_ERR);
    SendMessageA(dialog, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(eventually([&] { return logged(log_, "A101"); })) << ::testing::PrintToString(log_.lines());
    EXPECT_TRUE(IsWindow(dialog));
    EXPECT_TRUE(printedText().empty());
    pickExact(dialog, IDC_PRINT_PRINTER, "Tolmeris PS");
    EXPECT_EQ(pagesAfterOk(dialog), 1);
  }
  end();
}

// The abort dialog's button stops a long job: nothing reaches the printer,
// and the frame is enabled again.
TEST_F(PrintTest, TheAbortDialogStopsAJob) {
  writeNarrowUserLayout();
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(openLeggiAndShowBoth());
  PrefixRegistry prefix(registry_);
  RecordJob many{IDC_PRINT_ALL, "", true, true, true, "30"};
  many.layout = "Stretto";
  HWND dialog = recordDialog(many);
  ASSERT_TRUE(dialog);
  std::remove(test::kTestPrintFile);
  PostMessageA(dialog, WM_COMMAND, IDOK, 0);
  HWND abort = run_->waitForDialog(IDC_ABORT_CANCEL);
  ASSERT_TRUE(abort);
  PostMessageA(abort, WM_COMMAND, IDC_ABORT_CANCEL, 0);
  EXPECT_TRUE(eventually([&] { return IsWindowEnabled(frame_); }, 60));
  SendMessageA(frame_, WM_NULL, 0, 0);
  EXPECT_EQ(test::printedPages(printedText()), 0);
  EXPECT_TRUE(log_.codes().empty()) << ::testing::PrintToString(log_.lines());
  end();
}

// A folder's text window prints its lines on the default printer, its
// title at the top of the first page.
TEST_F(PrintTest, TheTextWindowPrintsItsLines) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(openLeggiAndShowBoth());
  PostMessageA(frame_, WM_COMMAND, CMD_COPY_SPECIAL, 0);
  HWND folder = nullptr;
  ASSERT_TRUE(eventually([&] {
    folder = frame::finestraDaTitolo("Cartella 1");
    return folder && frame::finestreTesto(folder).size() == 1;
  }));
  SendMessageA(frame_, WM_NULL, 0, 0);
  PrefixRegistry prefix(registry_);
  std::remove(test::kTestPrintFile);
  PostMessageA(frame_, WM_COMMAND, CMD_PRINT_RECORDS, 0);
  EXPECT_TRUE(eventually([&] { return test::printedPages(printedText()) == 1; }));
  SendMessageA(frame_, WM_NULL, 0, 0);
  EXPECT_TRUE(IsWindowEnabled(frame_));
  EXPECT_NE(printedText().find("Copia 1"), std::string::npos);
  EXPECT_TRUE(log_.codes().empty()) << ::testing::PrintToString(log_.lines());
  end();
}

TEST_F(PrintTest, LabelsInTheirGrid) {
  ASSERT_NO_FATAL_FAILURE(start());
  // No database: "A047".
  PostMessageA(frame_, WM_COMMAND, CMD_PRINT_LABELS, 0);
  EXPECT_TRUE(eventually([&] { return logged(log_, "A047"); }));
  log_.clear();
  ASSERT_NO_FATAL_FAILURE(openLeggiAndShowBoth());
  PrefixRegistry prefix(registry_);

  auto labelDialog = [&](const char* columns, const char* rows, const char* marginX) {
    PostMessageA(frame_, WM_COMMAND, CMD_PRINT_LABELS, 0);
    HWND dialog = run_->waitForDialog(IDC_LABEL_COLUMNS);
    if (!dialog) return dialog;
    pickExact(dialog, IDC_PRINT_PRINTER, "Tolmeris PS");
    CheckRadioButton(dialog, IDC_PRINT_ALL, IDC_PRINT_BY_LIST, IDC_PRINT_ALL);
    if (columns) SetDlgItemTextA(dialog, IDC_LABEL_COLUMNS, columns);
    if (rows) SetDlgItemTextA(dialog, IDC_LABEL_ROWS, rows);
    if (marginX) SetDlgItemTextA(dialog, IDC_LABEL_MARGIN_X, marginX);
    return dialog;
  };
  {
    HWND dialog = labelDialog(nullptr, nullptr, nullptr);
    ASSERT_TRUE(dialog);
    char text[16] = {};
    const struct {
      int id;
      const char* value;
    } defaults[] = {
        {IDC_LABEL_COLUMNS, "2"}, {IDC_LABEL_ROWS, "6"}, {IDC_LABEL_MARGIN_X, "6.0"}, {IDC_LABEL_MARGIN_Y, "0.0"}};
    for (const auto& d : defaults) {
      GetDlgItemTextA(dialog, d.id, text, sizeof text);
      EXPECT_STREQ(text, d.value) << d.id;
    }
    EXPECT_EQ(pagesAfterOk(dialog), 1);
    EXPECT_TRUE(log_.codes().empty()) << ::testing::PrintToString(log_.lines());
  }
  // One row a page and no vertical margin: every label starts a page.
  {
    HWND dialog = labelDialog("1", "1", nullptr);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(pagesAfterOk(dialog), 2);
  }
  // No columns, no rows: the dialog says so and stays.
  for (const auto& c : {std::pair{"0", "Q066"}, std::pair{"x", "Q066"}}) {
    log_.clear();
    HWND dialog = labelDialog(c.first, nullptr, nullptr);
    ASSERT_TRUE(dialog);
    SendMessageA(dialog, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(eventually([&] { return logged(log_, c.second); }));
    EXPECT_TRUE(IsWindow(dialog));
    SetDlgItemTextA(dialog, IDC_LABEL_COLUMNS, "2");
    SetDlgItemTextA(dialog, IDC_LABEL_ROWS, "0");
    SendMessageA(dialog, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(eventually([&] { return logged(log_, "Q067"); }));
    PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(eventually([&] { return !IsWindow(dialog); }));
  }
  // Nine columns with 100 mm margins leave no room across the page: "Q066", no job.
  {
    log_.clear();
    HWND dialog = labelDialog("9", nullptr, "100");
    ASSERT_TRUE(dialog);
    EXPECT_EQ(pagesAfterOk(dialog), 0);
    EXPECT_TRUE(logged(log_, "Q066")) << ::testing::PrintToString(log_.lines());
  }
  end();
}

// Not a test: the print dialogs in the three languages and a record's page
// as PostScript, into TOLMERIS_SCREENSHOT_DIR (a folder of the machine that
// runs Wine, such as /tmp/pics; the jobs are copied there through drive Z:).
TEST_F(PrintTest, DISABLED_Pictures) {
  char folder[MAX_PATH] = {};
  if (!GetEnvironmentVariableA("TOLMERIS_SCREENSHOT_DIR", folder, sizeof folder)) GTEST_SKIP();
  // Record 1 with two pictures, printed in a layout whose wide left margin
  // leaves the text beside the pictures' box too little room for a title.
  const std::string database = databaseFolder(roots_.databaseRoot(), 1);
  test::TempDir pictures;
  giveRecordOneTwoPictures(database, pictures);
  {
    const std::string file = test::readFile(databaseFileName(roots_.databaseRoot(), 1, "flayout.def"));
    layout::LayoutEntry margin =
        layout::readEntry(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(file.data()) + 512, file.size() - 512))
            .value();
    margin.name = "Margine";
    margin.leftMargin = 95;
    CreateDirectoryA(localDatabaseFolder(roots_.localRoot(), 1).c_str(), nullptr);
    test::writeFile(localDatabaseFolder(roots_.localRoot(), 1) + "\\llayout.def",
                    layout::newFileHead("Standard") + layout::writeEntry(margin));
  }
  for (const char* language : {"Italiano", "Inglese", "Greco"}) {
    SCOPED_TRACE(language);
    ASSERT_NO_FATAL_FAILURE(start(language));
    ASSERT_NO_FATAL_FAILURE(openLeggiAndShowBoth());
    {
      PrefixRegistry prefix(registry_);
      {
        RecordJob withPictures{IDC_PRINT_CURRENT};
        withPictures.layout = "Margine";
        HWND dialog = recordDialog(withPictures);
        ASSERT_TRUE(dialog);
        CheckDlgButton(dialog, IDC_PRINT_IMAGES, BST_CHECKED);
        EXPECT_EQ(pagesAfterOk(dialog), 2);
        CopyFileA(test::kTestPrintFile,
                  ("Z:" + std::string(folder) + "/print_pictures_" + language + ".ps").c_str(), FALSE);
      }
      HWND dialog = recordDialog({IDC_PRINT_ALL});
      ASSERT_TRUE(dialog);
      EXPECT_TRUE(test::saveScreen(std::string(folder) + "/print_records_" + language + ".png", dialog));
      EXPECT_EQ(pagesAfterOk(dialog), 2);
      CopyFileA(test::kTestPrintFile, ("Z:" + std::string(folder) + "/print_records_" + language + ".ps").c_str(),
                FALSE);
      PostMessageA(frame_, WM_COMMAND, CMD_PRINT_LABELS, 0);
      dialog = run_->waitForDialog(IDC_LABEL_COLUMNS);
      ASSERT_TRUE(dialog);
      pickExact(dialog, IDC_PRINT_PRINTER, "Tolmeris PS");
      CheckRadioButton(dialog, IDC_PRINT_ALL, IDC_PRINT_BY_LIST, IDC_PRINT_ALL);
      EXPECT_TRUE(test::saveScreen(std::string(folder) + "/print_labels_" + language + ".png", dialog));
      EXPECT_EQ(pagesAfterOk(dialog), 1);
      CopyFileA(test::kTestPrintFile, ("Z:" + std::string(folder) + "/print_labels_" + language + ".ps").c_str(),
                FALSE);
    }
    end();
    run_.reset();
  }
}

}  // namespace
}  // namespace tolmeris
