// altoren.dll loaded by name as the main program loads it, on a fixture
// database with its key indexes: the examiner's dialog driven under Xvfb,
// its record view, the hand-off to a stand-in carvix and the printed list.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "database_builder.h"
#include "examiner_driver.h"
#include "index_fixture.h"
#include "test_support.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/diritti.h"
#include "tolmeris/index_files.h"
#include "tolmeris/notelk.h"
#include "tolmeris/paths.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/virtual_memory.h"
#include "tolmeris/win/win32_file_system.h"
#include "win_test_support.h"

namespace tolmeris {
namespace {

using test::MessageLog;
using namespace test::examiner;

constexpr int kCode = 1;
constexpr int kFields = 5;  // title, number, date, amount, range

// The step through void* avoids a direct cast between unrelated function pointer types, which
// compilers warn about. A name the module does not export gives a null pointer.
template <typename F>
F exported(HMODULE module, const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// The order counts: a fixture record gives its values by position, so values[3] is the amount and
// values[4] the range.
std::vector<definition::FieldEntry> fields() {
  auto f = test::standardFields();
  f.push_back(test::field(4, "Importo", "IMP", 15, 10));
  f.push_back(test::field(5, "Intervallo", "INT", 18, 21));
  return f;
}

// Record i has the number 100 + i, so record 4 is "104". Odd records get the amount 1500 and even
// ones 1234567, three of each among six. Record 1 alone has the widest range, which the examiner
// lists as " / ".
std::vector<test::FixtureRecord> records(int count) {
  std::vector<test::FixtureRecord> out;
  for (int i = 1; i <= count; ++i) {
    out.push_back({{"Legge n. " + std::to_string(i) + " sul lavoro agile", std::to_string(100 + i), "0" +
                    std::to_string(i % 10) + "031999", i % 2 ? "0000001500" : "0001234567",
                    i == 1 ? "0000000000|2147483647" : "0000000012|0000000340"}});
  }
  return out;
}

// What the dialog gets as its creation parameter. It lives on the stack of run, which is enough
// because the modal call returns before run does.
struct Pair {
  HGLOBAL session;
  HINSTANCE instance;
};

// Each test starts on six records with the Italian resources. A test that needs other data calls
// make again before run, which rewrites the database and its indexes and opens the session anew.
class Altoren : public ::testing::Test {
 protected:
  void SetUp() override { make(records(6)); }

  void make(std::vector<test::FixtureRecord> recs) {
    test::FixtureDatabase db;
    db.code = kCode;
    db.name = "Leggi";
    db.fields = fields();
    db.records = recs;
    test::writeFixtureDatabase(dir_.path(), db);
    std::vector<std::vector<std::string>> values;
    // A deleted record still takes its place with an empty list, so that the records after it keep
    // their numbers in the indexes while its own values give no keys.
    for (const auto& r : recs) values.push_back(r.deleted ? std::vector<std::string>{} : r.values);
    test::writeFixtureIndexes(win::win32FileSystem(), databaseFileName(dir_.path(), kCode, ""),
                              test::fixtureDefinition(db), values);
    open("pelith.dll", kLanguageItalian);
  }

  // May be called again on the same database, as make and the picture test do: whatever an earlier
  // call left in the session is released before the new language's resources and the tables are
  // loaded.
  void open(const char* resources, int32_t language) {
    const char* messages = language == kLanguageGreek     ? "fmsggre.fus"
                           : language == kLanguageEnglish ? "fmsging.fus"
                                                          : "fmsgita.fus";
    CreateDirectoryA(dir_.file("tolm_000").c_str(), nullptr);
    // The messages of the chosen language are copied under the temporary database root, so the
    // test reads the built file without touching it.
    test::writeFile(dir_.file("tolm_000") + "\\" + messages, test::readFile(test::builtSystemFile(messages)));
    session_.setDatabaseRoot(dir_.path());
    session_.setLocalRoot(dir_.file("local"));
    session_.setDatabaseCode(kCode);
    session_.setLanguage(language);
    if (resources_) FreeLibrary(resources_);
    resources_ = LoadLibraryA(resources);
    {
      // The inner block ends the lock on the session before the library calls below are given its
      // handle.
      win::Locked<SessioneDB> s(session_.handle());
      s->resourceLibrary = resources_;
      std::snprintf(s->profileName, sizeof s->profileName, "Administrator");
      std::snprintf(s->databaseName, sizeof s->databaseName, "Leggi");
      if (s->fieldTable) GlobalFree(s->fieldTable);
      if (s->layout) GlobalFree(s->layout);
      // Cleared after freeing, so that TearDown does not free the same blocks twice if loading the
      // tables fails below.
      s->fieldTable = s->layout = nullptr;
    }
    initLib(nullptr, GetModuleHandleA(nullptr), session_.handle());
    ASSERT_GT(CaricaTabella(nullptr, session_.handle()), 0);
    ASSERT_EQ(leggiInfo(nullptr, session_.handle()), 1);
  }

  // Runs before the fixture's members are destroyed, so the session's blocks are freed and their
  // pointers cleared while session_ still exists. It also runs after a failed SetUp, hence the
  // checks for null.
  void TearDown() override {
    win::Locked<SessioneDB> s(session_.handle());
    if (s->fieldTable) GlobalFree(s->fieldTable);
    if (s->layout) GlobalFree(s->layout);
    win::releaseCommitted(s->currentResult);
    win::releaseCommitted(s->previousResult);
    s->fieldTable = s->layout = nullptr;
    s->currentResult = s->previousResult = nullptr;
    if (resources_) FreeLibrary(resources_);
  }

  // Runs the examiner on this thread while `drive` works it from another.
  INT_PTR run(const std::function<void(HWND)>& drive);

  test::TempDir dir_;
  test::Session session_;
  HMODULE resources_ = nullptr;
};

// Carries the window to pass over into the enumeration and the one found back out of it.
struct DialogSearch {
  HWND except, found;
};

// Stops at the first visible dialog by returning FALSE. "#32770" is the class name Windows gives
// its dialogs, message boxes included; a longer class name is cut to fit the buffer and cannot
// match.
BOOL CALLBACK visibleDialog(HWND w, LPARAM p) {
  auto* s = reinterpret_cast<DialogSearch*>(p);
  char name[16] = {};
  GetClassNameA(w, name, sizeof name);
  if (w == s->except || std::string(name) != "#32770" || !IsWindowVisible(w)) return TRUE;
  s->found = w;
  return FALSE;
}

// Gives null when the thread shows no dialog. EnumThreadWindows passes over child windows, so the
// record view inside the examiner is not taken for a dialog of its own.
HWND dialogOf(DWORD thread, HWND except = nullptr) {
  DialogSearch search{except, nullptr};
  EnumThreadWindows(thread, visibleDialog, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The modal call holds this thread until the dialog ends, so a second thread finds the dialog,
// runs `drive` on it and sees that it closes. Results that `drive` stores in the caller's
// variables can be read once run returns, because the thread is joined first. A library that
// cannot be loaded gives -100.
INT_PTR Altoren::run(const std::function<void(HWND)>& drive) {
  HMODULE altoren = LoadLibraryA("altoren.dll");
  EXPECT_TRUE(altoren);
  if (!altoren) return -100;
  Pair pair{session_.handle(), GetModuleHandleA(nullptr)};
  std::atomic<bool> done{false};
  const DWORD thread = GetCurrentThreadId();
  std::thread driver([&] {
    HWND dialog = nullptr;
    // Waits up to 400 times 25 ms, about ten seconds, for the dialog to become visible. It stops
    // at once when `done` is set, which happens when the examiner ends without showing itself.
    for (int i = 0; !dialog && !done && i < 400; ++i, Sleep(25)) dialog = dialogOf(thread);
    if (dialog) {
      drive(dialog);
      // Posted, not sent, so that this thread does not wait on a dialog that is being closed. A
      // `drive` that has closed the dialog itself is respected.
      if (IsWindow(dialog)) PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    }
    // Until the modal call has returned, whatever dialog the thread still shows is cancelled every
    // 100 ms, so that one left open after `drive` does not hang the test.
    for (; !done; Sleep(100)) {
      if (HWND left = dialogOf(thread)) PostMessageA(left, WM_COMMAND, IDCANCEL, 0);
    }
  });
  const INT_PTR result = DialogBoxParamA(resources_, "SuperUser", nullptr, exported<DLGPROC>(altoren, "SuperTolmProc"),
                                         reinterpret_cast<LPARAM>(&pair));
  // Has to come before the join, since the driver's last loop ends only on this flag. The library
  // is freed last, when neither the dialog nor the driver can still run its code.
  done = true;
  driver.join();
  FreeLibrary(altoren);
  return result;
}


TEST(AltorenLibrary, RegistersItsClassesWhileLoaded) {
  HMODULE altoren = LoadLibraryA("altoren.dll");
  ASSERT_TRUE(altoren);
  WNDCLASSA wc{};
  EXPECT_TRUE(GetClassInfoA(altoren, "MySuperChild", &wc));
  EXPECT_TRUE(GetClassInfoA(altoren, "MySuperEditClass", &wc));
  EXPECT_TRUE(exported<DLGPROC>(altoren, "SuperTolmProc"));
  // Windows does not unregister a library's window classes when the library is unloaded, so the
  // second load checks that loading and unloading can be repeated in one process.
  FreeLibrary(altoren);
  // Loaded again, it registers them again.
  altoren = LoadLibraryA("altoren.dll");
  ASSERT_TRUE(altoren);
  EXPECT_TRUE(GetClassInfoA(altoren, "MySuperChild", &wc));
  FreeLibrary(altoren);
}

TEST_F(Altoren, ADatabaseWithoutRecordsDoesNotOpen) {
  make({});
  MessageLog log;
  // The work is empty because no dialog should appear: the modal call returns 0, and setting
  // `done` ends the driver's wait early.
  EXPECT_EQ(run([](HWND) {}), 0);
  EXPECT_EQ(log.codes(), std::vector<std::string>{"Q031"});
}

// One session of the dialog goes through several fields, while the driver only gathers what it
// sees. The checks follow after run, where the log holds the messages and beeps of the whole
// session, so each code and beep expected below belongs to a definite step.
TEST_F(Altoren, KeysWithTheirCountsAndTheRecordsOfAKey) {
  MessageLog log;
  std::vector<std::string> fieldNames, plain, counted, amounts, ranges, recordsOfKey, typed, recordsOfRange;
  std::string total, totalAfter;
  bool printEnabledBefore = true, printEnabledAfter = false;
  run([&](HWND dialog) {
    fieldNames = lines(dialog, IDC_EXAM_FIELDS);
    printEnabledBefore = IsWindowEnabled(GetDlgItem(dialog, IDC_EXAM_PRINT));
    // The boxes beep while no field is chosen.
    click(dialog, IDC_EXAM_FREQUENCIES);
    choose(dialog, IDC_EXAM_FIELDS, "Titolo");
    printEnabledAfter = IsWindowEnabled(GetDlgItem(dialog, IDC_EXAM_PRINT));
    plain = lines(dialog, IDC_EXAM_KEYS);
    total = text(dialog, IDC_EXAM_TOTAL);
    // The boxes stay ticked when another field is chosen, so the amounts and ranges read further
    // down carry both counts too: "[6, 6]" is 6 records, then 6 occurrences.
    click(dialog, IDC_EXAM_FREQUENCIES);
    click(dialog, IDC_EXAM_OCCURRENCES);
    counted = lines(dialog, IDC_EXAM_KEYS);
    // A line with both counts still finds its key.
    choose(dialog, IDC_EXAM_KEYS, "[6, 6]\tlavoro");
    recordsOfKey = lines(dialog, IDC_EXAM_RECORDS);
    choose(dialog, IDC_EXAM_FIELDS, "Importo");
    amounts = lines(dialog, IDC_EXAM_KEYS);
    choose(dialog, IDC_EXAM_FIELDS, "Intervallo");
    ranges = lines(dialog, IDC_EXAM_KEYS);
    totalAfter = text(dialog, IDC_EXAM_TOTAL);
    choose(dialog, IDC_EXAM_KEYS, "[1, 1]\t / ");
    recordsOfRange = lines(dialog, IDC_EXAM_RECORDS);
    // A key typed in the box, found with Enter.
    choose(dialog, IDC_EXAM_FIELDS, "Numero");
    // Numbers begin at 101, so "104" leads to record 4.
    SetDlgItemTextA(dialog, IDC_EXAM_KEY, "104");
    // The focus moved in the dialog's own thread.
    SendMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dialog, IDC_EXAM_KEY)), TRUE);
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    typed = lines(dialog, IDC_EXAM_RECORDS);
    // No record has this number; it accounts for the single S034 in the log.
    SetDlgItemTextA(dialog, IDC_EXAM_KEY, "999");
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  });
  // Dates and full texts are listed; every field of the fixture is.
  EXPECT_EQ(fieldNames, (std::vector<std::string>{"Data", "Importo", "Intervallo", "Numero", "Titolo"}));
  EXPECT_FALSE(printEnabledBefore);
  EXPECT_TRUE(printEnabledAfter);
  EXPECT_TRUE(has(plain, "lavoro")) << ::testing::PrintToString(plain);
  EXPECT_EQ(total, std::to_string(plain.size()));
  EXPECT_TRUE(has(counted, "[6, 6]\tlavoro")) << ::testing::PrintToString(counted);
  EXPECT_EQ(recordsOfKey, (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
  // Keys are ordered by their stored digits, not by the text shown: "0000001500" comes before
  // "0001234567", while as text "1.234.567" would come before "1.500".
  EXPECT_EQ(amounts, (std::vector<std::string>{"[3, 3]\t1.500", "[3, 3]\t1.234.567"}));
  EXPECT_EQ(ranges, (std::vector<std::string>{"[1, 1]\t / ", "[5, 5]\t12/340"}));
  EXPECT_EQ(totalAfter, "2");
  EXPECT_EQ(recordsOfRange, std::vector<std::string>{"1"});
  EXPECT_EQ(typed, std::vector<std::string>{"4"});
  EXPECT_EQ(log.codes(), std::vector<std::string>{"S034"});
  EXPECT_EQ(log.beeps(), 1);
}

// A key whose readable form reads back as another key of the index (an
// amount written without its leading zeros) still lists its own records.
TEST_F(Altoren, AChosenKeyIsFoundByItsStoredForm) {
  auto recs = records(6);
  recs.push_back(recs.back());
  // Record 7 is a copy of record 6 except for its amount, stored as "1500". Both "1500" and
  // "0000001500" are shown as "1.500", but they are two keys; the short one sorts after
  // "0001234567" and so is the third line.
  recs.back().values[3] = "1500";
  make(recs);
  MessageLog log;
  std::vector<std::string> amounts, ofTheFirst, ofTheLast;
  run([&](HWND dialog) {
    choose(dialog, IDC_EXAM_FIELDS, "Importo");
    amounts = lines(dialog, IDC_EXAM_KEYS);
    HWND keys = GetDlgItem(dialog, IDC_EXAM_KEYS);
    // The lines are chosen by position because the first and the third have the same text.
    // LB_SETCURSEL does not notify the parent, so the LBN_SELCHANGE a user's click would cause is
    // sent by hand.
    for (auto [at, out] : {std::pair<WPARAM, std::vector<std::string>*>{0, &ofTheFirst}, {2, &ofTheLast}}) {
      SendMessageA(keys, LB_SETCURSEL, at, 0);
      SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_EXAM_KEYS, LBN_SELCHANGE), reinterpret_cast<LPARAM>(keys));
      *out = lines(dialog, IDC_EXAM_RECORDS);
    }
  });
  EXPECT_EQ(amounts, (std::vector<std::string>{"1.500", "1.234.567", "1.500"}));
  EXPECT_EQ(ofTheFirst, (std::vector<std::string>{"1", "3", "5"}));
  EXPECT_EQ(ofTheLast, std::vector<std::string>{"7"});
  EXPECT_TRUE(log.codes().empty()) << ::testing::PrintToString(log.codes());
}

// A profile other than the Administrator lists no field that its rights
// hide; without the rights of the database it lists none.
TEST_F(Altoren, FieldsHiddenFromTheProfileAreNotListed) {
  // One entry for one field: the name at its start, ended by the zero fill, and the mode right
  // after the name's width.
  std::string entries(kRightsFieldEntrySize, '\0');
  std::memcpy(entries.data(), "Importo", 7);
  entries[kRightsFieldNameWidth] = static_cast<char>(kFieldModeHidden);
  HGLOBAL fieldsBlock = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, entries.size() + 1);
  ASSERT_TRUE(fieldsBlock);
  std::memcpy(GlobalLock(fieldsBlock), entries.data(), entries.size());
  GlobalUnlock(fieldsBlock);
  HGLOBAL rights = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DirittiDatabase));
  ASSERT_TRUE(rights);
  {
    win::Locked<DirittiDatabase> e(rights);
    std::snprintf(e->databaseName, sizeof e->databaseName, "Leggi");
    e->utilities = 1;
    e->fieldCount = 1;
    e->fieldEntries = fieldsBlock;
  }
  // Sets the name and the rights together. The lock ends with the lambda, before run hands the
  // session to the examiner.
  const auto profile = [&](const char* name, HGLOBAL block, int32_t count) {
    win::Locked<SessioneDB> s(session_.handle());
    std::snprintf(s->profileName, sizeof s->profileName, "%s", name);
    s->rights = block;
    s->rightsCount = count;
  };
  std::vector<std::string> guest, stranger;
  profile("Ospite", rights, 1);
  run([&](HWND dialog) { guest = lines(dialog, IDC_EXAM_FIELDS); });
  // The same name as before but without a rights block, so the difference between the two lists
  // comes from the rights alone.
  profile("Ospite", nullptr, 0);
  run([&](HWND dialog) { stranger = lines(dialog, IDC_EXAM_FIELDS); });
  // The session lets go of the rights before they are freed, so that it does not keep a handle to
  // a released block.
  profile("Administrator", nullptr, 0);
  GlobalFree(fieldsBlock);
  GlobalFree(rights);
  EXPECT_EQ(guest, (std::vector<std::string>{"Data", "Intervallo", "Numero", "Titolo"}));
  EXPECT_TRUE(stranger.empty()) << ::testing::PrintToString(stranger);
}

TEST_F(Altoren, RemovedKeysAreNeitherShownNorCounted) {
  // The key "agile" of the title's index loses its postings.
  const std::string name = databaseFileName(dir_.path(), kCode, "find1.ind");
  std::string index = test::readFile(name);
  // An index record is the key, 20 bytes wide for the title, followed by its entry, so `at` steps
  // from key to key and at + 20 is where the entry starts.
  const size_t record = 20 + keyindex::kEntryBytes;
  bool removed = false;
  for (size_t at = 0; at + record <= index.size(); at += record) {
    if (index.compare(at, 5, "agile") == 0) {
      // Overwrites the postings of the entry with -1 and leaves the key itself in the index, so
      // the examiner still meets it while listing.
      packLong(-1, index.data() + at + 20);
      removed = true;
    }
  }
  // Tells a fixture that has no such key from an examiner that shows it.
  ASSERT_TRUE(removed);
  test::writeFile(name, index);
  std::vector<std::string> keys;
  std::string total;
  run([&](HWND dialog) {
    choose(dialog, IDC_EXAM_FIELDS, "Titolo");
    keys = lines(dialog, IDC_EXAM_KEYS);
    total = text(dialog, IDC_EXAM_TOTAL);
  });
  EXPECT_FALSE(has(keys, "agile"));
  EXPECT_TRUE(has(keys, "lavoro"));
  // The total has to agree with the lines shown, so a key that is skipped must not be counted
  // either.
  EXPECT_EQ(total, std::to_string(keys.size()));
}

TEST_F(Altoren, ALongListIsShownInPages) {
  // Five keys a page split the six numbers into 101 to 105 and 106. The variable is removed after
  // run, so that the other tests keep the usual page size.
  SetEnvironmentVariableA("TOLMERIS_KEY_LIST_PAGE", "5");
  MessageLog log;
  std::vector<std::string> first, second, back;
  std::string firstTotal, secondTotal;
  bool pagingBefore = true, pagingAfter = false;
  run([&](HWND dialog) {
    // The paging button is disabled until a field has been chosen.
    pagingBefore = IsWindowEnabled(GetDlgItem(dialog, IDC_EXAM_NEXT));
    choose(dialog, IDC_EXAM_FIELDS, "Numero");
    pagingAfter = IsWindowEnabled(GetDlgItem(dialog, IDC_EXAM_NEXT));
    first = lines(dialog, IDC_EXAM_KEYS);
    firstTotal = text(dialog, IDC_EXAM_TOTAL);
    click(dialog, IDC_EXAM_NEXT);
    second = lines(dialog, IDC_EXAM_KEYS);
    secondTotal = text(dialog, IDC_EXAM_TOTAL);
    click(dialog, IDC_EXAM_NEXT);  // no further page: a beep
    click(dialog, IDC_EXAM_PREVIOUS);
    back = lines(dialog, IDC_EXAM_KEYS);
  });
  SetEnvironmentVariableA("TOLMERIS_KEY_LIST_PAGE", nullptr);
  EXPECT_FALSE(pagingBefore);
  EXPECT_TRUE(pagingAfter);
  EXPECT_EQ(first, (std::vector<std::string>{"101", "102", "103", "104", "105"}));
  EXPECT_EQ(firstTotal, "5");
  EXPECT_EQ(second, std::vector<std::string>{"106"});
  EXPECT_EQ(secondTotal, "6");  // counted on from where the page began
  EXPECT_EQ(back, first);
  EXPECT_EQ(log.codes(), std::vector<std::string>{"S011"});
  EXPECT_EQ(log.beeps(), 1);
}

// Slows each line added to a list, so that a listing lasts long enough for
// Escape to come while it runs.
LRESULT CALLBACK slowLines(int code, WPARAM wParam, LPARAM lParam) {
  const auto* m = reinterpret_cast<const CWPSTRUCT*>(lParam);
  if (code == HC_ACTION && m->message == LB_ADDSTRING) Sleep(2);
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST_F(Altoren, EscapeStopsAListingAndKeepsItsLines) {
  std::vector<test::FixtureRecord> many;
  for (int i = 1; i <= 500; ++i)
    many.push_back({{"titolo", "N" + std::to_string(1000 + i), "01031999", "0000001500", "0000000012|0000000340"}});
  make(many);
  MessageLog log;
  size_t listed = 0;
  std::string total;
  run([&](HWND dialog) {
    // Bound to the dialog's thread, where the listing sends its messages. The module may be null
    // because the thread and the hook procedure both belong to this process.
    HHOOK hook = SetWindowsHookExA(WH_CALLWNDPROC, slowLines, nullptr, GetWindowThreadProcessId(dialog, nullptr));
    ASSERT_TRUE(hook);
    HWND fields = GetDlgItem(dialog, IDC_EXAM_FIELDS);
    // Selecting by message does not notify the dialog; the next line does that.
    SendMessageA(fields, LB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("Numero"));
    // Posted, because a sent message would hold this thread until the listing was over, and Escape
    // could not be pressed during it.
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_EXAM_FIELDS, LBN_SELCHANGE), reinterpret_cast<LPARAM>(fields));
    // Gives the listing time to begin, well short of the second it needs to finish.
    Sleep(300);
    // A click and Escape while the keys are listed: the click is dropped.
    HWND keys = GetDlgItem(dialog, IDC_EXAM_KEYS);
    PostMessageA(keys, WM_LBUTTONDOWN, 0, 0);
    PostMessageA(keys, WM_KEYDOWN, VK_ESCAPE, 0);
    // The total stays empty while keys are being listed, so its text marks the end. The wait is
    // limited to about ten seconds.
    for (int i = 0; i < 400 && text(dialog, IDC_EXAM_TOTAL).empty(); ++i) Sleep(25);
    UnhookWindowsHookEx(hook);
    listed = lines(dialog, IDC_EXAM_KEYS).size();
    total = text(dialog, IDC_EXAM_TOTAL);
  });
  // More than none and fewer than all: the listing had begun, was cut short, and kept the lines it
  // had. The total counts those lines and not the keys of the index.
  EXPECT_GT(listed, 0u);
  EXPECT_LT(listed, 500u);
  EXPECT_EQ(total, std::to_string(listed));
  EXPECT_EQ(log.codes(), std::vector<std::string>{"Q070"});
}

TEST_F(Altoren, TheRecordViewCoversTheListsUntilClosed) {
  MessageLog log;
  bool viewShown = false, fieldsHidden = false, fieldsBack = false, viewGone = false, sameRecordKept = false;
  std::string closeText, modifyText;
  run([&](HWND dialog) {
    choose(dialog, IDC_EXAM_FIELDS, "Titolo");
    choose(dialog, IDC_EXAM_KEYS, "lavoro");
    choose(dialog, IDC_EXAM_RECORDS, "2", LBN_DBLCLK);
    HWND view = GetDlgItem(dialog, IDC_EXAM_VIEW);
    viewShown = view && IsWindowVisible(view);
    fieldsHidden = !IsWindowVisible(GetDlgItem(dialog, IDC_EXAM_FIELDS));
    closeText = text(view, IDC_EXAM_CLOSE_VIEW);
    modifyText = text(view, IDC_EXAM_MODIFY);
    // The record already shown: nothing happens.
    choose(dialog, IDC_EXAM_RECORDS, "2", LBN_DBLCLK);
    // The same window handle shows that the view was left alone and not made again.
    sameRecordKept = GetDlgItem(dialog, IDC_EXAM_VIEW) == view;
    if (const char* folder = std::getenv("TOLMERIS_PICTURES")) {
      test::savePicture(dialog, std::string(folder) + "/examiner_view_ita.png");
      Sleep(2000);
    }
    SendMessageA(view, WM_COMMAND, MAKEWPARAM(IDC_EXAM_CLOSE_VIEW, BN_CLICKED), 0);
    // Leaves the dialog's thread a moment to take the view down before the test looks for it.
    Sleep(100);
    fieldsBack = IsWindowVisible(GetDlgItem(dialog, IDC_EXAM_FIELDS));
    viewGone = !GetDlgItem(dialog, IDC_EXAM_VIEW);
  });
  EXPECT_TRUE(viewShown);
  EXPECT_TRUE(fieldsHidden);
  EXPECT_TRUE(sameRecordKept);
  EXPECT_EQ(closeText, "Chiudi");
  EXPECT_EQ(modifyText, "Modifica");
  EXPECT_TRUE(fieldsBack);
  EXPECT_TRUE(viewGone);
  EXPECT_TRUE(log.codes().empty()) << ::testing::PrintToString(log.codes());
}

TEST_F(Altoren, ADeletedRecordIsNotShown) {
  auto recs = records(6);
  // Record 3, as the list begins at 0. Its values are left out of the indexes, so choosing a key
  // would not list it.
  recs[2].deleted = true;
  make(recs);
  MessageLog log;
  run([&](HWND dialog) {
    choose(dialog, IDC_EXAM_FIELDS, "Titolo");
    // The index still names record 3, as after a deletion not yet indexed.
    HWND list = GetDlgItem(dialog, IDC_EXAM_RECORDS);
    SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("3"));
    choose(dialog, IDC_EXAM_RECORDS, "3", LBN_DBLCLK);
    // Number 7 is past the last of the six records and gets the same answer as the deleted one,
    // hence Q074 twice.
    SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("7"));
    choose(dialog, IDC_EXAM_RECORDS, "7", LBN_DBLCLK);
  });
  EXPECT_EQ(log.codes(), (std::vector<std::string>{"Q074", "Q074"}));
}

using PFN_answerWith = void(WINAPI*)(LONG);

TEST_F(Altoren, ModificaHandsTheRecordToCarvix) {
  // Loaded by its full path beforehand: when the bare name carvix.dll is asked for later, Windows
  // gives the module of that name already in the process.
  HMODULE carvix = LoadLibraryA(test::buildPath("TOLMERIS_BINARY_DIR", "examiner/tests/fake_carvix/carvix.dll").c_str());
  ASSERT_TRUE(carvix);
  const auto answerWith = exported<PFN_answerWith>(carvix, "answerWith");
  // What the editor answers and what the examiner then does: 0, -1 and -2 leave the view open
  // without a message, while 1 closes it and reports Q075.
  const struct {
    LONG answer;
    bool viewStays;
    std::vector<std::string> codes;
  } cases[] = {{0, true, {}}, {-1, true, {}}, {-2, true, {}}, {1, false, {"Q075"}}};
  for (const auto& c : cases) {
    answerWith(c.answer);
    // Made anew for each case, so that a code from one answer is not counted for the next.
    MessageLog log;
    bool viewStays = false;
    LONG inHand = 0;
    run([&](HWND dialog) {
      choose(dialog, IDC_EXAM_FIELDS, "Titolo");
      choose(dialog, IDC_EXAM_KEYS, "lavoro");
      choose(dialog, IDC_EXAM_RECORDS, "5", LBN_DBLCLK);
      HWND view = GetDlgItem(dialog, IDC_EXAM_VIEW);
      SendMessageA(view, WM_COMMAND, MAKEWPARAM(IDC_EXAM_MODIFY, BN_CLICKED), 0);
      Sleep(100);
      viewStays = GetDlgItem(dialog, IDC_EXAM_VIEW) != nullptr;
      // Read while the dialog is still open; the lock ends with the lambda, before the driver
      // cancels the examiner.
      win::Locked<SessioneDB> s(session_.handle());
      inHand = s->recordInHand;
    });
    EXPECT_EQ(viewStays, c.viewStays) << c.answer;
    // The record handed over stays in the session whatever the answer was.
    EXPECT_EQ(inHand, 5) << c.answer;
    EXPECT_EQ(log.codes(), c.codes) << c.answer;
    // The lock that a saved modification left is given back.
    EXPECT_EQ(testLockLockNoWait(nullptr, session_.handle()), 1) << c.answer;
    // Gives back the lock that the check above took, so that the next case starts without one.
    unlockDB(session_.handle());
  }
  FreeLibrary(carvix);
}

using test::kTestPrintFile;
using test::printedPages;

TEST_F(Altoren, TheKeyListIsPrintedAndWithoutAPrinterSaysSo) {
  // Enough keys for more than one page.
  std::vector<test::FixtureRecord> many;
  // The numbers differ, so the field has 150 keys, while the other values are the same in every
  // record.
  for (int i = 1; i <= 150; ++i)
    many.push_back({{"titolo", "N" + std::to_string(1000 + i), "01031999", "0000001500", "0000000012|0000000340"}});
  make(many);
  MessageLog log;
  // A file left by an earlier print would satisfy the checks below even if this job wrote nothing.
  std::remove(kTestPrintFile);
  run([&](HWND dialog) {
    choose(dialog, IDC_EXAM_FIELDS, "Numero");
    click(dialog, IDC_EXAM_FREQUENCIES);
    click(dialog, IDC_EXAM_PRINT);
    // The examiner is given back after the job.
    EXPECT_TRUE(IsWindowEnabled(dialog));
  });
  EXPECT_TRUE(log.codes().empty()) << ::testing::PrintToString(log.codes());
  const std::string printed = test::readFile(kTestPrintFile);
  EXPECT_GE(printedPages(printed), 2);
  EXPECT_NE(printed.find("%%EOF"), std::string::npos);

  char device[512] = {};
  // The default printer is the "Device" entry of the "windows" section. It is saved here, deleted
  // by writing null, and put back right after the second run, so that later tests find a printer.
  GetProfileStringA("windows", "Device", "", device, sizeof device);
  WriteProfileStringA("windows", "Device", nullptr);
  // From here the log holds only what the attempt without a printer reports.
  log.clear();
  run([&](HWND dialog) {
    choose(dialog, IDC_EXAM_FIELDS, "Numero");
    click(dialog, IDC_EXAM_PRINT);
    // The examiner must be usable again after a print that could not start, too.
    EXPECT_TRUE(IsWindowEnabled(dialog));
  });
  WriteProfileStringA("windows", "Device", device);
  EXPECT_EQ(log.codes(), std::vector<std::string>{"A101"});
}

// Pictures of the examiner and its record view, into TOLMERIS_PICTURES, in
// the language TOLMERIS_PICTURE_LANGUAGE names ("Italiano", "Inglese",
// "Greco"; run in that language's locale, see the README), or in all three.
TEST_F(Altoren, DISABLED_Pictures) {
  const char* folder = std::getenv("TOLMERIS_PICTURES");
  ASSERT_TRUE(folder);
  const char* only = std::getenv("TOLMERIS_PICTURE_LANGUAGE");
  for (auto [resources, language, tag, name] : {std::tuple{"pelith.dll", kLanguageItalian, "ita", "Italiano"},
                                                std::tuple{"sanvith.dll", kLanguageEnglish, "ing", "Inglese"},
                                                std::tuple{"morvith.dll", kLanguageGreek, "gre", "Greco"}}) {
    if (only && std::string(only) != name) continue;
    // Only the resources, messages and session language change; the database stays the same, which
    // is why "Titolo" names the field in all three languages.
    open(resources, language);
    run([&](HWND dialog) {
      choose(dialog, IDC_EXAM_FIELDS, "Titolo");
      click(dialog, IDC_EXAM_FREQUENCIES);
      click(dialog, IDC_EXAM_OCCURRENCES);
      // Both boxes are ticked above, so the line has to be given with its two counts.
      choose(dialog, IDC_EXAM_KEYS, "[6, 6]\tlavoro");
      test::savePicture(dialog, std::string(folder) + "/examiner_" + tag + ".png");
      Sleep(2000);
      choose(dialog, IDC_EXAM_RECORDS, "2", LBN_DBLCLK);
      test::savePicture(dialog, std::string(folder) + "/examiner_view_" + tag + ".png");
      Sleep(2000);
    });
  }
}

}  // namespace
}  // namespace tolmeris
