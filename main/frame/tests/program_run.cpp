/*
 * Drives the program from the test thread while it runs on a thread of its own in the same
 * process. ProgramRun publishes that thread's id, and the waits use the id to find the frame and
 * its dialogs among the thread's windows, giving up early once the run has ended. The helpers post
 * whatever opens or closes a dialog, send what needs an answer, and read the outcome from the
 * program's shared session, which they lock for each look. Roots has to be built before a run that
 * uses its folders.
 */
#include "program_run.h"

#include <gtest/gtest.h>

#include <fstream>

#include "database_builder.h"
#include "frame.h"
#include "tolmeris/record_store.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/result_bitmap.h"
#include "tolmeris/sessione.h"
#include "tolmeris/win/global_memory.h"

namespace tolmeris::test {

// CreateDirectoryA makes one level at a time, so each root comes before the folder inside it, and
// tolm_000 before the message files copied there.
Roots::Roots() {
  CreateDirectoryA(databaseRoot().c_str(), nullptr);
  CreateDirectoryA(localRoot().c_str(), nullptr);
  CreateDirectoryA((databaseRoot() + "\\tolm_000").c_str(), nullptr);
  for (const char* name : {"fmsgita.fus", "fmsging.fus", "fmsggre.fus"}) {
    CopyFileA(builtSystemFile(name).c_str(), system(name).c_str(), FALSE);
  }
  FixtureDatabase db;
  db.fields = standardFields();
  db.records = {{{"Legge sul paesaggio", "12", "01031999"}}, {{"Decreto sulle acque", "7", "15042001"}}};
  writeFixtureDatabase(databaseRoot(), db);
}

// Returns only once the thread has stored its id, because the waits enumerate windows by that id.
// The lambda takes its own copy of the command line, which may outlive the caller's, and hands
// runProgram a writable one.
ProgramRun::ProgramRun(const std::string& commandLine) {
  thread_ = std::thread([this, commandLine] {
    threadId_ = GetCurrentThreadId();
    std::string line = commandLine;
    exitCode_ = frame::runProgram(GetModuleHandleA(nullptr), line.data(), SW_SHOWNORMAL);
    // Set after exitCode_: whoever sees ended_ true through the atomic may then read the plain int
    // without a race.
    ended_ = true;
  });
  while (threadId_ == 0) Sleep(1);
}

// A run still going is asked to close through its frame; WM_QUIT to the thread also covers the
// case where no frame was found. The join has to follow in either case, since destroying a
// joinable std::thread terminates the process, and it waits without a limit.
ProgramRun::~ProgramRun() {
  if (!ended_) {
    HWND frame = waitForFrame();
    if (frame) PostMessageA(frame, WM_CLOSE, 0, 0);
    PostThreadMessageA(threadId_, WM_QUIT, 0, 0);
  }
  thread_.join();
}

namespace {

// Handed to findWindow through the LPARAM. A control of 0 accepts any visible window of the class,
// and found stays null when nothing matches.
struct Search {
  const char* cls;
  int control;
  HWND found;
};

// Returning TRUE goes on to the next window; FALSE stops the enumeration at the first match.
BOOL CALLBACK findWindow(HWND w, LPARAM p) {
  auto* s = reinterpret_cast<Search*>(p);
  char cls[32] = {};
  GetClassNameA(w, cls, sizeof cls);
  if (strcmp(cls, s->cls) != 0 || !IsWindowVisible(w)) return TRUE;
  if (s->control && !GetDlgItem(w, s->control)) return TRUE;
  s->found = w;
  return FALSE;
}

}  // namespace

// Looks 1500 times, 10 ms apart, which makes 15 s. A visible frame without a menu is not taken
// yet.
HWND ProgramRun::waitForFrame() {
  for (int i = 0; i < 1500; ++i) {
    Search s{frame::kFrameClass, 0, nullptr};
    EnumThreadWindows(threadId_, findWindow, reinterpret_cast<LPARAM>(&s));
    if (s.found && GetMenu(s.found)) {
      // Answered once the program pumps messages: its start-up has run by then.
      DWORD_PTR result = 0;
      // The result is not looked at: a frame that stays silent for these 15 s is returned all the
      // same.
      SendMessageTimeoutA(s.found, WM_NULL, 0, 0, SMTO_NORMAL, 15000, &result);
      return s.found;
    }
    if (ended_) return nullptr;
    Sleep(10);
  }
  return nullptr;
}

// "#32770" is the window class of every standard dialog, so the control is what tells one dialog
// from another. A wait of 2.5 seconds makes 250 looks.
HWND ProgramRun::waitForDialog(int control, double seconds) {
  for (int i = 0; i < seconds * 100; ++i) {
    Search s{"#32770", control, nullptr};
    EnumThreadWindows(threadId_, findWindow, reinterpret_cast<LPARAM>(&s));
    if (s.found) return s.found;
    if (ended_) return nullptr;
    Sleep(10);
  }
  return nullptr;
}

bool ProgramRun::waitForEnd(double seconds) {
  for (int i = 0; i < seconds * 100; ++i) {
    if (ended_) return true;
    Sleep(10);
  }
  return ended_;
}

bool menuItemEnabled(HMENU menu, UINT id) {
  const UINT state = GetMenuState(menu, id, MF_BYCOMMAND);
  return state != static_cast<UINT>(-1) && !(state & (MF_GRAYED | MF_DISABLED));
}

// GetMenuState answers -1 for a missing item. That value has every bit set, so without the first
// test a missing item would count as checked.
bool menuItemChecked(HMENU menu, UINT id) {
  const UINT state = GetMenuState(menu, id, MF_BYCOMMAND);
  return state != static_cast<UINT>(-1) && (state & MF_CHECKED);
}

bool subMenuEnabled(HMENU menu, int top, int position) {
  const UINT state = GetMenuState(GetSubMenu(menu, top), position, MF_BYPOSITION);
  return state != static_cast<UINT>(-1) && !(state & (MF_GRAYED | MF_DISABLED));
}

void setRunRegistry(ScratchRegistry& registry, const Roots& roots, const std::string& language) {
  registry.set(true, "path bd", roots.databaseRoot());
  registry.set(true, "path local", roots.localRoot());
  registry.set(true, "path exe", exeFolder());
  registry.set(true, "language", language);
  registry.set(false, "owner", "Tolmeris#Archivio di prova");
}

// The password and the profile are set before IDOK is posted. The post returns before the dialog
// has handled it, so callers must wait for the effect of the login. A failed ASSERT leaves only
// this function, not the test that called it.
void logIn(ProgramRun& run, const char* profile, const char* password) {
  HWND dialog = run.waitForDialog(IDC_PERMISSION_PROFILE);
  ASSERT_TRUE(dialog);
  HWND combo = GetDlgItem(dialog, IDC_PERMISSION_PROFILE);
  const LRESULT item =
      SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(profile));
  ASSERT_NE(item, CB_ERR);
  SendMessageA(combo, CB_SETCURSEL, item, 0);
  SetDlgItemTextA(dialog, IDC_PERMISSION_PASSWORD, password);
  PostMessageA(dialog, WM_COMMAND, IDOK, 0);
}

bool saveScreen(const std::string& file, HWND shown) {
  // Painted by its own thread before this returns: the update is sent to it.
  RedrawWindow(shown, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  DWORD_PTR answer = 0;
  SendMessageTimeoutA(shown, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &answer);
  Sleep(300);
  const std::string seen = "Z:" + file;
  // A picture left from an earlier run would otherwise pass the wait below at once.
  DeleteFileA(seen.c_str());
  std::string line = "import -window root " + file;
  STARTUPINFOA start{};
  start.cb = sizeof start;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA("Z:\\usr\\bin\\import", line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start,
                      &process))
    return false;
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  // The file counts as whole when it is not empty and has the same size 200 ms later.
  return eventually(
      [&] {
        WIN32_FILE_ATTRIBUTE_DATA a{};
        if (!GetFileAttributesExA(seen.c_str(), GetFileExInfoStandard, &a) || a.nFileSizeLow == 0) return false;
        const DWORD size = a.nFileSizeLow;
        Sleep(200);
        return GetFileAttributesExA(seen.c_str(), GetFileExInfoStandard, &a) && a.nFileSizeLow == size;
      },
      20);
}

// The tab after the code keeps code 12 from matching a line of code 120. An empty insert matches
// any line of the code.
bool logged(const MessageLog& log, const std::string& code, const std::string& insert) {
  for (const std::string& line : log.lines()) {
    if (line.rfind("code\t" + code + "\t" + insert, 0) == 0) return true;
  }
  return false;
}

void openDatabase(ProgramRun& run, HWND frame, const char* name, int code) {
  // Posted, since a send would wait until the command is handled, while the dialog it opens has to
  // be answered from here.
  PostMessageA(frame, WM_COMMAND, CMD_OPEN_DATABASE, 0);
  HWND dialog = run.waitForDialog(IDC_DATABASE_LIST);
  ASSERT_TRUE(dialog);
  HWND list = GetDlgItem(dialog, IDC_DATABASE_LIST);
  SendMessageA(list, LB_SETCURSEL,
               SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(name)), 0);
  PostMessageA(dialog, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(eventually([&] {
    win::Locked<SessioneDB> s(frame::program.session);
    return s && s->databaseCode == code;
  }));
  // The definition is read once the frame takes messages again.
  SendMessageA(frame, WM_NULL, 0, 0);
}

void giveRecordPictures(const std::string& database, int32_t n, const std::vector<std::string>& names,
                        const std::string& separator) {
  std::fstream index(database + "\\fimg.ind", std::ios::binary | std::ios::in | std::ios::out | std::ios::app);
  index.seekp(0, std::ios::end);
  const int32_t offset = static_cast<int32_t>(index.tellp());
  for (const auto& name : names) index << name << separator;
  index.close();
  std::fstream pnt(database + "\\fpnt.pnt", std::ios::binary | std::ios::in | std::ios::out);
  pnt.seekp((n - 1) * records::kPntEntrySize + 12);
  // The offset is stored low byte first, then the number of names in one byte: an index of 300
  // bytes gives 2C 01 00 00.
  const uint8_t entry[6] = {uint8_t(offset), uint8_t(offset >> 8), uint8_t(offset >> 16), uint8_t(offset >> 24),
                            uint8_t(names.size()), 0};
  pnt.write(reinterpret_cast<const char*>(entry), sizeof entry);
}

COLORREF drawnPixel(HWND view, int x, int y) {
  RECT client{};
  GetClientRect(view, &client);
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  // Made from the screen's context: a new memory context holds a monochrome bitmap, and one
  // compatible with it would lose the colours.
  HBITMAP bitmap = CreateCompatibleBitmap(screen, client.right, client.bottom);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(memory, bitmap);
  SendMessageA(view, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memory), PRF_CLIENT);
  const COLORREF c = GetPixel(memory, x, y);
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  return c;
}

std::vector<int32_t> searchRecords(HWND frame, const std::string& query) {
  using Search = LONG(WINAPI*)(LPCSTR, HGLOBAL, HWND, LONG);
  HMODULE helvar = LoadLibraryA("helvar.dll");
  EXPECT_TRUE(helvar);
  // EXPECT_TRUE records the failure and goes on, so the missing library needs its own return.
  if (!helvar) return {};
  auto run = reinterpret_cast<Search>(reinterpret_cast<void*>(GetProcAddress(helvar, "search")));
  const LONG found = run ? run(query.c_str(), frame::program.session, frame, 1) : -1;
  FreeLibrary(helvar);
  if (found <= 0) return {};
  win::Locked<SessioneDB> s(frame::program.session);
  return results::records(std::span<const uint8_t>(s->currentResult, results::bitmapSize(s->nextRecord)),
                          s->nextRecord - 1);
}

// The session's lock is released before the result window's data is locked. Missing data gives an
// empty Shown.
Shown shownBy(HWND session) {
  Shown shown;
  HWND window = nullptr;
  {
    win::Locked<DatiSessione> d(frame::datiFinestra(session));
    if (!d) return shown;
    window = d->resultWindow;
  }
  win::Locked<DatiFinestraRecord> r(recordWindowData(window));
  if (!r || !r->result) return shown;
  for (int32_t n = 1; n < static_cast<int32_t>(r->resultSize * 8); ++n) {
    // Record 1 is the lowest bit of the first byte; record 10 is bit 1 of byte 1.
    if (r->result[(n - 1) / 8] & (1 << ((n - 1) % 8))) shown.records.push_back(n);
  }
  shown.record = r->record;
  return shown;
}

}  // namespace tolmeris::test
