// Scanning through the main program: a requesting window standing in for the
// entry form asks the frame for a source (230) and a scan (231); the stand-in
// source manager beside this program plays the scanner from a script and
// logs every call. Also the frame's tiled background.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "frame.h"
#include "program_run.h"
#include "tolmeris/entry_window_slots.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/twain.h"
#include "tolmeris/twain_stand_in.h"

namespace tolmeris {
namespace {

using test::MessageLog;
using test::ProgramRun;
using test::Roots;
using test::ScratchRegistry;

// What the requesting windows were told, in order: "1026 1", "1024 <w>x<h>
// blue <b>" for a page, "1024 0", "1025", "1026 0".
std::vector<std::string> heard;

std::string describePage(HGLOBAL page) {
  const auto* header = static_cast<const BITMAPINFOHEADER*>(GlobalLock(page));
  if (!header) return "unreadable";
  const auto* bits = reinterpret_cast<const uint8_t*>(header + 1);
  const std::string text = std::to_string(header->biWidth) + "x" + std::to_string(header->biHeight) + " " +
                           std::to_string(header->biBitCount) + "-bit blue " + std::to_string(bits[0]);
  GlobalUnlock(page);
  return text;
}

LRESULT CALLBACK RequesterProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case frame::kScanStateMessage:
      heard.push_back("1026 " + std::to_string(wParam));
      return 0;
    case frame::kScannedPictureMessage:
      if (!wParam) {
        heard.push_back("1024 0");
      } else {
        // The page is the target's to free.
        auto page = reinterpret_cast<HGLOBAL>(wParam);
        heard.push_back("1024 " + describePage(page));
        GlobalFree(page);
      }
      return 0;
    case frame::kScanEndedMessage:
      heard.push_back("1025");
      return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// An entry form as the frame sees it: its image field's slot names a window
// whose own slot names the image target.
class Requester {
 public:
  explicit Requester(bool withTarget = true) {
    static const bool registered = [] {
      WNDCLASSA c{};
      c.lpfnWndProc = RequesterProc;
      c.cbWndExtra = entry_window::kExtraBytes;
      c.hInstance = GetModuleHandleA(nullptr);
      c.lpszClassName = "ScanRequesterTest";
      return RegisterClassA(&c) != 0;
    }();
    EXPECT_TRUE(registered);
    for (HWND* w : {&owner, &field, &target})
      *w = CreateWindowExA(0, "ScanRequesterTest", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
    SetWindowLongPtrA(owner, entry_window::kImageField, reinterpret_cast<LONG_PTR>(field));
    if (withTarget) SetWindowLongPtrA(field, entry_window::kImageField, reinterpret_cast<LONG_PTR>(target));
  }
  ~Requester() {
    for (HWND w : {owner, field, target}) DestroyWindow(w);
  }
  Requester(const Requester&) = delete;
  Requester& operator=(const Requester&) = delete;

  HWND owner = nullptr, field = nullptr, target = nullptr;
};

// Serves this thread's windows (the frame sends to them) until `condition`
// holds or `seconds` passed.
template <typename F>
bool serveUntil(F condition, double seconds = 20) {
  const DWORD start = GetTickCount();
  while (!condition()) {
    if (GetTickCount() - start > seconds * 1000) return false;
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    Sleep(5);
  }
  return true;
}

// The lines of `file`; none while it does not exist.
std::vector<std::string> linesOf(const std::string& file) {
  std::vector<std::string> lines;
  if (GetFileAttributesA(file.c_str()) == INVALID_FILE_ATTRIBUTES) return lines;
  std::string text = test::readFile(file);
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

bool heardEnd() {
  for (const auto& h : heard)
    if (h == "1026 0") return true;
  return false;
}

bool heardStart() {
  for (const auto& h : heard)
    if (h == "1026 1") return true;
  return false;
}

class TwainTest : public ::testing::Test {
 protected:
  TwainTest() { test::setRunRegistry(registry_, roots_, "Italiano"); }
  // A new script (and log) for the stand-in; the stand-in starts afresh.
  void script(const std::string& lines) {
    ++scripts_;
    logFile_ = roots_.local("twain" + std::to_string(scripts_) + ".log");
    const std::string file = roots_.local("twain" + std::to_string(scripts_) + ".txt");
    test::writeFile(file, "log " + logFile_ + "\n" + lines);
    SetEnvironmentVariableA(twain::kScriptVariable, file.c_str());
  }
  std::vector<std::string> calls() const { return linesOf(logFile_); }
  bool unloaded() const {
    const auto lines = calls();
    return !lines.empty() && lines.back().rfind("unload", 0) == 0;
  }

  MessageLog log_;
  Roots roots_;
  ScratchRegistry registry_;
  std::string logFile_;
  int scripts_ = 0;
};

const std::vector<std::string> kOpenAndEnable = {"CONTROL/PARENT/OPENDSM SUCCESS", "CONTROL/IDENTITY/OPENDS SUCCESS",
                                                 "CONTROL/USERINTERFACE/ENABLEDS SUCCESS"};
const std::vector<std::string> kCloseAll = {"CONTROL/USERINTERFACE/DISABLEDS SUCCESS",
                                            "CONTROL/IDENTITY/CLOSEDS SUCCESS", "CONTROL/PARENT/CLOSEDSM SUCCESS",
                                            "unload"};

std::vector<std::string> join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST_F(TwainTest, ScansDriveTheSourceManagerInOrder) {
  enum class Step { Select, Scan, SelectDuringScan, Ready };
  struct Case {
    const char* name;
    std::string script;
    std::vector<Step> steps;
    bool target;
    std::vector<std::string> calls;
    std::vector<std::string> heard;
    std::vector<std::string> codes;
  };
  const std::string xfer = "CONTROL/EVENT/PROCESSEVENT XFERREADY";
  const std::string get = "IMAGE/IMAGENATIVEXFER/GET XFERDONE";
  const std::string end = "CONTROL/PENDINGXFERS/ENDXFER SUCCESS";
  const Case cases[] = {
      {"three pages from the default source",
       "pages XFERDONE XFERDONE XFERDONE\nsize 40 30\n",
       {Step::Scan},
       true,
       join({kOpenAndEnable, {xfer, get, end, get, end, get, end}, kCloseAll}),
       {"1026 1", "1024 40x30 24-bit blue 1", "1024 40x30 24-bit blue 17", "1024 40x30 24-bit blue 33", "1026 0",
        "1025"},
       {}},
      {"a chosen source, then a scan",
       "pages XFERDONE\n",
       {Step::Select, Step::Scan},
       true,
       {"CONTROL/PARENT/OPENDSM SUCCESS", "CONTROL/IDENTITY/GETDEFAULT SUCCESS", "CONTROL/IDENTITY/USERSELECT SUCCESS",
        "CONTROL/IDENTITY/OPENDS SUCCESS", "CONTROL/USERINTERFACE/ENABLEDS SUCCESS", xfer, get, end, kCloseAll[0],
        kCloseAll[1], kCloseAll[2], kCloseAll[3]},
       {"1026 1", "1024 8x8 24-bit blue 1", "1026 0", "1025"},
       {}},
      {"the source's interface closed by the user",
       "close\n",
       {Step::Scan},
       true,
       join({kOpenAndEnable, {"CONTROL/EVENT/PROCESSEVENT CLOSEDSREQ"}, kCloseAll}),
       {"1026 1", "1026 0"},
       {}},
      {"cancelled, failed and odd transfers among good ones",
       "pages CANCEL FAILURE CHECKSTATUS XFERDONE\n",
       {Step::Scan},
       true,
       join({kOpenAndEnable,
             {xfer, "IMAGE/IMAGENATIVEXFER/GET CANCEL", end, "IMAGE/IMAGENATIVEXFER/GET FAILURE", end,
              "IMAGE/IMAGENATIVEXFER/GET CHECKSTATUS", end, get, end},
             kCloseAll}),
       {"1026 1", "1024 0", "1024 0", "1024 0", "1024 8x8 24-bit blue 49", "1026 0", "1025"},
       {"Q070", "Q006", "Q051"}},
      {"ending a transfer fails",
       "pages XFERDONE CANCEL\nfail ENDXFER\n",
       {Step::Scan},
       true,
       join({kOpenAndEnable, {xfer, get, "CONTROL/PENDINGXFERS/ENDXFER FAILURE"}, kCloseAll}),
       {"1026 1", "1024 8x8 24-bit blue 1", "1026 0", "1025"},
       {"Q006"}},
      {"a cancelled transfer that cannot be ended",
       "pages CANCEL\nfail ENDXFER\n",
       {Step::Scan},
       true,
       join({kOpenAndEnable, {xfer, "IMAGE/IMAGENATIVEXFER/GET CANCEL", "CONTROL/PENDINGXFERS/ENDXFER FAILURE"},
             kCloseAll}),
       {"1026 1", "1024 0", "1026 0", "1025"},
       {"Q070", "Q017"}},
      {"a source that will not enable",
       "fail ENABLEDS\n",
       {Step::Scan},
       true,
       {"CONTROL/PARENT/OPENDSM SUCCESS", "CONTROL/IDENTITY/OPENDS SUCCESS", "CONTROL/USERINTERFACE/ENABLEDS FAILURE",
        "CONTROL/IDENTITY/CLOSEDS SUCCESS", "CONTROL/PARENT/CLOSEDSM SUCCESS", "unload"},
       {},
       {"Q009"}},
      {"a source that will not open",
       "fail OPENDS\n",
       {Step::Scan},
       true,
       {"CONTROL/PARENT/OPENDSM SUCCESS", "CONTROL/IDENTITY/OPENDS FAILURE", "CONTROL/PARENT/CLOSEDSM SUCCESS",
        "unload"},
       {},
       {}},
      {"a manager that will not open on selection",
       "fail OPENDSM\n",
       {Step::Select},
       true,
       {"CONTROL/PARENT/OPENDSM FAILURE", "unload"},
       {},
       {"Q013"}},
      {"pages with nowhere to go: reset, the source closed",
       "pages XFERDONE XFERDONE\n",
       {Step::Scan},
       false,
       join({kOpenAndEnable, {xfer, "CONTROL/PENDINGXFERS/RESET SUCCESS"}, kCloseAll}),
       {"1026 1", "1026 0"},
       {}},
      {"a selection asked during a scan changes nothing",
       "pages XFERDONE\nhold\n",
       {Step::Scan, Step::SelectDuringScan, Step::Ready},
       true,
       join({kOpenAndEnable, {xfer, get, end}, kCloseAll}),
       {"1026 1", "1024 8x8 24-bit blue 1", "1026 0", "1025"},
       {}},
      {"a source that will not close keeps the manager loaded",
       "close\nfail CLOSEDS\n",
       {Step::Scan},
       true,
       join({kOpenAndEnable,
             {"CONTROL/EVENT/PROCESSEVENT CLOSEDSREQ", "CONTROL/USERINTERFACE/DISABLEDS SUCCESS",
              "CONTROL/IDENTITY/CLOSEDS FAILURE", "CONTROL/IDENTITY/CLOSEDS FAILURE"}}),
       {"1026 1", "1026 0"},
       {"Q014", "Q084", "Q014", "Q084"}},
  };
  ProgramRun run;
  HWND frame = run.waitForFrame();
  ASSERT_TRUE(frame);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    script(c.script);
    heard.clear();
    log_.clear();
    Requester requester(c.target);
    Requester other;
    for (Step step : c.steps) {
      switch (step) {
        case Step::Select:
          PostMessageA(frame, WM_COMMAND, CMD_SELECT_SCANNER, reinterpret_cast<LPARAM>(requester.owner));
          // The selection ends with the manager open, or unloaded after a failure.
          ASSERT_TRUE(serveUntil([&] {
            const auto lines = calls();
            return !lines.empty() && (lines.back().find("USERSELECT") != std::string::npos || unloaded());
          })) << "the selection's end in the log";
          break;
        case Step::Scan:
          PostMessageA(frame, WM_COMMAND, CMD_SCAN, reinterpret_cast<LPARAM>(requester.owner));
          break;
        case Step::SelectDuringScan:
          ASSERT_TRUE(serveUntil(heardStart)) << "the scan's start (1026 with 1)";
          PostMessageA(frame, WM_COMMAND, CMD_SELECT_SCANNER, reinterpret_cast<LPARAM>(other.owner));
          PostMessageA(frame, WM_COMMAND, CMD_SCAN, reinterpret_cast<LPARAM>(other.owner));
          // Both commands are handled inside the scan's loop before the source's event comes.
          SendMessageA(frame, WM_NULL, 0, 0);
          break;
        case Step::Ready:
          PostMessageA(frame, RegisterWindowMessageA(twain::kSourceEventName), twain::MSG_XFERREADY, 0);
          break;
      }
    }
    const bool unloads = c.calls.back() == "unload";
    if (c.steps.back() != Step::Select) {
      ASSERT_TRUE(serveUntil([&] { return (!unloads || unloaded()) && (c.heard.empty() || heardEnd()); }))
          << "the manager's unloading and the scan's end";
    }
    SendMessageA(frame, WM_NULL, 0, 0);
    EXPECT_EQ(calls(), c.calls);
    EXPECT_EQ(heard, c.heard);
    EXPECT_EQ(log_.codes(), c.codes);
    // A manager with a source still open is never unloaded under it; the
    // test lets it go so the next program starts with none loaded.
    HMODULE left = GetModuleHandleA("twain_32.dll");
    EXPECT_EQ(left != nullptr, !unloads);
    if (left) FreeLibrary(left);
  }
  PostMessageA(frame, WM_CLOSE, 0, 0);
  ASSERT_TRUE(run.waitForEnd()) << "the program's end";
}

TEST_F(TwainTest, QuittingDuringAScanClosesTheSourceAndEndsTheProgram) {
  script("pages XFERDONE\nhold\n");
  heard.clear();
  ProgramRun run;
  HWND frame = run.waitForFrame();
  ASSERT_TRUE(frame);
  Requester requester;
  PostMessageA(frame, WM_COMMAND, CMD_SCAN, reinterpret_cast<LPARAM>(requester.owner));
  ASSERT_TRUE(serveUntil(heardStart)) << "the scan's start (1026 with 1)";
  PostThreadMessageA(run.threadId(), WM_QUIT, 7, 0);
  ASSERT_TRUE(serveUntil([&] { return unloaded() && heardEnd(); })) << "the manager's unloading and the scan's end";
  ASSERT_TRUE(run.waitForEnd()) << "the program's end after the quit message";
  EXPECT_EQ(run.exitCode(), 7);
  EXPECT_EQ(calls(), join({kOpenAndEnable, kCloseAll}));
  EXPECT_EQ(heard, (std::vector<std::string>{"1026 1", "1026 0"}));
}

// A scan asked where no source manager can be found names the missing
// library ("G007") and tells the requester nothing; without vistrel the
// frame's background is left untiled and nothing fails. The test runs a
// copy of itself from a folder that holds this program's libraries but those
// two.
TEST(TwainAlone, MissingSourceManagerIsNamed) {
  test::TempDir copy;
  const std::string here = test::exeFolder();
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  const std::string name = "twain_alone_" + std::to_string(GetCurrentProcessId()) + ".exe";
  const std::string exe = copy.file(name);
  ASSERT_TRUE(CopyFileA(self, exe.c_str(), FALSE)) << "the copy of " << self;
  WIN32_FIND_DATAA found{};
  HANDLE search = FindFirstFileA((here + "\\*.dll").c_str(), &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE) << "the libraries beside " << self;
  int libraries = 0;
  do {
    if (lstrcmpiA(found.cFileName, "twain_32.dll") == 0 || lstrcmpiA(found.cFileName, "vistrel.dll") == 0) continue;
    const std::string from = here + "\\" + found.cFileName;
    const std::string to = copy.file(found.cFileName);
    // Copied, not linked: a library whose file another program has mapped
    // must not be shared by inode with the copy, which is deleted after.
    ASSERT_TRUE(CopyFileA(from.c_str(), to.c_str(), FALSE)) << to;
    ++libraries;
  } while (FindNextFileA(search, &found));
  FindClose(search);
  ASSERT_GT(libraries, 0);

  std::string line = "\"" + exe + "\" --gtest_also_run_disabled_tests --gtest_filter=TwainTest.DISABLED_WithoutManager";
  STARTUPINFOA start{};
  start.cb = sizeof start;
  PROCESS_INFORMATION process{};
  // A copy that fails hard ends with its code, no debugger started.
  const UINT errorMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  const BOOL started = CreateProcessA(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                      copy.path().c_str(), &start, &process);
  SetErrorMode(errorMode);
  ASSERT_TRUE(started) << "the copy's start";
  const DWORD waited = WaitForSingleObject(process.hProcess, 240000);
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  if (waited != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 1);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  ASSERT_EQ(waited, WAIT_OBJECT_0) << "the copy's end within 4 minutes";
  EXPECT_EQ(code, 0u) << "the copy's checks (its output above)";
}

// Run by the test above in its copy.
TEST_F(TwainTest, DISABLED_WithoutManager) {
  for (const char* missing : {"twain_32.dll", "vistrel.dll"}) {
    ASSERT_EQ(GetModuleHandleA(missing), nullptr) << missing;
    ASSERT_EQ(GetFileAttributesA((test::exeFolder() + "\\" + missing).c_str()), INVALID_FILE_ATTRIBUTES)
        << missing << " beside the copy";
  }
  heard.clear();
  ProgramRun run;
  HWND frame = run.waitForFrame();
  ASSERT_TRUE(frame);
  ASSERT_TRUE(test::eventually([] { return frame::program.splash == nullptr; }, 15)) << "the splash to go";
  RedrawWindow(frame, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  SendMessageA(frame, WM_NULL, 0, 0);
  HDC dc = GetDC(frame);
  EXPECT_NE(GetPixel(dc, 29, 56 + 113), RGB(140, 160, 190)) << "a tile drawn without vistrel";
  ReleaseDC(frame, dc);
  // Wine brings a source manager of its own, which the program then finds
  // in the system's folder: the scan is checked only where there is none.
  HMODULE systemManager = LoadLibraryA("twain_32.dll");
  if (systemManager) FreeLibrary(systemManager);
  Requester requester;
  for (UINT command : {CMD_SELECT_SCANNER, CMD_SCAN}) {
    if (systemManager) break;
    log_.clear();
    PostMessageA(frame, WM_COMMAND, command, reinterpret_cast<LPARAM>(requester.owner));
    EXPECT_TRUE(serveUntil([&] { return !log_.codes().empty(); })) << "a message for command " << command;
    SendMessageA(frame, WM_NULL, 0, 0);
    EXPECT_TRUE(test::logged(log_, "G007", "twain_32.dll")) << command;
    EXPECT_EQ(log_.codes(), std::vector<std::string>{"G007"}) << command;
  }
  EXPECT_TRUE(heard.empty());
  EXPECT_EQ(GetModuleHandleA("twain_32.dll"), nullptr);
  PostMessageA(frame, WM_CLOSE, 0, 0);
  ASSERT_TRUE(run.waitForEnd()) << "the program's end";
  if (systemManager) GTEST_SKIP() << "the system provides twain_32.dll: the scan without one is not checked here";
}

// The frame's client area shows the tile's centre dot every 59 pixels across
// and 113 down (below the toolbar).
TEST_F(TwainTest, FrameBackgroundIsTiled) {
  ProgramRun run;
  HWND frame = run.waitForFrame();
  ASSERT_TRUE(frame);
  ASSERT_TRUE(test::eventually([] { return frame::program.splash == nullptr; }, 15)) << "the splash to go";
  RedrawWindow(frame, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  SendMessageA(frame, WM_NULL, 0, 0);
  HDC dc = GetDC(frame);
  for (int x : {29, 29 + 59, 29 + 4 * 59}) {
    for (int y : {56 + 113, 56 + 2 * 113}) {
      EXPECT_EQ(GetPixel(dc, x, y), RGB(140, 160, 190)) << x << "," << y;
      EXPECT_EQ(GetPixel(dc, x + 10, y), RGB(70, 90, 125)) << x + 10 << "," << y;
    }
  }
  ReleaseDC(frame, dc);
  PostMessageA(frame, WM_CLOSE, 0, 0);
  ASSERT_TRUE(run.waitForEnd()) << "the program's end";
}

// The frame's client area as the program drew it, read back from its own
// surface (the X screen grabber saw the frame before Wine put its drawing
// there), written as a 24-bit BMP file.
void saveClientPicture(HWND window, const std::string& file) {
  RECT r{};
  GetClientRect(window, &r);
  HDC dc = GetDC(window);
  HDC memory = CreateCompatibleDC(dc);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = r.right;
  info.bmiHeader.biHeight = r.bottom;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, r.right, r.bottom, dc, 0, 0, SRCCOPY);
  SelectObject(memory, old);
  GdiFlush();
  const DWORD stride = ((r.right * 3 + 3) / 4) * 4;
  BITMAPFILEHEADER header{};
  header.bfType = 0x4D42;
  header.bfOffBits = sizeof(header) + sizeof(info.bmiHeader);
  header.bfSize = header.bfOffBits + stride * r.bottom;
  std::string bytes(reinterpret_cast<const char*>(&header), sizeof header);
  bytes.append(reinterpret_cast<const char*>(&info.bmiHeader), sizeof info.bmiHeader);
  bytes.append(static_cast<const char*>(bits), stride * r.bottom);
  test::writeFile(file, bytes);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(window, dc);
}

// Not a test: the frame with its background, for people to look at. Run
//   twain_test --gtest_also_run_disabled_tests --gtest_filter=*Pictures*
// with TOLMERIS_PICTURES set to a folder (a Windows path) and TOLMERIS_PICTURE_LANGUAGE to
// Italiano, Inglese or Greco; it saves <language>_background.bmp there.
TEST_F(TwainTest, DISABLED_Pictures) {
  const char* folder = std::getenv("TOLMERIS_PICTURES");
  const char* language = std::getenv("TOLMERIS_PICTURE_LANGUAGE");
  ASSERT_TRUE(folder && language);
  test::setRunRegistry(registry_, roots_, language);
  ProgramRun run;
  HWND frame = run.waitForFrame();
  ASSERT_TRUE(frame);
  ASSERT_TRUE(test::eventually([] { return frame::program.splash == nullptr; }, 15)) << "the splash to go";
  RedrawWindow(frame, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  SendMessageA(frame, WM_NULL, 0, 0);
  saveClientPicture(frame, std::string(folder) + "\\" + language + "_background.bmp");
  PostMessageA(frame, WM_CLOSE, 0, 0);
  ASSERT_TRUE(run.waitForEnd()) << "the program's end";
}

}  // namespace
}  // namespace tolmeris
