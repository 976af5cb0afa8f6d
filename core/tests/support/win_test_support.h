// Helpers for the tests that call the suite's exports under Wine.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "tolmeris/sessione.h"

namespace tolmeris::test {

// HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER of this process redirected to
// two scratch keys for as long as it lives, so that a test sets up the
// suite's key as it needs without touching the registry that other programs
// read. The scratch keys are named after the process: test programs running
// side by side under one Wine server never share them.
class ScratchRegistry {
 public:
  ScratchRegistry();
  ~ScratchRegistry();
  ScratchRegistry(const ScratchRegistry&) = delete;
  ScratchRegistry& operator=(const ScratchRegistry&) = delete;
  // The suite's key with the given value under the machine (or user) root.
  void set(bool machine, const char* name, const std::string& value);
  void createKey(bool machine);
  // Removes the suite's key under both roots.
  void clear();
  // The prefix's own registry (its printers, say) seen again until
  // redirect(); redirect() points both roots back at the scratch keys.
  void release();
  void redirect();

 private:
  std::string root_;
  HKEY machine_ = nullptr;
  HKEY user_ = nullptr;
};

// The folder of the running test program.
std::string exeFolder();

// Gives a window another procedure and returns the one it had. Typed, in
// place of a cast through LONG_PTR: on i686 a window procedure must be
// CALLBACK (stdcall), and a lambda without it then fails to compile here,
// where the cast would install it and break the stack at its first message.
inline WNDPROC setWindowProcedure(HWND window, WNDPROC procedure) {
  return reinterpret_cast<WNDPROC>(SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(procedure)));
}

// A top-level window of this process with the caption (and the class, when
// given). Test programs run side by side under one Wine server and on one
// display, so a search by caption alone may find another program's window.
HWND findOwnWindow(const char* caption, const char* windowClass = nullptr);

// A zero-filled session block as a program makes it, with the folder texts
// it is given; frees the block and the texts it holds at the end.
class Session {
 public:
  Session();
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  HGLOBAL handle() const { return handle_; }
  void setDatabaseRoot(const std::string& root);
  void setLocalRoot(const std::string& root);
  void setLanguage(int32_t language);
  void setDatabaseCode(int32_t code);

  // A copy of the block's fields (texts behind handles read with text()).
  SessioneDB fields() const;
  static std::string text(HGLOBAL block);

 private:
  HGLOBAL handle_;
};

// Puts the message boxes, message codes and beeps of this process into a
// log instead of on the screen, for as long as it lives.
class MessageLog {
 public:
  explicit MessageLog(const std::string& answers = "");
  ~MessageLog();
  MessageLog(const MessageLog&) = delete;
  MessageLog& operator=(const MessageLog&) = delete;

  // Every line logged so far: "box\t<caption>\t<style>\t<text>",
  // "code\t<code>\t<first>\t<second>" or "beep".
  std::vector<std::string> lines() const;
  // The texts of the boxes shown so far.
  std::vector<std::string> boxes() const;
  // The message codes asked for so far.
  std::vector<std::string> codes() const;
  int beeps() const;
  void clear();

 private:
  std::string path_;
};

// The full name of a file beside the running test program (helper programs
// such as hold_file.exe are built into the same folder).
std::string besideTest(const char* name);

// Runs a command line (a program of the build, as a rule) without a window
// and waits up to two minutes for its end: its exit code, -1 when it did not
// start.
int runProgram(const std::string& line);

// The test printer of the Wine prefix writes its jobs to this file.
inline constexpr char kTestPrintFile[] = "T:\\print\\tolmeris.ps";
// The pages of a PostScript job.
int printedPages(const std::string& postScript);

// Another process that holds a file for a while, as another user of a shared
// database would: exclusively (a writer), reading and sharing everything, or
// as the suite's readers hold fdef.def (reading, sharing reading). The file
// is held once the constructor returns; the process ends when the object goes.
class HeldFile {
 public:
  enum class Hold { exclusive, shared, reader };
  HeldFile(const std::string& file, Hold how, int milliseconds);
  HeldFile(const std::string& file, bool exclusive, int milliseconds)
      : HeldFile(file, exclusive ? Hold::exclusive : Hold::shared, milliseconds) {}
  ~HeldFile();
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

 private:
  PROCESS_INFORMATION process_{};
};

// Watches the wait dialog of the thread that makes it, from another thread:
// what it shows, and optionally presses Cancel once it has counted a second.
class DialogWatcher {
 public:
  explicit DialogWatcher(bool cancel);
  ~DialogWatcher();
  DialogWatcher(const DialogWatcher&) = delete;
  DialogWatcher& operator=(const DialogWatcher&) = delete;
  bool seen() const { return seen_; }
  std::string fileShown() const { return file_; }

 private:
  void run();
  DWORD thread_;
  bool cancel_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> ended_{false};
  std::atomic<bool> seen_{false};
  std::string file_;
  std::thread watcher_;
};

// The text of a file of the message tree built for this preset
// (build/<preset>/system/<name>), as a Windows name.
std::string builtSystemFile(const std::string& name);

// The default printer's "device,driver,port" made longer than any fixed
// buffer (by blanks after its first comma, which readers skip) while it
// lives; put back as it was at the end. ok() is false when the value has no
// comma or cannot be written.
class LongDefaultPrinter {
 public:
  LongDefaultPrinter();
  ~LongDefaultPrinter();
  LongDefaultPrinter(const LongDefaultPrinter&) = delete;
  LongDefaultPrinter& operator=(const LongDefaultPrinter&) = delete;

  bool ok() const { return ok_; }

 private:
  std::string old_;
  bool ok_ = false;
};

// Saves the screen around `window` as a picture file (PNG by its name),
// through the X screen grabber: the program's own drawing reaches the screen
// only through Wine's X driver.
void savePicture(HWND window, const std::string& file);

// A memory context over 32-bit pixels, grey (0x808080) at first.
class Surface {
 public:
  Surface(int width, int height) : width_(width), height_(height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    dc_ = CreateCompatibleDC(nullptr);
    bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits_), nullptr, 0);
    old_ = SelectObject(dc_, bitmap_);
    for (int i = 0; i < width * height; ++i) bits_[i] = 0x808080;
  }
  ~Surface() {
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  HDC dc() const { return dc_; }
  COLORREF at(int x, int y) const {
    GdiFlush();
    const uint32_t v = bits_[y * width_ + x];
    return RGB((v >> 16) & 0xff, (v >> 8) & 0xff, v & 0xff);
  }
  int width() const { return width_; }
  // The pixels, 0x00RRGGBB, rows from the top.
  const uint32_t* bits() const {
    GdiFlush();
    return bits_;
  }
  int height() const { return height_; }

 private:
  int width_, height_;
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
  uint32_t* bits_ = nullptr;
};

// A picture of a window's client area: pixels 0xRRGGBB, rows from the top.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]; }
};

// The client area of `window` and its children as each of them draws itself
// when asked (WM_PRINT into a context of the test's own, parents before
// children, each child clipped to its parent's client area and drawn with
// its frame). What X shows plays no part: a picture taken at once after a
// change of the window is whole. A window or frame that draws nothing when
// asked (the system's scroll bars, the edges of controls) is taken from its
// own context once it has repainted.
Picture printedPicture(HWND window);

// The client area of `window` as its screen context holds it once the window
// and its children have repainted (a forced redraw on the window's thread).
Picture paintedPicture(HWND window);

// Writes `picture` as a PNG file (a path of the machine that runs Wine, or a
// Windows path); false when it cannot be written.
bool writePicture(const Picture& picture, const std::string& file);

// Saves the printed picture of `window` (printedPicture) as a PNG file: for
// windows that answer WM_PRINTCLIENT, whose pictures taken from the screen
// can lag behind their drawing.
bool savePrintedPicture(HWND window, const std::string& file);

// The characters that a rich edit holds, whatever the program's code page
// (its window text would come through that page).
std::wstring richEditCharacters(HWND editor);
// Puts `text` into a rich edit as the user's typing would, marked modified.
void typeIntoRichEdit(HWND editor, const std::wstring& text);

// Texts of a database written in the code page that the program's is not:
// Greek ones when the program runs in 1252, Italian ones when it runs in
// 1253. Each as the database stores it and as the user reads it.
struct OtherCodePageTexts {
  std::string stored;   // a title
  std::wstring shown;   // that title's characters
  std::string other;    // a name, for a second field
  std::wstring typed;   // what the user types over the title
  std::string typedBytes;
};
OtherCodePageTexts otherCodePageTexts();

}  // namespace tolmeris::test
