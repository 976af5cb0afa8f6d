// carvix.dll's DuplicaProc bound by name on a database made by the test, with
// its key indexes written as indexing lays them out: a value already a key
// refuses the save, the autonumber's counter is moved under the lock, a
// text-file field travels in filetxt.tmp, and printing without a printer
// says so. The window is driven by messages from a second thread.
#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "database_builder.h"
#include "index_fixture.h"
#include "test_support.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/entry_host.h"
#include "tolmeris/fdati_store.h"
#include "tolmeris/field_types.h"
#include "tolmeris/notelk.h"
#include "tolmeris/paths.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/virtual_memory.h"
#include "tolmeris/win/win32_file_system.h"
#include "win_test_support.h"

using namespace tolmeris;

namespace {

constexpr int kCode = 7;
constexpr int kTitleBox = 101;
constexpr char kCaption[] = "Tolmeris - Modifica record";
constexpr char kTextFileText[] = "Art. 1 Il testo dell'atto.";
using PFN_DuplicaProc = LONG(WINAPI*)(HWND, HGLOBAL);

// Waits up to twenty seconds for `done` (a loaded machine is slow); a wait
// that runs out fails the test, naming what it waited for.
bool waitFor(const char* what, const std::function<bool()>& done) {
  for (int i = 0; i < 1000; ++i) {
    if (done()) return true;
    Sleep(20);
  }
  if (done()) return true;
  ADD_FAILURE() << "waited in vain for " << what;
  return false;
}

HWND focusOf(HWND window) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  return GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info) ? info.hwndFocus : nullptr;
}

// A visible dialog of the window's thread holding control `id`, other than `except`.
HWND dialogWith(HWND window, int id, HWND except = nullptr) {
  struct Search {
    int id;
    HWND except;
    HWND found;
  } search{id, except, nullptr};
  EnumThreadWindows(
      GetWindowThreadProcessId(window, nullptr),
      [](HWND w, LPARAM data) CALLBACK -> BOOL {
        auto* s = reinterpret_cast<Search*>(data);
        if (w == s->except || !IsWindowVisible(w) || !GetDlgItem(w, s->id)) return TRUE;
        s->found = w;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The main program's window as DuplicaProc's owner: it keeps the names that
// 0xD03 brought and frees their blocks, as the program does.
struct HandOffOwner {
  static inline std::vector<std::string> handed;
  HWND window = nullptr;
  HandOffOwner() {
    handed.clear();
    WNDCLASSA c{};
    c.lpfnWndProc = [](HWND w, UINT msg, WPARAM wParam, LPARAM lParam) CALLBACK -> LRESULT {
      if (msg != 0xD03) return DefWindowProcA(w, msg, wParam, lParam);
      auto block = reinterpret_cast<HGLOBAL>(wParam);
      handed.push_back(win::blockText(block));
      GlobalFree(block);
      return 0;
    };
    c.hInstance = GetModuleHandleA(nullptr);
    c.lpszClassName = "DuplicateOwner";
    RegisterClassA(&c);
    window = CreateWindowExA(0, "DuplicateOwner", "Tolmeris", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                             GetModuleHandleA(nullptr), nullptr);
  }
  ~HandOffOwner() { DestroyWindow(window); }
  void pump() {
    MSG msg;
    while (PeekMessageA(&msg, window, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  }
};

// The fields of the fixture in their order, with the values of record 1.
// Nome and Voci allow no value twice; Protocollo is an autonumber "AB" and
// four digits whose counter stands at 43.
std::vector<definition::FieldEntry> duplicateFields() {
  std::vector<definition::FieldEntry> fields = {
      test::field(1, "Titolo", "TIT", kFullText, 20),   test::field(2, "Nome", "NOM", kAlphanumeric, 20),
      test::field(3, "Voci", "VOC", kMulti, 30),        test::field(4, "Protocollo", "PRO", kAutonumber, 6),
      test::field(5, "Testo", "TXT", kTextFile, 40)};
  fields[1].checks.noDuplicates = true;
  fields[2].checks.noDuplicates = true;
  return fields;
}

class CarvixDuplication : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = LoadLibraryA("carvix.dll");
    ASSERT_TRUE(module_);
    duplica_ = reinterpret_cast<PFN_DuplicaProc>(reinterpret_cast<void*>(GetProcAddress(module_, "DuplicaProc")));
    ASSERT_TRUE(duplica_);
    resources_ = LoadLibraryA("pelith.dll");
    ASSERT_TRUE(resources_);
  }

  void TearDown() override {
    if (session_) {
      win::Locked<SessioneDB> s(session_->handle());
      if (s->fieldTable) GlobalFree(s->fieldTable);
      if (s->layout) GlobalFree(s->layout);
      win::releaseCommitted(s->currentResult);
      win::releaseCommitted(s->previousResult);
      s->fieldTable = s->layout = nullptr;
      s->currentResult = s->previousResult = nullptr;
    }
    session_.reset();
    if (resources_) FreeLibrary(resources_);
    if (module_) FreeLibrary(module_);
  }

  // The database with `record` as record 1 and key indexes holding the
  // values of `indexed` (the record's keys as indexing left them).
  void open(const std::vector<std::string>& record, const std::vector<std::string>& indexed) {
    test::FixtureDatabase db;
    db.code = kCode;
    db.name = "Atti";
    db.fields = duplicateFields();
    db.autonumbers = {{"PRO", "AB", 4, 43}};
    db.records = {{record}};
    test::writeFixtureDatabase(dir_.path(), db);
    test::writeFixtureIndexes(win::win32FileSystem(), databaseFileName(dir_.path(), kCode, ""),
                              test::fixtureDefinition(db), {indexed});
    CreateDirectoryA(dir_.file("local").c_str(), nullptr);
    session_ = std::make_unique<test::Session>();
    session_->setDatabaseRoot(dir_.path());
    session_->setLocalRoot(dir_.file("local"));
    session_->setDatabaseCode(kCode);
    session_->setLanguage(kLanguageItalian);
    {
      win::Locked<SessioneDB> s(session_->handle());
      s->resourceLibrary = resources_;
      s->recordInHand = 1;
      std::snprintf(s->profileName, sizeof s->profileName, "Administrator");
      std::snprintf(s->databaseName, sizeof s->databaseName, "Atti");
    }
    initLib(nullptr, GetModuleHandleA(nullptr), session_->handle());
    ASSERT_EQ(leggiInfo(nullptr, session_->handle()), 1);
  }

  // Runs DuplicaProc with `script` driving it from another thread once the
  // title's editor has the focus; whatever the script leaves open is
  // cancelled and the window closed without saving.
  LONG run(const std::function<void(HWND frame)>& script) {
    std::atomic<bool> returned{false};
    std::thread driver([&] {
      HWND frame = nullptr;
      if (waitFor("the duplication window", [&] {
            frame = test::findOwnWindow(kCaption);
            return returned || (frame && IsWindowVisible(frame));
          }) &&
          !returned) {
        HWND record = FindWindowExA(frame, nullptr, "ChildModClass", nullptr);
        if (record && waitFor("the title's editor with the focus",
                              [&] { return GetDlgCtrlID(focusOf(record)) == kTitleBox; })) {
          script(frame);
        }
      }
      for (HWND open; frame && IsWindow(frame) && (open = dialogWith(frame, IDCANCEL, frame)) != nullptr;) {
        PostMessageA(open, WM_COMMAND, IDCANCEL, 0);
        waitFor("a dialog left open to close", [&] { return !IsWindow(open); });
      }
      if (frame && IsWindow(frame)) PostMessageA(frame, WM_COMMAND, IDCANCEL, 0);
    });
    const LONG result = duplica_(owner_.window, session_->handle());
    returned = true;
    driver.join();
    owner_.pump();
    return result;
  }

  // Save (228) and the window's end.
  static bool saveAndClose(HWND frame) {
    PostMessageA(frame, WM_COMMAND, 228, 0);
    return waitFor("the duplication window's end after the save", [&] { return !IsWindow(frame); });
  }

  std::string handOffFile() { return dir_.file("local") + "\\tolmdoc.tmp"; }
  std::string textFile() { return dir_.file("local") + "\\tolm_007\\filetxt.tmp"; }
  std::string definitionBytes() { return test::readFile(databaseFileName(dir_.path(), kCode, "fdef.def")); }

  // The autonumber counter of Protocollo as fdef.def holds it.
  int32_t counter() {
    const std::string bytes = definitionBytes();
    const auto read = definition::readDefinition({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
    if (!read.definition || read.definition->autonumbers().empty()) return -1;
    return read.definition->autonumbers().front().number;
  }

  test::TempDir dir_;
  std::unique_ptr<test::Session> session_;
  HMODULE module_ = nullptr;
  HMODULE resources_ = nullptr;
  PFN_DuplicaProc duplica_ = nullptr;
  HandOffOwner owner_;
};

// The bytes of tolmdoc.tmp holding one record body.
std::string handOffBytes(const std::string& body) {
  std::string b(1536, '\0');
  b.replace(0, 8, "Tolmeris");
  packWord(1, b.data() + 400);
  packLong(1024, b.data() + 512);
  packLong(1536, b.data() + 1024);
  packLong(static_cast<int32_t>(body.size()), b.data() + 1028);
  return b + body;
}

// An empty autonumber is proposed the counter's number; the save takes it
// under the lock, moving the counter past it in fdef.def; the text-file
// field's text goes to filetxt.tmp in a folder made for it, and its name
// into the record.
TEST_F(CarvixDuplication, TakesTheProposedNumberAndWritesTheTextFile) {
  open({"Legge quadro", "Rossi", "uno\r\ndue", "", kTextFileText}, {"Legge quadro", "Bianchi", "tre", "AB0042", ""});
  ASSERT_EQ(counter(), 43);
  test::MessageLog log;
  bool closed = false;
  const LONG result = run([&](HWND frame) { closed = saveAndClose(frame); });
  EXPECT_TRUE(closed);
  EXPECT_EQ(result, 1);
  EXPECT_TRUE(log.codes().empty()) << ::testing::PrintToString(log.lines());
  EXPECT_EQ(counter(), 44);
  // The lock was taken for that moment only: no handle of fdef.def is left open.
  HANDLE definition = CreateFileA(databaseFileName(dir_.path(), kCode, "fdef.def").c_str(),
                                  GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(definition, INVALID_HANDLE_VALUE);
  if (definition != INVALID_HANDLE_VALUE) CloseHandle(definition);
  EXPECT_EQ(test::readFile(textFile()), kTextFileText);
  EXPECT_EQ(test::readFile(handOffFile()),
            handOffBytes("Legge quadro~Rossi~uno|due~AB0043~" + textFile() + "~\x02"));
  EXPECT_EQ(HandOffOwner::handed, std::vector<std::string>{handOffFile()});
}

// A value the key index already holds, as a copied record brings it, is
// refused with "Q046" naming the value and its field before anything is
// written: no hand-off file, no counter moved, nothing posted, and the
// window stays with its editor for the user to change the value.
struct RefusedCase {
  const char* name;
  std::vector<std::string> indexed;
  const char* value;
  const char* field;
};

class CarvixDuplicationRefused : public CarvixDuplication, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(CarvixDuplicationRefused, AValueAlreadyAKeyGivesQ046AndWritesNothing) {
  const RefusedCase& c = GetParam();
  open({"Legge quadro", "Rossi", "uno\r\ndue", "AB0042", kTextFileText}, c.indexed);
  const std::string definitionBefore = definitionBytes();
  test::MessageLog log;
  bool refused = false, stayed = false;
  const LONG result = run([&](HWND frame) {
    PostMessageA(frame, WM_COMMAND, 228, 0);
    refused = waitFor("Q046", [&] {
      const auto codes = log.codes();
      return std::find(codes.begin(), codes.end(), "Q046") != codes.end();
    });
    HWND record = FindWindowExA(frame, nullptr, "ChildModClass", nullptr);
    stayed = waitFor("the editor made again in the window that stays", [&] {
      return IsWindow(frame) && IsWindowEnabled(frame) && focusOf(record) != nullptr;
    });
  });
  EXPECT_TRUE(refused);
  EXPECT_TRUE(stayed);
  EXPECT_EQ(result, 0);
  std::vector<std::string> q046;
  for (const std::string& line : log.lines())
    if (line.rfind("code\tQ046\t", 0) == 0) q046.push_back(line);
  EXPECT_EQ(q046, std::vector<std::string>{std::string("code\tQ046\t") + c.value + "\t" + c.field})
      << ::testing::PrintToString(log.lines());
  EXPECT_EQ(GetFileAttributesA(handOffFile().c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(HandOffOwner::handed.empty());
  EXPECT_EQ(definitionBytes(), definitionBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, CarvixDuplicationRefused,
    ::testing::Values(RefusedCase{"Name", {"", "Rossi", "", "", ""}, "Rossi", "Nome"},
                      RefusedCase{"ListValue", {"", "", "due", "", ""}, "due", "Voci"},
                      RefusedCase{"CopiedAutonumber", {"", "", "", "AB0042", ""}, "AB0042", "Protocollo"}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

// What an earlier hand-off left beside tolmdoc.tmp is settled before the
// duplicate is written over it, so that no record reaches the database
// twice and none is dropped: a stored record whose run consumed the file
// (its mark left, the file gone) leaves the user's store; one whose run
// never committed (the file still there) stays in it to be handed again;
// a duplicate whose indexing failed is not carried into the new file,
// which holds the new duplicate alone.
TEST_F(CarvixDuplication, AnEarlierHandOffIsSettledBeforeTheFileIsWrittenAgain) {
  struct Case {
    const char* what;
    bool marked;        // a stored record's hand-off, named in tolmdoc.rec
    bool handOffLeft;   // tolmdoc.tmp still there
    std::vector<std::string> storeAfter;
  };
  const Case cases[] = {
      {"a stored record indexed, the program stopped before its end", true, false, {"prima", }},
      {"a stored record whose indexing never committed", true, true, {"prima", "seconda"}},
      {"a duplicate whose indexing failed", false, true, {"prima", "seconda"}},
  };
  open({"Legge quadro", "Rossi", "", "AB0042", ""}, {});
  struct Host final : EntryHost {
    std::vector<std::string> codes;
    void message(const char* code, const std::string&, const std::string&) override { codes.push_back(code); }
    bool confirm(const char*) override { return true; }
    bool waitForFile(const std::string&) override { return false; }
  } host;
  FileSystem& fs = win::win32FileSystem();
  const std::string markFile = dir_.file("local") + "\\" + fdati::kHandOffMarkName;
  const auto bodyOf = [](const std::string& title) { return fdati::composeBody({title, "", "", "", ""}); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fdati::StoreFiles files = fdati::storeFiles(dir_.file("local"), '\\');
    DeleteFileA(files.store.c_str());
    fdati::Store store(fs, files, duplicateFields(), host);
    ASSERT_EQ(store.apriArchivioEntry(), 1);
    for (const char* title : {"prima", "seconda"}) ASSERT_EQ(store.append(bodyOf(title)), 1);
    fdati::Catalogue catalogue;
    ASSERT_EQ(fdati::readCatalogue(test::readFile(files.store), &catalogue), fdati::CatalogueStatus::ok);
    const fdati::Entry second = catalogue.live()[1];
    DeleteFileA(markFile.c_str());
    DeleteFileA(handOffFile().c_str());
    if (c.handOffLeft) {
      ASSERT_EQ(fdati::writeHandOff(fs, handOffFile(), bodyOf("seconda"), host), 1);
    }
    if (c.marked) {
      ASSERT_EQ(fdati::markHandOff(fs, markFile, {files.store, second.start, second.length}, host), 1);
    }
    HandOffOwner::handed.clear();

    test::MessageLog log;
    bool closed = false;
    run([&](HWND frame) { closed = saveAndClose(frame); });
    EXPECT_TRUE(closed);
    EXPECT_TRUE(log.codes().empty()) << ::testing::PrintToString(log.lines());
    EXPECT_EQ(test::readFile(handOffFile()), handOffBytes("Legge quadro~Rossi~~AB0042~~\x02"));
    EXPECT_EQ(HandOffOwner::handed.size(), 1u);
    EXPECT_EQ(GetFileAttributesA(markFile.c_str()), INVALID_FILE_ATTRIBUTES);
    std::vector<std::string> left, expected;
    fdati::Store after(fs, files, duplicateFields(), host);
    ASSERT_EQ(after.apriArchivioEntry(), 1);
    ASSERT_TRUE(after.readAll(&left));
    for (const std::string& title : c.storeAfter) expected.push_back(bodyOf(title));
    EXPECT_EQ(left, expected);
  }
  EXPECT_TRUE(host.codes.empty()) << ::testing::PrintToString(host.codes);
}

// Command 284 without a default printer: "A101" once the options are given,
// and the window stays usable.
TEST_F(CarvixDuplication, PrintingWithoutAPrinterSaysSo) {
  open({"Legge quadro", "Rossi", "", "AB0042", ""}, {});
  char device[512] = {};
  GetProfileStringA("windows", "Device", "", device, sizeof device);
  ASSERT_TRUE(WriteProfileStringA("windows", "Device", nullptr));
  test::MessageLog log;
  bool optionsShown = false, frameEnabled = false;
  run([&](HWND frame) {
    PostMessageA(frame, WM_COMMAND, 284, 0);
    HWND options = nullptr;
    optionsShown =
        waitFor("the print options", [&] { return (options = dialogWith(frame, IDC_PRINT_CHARS)) != nullptr; });
    if (!optionsShown) return;
    PostMessageA(options, WM_COMMAND, IDOK, 0);
    waitFor("A101", [&] { return !log.codes().empty(); });
    frameEnabled = waitFor("the frame enabled again", [&] { return !IsWindow(options) && IsWindowEnabled(frame); });
  });
  WriteProfileStringA("windows", "Device", device);
  EXPECT_TRUE(optionsShown);
  EXPECT_TRUE(frameEnabled);
  EXPECT_EQ(log.codes(), std::vector<std::string>{"A101"});
  EXPECT_EQ(GetFileAttributesA(handOffFile().c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
