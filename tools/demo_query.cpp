// demo_query: drives a running tolmeris.exe as a user would for the demo run
// command: opens a database by name (command 200, dialog "Database"), opens
// the standard query dialog "Query1Box" (command 245), types a query in its
// text box and presses OK; when the result dialog "RisRicerca" comes, presses
// "Visualizza" so that the first record of the result opens in a record
// window with the query's terms marked; then leaves the program showing it
// for a picture to be taken.
//
//   demo_query DATABASE QUERY
//
// Exit status: 0 the query was started; 3 the program shows no "Query1Box"
// (the program is left as it is); 1 the program or the database did not
// come; 2 usage.
#include <windows.h>

#include <cstdio>
#include <string>

#include "program_driver.h"
#include "tolmeris/resource_ids.h"

namespace {

// The controls of "Query1Box" that a user types into and presses.
constexpr int kQueryText = 2031;

using tolmeris::driver::waitForDialog;
using tolmeris::driver::waitForFrame;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: demo_query DATABASE QUERY\n");
    return 2;
  }
  const std::string database = argv[1], query = argv[2];
  HWND frame = waitForFrame(60);
  if (!frame) {
    std::fprintf(stderr, "demo_query: the program's frame did not come\n");
    return 1;
  }
  const DWORD thread = GetWindowThreadProcessId(frame, nullptr);
  Sleep(3000);  // the splash goes

  PostMessageA(frame, WM_COMMAND, CMD_OPEN_DATABASE, 0);
  HWND dialog = waitForDialog(thread, frame, IDC_DATABASE_LIST, 15);
  if (!dialog) {
    std::fprintf(stderr, "demo_query: the dialog \"Database\" did not come\n");
    return 1;
  }
  HWND list = GetDlgItem(dialog, IDC_DATABASE_LIST);
  const LRESULT item =
      SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(database.c_str()));
  if (item == LB_ERR) {
    std::fprintf(stderr, "demo_query: no database \"%s\" in the list\n", database.c_str());
    PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    return 1;
  }
  SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(item), 0);
  PostMessageA(dialog, WM_COMMAND, IDOK, 0);
  Sleep(2000);

  PostMessageA(frame, WM_COMMAND, CMD_FREE_QUERY, 0);
  HWND box = waitForDialog(thread, frame, kQueryText, 10);
  if (!box) {
    // Boxes that the command showed instead ("G007" while the dialog is not
    // built) are closed, so that the frame is what the picture shows.
    std::fprintf(stderr, "demo_query: the program shows no \"Query1Box\"\n");
    if (HWND other = waitForDialog(thread, frame, IDOK, 1)) PostMessageA(other, WM_COMMAND, IDOK, 0);
    return 3;
  }
  SetDlgItemTextA(box, kQueryText, query.c_str());
  Sleep(500);
  PostMessageA(box, WM_COMMAND, IDOK, 0);
  // The result dialog: "Visualizza" shows the result's first record.
  HWND result = waitForDialog(thread, frame, IDC_RESULT_VIEW, 20);
  if (!result) {
    std::fprintf(stderr, "demo_query: no result dialog \"RisRicerca\" came (the picture shows what the query left)\n");
    return 0;
  }
  Sleep(500);
  PostMessageA(result, WM_COMMAND, IDC_RESULT_VIEW, 0);
  Sleep(3000);  // the record window comes
  return 0;
}
