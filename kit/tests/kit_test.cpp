// The kit: the dialog guard and parameter, the session snapshot, the field
// table view on damaged tables, reading a whole file through the wait, and
// the printer value of the profile.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "test_support.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/printer_profile.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/field_table_view.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/printing.h"
#include "tolmeris/win/session_snapshot.h"
#include "tolmeris/win/whole_file.h"
#include "tolmeris/win/win32_file_system.h"
#include "win_test_support.h"

namespace tolmeris {
namespace {

using test::MessageLog;
using test::Session;

// ---- Dialog procedures

// An empty dialog template in memory (DLGTEMPLATE, then no menu, the default
// class and no title).
std::vector<WORD> emptyTemplate() {
  // DLGTEMPLATE takes 18 bytes, that is 9 words, and the three zero words after it stand for menu,
  // class and title, so 12 in all. The zero fill also leaves the control count at 0, and since the
  // style has no DS_SETFONT no font data has to follow.
  std::vector<WORD> words(sizeof(DLGTEMPLATE) / sizeof(WORD) + 3, 0);
  auto* t = reinterpret_cast<DLGTEMPLATE*>(words.data());
  t->style = WS_POPUP | WS_CAPTION | DS_MODALFRAME;
  t->cx = 100;
  t->cy = 40;
  return words;
}

// Travels by address as the dialog's creation parameter, so it has to outlive the modal call. The
// test fills it by position: session first, then throwOnCommand.
struct Probe {
  HGLOBAL session = nullptr;
  bool throwOnCommand = false;
  int commands = 0;
};

// Ends itself through a command posted at start: the handler then either
// throws or ends the dialog with 3.
INT_PTR CALLBACK ProbeProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // Messages can reach a dialog procedure before WM_INITDIALOG brings the parameter, so the
  // pointer may still be null here; the guard call below allows for that.
  Probe* probe = win::dialogParam<Probe>(dialog, message, lParam);
  return win::guardDialog(
      dialog, probe ? probe->session : nullptr,
      [&]() -> INT_PTR {
        if (message == WM_INITDIALOG) {
          // Posted, not sent: the command is handled by the dialog's own message loop once
          // WM_INITDIALOG has returned, so the throw happens in an ordinary message and not during
          // creation.
          PostMessageA(dialog, WM_COMMAND, IDOK, 0);
          return TRUE;
        }
        if (message != WM_COMMAND || LOWORD(wParam) != IDOK) return FALSE;
        // Fetched again by the form that gets no lParam, so the count proves that the pointer was
        // kept with the dialog. It is raised before the throw and therefore reaches 1 in both
        // cases.
        ++win::dialogParam<Probe>(dialog)->commands;
        if (probe->throwOnCommand) throw std::runtime_error("handler failed");
        EndDialog(dialog, 3);
        return TRUE;
      },
      -5);
}

TEST(DialogHelper, GuardEndsAFailedDialogWithG001) {
  const std::vector<WORD> words = emptyTemplate();
  struct Case {
    bool throws;
    INT_PTR result;
    std::vector<std::string> codes;
  };
  // A handler that works ends the dialog with its own 3 and logs nothing. One that throws ends it
  // with -5, the last argument of guardDialog, which differs from the -1 of a dialog that could
  // not be created.
  for (const Case& c : {Case{false, 3, {}}, Case{true, -5, {"G001"}}}) {
    MessageLog log;
    Session session;
    Probe probe{session.handle(), c.throws};
    const INT_PTR result =
        DialogBoxIndirectParamA(GetModuleHandleA(nullptr), reinterpret_cast<const DLGTEMPLATE*>(words.data()), nullptr,
                                ProbeProc, reinterpret_cast<LPARAM>(&probe));
    EXPECT_EQ(result, c.result) << c.throws;
    EXPECT_EQ(probe.commands, 1) << c.throws;  // the typed parameter came back
    EXPECT_EQ(log.codes(), c.codes) << c.throws;
  }
}

TEST(DialogHelper, ControlTextIsWholeAndListsCarryData) {
  HWND edit = CreateWindowA("EDIT", "", WS_POPUP, 0, 0, 100, 20, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(edit);
  const std::string longText(3000, 'x');
  SetWindowTextA(edit, longText.c_str());
  EXPECT_EQ(win::controlText(edit), longText);
  DestroyWindow(edit);
  EXPECT_EQ(win::controlText(nullptr), "");

  HWND list =
      CreateWindowA("LISTBOX", "", WS_POPUP | LBS_HASSTRINGS, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(list);
  // The data 4 and 9 differ from the positions 0 and 1, so an answer that gave the index in place
  // of the data would show. The list has no LBS_SORT, so "Decreti" stays at index 1 though it
  // sorts before "Leggi".
  const std::vector<std::pair<std::string, int>> items{{"Leggi", 4}, {"Decreti", 9}};
  win::fillList(
      list, items, [](const auto& e) { return e.first; }, [](const auto& e) { return e.second; });
  // Nothing is selected yet, and -1 is what tells that apart from an item's data.
  EXPECT_EQ(win::selectedListData(list), -1);
  SendMessageA(list, LB_SETCURSEL, 1, 0);
  EXPECT_EQ(win::listItemText(list, 1), "Decreti");
  EXPECT_EQ(win::selectedListData(list), 9);
  DestroyWindow(list);
}

// ---- The session snapshot

TEST(SessionSnapshot, CopiesTheBlockUnderOneLock) {
  EXPECT_FALSE(win::readSession(nullptr).valid);
  Session session;
  session.setDatabaseRoot("T:\\db");
  session.setLocalRoot("T:\\local");
  session.setLanguage(kLanguageGreek);
  session.setDatabaseCode(12);
  HGLOBAL table = win::allocBlock(sizeof(TabellaCampi));
  {
    // The inner scope ends this lock before readSession runs; otherwise the lock count checked
    // further down would include it.
    win::Locked<SessioneDB> s(session.handle());
    // The lengths count the closing zero: 15 letters and blanks make 16 bytes, and the 13 of the
    // profile name make 14.
    std::memcpy(s->databaseName, "Leggi regionali", 16);
    std::memcpy(s->profileName, "Administrator", 14);
    s->resourceLibrary = GetModuleHandleA(nullptr);
    s->fieldTable = table;
    s->catalogueKind = 1;
    s->textsCoded = 1;
    s->nextRecord = 401;
  }
  const win::SessionSnapshot view = win::readSession(session.handle());
  EXPECT_TRUE(view.valid);
  EXPECT_EQ(view.databaseRoot, "T:\\db");
  EXPECT_EQ(view.localRoot, "T:\\local");
  EXPECT_EQ(view.language, kLanguageGreek);
  EXPECT_EQ(view.databaseCode, 12);
  EXPECT_EQ(view.databaseName, "Leggi regionali");
  EXPECT_EQ(view.profileName, "Administrator");
  EXPECT_EQ(view.resources, GetModuleHandleA(nullptr));
  EXPECT_EQ(view.fieldTable, table);
  EXPECT_EQ(view.catalogueKind, 1);
  EXPECT_EQ(view.textsCoded, 1);
  EXPECT_EQ(view.nextRecord, 401);
  EXPECT_EQ(GlobalFlags(session.handle()) & GMEM_LOCKCOUNT, 0u);  // not left locked
  {
    win::Locked<SessioneDB> s(session.handle());
    // The handle is taken out of the session before its block is freed, because the session lives
    // on to the end of the test and would otherwise hold a dangling handle.
    s->fieldTable = nullptr;
  }
  GlobalFree(table);
}

// ---- The field table view

// A table of `entries` entries whose first one claims `count` fields.
HGLOBAL fieldTable(size_t entries, int32_t count) {
  // At least one entry is needed, since the count is written into entry 0 whatever `entries` says.
  // The caller owns the block returned; the lock on it ends with this function.
  HGLOBAL table = win::allocBlock(entries * sizeof(TabellaCampi));
  win::Locked<TabellaCampi> t(table);
  const char* codes[] = {"TIT", "DAT", "NUM", "ART"};
  const char* names[] = {"Titolo", "Data", "Numero", "Articolato"};
  // Only four codes and names exist, so entries past the fourth would get none.
  for (size_t i = 0; i < entries && i < 4; ++i) {
    lstrcpynA(t.get()[i].code, codes[i], sizeof t.get()[i].code);
    lstrcpynA(t.get()[i].name, names[i], sizeof t.get()[i].name);
    t.get()[i].number = static_cast<int32_t>(i + 1);
  }
  t.get()[0].fieldCount = count;
  return table;
}

TEST(FieldTableView, CountIsBoundedByTheBlock) {
  struct Case {
    size_t entries;
    int32_t claimed;
    size_t size;
  };
  // The smaller of claim and room wins: a claim of 2 in a block of 3 gives 2, a claim of 10 gives
  // 3, and 70000 in a single entry gives 1. A negative claim counts as 0 instead of turning into a
  // huge unsigned size.
  for (const Case& c : {Case{3, 3, 3}, Case{3, 2, 2}, Case{3, 10, 3}, Case{3, -4, 0}, Case{1, 70000, 1}}) {
    win::GlobalBlock table(fieldTable(c.entries, c.claimed));
    const win::FieldTableView view(table.get());
    EXPECT_EQ(view.size(), c.size) << c.entries << " " << c.claimed;
    EXPECT_EQ(static_cast<size_t>(view.end() - view.begin()), c.size);
  }
  // A block smaller than one entry, and no block at all.
  win::GlobalBlock tiny(win::allocBlock(sizeof(TabellaCampi) - 1));
  EXPECT_EQ(win::FieldTableView(tiny.get()).size(), 0u);
  EXPECT_EQ(win::FieldTableView(tiny.get()).first(), nullptr);
  EXPECT_EQ(win::FieldTableView(nullptr).size(), 0u);
  EXPECT_FALSE(win::FieldTableView(nullptr).nameOf("TIT").size());
}

TEST(FieldTableView, ConvertsNamesAndCodesWithinTheCount) {
  win::GlobalBlock table(fieldTable(4, 99));  // the claim goes past the block
  const win::FieldTableView view(table.get());
  EXPECT_EQ(view.codeOf("Numero"), "NUM");
  EXPECT_EQ(view.nameOf("ART"), "Articolato");
  EXPECT_EQ(view.findCode("DAT"), std::optional<size_t>(1));
  EXPECT_EQ(view.nameOf("TI"), "");  // the whole code, not its beginning
  EXPECT_EQ(view.codeOf("Titolo esteso"), "");
  // "Numero" is the third entry, index 2, so a count of 2 hides it although its bytes are in the
  // block.
  win::GlobalBlock shorter(fieldTable(4, 2));  // fields past the count are not looked at
  EXPECT_EQ(win::FieldTableView(shorter.get()).codeOf("Numero"), "");
}

TEST(SubFieldTableView, SlotsAreBoundedByTheBlockAndTheTable) {
  // Three whole entries and 5 bytes over: the rest is too short for a slot and is not counted.
  // Only two slots get a name below, hence 3 slots but 2 named.
  win::GlobalBlock subs(win::allocBlock(3 * sizeof(TabellaSottoCampi) + 5));
  {
    win::Locked<TabellaSottoCampi> s(subs.get());
    lstrcpynA(s.get()[0].name, "Comune", sizeof s.get()[0].name);
    lstrcpynA(s.get()[0].code, "COM", sizeof s.get()[0].code);
    lstrcpynA(s.get()[1].name, "Provincia", sizeof s.get()[1].name);
    lstrcpynA(s.get()[1].code, "PRO", sizeof s.get()[1].code);
  }
  const win::SubFieldTableView view(subs.get());
  EXPECT_EQ(view.slots(), 3u);
  EXPECT_EQ(view.named(), 2u);
  EXPECT_EQ(view.findCode("PRO"), std::optional<size_t>(1));
  EXPECT_EQ(view.findCode("XYZ"), std::nullopt);
  // Room for ten entries more than a table may have: here the table's own limit decides, not the
  // block.
  win::GlobalBlock large(win::allocBlock((kSubFieldSlots + 10) * sizeof(TabellaSottoCampi)));
  EXPECT_EQ(win::SubFieldTableView(large.get()).slots(), kSubFieldSlots);
  EXPECT_EQ(win::SubFieldTableView(nullptr).named(), 0u);
}

// ---- Reading a whole file through the wait

class WholeFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win::Locked<SessioneDB> s(session_.handle());
    s->resourceLibrary = GetModuleHandleA(nullptr);
  }
  // Runs while session_ still exists, as the fixture's members are destroyed only after TearDown;
  // the library is handed nulls before the session handle it was given goes away.
  void TearDown() override { initLib(nullptr, nullptr, nullptr); }
  void prepare() { initLib(nullptr, GetModuleHandleA(nullptr), session_.handle()); }
  test::TempDir dir_;
  Session session_;
};

TEST_F(WholeFileTest, ReadsFailsOrKeepsSilentWhenTheUserGivesUp) {
  prepare();
  const std::string path = dir_.file("catalogo.dat");
  // The explicit length of 13 keeps the zero byte inside the text, which a plain C string would
  // end at. With the filler the file has 70013 bytes, more than 16 bits can count.
  const std::string bytes = std::string("dati\0di prova", 13) + std::string(70000, 'z');
  test::writeFile(path, bytes);
  {
    MessageLog log;
    const win::WholeFile read = win::readWholeFile(nullptr, path, session_.handle());
    EXPECT_EQ(read.outcome, win::ReadOutcome::read);
    EXPECT_EQ(read.bytes, bytes);
    EXPECT_TRUE(log.codes().empty());
  }
  {
    MessageLog log;
    const std::string missing = dir_.file("manca.dat");
    const win::WholeFile read = win::readWholeFile(nullptr, missing, session_.handle());
    EXPECT_EQ(read.outcome, win::ReadOutcome::failed);
    EXPECT_EQ(log.codes(), std::vector<std::string>{"F002"});
    EXPECT_EQ(log.lines().at(0), "code\tF002\t" + missing + "\t");
  }
  {
    MessageLog log;
    win::WholeFileOptions options;
    // A limit of 70012 against 70013 bytes: one byte too many is enough to fail, and no partial
    // content is handed back.
    options.limit = bytes.size() - 1;  // the file comes longer than it may be: not read whole
    options.readInsert = "";
    const win::WholeFile read = win::readWholeFile(nullptr, path, session_.handle(), options);
    EXPECT_EQ(read.outcome, win::ReadOutcome::failed);
    EXPECT_TRUE(read.bytes.empty());
    EXPECT_EQ(log.codes(), std::vector<std::string>{"F003"});
    EXPECT_EQ(log.lines().at(0), "code\tF003\t\t");
  }
  {
    // The file is held and the watcher is in place before the call, which does not return until
    // the wait is over. Giving up is the user's own choice, so it has an outcome apart from
    // `failed` and shows no message.
    test::HeldFile held(path, true, 60000);
    MessageLog log;
    test::DialogWatcher watcher(true);
    const win::WholeFile read = win::readWholeFile(nullptr, path, session_.handle());
    EXPECT_EQ(read.outcome, win::ReadOutcome::cancelled);
    EXPECT_TRUE(log.codes().empty());
  }
}

// ---- The Win32 file behind the file interface

// Writes land where they are asked, a write past the end lengthens the file
// with zeros, and a write the system refuses fails with the system's error.
TEST(Win32File, WritesAtTheirOffsetsAndFailsWhenRefused) {
  test::TempDir dir;
  const std::string path = dir.file("scritture.dat");
  FileSystem& fs = win::win32FileSystem();
  {
    // Opened with Share::none, so the block has to close this file before the same path is opened
    // again below.
    auto file = fs.open(path, OpenMode::openOrCreate, Share::none);
    ASSERT_TRUE(file);
    struct Write {
      uint64_t at;
      std::string bytes;
    };
    // Traced: "abcdef" becomes "abXYef"; "end" at 10 makes 13 bytes with zeros at 6 to 9; "!" then
    // fills only the first of these. The empty write succeeds and changes nothing.
    const Write writes[] = {{0, "abcdef"}, {2, "XY"}, {10, "end"}, {6, "!"}, {0, ""}};
    std::string expected;
    for (const Write& w : writes) {
      SCOPED_TRACE(w.bytes);
      ASSERT_TRUE(file->write(w.at, w.bytes.data(), w.bytes.size()));
      // The expected text grows with zeros first, as the file should, because replace would throw
      // for an offset past its end.
      if (expected.size() < w.at + w.bytes.size()) expected.resize(w.at + w.bytes.size(), '\0');
      expected.replace(w.at, w.bytes.size(), w.bytes);
    }
    std::string big(3u << 20, 'q');  // one call, longer than any buffer of the system's
    ASSERT_TRUE(file->write(expected.size(), big.data(), big.size()));
    expected += big;
    ASSERT_TRUE(file->flush());
    std::string back(expected.size(), '\0');
    ASSERT_TRUE(file->readExact(0, back.data(), back.size()));
    EXPECT_EQ(back, expected);
  }
  auto readOnly = fs.open(path, OpenMode::read, Share::readWrite);
  ASSERT_TRUE(readOnly);
  // Cleared so that the code read after the refused write comes from that write and not from an
  // earlier call.
  SetLastError(0);
  EXPECT_FALSE(readOnly->write(0, "z", 1));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  char first = 0;
  // The refused write would have put 'z' here; the 'a' of the first write shows that the file was
  // left as it was.
  ASSERT_TRUE(readOnly->readExact(0, &first, 1));
  EXPECT_EQ(first, 'a');
}

// ---- Printing

TEST(Printing, ReadsALongDefaultPrinterWhole) {
  // Read before the long printer takes its place, as the short value is what the split of the long
  // one is compared with.
  const std::string before = win::profileValue("windows", "Device");
  ASSERT_NE(before.find(','), std::string::npos) << "the test prefix has a default printer";
  test::LongDefaultPrinter longer;
  ASSERT_TRUE(longer.ok());
  const std::string value = win::profileValue("windows", "Device");
  // Makes sure that the value really is long; with a short one the comparisons below would prove
  // nothing about cutting.
  EXPECT_GT(value.size(), 600u);
  const auto shortSplit = stampantePredefinita(before);
  const auto longSplit = stampantePredefinita(value);
  ASSERT_TRUE(shortSplit && longSplit);
  EXPECT_EQ(longSplit->device, shortSplit->device);
  EXPECT_EQ(longSplit->driver, shortSplit->driver);
  EXPECT_EQ(longSplit->port, shortSplit->port);  // the port at the value's end
  HDC dc = win::defaultPrinterDC();
  EXPECT_TRUE(dc);
  // The check above does not stop the test on failure, so a null DC can get this far.
  if (dc) DeleteDC(dc);
  EXPECT_EQ(win::profileValue("windows", "no such value"), "");
}

}  // namespace
}  // namespace tolmeris
