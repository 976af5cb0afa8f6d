// The sort library's exports, called through the loaded library as its users
// call them, with a real session block and a progress window.
#include "ranvel.h"

#include <commctrl.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "sort_test_records.h"
#include "test_support.h"
#include "tolmeris/notelk.h"
#include "tolmeris/paths.h"
#include "win_test_support.h"

namespace tolmeris {
namespace {

using sorting::test::expectedOrder;
using sorting::test::folderEntries;
using sorting::test::parseRecords;
using sorting::test::record;
using test::MessageLog;
using test::Session;

// Notes the end of a progress window in the message log, so that a test sees
// whether the window went before or after a message.
WNDPROC g_staticProcedure = nullptr;

LRESULT CALLBACK noteDestruction(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_DESTROY) {
    char path[MAX_PATH];
    const DWORD n = GetEnvironmentVariableA("TOLMERIS_MESSAGE_LOG", path, sizeof path);
    if (n > 0 && n < sizeof path) {
      HANDLE log =
          CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, 0, nullptr);
      DWORD written = 0;
      WriteFile(log, "destroyed\n", 10, &written, nullptr);
      CloseHandle(log);
    }
  }
  return CallWindowProcA(g_staticProcedure, window, message, w, l);
}

// The caller's progress window: a bar and two texts.
class ProgressWindow {
 public:
  ProgressWindow() {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    // Hidden: under Xvfb, Wine takes seconds to destroy a shown top-level window.
    window_ = CreateWindowExA(0, "STATIC", "Ordinamento", WS_OVERLAPPEDWINDOW, 10, 10, 400, 150, nullptr, nullptr,
                              nullptr, nullptr);
    g_staticProcedure = test::setWindowProcedure(window_, &noteDestruction);
    CreateWindowExA(0, PROGRESS_CLASSA, "", WS_CHILD | WS_VISIBLE, 10, 10, 360, 20, window_,
                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(kSortProgressBar)), nullptr, nullptr);
    for (int id : {kSortProgressText, kSortTotalText}) {
      CreateWindowExA(0, "STATIC", "-", WS_CHILD | WS_VISIBLE, 10, id == kSortProgressText ? 40 : 70, 360, 20, window_,
                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    }
  }
  ~ProgressWindow() {
    if (IsWindow(window_)) DestroyWindow(window_);
  }
  HWND handle() const { return window_; }
  bool alive() const { return IsWindow(window_) != 0; }
  std::string text(int id) const {
    char buffer[256] = {};
    GetDlgItemTextA(window_, id, buffer, sizeof buffer);
    return buffer;
  }
  LRESULT bar(UINT message, WPARAM w = 0) const {
    return SendDlgItemMessageA(window_, kSortProgressBar, message, w, 0);
  }

 private:
  HWND window_;
};

// Key records as indexing writes them.
std::vector<std::string> keyRecords(size_t count) {
  static const char* words[] = {"legge", "decreto", "\xE8tica", "art", "comma", "citt\xE0", "regione", "legge"};
  std::mt19937 rnd(5);
  std::vector<std::string> out;
  for (size_t i = 0; i < count; ++i) {
    std::string data = "00" + std::to_string(1 + rnd() % 5) + "0000" + words[rnd() % 8] + std::to_string(rnd() % 300);
    data += '\0';
    const uint32_t numbers[2] = {static_cast<uint32_t>(1 + i / 40), static_cast<uint32_t>(i % 40)};
    data.append(reinterpret_cast<const char*>(numbers), 8);
    out.push_back(data);
  }
  return out;
}

class Ranvel : public ::testing::Test {
 protected:
  void SetUp() override {
    library_ = LoadLibraryA("ranvel.dll");
    ASSERT_NE(library_, nullptr);
    apri_ = reinterpret_cast<PFN_apriFileSort>(reinterpret_cast<void*>(GetProcAddress(library_, "apriFileSort")));
    scrivi_ = reinterpret_cast<PFN_scriviFileSort>(reinterpret_cast<void*>(GetProcAddress(library_, "scriviFileSort")));
    chiudi_ = reinterpret_cast<PFN_chiudiFileSort>(reinterpret_cast<void*>(GetProcAddress(library_, "chiudiFileSort")));
    sort_ = reinterpret_cast<PFN_sort>(reinterpret_cast<void*>(GetProcAddress(library_, "sort")));
    ASSERT_TRUE(apri_ && scrivi_ && chiudi_ && sort_);
    // The ordinals are the interface too.
    EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(library_, MAKEINTRESOURCEA(1))), reinterpret_cast<void*>(apri_));
    EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(library_, MAKEINTRESOURCEA(4))), reinterpret_cast<void*>(sort_));

    CreateDirectoryA(databaseFolder(dir_.path(), 0).c_str(), nullptr);
    const std::string messages = systemFileName(dir_.path(), "fmsgita.fus");
    test::writeFile(messages, test::readFile(test::builtSystemFile("fmsgita.fus")));
    session_.setDatabaseRoot(dir_.path());
    session_.setLocalRoot(dir_.path());
    session_.setLanguage(kLanguageItalian);
    ASSERT_GT(CaricaTabella(nullptr, session_.handle()), 0);
  }
  void TearDown() override { FreeLibrary(library_); }

  // Writes the records through the work file as a producer does.
  void produce(const std::vector<std::string>& data, HWND window = nullptr) {
    HANDLE work = apri_(1, session_.handle(), nullptr, window);
    ASSERT_NE(work, nullptr);
    for (const std::string& d : data) {
      const std::string r = record(d);
      ASSERT_EQ(scrivi_(r.data(), static_cast<LONG>(r.size()), work, session_.handle(), window), 1);
    }
    ASSERT_EQ(chiudi_(work, session_.handle(), window), 1);
  }
  std::string workFile() const { return dir_.file("fsortind.ind"); }
  std::string runFolder() const { return dir_.file("tolm_000"); }
  std::vector<std::string> runFiles() const {
    std::vector<std::string> out;
    for (const std::string& name : folderEntries(runFolder())) {
      if (name.rfind("sort", 0) == 0) out.push_back(name);
    }
    return out;
  }

  HMODULE library_ = nullptr;
  PFN_apriFileSort apri_ = nullptr;
  PFN_scriviFileSort scrivi_ = nullptr;
  PFN_chiudiFileSort chiudi_ = nullptr;
  PFN_sort sort_ = nullptr;
  test::TempDir dir_;
  Session session_;
};

// A producer's records sorted onto their own work file in several runs: the
// bar follows the merge to its end, the texts give the records sorted.
TEST_F(Ranvel, SortsTheWorkFileInPlaceWithProgress) {
  MessageLog log;
  const std::vector<std::string> data = keyRecords(200000);  // about 6 MB: runs of 2,000,000 bytes
  ProgressWindow window;
  produce(data, window.handle());
  const LONG result = sort_(workFile().c_str(), workFile().c_str(), 0, 0, 0, 1, session_.handle(), window.handle());
  ASSERT_EQ(result, 1);
  EXPECT_EQ(parseRecords(test::readFile(workFile())), expectedOrder(data, 0, 0));
  EXPECT_TRUE(window.alive());
  EXPECT_EQ(window.text(kSortTotalText), "Record ordinati: 200000");
  EXPECT_EQ(window.text(kSortProgressText), "merge chiavi");
  const LRESULT high = window.bar(PBM_GETRANGE, FALSE);
  EXPECT_EQ(uint64_t(high), test::readFile(workFile()).size() / 1000);
  EXPECT_EQ(window.bar(PBM_GETPOS), high);
  EXPECT_EQ(runFiles(), std::vector<std::string>{});
  // "S075" after each run and once more for the total; nothing else.
  const std::vector<std::string> codes = log.codes();
  EXPECT_GE(codes.size(), 4u);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), "S075"), std::ptrdiff_t(codes.size()));
  EXPECT_EQ(log.boxes(), std::vector<std::string>{});
}

TEST_F(Ranvel, SmallAndEmptyInputsWithoutAWindow) {
  MessageLog log;
  const std::string output = dir_.file("out.ind");
  for (size_t count : {0, 1, 500}) {
    const std::vector<std::string> data = keyRecords(count);
    test::writeFile(output, "an older output");
    produce(data);
    EXPECT_EQ(sort_(workFile().c_str(), output.c_str(), 0, 0, 0, 1, session_.handle(), nullptr), 1);
    EXPECT_EQ(parseRecords(test::readFile(output)), expectedOrder(data, 0, 0));
  }
  // A fixed key: the first 20 bytes of 24-byte entries, as the synonym index sorts them.
  std::vector<std::string> entries;
  for (int i = 0; i < 300; ++i) entries.push_back(std::string(20, char('a' + i * 7 % 26)) + std::to_string(1000 + i));
  produce(entries);
  EXPECT_EQ(sort_(workFile().c_str(), workFile().c_str(), 0, 0, 20, 1, session_.handle(), nullptr), 1);
  EXPECT_EQ(parseRecords(test::readFile(workFile())), expectedOrder(entries, 0, 20));
  EXPECT_EQ(log.lines(), std::vector<std::string>{});
}

// Esc waiting among the keyboard messages stops the sort between merges:
// the window goes, a beep, "S036", 0; the input stays and no run is left.
TEST_F(Ranvel, EscapeCancelsBetweenMerges) {
  MessageLog log;
  produce(keyRecords(200000));
  const std::string before = test::readFile(workFile());
  ProgressWindow window;
  PostMessageA(window.handle(), WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_EQ(sort_(workFile().c_str(), workFile().c_str(), 0, 0, 0, 1, session_.handle(), window.handle()), 0);
  EXPECT_FALSE(window.alive());
  const std::vector<std::string> lines = log.lines();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[lines.size() - 4], "destroyed");
  EXPECT_EQ(lines[lines.size() - 3], "beep");
  EXPECT_EQ(lines[lines.size() - 2], "code\tS036\t\t");
  EXPECT_EQ(log.boxes().back(), "Ordinamento o indicizzazione interrotti dall'utente");
  EXPECT_EQ(test::readFile(workFile()), before);
  EXPECT_EQ(runFiles(), std::vector<std::string>{});
}

// Esc is answered between two chunks of the cut into runs, long before the
// cut of a large work file would end: only the runs of the chunks then in
// the works are written (and removed), far fewer than the file's 15.
TEST_F(Ranvel, EscapeIsAnsweredBetweenChunks) {
  MessageLog log;
  produce(keyRecords(1000000));  // about 30 MB: 15 chunks of 2,000,000 bytes
  const std::string before = test::readFile(workFile());
  ProgressWindow window;
  PostMessageA(window.handle(), WM_KEYDOWN, VK_ESCAPE, 0);
  const DWORD start = GetTickCount();
  EXPECT_EQ(sort_(workFile().c_str(), workFile().c_str(), 0, 0, 0, 1, session_.handle(), window.handle()), 0);
  const DWORD took = GetTickCount() - start;
  std::printf("Esc answered after %lu ms\n", static_cast<unsigned long>(took));
  EXPECT_FALSE(window.alive());
  const std::vector<std::string> codes = log.codes();
  EXPECT_EQ(codes.back(), "S036");
  EXPECT_LE(std::count(codes.begin(), codes.end(), "S075"), 8);
  EXPECT_EQ(test::readFile(workFile()), before);
  EXPECT_EQ(runFiles(), std::vector<std::string>{});
}

// Every failure destroys the progress window before its message.
TEST_F(Ranvel, FailuresDestroyTheWindowFirstAndSayWhy) {
  MessageLog log;
  const std::string missing = dir_.file("missing.ind");
  const std::string damaged = record("0010000legge") + std::string("\x20\x01", 2) + "cut";  // L = 288
  Session elsewhere;
  elsewhere.setLocalRoot(dir_.file("no such folder"));
  struct Case {
    const char* name;
    std::function<bool(HWND)> call;  // true when the call gave its failure result
    const char* code;
  } cases[] = {
      {"missing input",
       [&](HWND w) { return sort_(missing.c_str(), workFile().c_str(), 0, 0, 0, 1, session_.handle(), w) == -1; },
       "F002"},
      {"damaged input",
       [&](HWND w) {
         test::writeFile(workFile(), damaged);
         return sort_(workFile().c_str(), workFile().c_str(), 0, 0, 0, 1, session_.handle(), w) == -1 &&
                test::readFile(workFile()) == damaged;
       },
       "F003"},
      {"work file in a missing folder", [&](HWND w) { return apri_(1, elsewhere.handle(), nullptr, w) == nullptr; },
       "F002"},
      {"write to a handle that is not the work file",
       [&](HWND w) { return scrivi_(damaged.data(), 3, reinterpret_cast<HANDLE>(1), session_.handle(), w) == -1; },
       "F008"},
      {"close of a handle that is not the work file",
       [&](HWND w) { return chiudi_(reinterpret_cast<HANDLE>(1), session_.handle(), w) == -1; }, "F008"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    ProgressWindow window;
    EXPECT_TRUE(c.call(window.handle()));
    EXPECT_FALSE(window.alive());
    const std::vector<std::string> lines = log.lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "destroyed");
    EXPECT_EQ(log.codes(), std::vector<std::string>{c.code});
  }
  EXPECT_EQ(log.boxes().back(), "Errore di scrittura del file: controllare lo spazio libero sul disco");

  // A length of 0 writes nothing, whatever the handle; a work file closes once.
  HANDLE work = apri_(1, session_.handle(), nullptr, nullptr);
  ASSERT_NE(work, nullptr);
  log.clear();
  EXPECT_EQ(scrivi_(damaged.data(), 0, reinterpret_cast<HANDLE>(1), session_.handle(), nullptr), 1);
  EXPECT_EQ(chiudi_(work, session_.handle(), nullptr), 1);
  EXPECT_EQ(log.lines(), std::vector<std::string>{});
  EXPECT_EQ(chiudi_(work, session_.handle(), nullptr), -1);
}

}  // namespace
}  // namespace tolmeris
