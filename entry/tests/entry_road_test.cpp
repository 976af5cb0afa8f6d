// The road to the entry form through the main program: "Inserisci nuovo"
// loads vessin.dll by name and its entry dialog opens on the open database;
// the close box ends it and the library is let go.
#include <windows.h>
// These need windows.h before them.
#include <commctrl.h>
#include <gtest/gtest.h>

#include <string>

#include "database_builder.h"
#include "frame.h"
#include "program_run.h"
#include "tolmeris/field_types.h"
#include "tolmeris/resource_ids.h"

namespace tolmeris {
namespace {

using test::eventually;

class EntryRoadTest : public ::testing::Test {
 protected:
  test::MessageLog log_;
  test::Roots roots_;
  test::ScratchRegistry registry_;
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

}  // namespace
}  // namespace tolmeris
