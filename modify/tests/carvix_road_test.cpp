// The road through the main program: its record window's Modify command
// loads carvix.dll by name and runs ModificaProc on the shown record; the
// modification window shows that record, and leaving it without a change
// writes nothing and leaves the database unlocked.
#include <gtest/gtest.h>

#include <string>

#include "frame.h"
#include "program_run.h"
#include "tolmeris/paths.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/win/global_memory.h"
#include "win_test_support.h"

namespace tolmeris {
namespace {

using test::eventually;

// Looks only at direct children, so a deeper window takes one call per level. A null parent would
// make FindWindowExA search the desktop's top-level windows instead.
HWND childOfClass(HWND parent, const char* cls) {
  return FindWindowExA(parent, nullptr, cls, nullptr);
}

std::string textOf(HWND w) {
  char text[256] = {};
  GetWindowTextA(w, text, sizeof text);
  return text;
}

TEST(CarvixRoad, TheRecordWindowsModifyOpensTheRecordInItsForm) {
  test::MessageLog log;
  test::Roots roots;
  test::ScratchRegistry registry;
  test::setRunRegistry(registry, roots, "Italiano");
  test::ProgramRun run;
  HWND frame = run.waitForFrame();
  ASSERT_TRUE(frame);
  // Posted rather than sent, so this thread stays free to find and drive the dialog that the
  // command opens.
  PostMessageA(frame, WM_COMMAND, CMD_OPEN_DATABASE, 0);
  HWND dialog = run.waitForDialog(IDC_DATABASE_LIST);
  ASSERT_TRUE(dialog);
  HWND list = GetDlgItem(dialog, IDC_DATABASE_LIST);
  // The search from -1 covers the whole list. A missing name gives LB_ERR, also -1, which clears
  // the selection instead of choosing a row.
  SendMessageA(list, LB_SETCURSEL,
               SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("Leggi")), 0);
  PostMessageA(dialog, WM_COMMAND, IDOK, 0);
  // The result buffer must exist before its first byte is written below. Each poll locks the
  // session afresh and lets it go before the next try.
  ASSERT_TRUE(eventually([&] {
    win::Locked<SessioneDB> s(frame::program.session);
    return s && s->databaseCode == 1 && s->currentResult && s->fieldTable;
  }));
  {
    // The inner block ends this lock before the message that makes the frame look at the result is
    // posted.
    win::Locked<SessioneDB> s(frame::program.session);
    s->currentResult[0] = 0x01;  // record 1 found
  }
  PostMessageA(frame, frame::kQueryResultMessage, 0, 0);
  HWND result = run.waitForDialog(IDC_RESULT_COUNT);
  ASSERT_TRUE(result);
  PostMessageA(result, WM_COMMAND, IDC_RESULT_VIEW, 0);
  HWND session = nullptr, record = nullptr;
  ASSERT_TRUE(eventually([&] {
    session = childOfClass(frame, "SessionClass");
    // Without the null check, a session window not yet made would turn this into a search of the
    // desktop.
    record = session ? childOfClass(session, "Cl_QUERY") : nullptr;
    return record != nullptr;
  }));

  PostMessageA(record, WM_COMMAND, RCMD_MODIFY, 0);
  HWND modify = nullptr;
  ASSERT_TRUE(eventually([&] { return (modify = test::findOwnWindow("Tolmeris - Modifica record")) != nullptr; }));
  HWND form = nullptr;
  ASSERT_TRUE(eventually([&] { return (form = childOfClass(modify, "ChildModClass")) != nullptr; }));
  EXPECT_EQ(textOf(GetDlgItem(GetDlgItem(modify, 307), 501)), "1");
  HWND editor = nullptr;
  ASSERT_TRUE(eventually([&] { return (editor = childOfClass(form, "EditModClass")) != nullptr; }));
  // The editor window can exist before its text is set, so the text is polled too.
  EXPECT_TRUE(eventually([&] { return !textOf(editor).empty(); }));  // the first field's value

  // Escape in the editor leaves without saving.
  SendMessageA(editor, WM_CHAR, VK_ESCAPE, 0);
  EXPECT_TRUE(eventually([&] { return !IsWindow(modify); }));
  for (const std::string& code : log.codes()) EXPECT_NE(code, "G007");
  // Share mode 0 makes the open fail while another handle to the file is open, so success shows
  // that nothing holds the definition of database 1.
  HANDLE definition = CreateFileA((roots.databaseRoot() + "\\tolm_001\\fdef.def").c_str(), GENERIC_READ | GENERIC_WRITE,
                                  0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(definition, INVALID_HANDLE_VALUE);
  if (definition != INVALID_HANDLE_VALUE) CloseHandle(definition);

  PostMessageA(frame, WM_CLOSE, 0, 0);
  EXPECT_TRUE(run.waitForEnd());
}

}  // namespace
}  // namespace tolmeris
