// Runs the main program's start-up in this process, on a thread of its own,
// against a registry, a database root and a local root made for the test.
// The test thread finds the frame and its dialogs and answers them as a
// user would.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"
#include "win_test_support.h"

namespace tolmeris::test {

// A database root with the message files and one fixture database "Leggi"
// (code 1, three fields, two records), and an empty local root.
class Roots {
 public:
  Roots();
  std::string databaseRoot() const { return dir_.file("db"); }
  std::string localRoot() const { return dir_.file("local"); }
  std::string local(const std::string& name) const { return localRoot() + "\\" + name; }
  std::string system(const std::string& name) const { return databaseRoot() + "\\tolm_000\\" + name; }

 private:
  TempDir dir_;
};

// One run of the program on its own thread.
class ProgramRun {
 public:
  // `commandLine`: what the program is started with.
  explicit ProgramRun(const std::string& commandLine = "");
  ~ProgramRun();
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;
  // The frame, or nullptr when the program ended (or none came within 15 s).
  HWND waitForFrame();
  // A visible dialog of the program's thread that holds control `control`, within `seconds`.
  HWND waitForDialog(int control, double seconds = 10);
  // True when the program ended within `seconds`; its exit code in exitCode().
  bool waitForEnd(double seconds = 15);
  int exitCode() const { return exitCode_; }
  DWORD threadId() const { return threadId_; }

 private:
  std::thread thread_;
  std::atomic<DWORD> threadId_{0};
  std::atomic<bool> ended_{false};
  int exitCode_ = -1;
};

// The suite's registry values for a run on `roots`: the two roots, this
// program's folder as the program folder, `language` and an owner.
void setRunRegistry(ScratchRegistry& registry, const Roots& roots, const std::string& language);

// True once `condition` holds, looked at every 10 ms for up to `seconds`.
template <typename F>
bool eventually(F condition, double seconds = 10) {
  for (int i = 0; i < seconds * 100; ++i) {
    if (condition()) return true;
    Sleep(10);
  }
  return condition();
}

// Saves the screen as `file` (a path of the machine that runs Wine) through
// the X screen grabber once `shown` (a window of the program's thread, such
// as a dialog it shows) and its children are painted. The grabber is no
// Windows process to wait for: its file, once whole, is. False when no whole
// picture came within 20 s.
bool saveScreen(const std::string& file, HWND shown);

// The colour at (x, y) of what a view draws when asked to draw itself into
// a context of the test's own: what it paints, whatever covers it on screen.
COLORREF drawnPixel(HWND view, int x, int y);

// Writes `names`, each followed by `separator`, at the end of the image index
// of the database in folder `database` and points record `n`'s entry at them.
void giveRecordPictures(const std::string& database, int32_t n, const std::vector<std::string>& names,
                        const std::string& separator = "\r\n");

// True when `log` holds message `code` with an insert that begins with `insert`.
bool logged(const MessageLog& log, const std::string& code, const std::string& insert = "");

// Opens the database `name` (catalogue code `code`) through the dialog of
// command 200, and lets the frame read its definition.
void openDatabase(ProgramRun& run, HWND frame, const char* name, int code);

// The records the query engine finds for `query` in the program's session,
// through helvar.dll's `search` as the program's own query road runs it; the
// found records become the session's current result.
std::vector<int32_t> searchRecords(HWND frame, const std::string& query);

// The records a session window's result window holds, and the one it shows.
struct Shown {
  std::vector<int32_t> records;
  int32_t record = 0;
};
Shown shownBy(HWND session);

// Logs in as `profile` with `password` through the run's login dialog.
void logIn(ProgramRun& run, const char* profile, const char* password);

// The enabled state of a menu item by command id: true enabled, false greyed.
bool menuItemEnabled(HMENU menu, UINT id);
bool menuItemChecked(HMENU menu, UINT id);
bool subMenuEnabled(HMENU menu, int top, int position);

}  // namespace tolmeris::test
