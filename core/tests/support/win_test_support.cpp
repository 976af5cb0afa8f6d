/*
 * Supports tests that drive Windows programs: session blocks, a private registry, message logs,
 * dialogs, helper processes and pictures of windows. Several classes change state of the process
 * or the system in their constructor and put it back in their destructor, so their lifetime has to
 * enclose the code under test. The message log and the file holder work with other processes
 * through environment variables, command lines and files. Window pictures are drawn or copied into
 * a memory surface, reduced to plain colours and encoded as PNG without an image library.
 */
#include "win_test_support.h"

#include <richedit.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "dialog_driver.h"
#include "test_support.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/win/global_memory.h"

namespace tolmeris::test {

Session::Session() : handle_(win::allocBlock(sizeof(SessioneDB))) {}

Session::~Session() {
  {
    // The inner block destroys the lock object before the session's own memory is freed. The three
    // text blocks belong to the session and are freed while their handles can still be read.
    win::Locked<SessioneDB> s(handle_);
    if (s) {
      for (HGLOBAL h : {s->programFolder, s->databaseRoot, s->localRoot}) {
        if (h) GlobalFree(h);
      }
    }
  }
  GlobalFree(handle_);
}

namespace {

// The field owns its text block, so the old one is freed here, and a handle that a caller took
// earlier through fields() is then no longer valid.
void replaceText(HGLOBAL* field, const std::string& text) {
  if (*field) GlobalFree(*field);
  *field = win::newText(text);
}

}  // namespace

void Session::setDatabaseRoot(const std::string& root) {
  win::Locked<SessioneDB> s(handle_);
  replaceText(&s->databaseRoot, root);
}

void Session::setLocalRoot(const std::string& root) {
  win::Locked<SessioneDB> s(handle_);
  replaceText(&s->localRoot, root);
}

void Session::setLanguage(int32_t language) {
  win::Locked<SessioneDB> s(handle_);
  s->language = language;
}

void Session::setDatabaseCode(int32_t code) {
  win::Locked<SessioneDB> s(handle_);
  s->databaseCode = code;
}

// The copy is shallow: the handles in it still belong to the session and must not be freed by the
// caller.
SessioneDB Session::fields() const {
  win::Locked<SessioneDB> s(handle_);
  return *s.get();
}

std::string Session::text(HGLOBAL block) { return win::blockText(block); }

// Both scratch keys are made under the real HKEY_CURRENT_USER, so this has to happen before
// redirect() points that root at one of them. The process number and counter keep tests that run
// at the same time apart.
ScratchRegistry::ScratchRegistry() {
  static std::atomic<int> counter{0};
  root_ = "Software\\TolmerisTests\\" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(counter++);
  RegDeleteTreeA(HKEY_CURRENT_USER, root_.c_str());
  if (RegCreateKeyExA(HKEY_CURRENT_USER, (root_ + "\\machine").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                      &machine_, nullptr) != ERROR_SUCCESS ||
      RegCreateKeyExA(HKEY_CURRENT_USER, (root_ + "\\user").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &user_,
                      nullptr) != ERROR_SUCCESS) {
    ADD_FAILURE() << "cannot make the scratch keys " << root_;
    return;
  }
  redirect();
}

// From here on, registry calls of this process on the two roots land in the scratch keys. Other
// processes still see the real registry.
void ScratchRegistry::redirect() {
  if (RegOverridePredefKey(HKEY_LOCAL_MACHINE, machine_) != ERROR_SUCCESS ||
      RegOverridePredefKey(HKEY_CURRENT_USER, user_) != ERROR_SUCCESS) {
    ADD_FAILURE() << "cannot redirect the registry to " << root_;
  }
}

// A null key gives each root back its normal meaning.
void ScratchRegistry::release() {
  RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
  RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
}

ScratchRegistry::~ScratchRegistry() {
  // The redirection has to end first, because root_ is a path under the real HKEY_CURRENT_USER and
  // would otherwise be looked up inside the scratch user key.
  release();
  if (machine_) RegCloseKey(machine_);
  if (user_) RegCloseKey(user_);
  RegDeleteTreeA(HKEY_CURRENT_USER, root_.c_str());
}

// Works on the scratch handles themselves, so it reaches the same keys whether or not the
// redirection is in force.
void ScratchRegistry::clear() {
  RegDeleteTreeA(machine_, kRegistryKey);
  RegDeleteTreeA(user_, kRegistryKey);
}

void ScratchRegistry::createKey(bool machine) {
  HKEY key;
  if (RegCreateKeyExA(machine ? machine_ : user_, kRegistryKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                      nullptr) != ERROR_SUCCESS) {
    ADD_FAILURE() << "cannot create the suite's key";
    return;
  }
  RegCloseKey(key);
}

// Makes the key when it is missing and opens it otherwise. The stored size counts the closing
// zero, as REG_SZ data should.
void ScratchRegistry::set(bool machine, const char* name, const std::string& value) {
  HKEY key;
  if (RegCreateKeyExA(machine ? machine_ : user_, kRegistryKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                      nullptr) != ERROR_SUCCESS) {
    ADD_FAILURE() << "cannot create the suite's key";
    return;
  }
  RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>(value.size() + 1));
  RegCloseKey(key);
}

// Looks through the top-level windows for the first one of this process with exactly this caption.
// A null class accepts any window class, and null is returned when nothing matches.
HWND findOwnWindow(const char* caption, const char* windowClass) {
  struct Search {
    const char* caption;
    const char* windowClass;
    HWND found = nullptr;
  } search{caption, windowClass};
  EnumWindows(
      [](HWND window, LPARAM data) CALLBACK -> BOOL {
        auto* s = reinterpret_cast<Search*>(data);
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        if (process != GetCurrentProcessId()) return TRUE;
        char text[256] = {};
        GetWindowTextA(window, text, sizeof text);
        if (std::string(text) != s->caption) return TRUE;
        if (s->windowClass) {
          char cls[256] = {};
          GetClassNameA(window, cls, sizeof cls);
          if (std::string(cls) != s->windowClass) return TRUE;
        }
        s->found = window;
        // Returning FALSE stops the enumeration at the first match.
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::string exeFolder() {
  char name[MAX_PATH];
  GetModuleFileNameA(nullptr, name, MAX_PATH);
  const std::string s = name;
  return s.substr(0, s.find_last_of('\\'));
}

MessageLog::MessageLog(const std::string& answers) {
  char folder[MAX_PATH];
  char file[MAX_PATH];
  GetTempPathA(MAX_PATH, folder);
  // With 0 as its number, GetTempFileNameA picks a free name and creates the file, so the log
  // starts out present and empty.
  GetTempFileNameA(folder, "msg", 0, file);
  path_ = file;
  // Programs started after this inherit both variables. Empty answers remove the second variable,
  // so one set earlier does not linger.
  SetEnvironmentVariableA("TOLMERIS_MESSAGE_LOG", path_.c_str());
  SetEnvironmentVariableA("TOLMERIS_MESSAGE_ANSWERS", answers.empty() ? nullptr : answers.c_str());
}

MessageLog::~MessageLog() {
  SetEnvironmentVariableA("TOLMERIS_MESSAGE_LOG", nullptr);
  SetEnvironmentVariableA("TOLMERIS_MESSAGE_ANSWERS", nullptr);
  DeleteFileA(path_.c_str());
}

// Splits at newlines. A newline at the end adds no empty line, while a last line without one still
// counts: "a\nb" and "a\nb\n" both give two.
std::vector<std::string> MessageLog::lines() const {
  std::string content;
  readWholeFile(platformFileSystem(), path_, &content);
  std::vector<std::string> out;
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find('\n', start);
    if (end == std::string::npos) end = content.size();
    out.push_back(content.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

namespace {

// Picks one tab-separated field from the lines of one kind, where index counts the tabs before it.
// For "box" and index 3, the line "box\tA\tB\tSome\ttext" gives "Some\ttext", tab included; for
// "code" and index 1, "code\t42\tx" gives "42". Lines with too few fields are left out.
std::vector<std::string> fieldOf(const std::vector<std::string>& lines, const std::string& kind, size_t index) {
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    if (line.compare(0, kind.size() + 1, kind + "\t") != 0) continue;
    size_t start = 0;
    for (size_t k = 0; k < index && start != std::string::npos; ++k) {
      start = line.find('\t', start);
      if (start != std::string::npos) ++start;
    }
    if (start == std::string::npos) continue;
    // The box text is the last field and may hold anything but a newline.
    size_t end = kind == "box" ? std::string::npos : line.find('\t', start);
    out.push_back(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
  }
  return out;
}

}  // namespace

std::vector<std::string> MessageLog::boxes() const { return fieldOf(lines(), "box", 3); }

std::vector<std::string> MessageLog::codes() const { return fieldOf(lines(), "code", 1); }

int MessageLog::beeps() const {
  int n = 0;
  for (const std::string& line : lines()) n += line == "beep";
  return n;
}

// The program may be writing its next line: a file open in another process
// cannot be deleted, so the deletion is tried again until it takes.
void MessageLog::clear() {
  // The tries go on for about 10 seconds, 500 times 20 ms. A log that does not exist counts as
  // cleared.
  for (int i = 0; i < 500; ++i) {
    if (DeleteFileA(path_.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND) return;
    Sleep(20);
  }
  ADD_FAILURE() << "the message log " << path_ << " could not be cleared";
}

// Keeps the last backslash of the program's path, unlike exeFolder, so the name can follow
// directly: C:\t\a.exe and hold_file.exe give C:\t\hold_file.exe.
std::string besideTest(const char* name) {
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string s = path;
  return s.substr(0, s.find_last_of('\\') + 1) + name;
}

// Watches the windows of the thread that constructs it, so it must be made on the thread that will
// show the dialog.
DialogWatcher::DialogWatcher(bool cancel) : thread_(GetCurrentThreadId()), cancel_(cancel) {
  watcher_ = std::thread([this] {
    run();
    // Set after run() has returned, so that the destructor can tell when the watcher no longer
    // needs this thread's windows.
    ended_ = true;
  });
}

DialogWatcher::~DialogWatcher() {
  stop_ = true;
  // The watcher may be reading a dialog's text from this thread's windows.
  waitAnswering(ended_);
  watcher_.join();
}

void DialogWatcher::run() {
  // Until the watcher ends: on a loaded machine the dialog can take more
  // than a few seconds to show, and a Cancel never pressed would leave the
  // wait to run out the other process's whole hold.
  for (; !stop_; Sleep(25)) {
    HWND dialog = nullptr;
    EnumThreadWindows(thread_, [](HWND w, LPARAM p) CALLBACK {
      char cls[16];
      GetClassNameA(w, cls, sizeof cls);
      // "#32770" is the system's window class for dialogs. The enumeration carries on after a
      // match, so with several dialogs the last one listed is taken.
      if (strcmp(cls, "#32770") == 0) *reinterpret_cast<HWND*>(p) = w;
      return TRUE;
    }, reinterpret_cast<LPARAM>(&dialog));
    if (!dialog) continue;
    seen_ = true;
    char text[MAX_PATH] = {};
    // A dialog just ended can still be listed for a moment, without its texts;
    // one still being made is listed before its controls are all there and
    // before it names its file, while its seconds may already read "0". It is
    // given up only once it has shown both.
    if (GetDlgItemTextA(dialog, kWaitFileControl, text, sizeof text) > 0) file_ = text;
    if (file_.empty()) continue;
    GetDlgItemTextA(dialog, kWaitSecondsControl, text, sizeof text);
    if (cancel_ && text[0]) {
      // Posted rather than sent, so the watcher does not wait for the dialog to handle it. The
      // watcher ends here and cancels one dialog at most.
      PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
      return;
    }
  }
}

HeldFile::HeldFile(const std::string& file, Hold how, int milliseconds) {
  const std::string ready = file + ".held";
  // A ready file left from an earlier run would end the wait below before the new process holds
  // anything.
  DeleteFileA(ready.c_str());
  const char* mode = how == Hold::exclusive ? "exclusive " : how == Hold::reader ? "reader " : "read ";
  std::string command = "\"" + besideTest("hold_file.exe") + "\" \"" + file + "\" " + mode +
                        std::to_string(milliseconds) + " \"" + ready + "\"";
  STARTUPINFOA si{};
  si.cb = sizeof si;
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &process_)) {
    ADD_FAILURE() << "cannot start hold_file";
    return;
  }
  // The helper is given the ready file's name to report that it has the file; the wait for it
  // lasts up to 200 times 50 ms, 10 seconds.
  for (int i = 0; i < 200 && GetFileAttributesA(ready.c_str()) == INVALID_FILE_ATTRIBUTES; ++i) Sleep(50);
  DeleteFileA(ready.c_str());
}

HeldFile::~HeldFile() {
  if (!process_.hProcess) return;
  TerminateProcess(process_.hProcess, 0);
  // TerminateProcess returns before the process is gone, and its hold on the file ends only with
  // it, so the destructor waits.
  WaitForSingleObject(process_.hProcess, 10000);
  CloseHandle(process_.hProcess);
  CloseHandle(process_.hThread);
}

int runProgram(const std::string& line) {
  STARTUPINFOA start{};
  start.cb = sizeof start;
  PROCESS_INFORMATION process{};
  // CreateProcessA takes a writable command line, hence the copy.
  std::string command = line;
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &start,
                      &process))
    return -1;
  // Waits up to two minutes. The caller gets the exit code, or -1 when the program could not be
  // started.
  WaitForSingleObject(process.hProcess, 120000);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
}

int printedPages(const std::string& postScript) {
  int n = 0;
  // The colon keeps the "%%Pages:" line out of the count: a file with "%%Pages: 2", "%%Page: 1 1"
  // and "%%Page: 2 2" gives 2.
  for (size_t at = postScript.find("%%Page:"); at != std::string::npos; at = postScript.find("%%Page:", at + 1)) ++n;
  return n;
}

std::string builtSystemFile(const std::string& name) { return buildPath("TOLMERIS_BINARY_DIR", "system/" + name); }

LongDefaultPrinter::LongDefaultPrinter() {
  char device[512] = {};
  GetProfileStringA("windows", "Device", "", device, sizeof device);
  old_ = device;
  std::string value = old_;
  const size_t comma = value.find(',');
  if (comma == std::string::npos) return;
  // The Device value is a comma-separated list that starts with the printer's name, so the 600
  // spaces make the entry long without touching the name. An entry without a comma is left as it
  // is.
  value.insert(comma + 1, 600, ' ');
  ok_ = WriteProfileStringA("windows", "Device", value.c_str()) != FALSE;
}

LongDefaultPrinter::~LongDefaultPrinter() {
  if (ok_) WriteProfileStringA("windows", "Device", old_.c_str());
}

void savePicture(HWND window, const std::string& file) {
  // The picture is cut from the screen, so the window has to be in front and fully painted, with
  // some time for the display to catch up.
  SetForegroundWindow(window);
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  Sleep(1500);
  RECT r{};
  GetWindowRect(window, &r);
  char geometry[64];
  // A window from (10, 20) to (650, 500) gives 640x480+10+20.
  wsprintfA(geometry, "%ldx%ld+%ld+%ld", r.right - r.left, r.bottom - r.top, r.left, r.top);
  std::string line = "import -window root -crop " + std::string(geometry) + " " + file;
  STARTUPINFOA start{};
  start.cb = sizeof start;
  PROCESS_INFORMATION process{};
  if (CreateProcessA("Z:\\usr\\bin\\import", line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start,
                     &process)) {
    WaitForSingleObject(process.hProcess, 20000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
}

namespace {

// The pixels of `surface`.
Picture pictureOf(const Surface& surface) {
  Picture p;
  p.width = surface.width();
  p.height = surface.height();
  p.pixels.assign(surface.bits(), surface.bits() + static_cast<size_t>(p.width) * static_cast<size_t>(p.height));
  // Dropping the top byte leaves only the colour as 0xRRGGBB, so that comparing two pictures does
  // not depend on a byte that GDI does not keep meaningful.
  for (uint32_t& pixel : p.pixels) pixel &= 0xFFFFFF;
  return p;
}

// Both kinds of rectangle end up in the client coordinates of root. GetClientRect starts from the
// window's own corner and GetWindowRect from the screen's, which is why the second mapping has a
// null source.
RECT rectIn(HWND root, HWND window, bool client) {
  RECT r{};
  if (client) {
    GetClientRect(window, &r);
    MapWindowPoints(window, root, reinterpret_cast<POINT*>(&r), 2);
  } else {
    GetWindowRect(window, &r);
    MapWindowPoints(nullptr, root, reinterpret_cast<POINT*>(&r), 2);
  }
  return r;
}

// `area` of `root`'s client area in `canvas` (whose origin is that of the
// root's client area) handed to `window`, drawn by it as a window of its
// own (`flags` of WM_PRINT, into a context whose origin is `from`, the
// window's own top left corner in the root's client area: the controls
// clip their drawing to their own rectangle taken there), and put back. A
// window that drew nothing (one that does not answer WM_PRINTCLIENT, or a
// frame the system does not print) is taken from its own context once it
// has repainted.
void printPart(HDC canvas, HWND window, const RECT& from, const RECT& area, LPARAM flags) {
  const int width = from.right - from.left;
  const int height = from.bottom - from.top;
  Surface own(width, height);
  // The window starts from what is already on the canvas, so parts it leaves undrawn keep the
  // background of its parent.
  BitBlt(own.dc(), 0, 0, width, height, canvas, from.left, from.top, SRCCOPY);
  const Picture before = pictureOf(own);
  SendMessageA(window, WM_PRINT, reinterpret_cast<WPARAM>(own.dc()), flags);
  // Unchanged pixels are the only sign that the window ignored the message, since its answer does
  // not tell.
  if (pictureOf(own).pixels == before.pixels) {
    const bool frame = (flags & PRF_NONCLIENT) != 0;
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW);
    // The context's origin is the corner of the whole window for a frame and of the client area
    // otherwise, matching the corner that from describes in each case.
    HDC drawn = frame ? GetDCEx(window, nullptr, DCX_WINDOW | DCX_CACHE) : GetDC(window);
    BitBlt(own.dc(), 0, 0, width, height, drawn, 0, 0, SRCCOPY);
    ReleaseDC(window, drawn);
    GdiFlush();
  }
  // Only the visible part goes back. With from.left at -10 and area.left at 0, copying starts at
  // column 10 of the window's own surface.
  BitBlt(canvas, area.left, area.top, area.right - area.left, area.bottom - area.top, own.dc(), area.left - from.left,
         area.top - from.top, SRCCOPY);
}

// `window` drawn into `canvas` (whose origin is `root`'s client area) within
// `clip`, `frame` with its non-client part; then its children, from the
// bottom of their order to the top, within its client area.
void printTree(HDC canvas, HWND root, HWND window, const RECT& clip, bool frame) {
  // A hidden window ends the walk for its children as well.
  if (!IsWindowVisible(window)) return;
  const RECT outer = rectIn(root, window, false);
  const RECT inner = rectIn(root, window, true);
  RECT shown{};
  // A window without a frame has equal rectangles and skips the non-client step.
  if (frame && !EqualRect(&outer, &inner) && IntersectRect(&shown, &outer, &clip))
    printPart(canvas, window, outer, shown, PRF_NONCLIENT);
  // From here shown is the client area cut to the clip, and it becomes the clip of the children,
  // so no descendant draws outside its ancestors.
  if (!IntersectRect(&shown, &inner, &clip)) return;
  printPart(canvas, window, inner, shown, PRF_ERASEBKGND | PRF_CLIENT);
  HWND child = GetWindow(window, GW_CHILD);
  // GW_CHILD gives the topmost child, so the walk jumps to the last sibling and goes back up;
  // where siblings overlap, the upper one is drawn later and stays visible.
  for (child = child ? GetWindow(child, GW_HWNDLAST) : nullptr; child; child = GetWindow(child, GW_HWNDPREV))
    printTree(canvas, root, child, shown, true);
}

// PNG numbers are stored with the high byte first: 0x01020304 becomes 01 02 03 04.
void putBig(std::string& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(v >> shift));
}

// The length counts the data alone, while the checksum covers the four type letters and the data.
void putChunk(std::string& out, const char* type, const std::string& data) {
  putBig(out, static_cast<uint32_t>(data.size()));
  const std::string typed = std::string(type, 4) + data;
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : typed) {
    crc ^= c;
    // Subtracting the low bit from 0 gives a mask of all ones or all zeros, so the polynomial is
    // applied only when the bit shifted out is 1.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  out += typed;
  putBig(out, crc ^ 0xFFFFFFFFu);
}

// The picture as PNG bytes: 8-bit RGB rows in stored (uncompressed) deflate blocks.
std::string pngOf(const Picture& picture) {
  std::string rows;
  rows.reserve(static_cast<size_t>(picture.height) * (1 + 3 * static_cast<size_t>(picture.width)));
  for (int y = 0; y < picture.height; ++y) {
    // Each row begins with its filter type, and 0 means the bytes are stored unfiltered.
    rows.push_back(0);
    for (int x = 0; x < picture.width; ++x) {
      const uint32_t p = picture.at(x, y);
      rows.push_back(static_cast<char>(p >> 16));
      rows.push_back(static_cast<char>(p >> 8));
      rows.push_back(static_cast<char>(p));
    }
  }
  std::string zlib("\x78\x01", 2);
  // A stored block holds at most 65535 bytes. A 100 by 300 picture has 300 rows of 301 bytes,
  // 90300 in all, and so makes blocks of 65535 and 24765, the second marked as the last.
  for (size_t at = 0; at < rows.size(); at += 65535) {
    const size_t n = std::min<size_t>(65535, rows.size() - at);
    zlib.push_back(at + n >= rows.size() ? 1 : 0);
    zlib.push_back(static_cast<char>(n));
    zlib.push_back(static_cast<char>(n >> 8));
    // The length is followed by its complement, both low byte first: 24765 is 0x60BD and is
    // written BD 60 42 9F.
    zlib.push_back(static_cast<char>(~n));
    zlib.push_back(static_cast<char>(~n >> 8));
    zlib.append(rows, at, n);
  }
  // The zlib stream ends with the Adler-32 sum of the uncompressed rows, not of the blocks around
  // them.
  uint32_t a = 1, b = 0;
  for (unsigned char c : rows) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  putBig(zlib, (b << 16) | a);
  std::string header;
  putBig(header, static_cast<uint32_t>(picture.width));
  putBig(header, static_cast<uint32_t>(picture.height));
  // The explicit length is needed because the bytes include zeros, at which a plain C string would
  // end.
  header += std::string("\x08\x02\x00\x00\x00", 5);
  std::string png("\x89PNG\r\n\x1a\n", 8);
  putChunk(png, "IHDR", header);
  putChunk(png, "IDAT", zlib);
  putChunk(png, "IEND", "");
  return png;
}

}  // namespace

Picture printedPicture(HWND window) {
  RECT client{};
  GetClientRect(window, &client);
  // An empty client area gives an empty picture, which writePicture refuses with false.
  if (client.right <= 0 || client.bottom <= 0) return {};
  Surface canvas(client.right, client.bottom);
  // The canvas begins at the client area, so the window's own frame is left out while those of its
  // children are drawn.
  printTree(canvas.dc(), window, window, client, false);
  return pictureOf(canvas);
}

Picture paintedPicture(HWND window) {
  // Painted by its own thread before this returns: the update is sent to it.
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  DWORD_PTR answer = 0;
  // WM_NULL does nothing, but its answer comes only when the window's thread handles messages
  // again; the wait is limited to 5 seconds.
  SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &answer);
  RECT client{};
  GetClientRect(window, &client);
  if (client.right <= 0 || client.bottom <= 0) return {};
  Surface canvas(client.right, client.bottom);
  HDC screen = GetDC(window);
  BitBlt(canvas.dc(), 0, 0, client.right, client.bottom, screen, 0, 0, SRCCOPY);
  ReleaseDC(window, screen);
  return pictureOf(canvas);
}

bool writePicture(const Picture& picture, const std::string& file) {
  if (picture.width <= 0 || picture.height <= 0) return false;
  // A Unix path is reached through drive Z:, so /tmp/a.png becomes Z:/tmp/a.png.
  const std::string name = !file.empty() && file[0] == '/' ? "Z:" + file : file;
  const std::string png = pngOf(picture);
  HANDLE out = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  // A short write counts as a failure, even when WriteFile itself reports success.
  const bool ok = WriteFile(out, png.data(), static_cast<DWORD>(png.size()), &written, nullptr) && written == png.size();
  CloseHandle(out);
  return ok;
}

bool savePrintedPicture(HWND window, const std::string& file) {
  return writePicture(printedPicture(window), file);
}

std::wstring richEditCharacters(HWND editor) {
  wchar_t text[512] = {};
  GETTEXTEX get{};
  // The size is in bytes, 1024 for the 512 characters, so a longer text comes back cut. Code page
  // 1200 asks for UTF-16, which avoids a conversion that could lose characters.
  get.cb = sizeof text;
  get.flags = GT_DEFAULT;
  get.codepage = 1200;
  SendMessageW(editor, EM_GETTEXTEX, reinterpret_cast<WPARAM>(&get), reinterpret_cast<LPARAM>(text));
  return text;
}

void typeIntoRichEdit(HWND editor, const std::wstring& text) {
  SETTEXTEX how{ST_DEFAULT, 1200};
  SendMessageW(editor, EM_SETTEXTEX, reinterpret_cast<WPARAM>(&how), reinterpret_cast<LPARAM>(text.c_str()));
  // Text set by message does not count as the user's edit, so the modified flag is set by hand.
  SendMessageA(editor, EM_SETMODIFY, TRUE, 0);
}

OtherCodePageTexts otherCodePageTexts() {
  // The texts have to lie outside the machine's own ANSI code page: Greek ones are used except
  // where that page is itself Greek (1253). In the Greek set the byte 0xCD stands for the wide
  // character 0x039D, so merely widening the bytes would give a different text.
  if (GetACP() == 1253) {
    return {"Citt\xE0 e libert\xE0", L"Citt\x00E0 e libert\x00E0", "Piet\xE0", L"Perch\x00E9 no", "Perch\xE9 no"};
  }
  return {"\xCD\xFC\xEC\xEF\xF2 \xF0\xEB\xE1\xDF\xF3\xE9\xEF",
          L"\x039D\x03CC\x03BC\x03BF\x03C2 \x03C0\x03BB\x03B1\x03AF\x03C3\x03B9\x03BF", "\xC9\xF9\xDC\xED\xED\xE7\xF2",
          L"\x03BD\x03AD\x03BF\x03C2 \x03BD\x03CC\x03BC\x03BF\x03C2", "\xED\xDD\xEF\xF2 \xED\xFC\xEC\xEF\xF2"};
}

}  // namespace tolmeris::test
