// The road to the entry form through the main program: "Inserisci nuovo"
// loads vessin.dll by name and its entry dialog opens on the open database;
// the close box ends it and the library is let go.
#include <windows.h>
// These need windows.h before them.
#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "database_builder.h"
#include "entry_test_host.h"
#include "frame.h"
#include "program_run.h"
#include "tolmeris/fdati_store.h"
#include "tolmeris/field_types.h"
#include "tolmeris/helvar.h"
#include "tolmeris/paths.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/result_bitmap.h"
#include "tolmeris/sessione.h"
#include "tolmeris/win/global_memory.h"

namespace tolmeris {
namespace {

using test::eventually;

class EntryRoadTest : public ::testing::Test {
 protected:
  // The database "Nuovi" (code 2) of `fields`, two records indexed, and the
  // user's store holding `waiting` records entered earlier.
  void writeDatabase(const std::vector<definition::FieldEntry>& fields,
                     const std::vector<std::vector<std::string>>& waiting) {
    test::FixtureDatabase db;
    db.code = 2;
    db.name = "Nuovi";
    db.fields = fields;
    db.records = {{{"Legge sul paesaggio", "12", "01031999"}}, {{"Decreto sulle acque", "7", "15042001"}}};
    test::writeFixtureDatabase(roots_.databaseRoot(), db);
    test::writeFile(databaseFolder(roots_.databaseRoot(), 2) + "\\fimg.ind", "");
    CreateDirectoryA(localDatabaseFolder(roots_.localRoot(), 2).c_str(), nullptr);
    store_ = std::make_unique<fdati::Store>(test::platformFileSystem(), storeFiles(), fields, host_);
    ASSERT_EQ(store_->apriArchivioEntry(), 1);
    for (const auto& values : waiting) ASSERT_EQ(store_->append(fdati::composeBody(values)), 1);
  }
  fdati::StoreFiles storeFiles() const { return fdati::storeFiles(localDatabaseFolder(roots_.localRoot(), 2), '\\'); }
  // The program in `language` on "Nuovi", its entry dialog and form window.
  void startEntry(const std::string& language) {
    test::setRunRegistry(registry_, roots_, language);
    run_ = std::make_unique<test::ProgramRun>();
    frame_ = run_->waitForFrame();
    ASSERT_TRUE(frame_);
    test::openDatabase(*run_, frame_, "Nuovi", 2);
    PostMessageA(frame_, WM_COMMAND, CMD_INSERT_NEW, 0);
    dialog_ = run_->waitForDialog(IDC_ENTRY_TOOLBAR);
    ASSERT_TRUE(dialog_) << ::testing::PrintToString(log_.lines());
    ASSERT_TRUE(eventually([&] { return (form_ = FindWindowExA(dialog_, nullptr, "ChildEntryClass", nullptr)); }));
  }

  test::MessageLog log_;
  test::Roots roots_;
  test::ScratchRegistry registry_;
  test::RecordingEntryHost host_;
  std::unique_ptr<fdati::Store> store_;
  std::unique_ptr<test::ProgramRun> run_;
  HWND frame_ = nullptr, dialog_ = nullptr, form_ = nullptr;
};

std::string text(HWND window) {
  char buffer[256] = {};
  GetWindowTextA(window, buffer, sizeof buffer);
  return buffer;
}

TEST_F(EntryRoadTest, InsertNewOpensTheEntryDialogTwice) {
  // A database as the definition program makes them: full texts of length 20.
  test::FixtureDatabase db;
  db.code = 2;
  db.name = "Nuovi";
  db.fields = {test::field(1, "Titolo", "TIT", kFullText, 20), test::field(2, "Numero", "NUM", kInteger, 6),
               test::field(3, "Data", "DAT", kDate, 8)};
  test::writeFixtureDatabase(roots_.databaseRoot(), db);
  test::setRunRegistry(registry_, roots_, "Italiano");
  test::ProgramRun run;
  HWND frame = run.waitForFrame();
  ASSERT_TRUE(frame);
  test::openDatabase(run, frame, "Nuovi", 2);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    PostMessageA(frame, WM_COMMAND, CMD_INSERT_NEW, 0);
    HWND dialog = run.waitForDialog(IDC_ENTRY_TOOLBAR);
    ASSERT_TRUE(dialog) << ::testing::PrintToString(log_.lines());
    EXPECT_EQ(text(dialog), "Tolmeris - Inserimento nuovi record");
    EXPECT_TRUE(GetModuleHandleA("vessin.dll"));
    HWND toolbar = GetDlgItem(dialog, IDC_ENTRY_TOOLBAR);
    EXPECT_TRUE(eventually([&] { return text(GetDlgItem(toolbar, IDC_ENTRY_COUNTER)) == "1/1"; }));
    HWND form = FindWindowExA(dialog, nullptr, "ChildEntryClass", nullptr);
    ASSERT_TRUE(form);
    EXPECT_TRUE(IsWindowVisible(form));
    // The windows of the library's classes belong to the library.
    EXPECT_EQ(reinterpret_cast<HMODULE>(GetWindowLongPtrA(form, GWLP_HINSTANCE)), GetModuleHandleA("vessin.dll"));
    PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_TRUE(eventually([&] { return !IsWindow(dialog); }));
    SendMessageA(frame, WM_NULL, 0, 0);
    EXPECT_TRUE(eventually([&] { return GetModuleHandleA("vessin.dll") == nullptr; }));
  }
  EXPECT_TRUE(log_.codes().empty()) << ::testing::PrintToString(log_.lines());
  PostMessageA(frame, WM_CLOSE, 0, 0);
  ASSERT_TRUE(run.waitForEnd());
  EXPECT_EQ(run.exitCode(), 0);
}

// Records entered in an earlier session wait in the user's store; the form
// pages back to them and hands them to indexing with Ctrl+I. At the end of
// each run the handed-off record leaves the store, also when the form moved
// on to another record meanwhile, and a query finds what was indexed.
TEST_F(EntryRoadTest, StoredRecordsIndexedFromTheForm) {
  ASSERT_NO_FATAL_FAILURE(
      writeDatabase({test::field(1, "Titolo", "TIT", kFullText, 20), test::field(2, "Numero", "NUM", kAlphanumeric, 6),
                     test::field(3, "Data", "DAT", kDate, 8)},
                    {{"Legge sulla caccia", "30", "03032024"},
                     {"Legge sulla pesca", "30", "03032024"},
                     {"Legge sui boschi", "30", "03032024"}}));
  // The titles of the store's live records, read as they stand: a store in
  // the middle of a write reads as busy (a reader that replayed its journal
  // would undo the write).
  auto titles = [&] {
    auto file = test::platformFileSystem().open(storeFiles().store, OpenMode::read, Share::readWrite);
    fdati::Catalogue catalogue;
    if (!file || fdati::readCatalogue(*file, &catalogue) != fdati::CatalogueStatus::ok)
      return std::vector<std::string>{"busy"};
    std::vector<std::string> out;
    for (const fdati::Entry& e : catalogue.live()) {
      std::string body;
      if (!fdati::readBody(*file, e, &body)) return std::vector<std::string>{"busy"};
      out.push_back(body.substr(0, body.find('~')));
    }
    return out;
  };

  ASSERT_NO_FATAL_FAILURE(startEntry("Italiano"));
  HWND frame = frame_, dialog = dialog_, form = form_;
  HWND counter = GetDlgItem(GetDlgItem(dialog, IDC_ENTRY_TOOLBAR), IDC_ENTRY_COUNTER);
  EXPECT_TRUE(eventually([&] { return text(counter) == "4/4"; }, 30)) << text(counter);
  auto key = [&](WPARAM control) {
    SendMessageA(form, 3362, control, 0);  // a Ctrl key typed in an editor
    SendMessageA(form, WM_NULL, 0, 0);
  };
  constexpr WPARAM kCtrlI = 9, kCtrlP = 16, kCtrlS = 19;
  for (int i = 0; i < 3; ++i) key(kCtrlP);
  EXPECT_TRUE(eventually([&] { return text(counter) == "1/4"; })) << text(counter);

  // The first record indexed: it leaves the store, the next one shows as 1.
  key(kCtrlI);
  const std::vector<std::string> left = {"Legge sulla pesca", "Legge sui boschi"};
  ASSERT_TRUE(eventually([&] { return titles() == left; }, 60)) << ::testing::PrintToString(log_.lines());
  EXPECT_TRUE(eventually([&] { return text(counter) == "1/3"; })) << text(counter);

  // The second, with the form moved on to the third before the run ends:
  // the third stays, renumbered.
  SendMessageA(form, 3362, kCtrlI, 0);
  SendMessageA(form, 3362, kCtrlS, 0);
  ASSERT_TRUE(eventually([&] { return titles() == std::vector<std::string>{"Legge sui boschi"}; }, 60))
      << ::testing::PrintToString(log_.lines());
  EXPECT_TRUE(eventually([&] { return text(counter) == "1/2"; })) << text(counter);

  PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
  ASSERT_TRUE(eventually([&] { return !IsWindow(dialog); }));
  SendMessageA(frame, WM_NULL, 0, 0);

  // Both are found by a word of their titles.
  HMODULE helvar = LoadLibraryA("helvar.dll");
  ASSERT_NE(helvar, nullptr);
  auto search = reinterpret_cast<PFN_search>(reinterpret_cast<void (*)()>(GetProcAddress(helvar, "search")));
  ASSERT_NE(search, nullptr);
  struct Case {
    const char* query;
    int32_t record;
  };
  for (const Case& c : {Case{"TIT='caccia'#", 3}, Case{"TIT='pesca'#", 4}}) {
    EXPECT_EQ(search(c.query, frame::program.session, nullptr, 1), 1) << c.query;
    win::Locked<SessioneDB> s(frame::program.session);
    ASSERT_EQ(s->nextRecord, 5);
    EXPECT_TRUE(results::contains(std::span<const uint8_t>(s->currentResult, results::bitmapSize(5)), c.record))
        << c.query;
  }
  FreeLibrary(helvar);
  PostMessageA(frame, WM_CLOSE, 0, 0);
  ASSERT_TRUE(run_->waitForEnd());
}

// Not a test: pictures of the entry window holding a record, "VaiEntry",
// "VuoiModifica" and "ErrorBox" for people to look at. Run
//   entry_road_test --gtest_also_run_disabled_tests --gtest_filter=*Pictures*
// with TOLMERIS_PICTURES set to a folder of the machine that runs Wine and
// TOLMERIS_PICTURE_LANGUAGE to Italiano, Inglese or Greco.
TEST_F(EntryRoadTest, DISABLED_Pictures) {
  const char* language = std::getenv("TOLMERIS_PICTURE_LANGUAGE");
  const char* folder = std::getenv("TOLMERIS_PICTURES");
  const std::string prefix = std::string(folder ? folder : "/tmp") + "/" + (language ? language : "Italiano") + "_";
  std::vector<definition::FieldEntry> fields = {
      test::field(1, "Titolo", "TIT", kFullText, 20), test::field(2, "Numero", "NUM", kAlphanumeric, 6),
      test::field(3, "Data", "DAT", kDate, 8), test::field(4, "Voci", "VOC", kMulti, 20)};
  fields[0].checks.required = true;
  fields[1].checks.digitsOnly = true;
  // The grabber runs beside the program: each window stays until its picture is there.
  auto picture = [&](HWND window, const std::string& name) {
    std::string file = prefix + name + ".png", seen = "Z:" + file;
    std::replace(seen.begin(), seen.end(), '/', '\\');
    DeleteFileA(seen.c_str());
    test::savePicture(window, file);
    EXPECT_TRUE(eventually([&] { return GetFileAttributesA(seen.c_str()) != INVALID_FILE_ATTRIBUTES; }, 20)) << file;
    Sleep(1000);
  };
  ASSERT_NO_FATAL_FAILURE(
      writeDatabase(fields, {{"Legge sulla caccia", "30", "03032024", "fauna|parchi"}, {"", "3a", "", ""}}));
  ASSERT_NO_FATAL_FAILURE(startEntry(language ? language : "Italiano"));
  HWND frame = frame_, dialog = dialog_, form = form_;
  SendMessageA(form, WM_COMMAND, CMD_ENTRY_PREVIOUS, 0);
  SendMessageA(form, WM_COMMAND, CMD_ENTRY_PREVIOUS, 0);
  picture(dialog, "entry_record");

  PostMessageA(form, WM_COMMAND, CMD_ENTRY_GO_TO, 0);
  HWND goTo = run_->waitForDialog(IDC_ENTRY_GO_TO_NUMBER);
  ASSERT_TRUE(goTo);
  SetDlgItemTextA(goTo, IDC_ENTRY_GO_TO_NUMBER, "2");
  picture(goTo, "VaiEntry");
  PostMessageA(goTo, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(eventually([&] { return !IsWindow(goTo); }));

  PostMessageA(form, WM_COMMAND, CMD_ENTRY_SAVE, 0);
  HWND question = run_->waitForDialog(IDOK);  // the question's OK button
  ASSERT_TRUE(question);
  picture(question, "VuoiModifica");
  PostMessageA(question, WM_COMMAND, IDOK, 0);
  HWND errors = run_->waitForDialog(IDC_ENTRY_ERROR_LIST);
  ASSERT_TRUE(errors);
  picture(errors, "ErrorBox");
  PostMessageA(errors, WM_COMMAND, IDC_ENTRY_ERROR_OK, 0);
  ASSERT_TRUE(eventually([&] { return !IsWindow(errors); }));
  PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
  ASSERT_TRUE(eventually([&] { return !IsWindow(dialog); }));
  PostMessageA(frame, WM_CLOSE, 0, 0);
  ASSERT_TRUE(run_->waitForEnd());
}

}  // namespace
}  // namespace tolmeris
