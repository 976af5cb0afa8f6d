// The program run on the indexed database that the query road's tests share:
// the program started, the database opened with its query dialog chosen,
// and what a test reads back (the result set, the query log, the engine's
// own answers).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "frame.h"
#include "program_run.h"
#include "query_fixture.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/result_bitmap.h"
#include "tolmeris/win/global_memory.h"

namespace tolmeris::test {

// The text of a dialog's control (up to 511 characters).
inline std::string itemText(HWND dialog, int id) {
  char text[512] = {};
  GetDlgItemTextA(dialog, id, text, sizeof text);
  return text;
}

// A file's bytes as another user reads them; "" while the program holds it.
inline std::string peek(const std::string& path) {
  HANDLE f =
      CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return {};
  std::string bytes(GetFileSize(f, nullptr), '\0');
  DWORD got = 0;
  if (!bytes.empty() && !ReadFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr)) got = 0;
  CloseHandle(f);
  bytes.resize(got);
  return bytes;
}

// The lines of a list box.
inline std::vector<std::string> listLines(HWND list) {
  std::vector<std::string> lines;
  for (LRESULT i = 0; i < SendMessageA(list, LB_GETCOUNT, 0, 0); ++i) {
    const LRESULT length = SendMessageA(list, LB_GETTEXTLEN, i, 0);
    std::string line(length > 0 ? static_cast<size_t>(length) + 1 : 1, '\0');
    const LRESULT got = SendMessageA(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(line.data()));
    line.resize(got > 0 ? static_cast<size_t>(got) : 0);
    lines.push_back(line);
  }
  return lines;
}

// Ends every query server left running (a silent one answers nobody).
inline void endServers() {
  while (HWND server = FindWindowA("UtenteServer", nullptr)) {
    PostMessageA(server, WM_CLOSE, 0, 0);
    if (!eventually([&] { return !IsWindow(server); }, 5)) return;
  }
}

// Puts the query server beside a database (`folder`, its own folder) with
// `queries` as the lines it sends, from the first; `mode` its test switch.
inline void serveQueries(const std::string& folder, const std::vector<std::string>& queries,
                         const char* mode = nullptr) {
  char self[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, self, sizeof self);
  std::string server(self);
  server = server.substr(0, server.find_last_of('\\') + 1) + "utente.exe";
  // A server ended a moment ago may still hold its program file while its process goes.
  ASSERT_TRUE(eventually([&] { return CopyFileA(server.c_str(), (folder + "\\utente.exe").c_str(), FALSE) != 0; }, 20))
      << "utente.exe copied into " << folder;
  std::string lines;
  for (const auto& q : queries) lines += q + "\r\n";
  writeFile(folder + "\\query.txt", lines);
  DeleteFileA((folder + "\\query.pos").c_str());
  SetEnvironmentVariableA("UTENTE_MODE", mode);
}

class QueryRoad : public ::testing::Test {
 public:
  using Records = std::vector<int32_t>;

 protected:
  // Starts the program in `language` (signed in as profile_ when set) and
  // opens the indexed database; `freeQueryMode` 0 chooses the query
  // library's dialog, 1 the program's own.
  void start(const char* language, int32_t freeQueryMode) {
    // The search mode is the program's, and every run of this process starts
    // it as a program starts.
    frame::raffinaRicerca = 0;
    frame::cercaInFinestra = 0;
    frame::finestraUsata = 0;
    archive_ = writeDatabase();
    setRunRegistry(registry_, roots_, language);
    run_ = std::make_unique<ProgramRun>();
    if (!profile_.empty()) logIn(*run_, profile_.c_str(), password_.c_str());
    frame_ = run_->waitForFrame();
    ASSERT_TRUE(frame_);
    openDatabase(*run_, frame_, kIndexedName, kIndexedCode);
    if (HasFatalFailure()) return;
    win::Locked<SessioneDB> s(frame::program.session);
    s->freeQueryMode = freeQueryMode;
  }
  void TearDown() override {
    if (frame_) PostMessageA(frame_, WM_CLOSE, 0, 0);
    if (run_) {
      EXPECT_TRUE(run_->waitForEnd());
    }
  }

  void closeDialog(HWND dialog, int id) {
    PostMessageA(dialog, WM_COMMAND, id, 0);
    ASSERT_TRUE(eventually([&] { return !IsWindow(dialog); }));
  }
  Records currentSet() {
    win::Locked<SessioneDB> s(frame::program.session);
    if (!s || !s->currentResult) return {};
    return results::records(std::span<const uint8_t>(s->currentResult, results::bitmapSize(s->nextRecord)),
                            s->nextRecord - 1);
  }
  std::string queryLog() { return readFile(roots_.local("flog.log")); }
  // The log is there and holds nothing (as after a result window read it).
  bool queryLogEmpty() {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    return GetFileAttributesExA(roots_.local("flog.log").c_str(), GetFileExInfoStandard, &data) &&
           data.nFileSizeLow == 0 && data.nFileSizeHigh == 0;
  }
  Records engine(const std::string& text) { return engineRecords(*archive_, text); }
  // The database that start() writes and opens: the indexed database, or a test's own of its name and code.
  virtual std::unique_ptr<Archive> writeDatabase() { return writeIndexedDatabase(roots_.databaseRoot()); }

  std::string profile_;  // signed in when set, with password_
  std::string password_;
  MessageLog log_;
  Roots roots_;
  ScratchRegistry registry_;
  std::unique_ptr<Archive> archive_;
  std::unique_ptr<ProgramRun> run_;
  HWND frame_ = nullptr;
};

}  // namespace tolmeris::test
