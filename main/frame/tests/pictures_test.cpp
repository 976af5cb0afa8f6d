// Not a test: pictures of the program's windows for people to look at. Run
//   frame_test --gtest_also_run_disabled_tests --gtest_filter=*Pictures*
// with TOLMERIS_PICTURES set to a folder and TOLMERIS_PICTURE_LANGUAGE to
// Italiano, Inglese or Greco; it saves <language>_<window>.bmp there.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "frame.h"
#include "gardel.h"
#include "permissions_fixture.h"
#include "program_run.h"
#include "query_fixture.h"
#include "query_road.h"
#include "tolmeris/resource_ids.h"

namespace tolmeris {
namespace {

// Copies the window's rectangle from the screen, not from the window itself. It has to be visible,
// painted and uncovered, or the picture shows whatever lies on top of it; the callers wait before
// the call for that reason.
void savePicture(HWND window, const std::string& file) {
  RECT r{};
  GetWindowRect(window, &r);
  const int width = r.right - r.left, height = r.bottom - r.top;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  // A positive height gives a bitmap whose rows run from bottom to top, the order of a BMP file,
  // so the bits can be written as they are.
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
  // The bitmap has to leave the device context before DeleteObject below, which fails for a bitmap
  // that is still selected.
  SelectObject(memory, old);
  // Each row is padded to a multiple of 4 bytes. A width of 101 pixels needs 303 bytes: (303 + 3)
  // / 4 is 76, times 4 gives 304.
  const DWORD stride = ((width * 3 + 3) / 4) * 4;
  BITMAPFILEHEADER header{};
  // The letters "BM" in little-endian order, the mark of a bitmap file.
  header.bfType = 0x4D42;
  // At 24 bits per pixel there is no colour table, so the pixels follow directly on the two
  // headers, at 14 + 40 = 54.
  header.bfOffBits = sizeof(header) + sizeof(info.bmiHeader);
  header.bfSize = header.bfOffBits + stride * height;
  // If the file cannot be created, the picture is left out without a message, and the release of
  // the GDI objects below still takes place.
  if (FILE* out = std::fopen(file.c_str(), "wb")) {
    std::fwrite(&header, sizeof header, 1, out);
    std::fwrite(&info.bmiHeader, sizeof info.bmiHeader, 1, out);
    std::fwrite(bits, stride * height, 1, out);
    std::fclose(out);
  }
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
}

// Runs the program twice: first without a permissions file, so that no login dialog appears over
// the splash, then with one for the login, database and about pictures.
TEST(Pictures, DISABLED_WindowsOfTheFrame) {
  const char* folder = std::getenv("TOLMERIS_PICTURES");
  const char* language = std::getenv("TOLMERIS_PICTURE_LANGUAGE");
  // Ends the test when either variable is unset, before a null pointer could reach the string
  // built below.
  ASSERT_TRUE(folder && language);
  const std::string prefix = std::string(folder) + "\\" + language + "_";
  test::MessageLog log;
  test::Roots roots;
  test::ScratchRegistry registry;
  char exe[MAX_PATH];
  // The test's own executable serves as the program path in the registry.
  GetModuleFileNameA(nullptr, exe, MAX_PATH);
  registry.set(true, "path bd", roots.databaseRoot());
  registry.set(true, "path local", roots.localRoot());
  registry.set(true, "path exe", exe);
  registry.set(true, "language", language);
  registry.set(false, "owner", "Tolmeris#Archivio di prova");
  {
    // The splash, before a login dialog covers it.
    test::ProgramRun first;
    // Greco shows no splash. The wait then gives null, the picture is left out and the run goes
    // on.
    HWND splash = first.waitForDialog(IDC_SPLASH_PRODUCT, 3);
    if (splash) {
      // The picture is taken from the screen, so the window gets time to paint first.
      Sleep(300);
      savePicture(splash, prefix + "splash.bmp");
    }
    HWND frame = first.waitForFrame();
    ASSERT_TRUE(frame);
    Sleep(2500);
    PostMessageA(frame, WM_CLOSE, 0, 0);
    ASSERT_TRUE(first.waitForEnd());
  }
  // Written only after the first run has ended; from now on a start asks for the login.
  test::writePermissions(roots.databaseRoot(), test::permissionsFile(test::standardProfiles()));
  test::ProgramRun run;
  HWND login = run.waitForDialog(IDC_PERMISSION_PROFILE, 30);
  ASSERT_TRUE(login);
  HWND combo = GetDlgItem(login, IDC_PERMISSION_PROFILE);
  // The inner call finds the index of the profile, and the outer one selects it.
  SendMessageA(combo, CB_SETCURSEL,
               SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("Anna")), 0);
  SetDlgItemTextA(login, IDC_PERMISSION_PASSWORD, "20characterspassword");
  Sleep(300);
  savePicture(login, prefix + "login.bmp");
  PostMessageA(login, WM_COMMAND, IDOK, 0);
  HWND frame = run.waitForFrame();
  ASSERT_TRUE(frame);
  Sleep(2500);  // the splash goes
  PostMessageA(frame, WM_COMMAND, CMD_OPEN_DATABASE, 0);
  HWND dialog = run.waitForDialog(IDC_DATABASE_LIST);
  ASSERT_TRUE(dialog);
  Sleep(300);
  savePicture(dialog, prefix + "database.bmp");
  // No entry is chosen here, so what is opened depends on the selection the dialog itself starts
  // with.
  PostMessageA(dialog, WM_COMMAND, IDOK, 0);
  Sleep(3000);
  // The frame with its menu and toolbar is pictured from outside (tools/screenshot):
  // a marker file says it is ready, and it stays for a few seconds.
  if (FILE* marker = std::fopen((prefix + "ready").c_str(), "wb")) std::fclose(marker);
  Sleep(6000);
  PostMessageA(frame, WM_COMMAND, CMD_ABOUT, 0);
  HWND about = run.waitForDialog(IDC_ABOUT_PICTURE, 3);
  // A missing about dialog costs its picture but does not fail the test.
  if (about) {
    Sleep(300);
    savePicture(about, prefix + "about.bmp");
    PostMessageA(about, WM_COMMAND, IDOK, 0);
  }
  PostMessageA(frame, WM_CLOSE, 0, 0);
  ASSERT_TRUE(run.waitForEnd());
}

}  // namespace
}  // namespace tolmeris

namespace tolmeris {
namespace {

// Not a test: pictures of the query road's dialogs, saved as
// <language>_query.bmp and <language>_result.bmp (same variables as above).
TEST(Pictures, DISABLED_QueryDialogs) {
  const char* folder = std::getenv("TOLMERIS_PICTURES");
  const char* language = std::getenv("TOLMERIS_PICTURE_LANGUAGE");
  ASSERT_TRUE(folder && language);
  const std::string prefix = std::string(folder) + "\\" + language + "_";
  test::MessageLog log;
  test::Roots roots;
  test::ScratchRegistry registry;
  // Has to exist before the program starts and lists its databases.
  auto archive = test::writeIndexedDatabase(roots.databaseRoot());
  test::setRunRegistry(registry, roots, language);
  test::ProgramRun run;
  HWND frame = run.waitForFrame();
  ASSERT_TRUE(frame);
  Sleep(2500);  // the splash goes
  PostMessageA(frame, WM_COMMAND, CMD_OPEN_DATABASE, 0);
  HWND dialog = run.waitForDialog(IDC_DATABASE_LIST);
  ASSERT_TRUE(dialog);
  HWND list = GetDlgItem(dialog, IDC_DATABASE_LIST);
  SendMessageA(
      list, LB_SETCURSEL,
      SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(test::kIndexedName)), 0);
  PostMessageA(dialog, WM_COMMAND, IDOK, 0);
  Sleep(1000);
  PostMessageA(frame, WM_COMMAND, CMD_FREE_QUERY, 0);
  HWND query = run.waitForDialog(IDC_QUERY_TEXT);
  ASSERT_TRUE(query);
  SetDlgItemTextA(query, IDC_QUERY_TEXT, "TIT='legge' AND -(NUM='A100' OR NUM='A200')");
  // Selects a field for the picture. LB_SETCURSEL notifies nobody, so the typed query stays as it
  // is.
  SendDlgItemMessageA(query, IDC_QUERY_FIELDS, LB_SETCURSEL, 0, 0);
  Sleep(300);
  savePicture(query, prefix + "query.bmp");
  PostMessageA(query, WM_COMMAND, IDOK, 0);
  HWND result = run.waitForDialog(IDC_RESULT_COUNT);
  ASSERT_TRUE(result);
  Sleep(300);
  savePicture(result, prefix + "result.bmp");
  // "Annulla" goes back to the query as typed; closing that ends the road.
  PostMessageA(result, WM_COMMAND, IDCANCEL, 0);
  // Looked up again, because the handle from before the result dialog cannot be relied on.
  query = run.waitForDialog(IDC_QUERY_TEXT);
  ASSERT_TRUE(query);
  PostMessageA(query, WM_COMMAND, IDCANCEL, 0);
  // The frame is told to close only when no dialog of the query is open any more.
  ASSERT_TRUE(test::eventually([&] { return !IsWindow(query); }));
  PostMessageA(frame, WM_CLOSE, 0, 0);
  ASSERT_TRUE(run.waitForEnd());
}

}  // namespace
}  // namespace tolmeris

namespace tolmeris {
namespace {

// Not a test: pictures of the frame's questions and of its dialogs that ask
// for a record, over the indexed database with a record window on show,
// saved as <language>_<dialog>.bmp (same variables as above).
class RecordDialogPictures : public test::QueryRoad {
 protected:
  // Waits for the dialog holding `control`, saves its picture and closes it
  // with `close` (0: leaves it open).
  void picture(int control, const std::string& name, int close = IDCANCEL) {
    HWND dialog = run_->waitForDialog(control);
    ASSERT_TRUE(dialog) << name;
    save(dialog, name);
    // With 0 the dialog stays open for the caller, who then has to close it.
    if (close) closeDialog(dialog, close);
  }
  void save(HWND window, const std::string& name) {
    // savePicture() copies the screen, so the window is brought to the front and repainted with
    // its controls first. RDW_UPDATENOW paints before the call returns.
    SetForegroundWindow(window);
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Sleep(500);
    // Neither the folder nor language_ is checked here: the test asserts the variables and fills
    // language_ before its first picture.
    savePicture(window, std::string(std::getenv("TOLMERIS_PICTURES")) + "\\" + language_ + "_" + name + ".bmp");
  }
  std::string language_;
};

TEST_F(RecordDialogPictures, DISABLED_QuestionsAndRecordNumbers) {
  const char* language = std::getenv("TOLMERIS_PICTURE_LANGUAGE");
  ASSERT_TRUE(std::getenv("TOLMERIS_PICTURES") && language);
  language_ = language;
  start(language_.c_str(), 1);
  // A fatal failure inside start() ends only that function, so it is asked for here before frame_
  // and run_ are used.
  ASSERT_FALSE(HasFatalFailure());
  PostMessageA(frame_, WM_COMMAND, CMD_FREE_QUERY, 0);
  HWND query = run_->waitForDialog(IDC_QUERY_TEXT);
  ASSERT_TRUE(query);
  SetDlgItemTextA(query, IDC_QUERY_TEXT, "TIT='legge'");
  PostMessageA(query, WM_COMMAND, IDOK, 0);
  HWND result = run_->waitForDialog(IDC_RESULT_COUNT);
  ASSERT_TRUE(result);
  // Opens the record window that the commands below refer to.
  closeDialog(result, IDC_RESULT_VIEW);
  HWND window = nullptr;
  // The assignment inside the condition is intended: the poll repeats until a record window
  // exists.
  ASSERT_TRUE(test::eventually([&] { return (window = frame::finestraRisultatoCorrente(frame_)) != nullptr; }));
  Sleep(1000);

  // With a record window on show, this command first brings up a question, which is the picture
  // wanted here.
  PostMessageA(frame_, WM_COMMAND, CMD_STANDARD_QUERY, 0);
  picture(IDC_NEWCONT_NEW, "NewContinua");
  PostMessageA(frame_, WM_COMMAND, CMD_MODIFY_RECORD, 0);
  picture(IDC_MODIFY_CURRENT, "ModificaRecProc");
  PostMessageA(frame_, WM_COMMAND, CMD_DUPLICATE_RECORD, 0);
  // This dialog is recognised by the same control as the one before, which therefore has to be
  // closed first.
  picture(IDC_MODIFY_CURRENT, "DuplicaRecProc");
  PostMessageA(frame_, WM_COMMAND, CMD_GO_TO, 0);
  // Left open with 0, since the next dialog is reached through its IDOK.
  picture(IDC_BROWSE_TEXT, "Scorri", 0);
  HWND browse = run_->waitForDialog(IDC_BROWSE_TEXT);
  ASSERT_TRUE(browse);
  PostMessageA(browse, WM_COMMAND, IDOK, 0);
  Sleep(1000);
  HWND go = nullptr;
  ASSERT_TRUE(test::eventually([&] {
    // The callback cannot capture anything, so this struct carries the window to leave out in and
    // the window found back through the LPARAM.
    struct Find {
      HWND browse, found;
    } find{browse, nullptr};
    EnumThreadWindows(
        run_->threadId(),
        [](HWND w, LPARAM p) CALLBACK -> BOOL {
          auto* f = reinterpret_cast<Find*>(p);
          if (w != f->browse && IsWindowVisible(w) && GetDlgItem(w, IDC_GOTO_NUMBER)) f->found = w;
          // Returning FALSE ends the enumeration, so the first visible match is kept. The browse
          // dialog is left out because it stays open beside the one looked for.
          return !f->found;
        },
        reinterpret_cast<LPARAM>(&find));
    go = find.found;
    return go != nullptr;
  }));
  save(go, "VaiProc");
  // Closed in reverse order: first the dialog opened last, then the browse dialog it came from.
  closeDialog(go, IDCANCEL);
  closeDialog(browse, IDCANCEL);
}

}  // namespace
}  // namespace tolmeris
