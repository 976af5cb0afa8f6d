// lexara.dll under Wine: the synonym dictionaries (list and editor), the
// table dictionaries (chooser and editor), the print of a table dictionary
// and of a thesaurus through the prefix's PostScript printer, and the
// thesauri attached to each database. Dialogs are driven from another
// thread, as a user would.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "attached_thesauri.h"
#include "database_builder.h"
#include "dictionary_list.h"
#include "lexara.h"
#include "table_dictionary.h"
#include "test_support.h"
#include "thesauri_test_support.h"
#include "thesaurus_header.h"
#include "tolmeris/field_types.h"
#include "tolmeris/notelk.h"
#include "tolmeris/paths.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/thesaurus_file.h"
#include "tolmeris/win/global_memory.h"
#include "tree_editor_driver.h"
#include "dialog_driver.h"
#include "win_test_support.h"

using namespace tolmeris;
using namespace tolmeris::test::tree_editor;
using tolmeris::test::eventually;
using tolmeris::test::findDialog;
using tolmeris::test::runDriven;
using test::bytes;

namespace {

// Where the printer's output is read back. The print tests delete it first, so pages of an earlier
// run are not counted.
constexpr char kPrintFile[] = "T:\\print\\tolmeris.ps";

// The answers of the next boxes (each box takes one, in turn).
void answers(const char* list) {
  // The variable belongs to the whole process, so a script can set it from its own thread while
  // the dialog runs on the other.
  SetEnvironmentVariableA("TOLMERIS_MESSAGE_ANSWERS", list);
}

// `id` is a control the wanted dialog contains, which is how a list is told from the editor opened
// over it. Gives null when the wait runs out, so callers assert on the result.
HWND waitFor(DWORD thread, int id) {
  HWND found = nullptr;
  eventually([&] { return (found = findDialog(thread, id)) != nullptr; });
  return found;
}

// The dialogs live in this process, though on another thread, so the buffer's address can go
// straight into the message.
std::vector<std::string> items(HWND list, bool combo = false) {
  std::vector<std::string> out;
  const LRESULT n = SendMessageA(list, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    char text[256] = {};
    SendMessageA(list, combo ? CB_GETLBTEXT : LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
    out.push_back(text);
  }
  return out;
}

// Selects `text` in a list box or combo box and tells the dialog, as a click does.
void choose(HWND dialog, int id, const std::string& text, bool combo = false) {
  HWND list = GetDlgItem(dialog, id);
  const auto all = items(list, combo);
  // Compares exactly, case included, because lists here may hold both "legge" and "Legge". The
  // position found is the control's own index, as items() reads the entries in order.
  const auto at = std::find(all.begin(), all.end(), text);
  // A failed assertion leaves this helper but not the script that called it.
  ASSERT_NE(at, all.end()) << text;
  SendMessageA(list, combo ? CB_SETCURSEL : LB_SETCURSEL, at - all.begin(), 0);
  // Setting the selection by message sends no notification to the parent, so it is sent by hand;
  // without it the dialog would not react to the choice.
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, combo ? CBN_SELCHANGE : LBN_SELCHANGE),
               reinterpret_cast<LPARAM>(list));
}

int pagesIn(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  const std::string text = s.str();
  int pages = 0;
  // The colon keeps the "%%Pages:" total from being counted as a page. A file that does not exist
  // reads as empty text and gives 0, which the cancelled print relies on.
  for (size_t at = text.find("%%Page:"); at != std::string::npos; at = text.find("%%Page:", at + 1)) ++pages;
  return pages;
}

std::string group(std::string_view text, int32_t status = 0) {
  // Two numbers, the text's length and a status, then the text without a terminator: "casa|dimora"
  // is preceded by 11 and 0.
  return test::longs({static_cast<int32_t>(text.size()), status}) + std::string(text);
}

// What goes with one language: the library of dialog templates, the session's language code, the
// message file, and the name by which the picture tests select it.
struct Language {
  const char* set;
  int32_t code;
  const char* messages;
  const char* name;
};
constexpr Language kLanguages[] = {{"pelith.dll", kLanguageItalian, "fmsgita.fus", "Italiano"},
                                   {"sanvith.dll", kLanguageEnglish, "fmsging.fus", "Inglese"},
                                   {"morvith.dll", kLanguageGreek, "fmsggre.fus", "Greco"}};

// Gives each test lexara.dll freshly loaded, a temporary database root with its tolm_000 folder,
// and a session pointing at them. Scripts run on a second thread while the dialog's modal loop
// runs on the test's own.
class Dictionaries : public ::testing::Test {
 protected:
  void SetUp() override { start(kLanguages[0]); }
  // Kept apart from SetUp so that a derived fixture can start in another language. The message
  // file, the roots and the language are in place before CaricaTabella is called at the end.
  void start(const Language& language) {
    module_ = LoadLibraryA("lexara.dll");
    ASSERT_TRUE(module_);
    CreateDirectoryA(dir_.file("tolm_000").c_str(), nullptr);
    test::writeFile(system(language.messages), test::readFile(test::builtSystemFile(language.messages)));
    session_.setDatabaseRoot(dir_.path());
    session_.setLocalRoot(dir_.file("local"));
    session_.setLanguage(language.code);
    resources_ = LoadLibraryA(language.set);
    ASSERT_TRUE(resources_);
    // The lock is a temporary that ends with this statement, so the session block is not held
    // while the dialogs use it.
    win::Locked<SessioneDB>(session_.handle())->resourceLibrary = resources_;
    ASSERT_GT(CaricaTabella(nullptr, session_.handle()), 0);
  }
  void TearDown() override {
    // Either handle may be null when start() stopped at a failed assertion.
    if (resources_) FreeLibrary(resources_);
    if (module_) FreeLibrary(module_);
  }
  template <typename F>
  F get(const char* name) {
    // Goes through void* because a direct cast between unrelated function types draws a compiler
    // warning. A name that is not exported gives null, and the callers do not check before
    // calling.
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
  }
  std::string system(const std::string& name) { return dir_.file("tolm_000") + "\\" + name; }
  bool exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

  // Two databases: "Leggi" with table fields, "Vuoto" without.
  void writeDatabases() {
    // Keeps the fixture's default code and name, which the tests address as code 1 and "Leggi".
    // "Tipo atto" is field 2 with width 8, hence the file "ft2.tab" and the 8 passed to
    // tableBytes.
    test::FixtureDatabase leggi;
    leggi.fields = {test::field(1, "Titolo", "TIT", kAlphanumeric, 200), test::field(2, "Tipo atto", "TIP", kTable, 8),
                    test::field(3, "Materie", "MAT", kTableMulti, 12)};
    test::writeFixtureDatabase(dir_.path(), leggi);
    test::FixtureDatabase vuoto;
    vuoto.code = 2;
    vuoto.name = "Vuoto";
    vuoto.fields = test::standardFields();
    test::writeFixtureDatabase(dir_.path(), vuoto);
  }
  std::string databaseFile(int code, const std::string& name) { return databaseFileName(dir_.path(), code, name); }

  // Runs `call` on this thread while `script` drives its dialogs from another.
  template <typename Call>
  INT_PTR run(Call call, const std::function<void(DWORD thread)>& script) {
    return runDriven(call, script);
  }
  INT_PTR runSynonyms(const std::function<void(DWORD)>& script) {
    auto sinonimi = get<PFN_sinonimi>("sinonimi");
    return run([&] { return sinonimi(nullptr, session_.handle()); }, script);
  }
  INT_PTR runDialog(const char* name, const char* procedure, const std::function<void(DWORD)>& script) {
    // The procedure comes from lexara.dll but the template from the language library, so both must
    // be loaded. The session handle reaches the procedure as the dialog's initial parameter.
    auto proc = get<DLGPROC>(procedure);
    return run(
        [&] { return DialogBoxParamA(resources_, name, nullptr, proc, reinterpret_cast<LPARAM>(session_.handle())); },
        script);
  }

  test::TempDir dir_;
  test::Session session_;
  HMODULE module_ = nullptr;
  HMODULE resources_ = nullptr;
};

TEST_F(Dictionaries, ExportsTemplatesAndPictures) {
  for (const char* name : {"sinonimi", "thsDefinProc", "SceltaTabProc", "DizioDlgProc", "StampaDizioProc", "AbortDlg",
                           "AbortProc", "ImpThesProc"})
    EXPECT_TRUE(GetProcAddress(module_, name)) << name;
  // The pictures are looked up in lexara.dll itself, unlike the templates below, which each
  // language library must carry.
  for (const char* name : {"insert", "delete", "clear"}) {
    HBITMAP picture = LoadBitmapA(module_, name);
    EXPECT_TRUE(picture) << name;
    if (picture) DeleteObject(picture);
  }
  for (const Language& l : kLanguages) {
    // The first library is already loaded by the fixture; loading it again adds a reference, and
    // the FreeLibrary below gives back just that one.
    HMODULE set = LoadLibraryA(l.set);
    ASSERT_TRUE(set) << l.set;
    // The lookup names the dialog resource type, so a resource of another type under the same name
    // would not pass.
    for (const char* name :
         {"SinonimiProc", "thsDefin", "SceltaTabBox2", "DizioBox", "StampaDizioProc", "ImpThesProc", "AbortDlg"})
      EXPECT_TRUE(FindResourceA(set, name, MAKEINTRESOURCEA(5))) << l.set << " " << name;
    FreeLibrary(set);
  }
}

// Menu 260: a new synonym dictionary, three groups typed in, one refused for
// a word another group holds in another case, one replaced; OK writes the
// working copy over the dictionary.
TEST_F(Dictionaries, SynonymDictionaryIsMadeEditedAndSaved) {
  test::MessageLog log;
  std::vector<std::string> words, refused;
  const INT_PTR result = runSynonyms([&](DWORD thread) {
    HWND list = waitFor(thread, IDC_THS_LIST);
    ASSERT_TRUE(list);
    type(list, IDC_THS_NEW_NAME, "Sinonimi");
    click(list, IDC_THS_NEW);
    HWND editor = waitFor(thread, IDC_SYN_WORDS);
    ASSERT_TRUE(editor);
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(editor, IDC_SYN_PRINT)));
    for (const char* w : {"casa", "abitazione", "dimora"}) {
      type(editor, IDC_SYN_WORD, w);
      press(editor, IDC_SYN_INSERT);
    }
    press(editor, IDC_SYN_NEW_GROUP);
    for (const char* w : {"auto", "vettura"}) {
      type(editor, IDC_SYN_WORD, w);
      press(editor, IDC_SYN_INSERT);
    }
    press(editor, IDC_SYN_NEW_GROUP);
    type(editor, IDC_SYN_WORD, "mare");
    press(editor, IDC_SYN_INSERT);
    type(editor, IDC_SYN_WORD, "oceano");  // left in the edit: taken with two characters or more
    press(editor, IDC_SYN_NEW_GROUP);
    // Forgets what was logged while the first three groups were made, so the check at the end sees
    // just the refusal.
    log.clear();
    type(editor, IDC_SYN_WORD, "Fiume");
    press(editor, IDC_SYN_INSERT);
    // "casa" is in the first group, so this word clashes without regard to case and the whole
    // group is refused, "Fiume" included.
    type(editor, IDC_SYN_WORD, "CASA");
    press(editor, IDC_SYN_INSERT);
    press(editor, IDC_SYN_NEW_GROUP);  // "S023": kept as it was
    refused = items(GetDlgItem(editor, IDC_SYN_GROUP));
    // Empties the refused group, so that its words do not carry over into the next edit.
    press(editor, IDC_SYN_CLEAR);
    // Choosing a word brings up the group that holds it. Adding "macchina" and replacing then
    // changes that group instead of making a new one.
    choose(editor, IDC_SYN_WORDS, "vettura", true);
    EXPECT_EQ(items(GetDlgItem(editor, IDC_SYN_GROUP)), (std::vector<std::string>{"auto", "vettura"}));
    type(editor, IDC_SYN_WORD, "macchina");
    press(editor, IDC_SYN_INSERT);
    press(editor, IDC_SYN_REPLACE);
    words = items(GetDlgItem(editor, IDC_SYN_WORDS), true);
    // OK with the focus away from the word's edit saves (in it, it adds the word).
    SendMessageA(editor, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(editor, IDC_SYN_NEW_GROUP)), TRUE);
    click(editor, IDOK);
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(log.codes(), std::vector<std::string>{"S023"});
  // Sorted, although "Fiume" was typed first.
  EXPECT_EQ(refused, (std::vector<std::string>{"CASA", "Fiume"}));
  // Neither "CASA" nor "Fiume" appears: a refused group adds nothing to the word list.
  EXPECT_EQ(words, (std::vector<std::string>{"abitazione", "auto", "casa", "dimora", "macchina", "mare", "oceano",
                                             "vettura"}));
  const auto entries = thesauri::readDictionaryList(bytes(test::readFile(system("tabdict.ths"))));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].kind, thesaurus::kKindSynonyms);
  // A replaced group is not rewritten in place: its old record stays second with status -1, and
  // the new version follows at the end. Within a group the words are sorted, so "casa",
  // "abitazione", "dimora" is stored as "abitazione|casa|dimora".
  const std::string expected = group("abitazione|casa|dimora") + group("auto|vettura", -1) + group("mare|oceano") +
                               group("auto|macchina|vettura");
  EXPECT_EQ(test::readFile(system("sino_001.ths")), expected);
}

TEST_F(Dictionaries, AnnullaLeavesTheSynonymDictionaryAsItWas) {
  test::writeFile(system("tabdict.ths"), thesaurus::listRecord("Sinonimi", 2, "sino_001.ths"));
  const std::string before = group("casa|dimora") + group("auto|vettura");
  test::writeFile(system("sino_001.ths"), before);
  test::MessageLog log;
  std::vector<std::string> words;
  runSynonyms([&](DWORD thread) {
    HWND list = waitFor(thread, IDC_THS_LIST);
    ASSERT_TRUE(list);
    choose(list, IDC_THS_LIST, "Sinonimi");
    click(list, IDC_THS_OPEN);
    HWND editor = waitFor(thread, IDC_SYN_WORDS);
    ASSERT_TRUE(editor);
    words = items(GetDlgItem(editor, IDC_SYN_WORDS), true);
    // One group is added and another removed, so cancelling has to drop both kinds of change.
    type(editor, IDC_SYN_WORD, "mare");
    press(editor, IDC_SYN_INSERT);
    type(editor, IDC_SYN_WORD, "oceano");
    press(editor, IDC_SYN_INSERT);
    press(editor, IDC_SYN_NEW_GROUP);
    choose(editor, IDC_SYN_WORDS, "casa", true);
    answers("6");  // Yes to "S027"
    press(editor, IDC_SYN_REMOVE_GROUP);
    click(editor, IDCANCEL);
  });
  EXPECT_EQ(words, (std::vector<std::string>{"auto", "casa", "dimora", "vettura"}));
  // Compared byte for byte, which would also show a record marked as replaced or a changed order.
  EXPECT_EQ(test::readFile(system("sino_001.ths")), before);
}

// Menu 262: a database without table fields shows none; the table field of
// another is edited: a duplicate beeps, the same value in another case is
// taken, "-" removes; Ok writes the list in the list's order.
TEST_F(Dictionaries, TableDictionaryIsChosenEditedAndWritten) {
  writeDatabases();
  const std::string table = databaseFile(1, "ft2.tab");
  test::writeFile(table, thesauri::tableBytes({"legge", "decreto", "parere"}, 8));
  test::MessageLog log;
  std::vector<std::string> fieldsOfVuoto, fieldsOfLeggi, shown;
  // Turns 1 only when the script has got past the closing of the editor, so a script that ended
  // early is noticed.
  INT_PTR edited = -1;
  runDialog("SceltaTabBox2", "SceltaTabProc", [&](DWORD thread) {
    HWND chooser = waitFor(thread, IDC_TAB_FIELDS);
    ASSERT_TRUE(chooser);
    // "Vuoto" is chosen before "Leggi" so that the field list has to be filled again, and the
    // session's code and name have to follow the second choice.
    choose(chooser, IDC_TAB_DATABASES, "Vuoto");
    fieldsOfVuoto = items(GetDlgItem(chooser, IDC_TAB_FIELDS));
    choose(chooser, IDC_TAB_DATABASES, "Leggi");
    fieldsOfLeggi = items(GetDlgItem(chooser, IDC_TAB_FIELDS));
    choose(chooser, IDC_TAB_FIELDS, "Tipo atto");
    click(chooser, IDOK);
    HWND editor = waitFor(thread, IDC_DIZ_VALUES);
    ASSERT_TRUE(editor);
    shown = items(GetDlgItem(editor, IDC_DIZ_VALUES));
    char name[64] = {};
    GetDlgItemTextA(editor, IDC_DIZ_DATABASE, name, sizeof name);
    EXPECT_STREQ(name, "Leggi");
    GetDlgItemTextA(editor, IDC_DIZ_FIELD, name, sizeof name);
    EXPECT_STREQ(name, "Tipo atto");
    // From here on only the beeps of the edits below count; one is expected, for the exact
    // duplicate.
    log.clear();
    type(editor, IDC_DIZ_VALUE, "legge");
    press(editor, IDC_DIZ_ADD);  // a beep
    // The trailing blanks are dropped and "Legge" is kept beside "legge", since only an identical
    // value counts as a duplicate.
    type(editor, IDC_DIZ_VALUE, "Legge   ");
    press(editor, IDC_DIZ_ADD);
    type(editor, IDC_DIZ_VALUE, "circolare");  // cut at 8 by the edit
    press(editor, IDC_DIZ_ADD);
    choose(editor, IDC_DIZ_VALUES, "parere");
    press(editor, IDC_DIZ_REMOVE);
    EXPECT_EQ(log.beeps(), 1);
    click(editor, IDOK);
    // The chooser is still open beneath the editor, so it is cancelled only when the editor's
    // window is gone.
    eventually([&] { return !IsWindow(editor); });
    edited = 1;
    click(chooser, IDCANCEL);
  });
  EXPECT_EQ(edited, 1);
  EXPECT_TRUE(fieldsOfVuoto.empty());
  // In alphabetical order, not by field number: "Materie" is field 3 and "Tipo atto" field 2.
  EXPECT_EQ(fieldsOfLeggi, (std::vector<std::string>{"Materie", "Tipo atto"}));
  EXPECT_EQ(shown, (std::vector<std::string>{"decreto", "legge", "parere"}));
  // The list box sorts regardless of case; the file follows the list.
  const std::string written = test::readFile(table);
  const auto values = thesauri::tableValues(written, 8);
  // Three values, two added and one removed leave four, and four records of 8 bytes make the 32
  // checked next.
  EXPECT_EQ(values.size(), 4u);
  EXPECT_EQ(written.size(), 32u);
  for (const char* v : {"circolar", "decreto", "legge", "Legge"})
    EXPECT_NE(std::find(values.begin(), values.end(), v), values.end()) << v;
  // The session stays on the database chosen, its code and name together.
  const SessioneDB s = session_.fields();
  EXPECT_EQ(s.databaseCode, 1);
  EXPECT_STREQ(s.databaseName, "Leggi");
}

TEST_F(Dictionaries, TableEliminaThenAnnullaLeavesNoFile) {
  writeDatabases();
  const std::string table = databaseFile(1, "ft2.tab");
  test::writeFile(table, thesauri::tableBytes({"legge"}, 8));
  test::MessageLog log("6");  // Yes to "S024"
  runDialog("SceltaTabBox2", "SceltaTabProc", [&](DWORD thread) {
    HWND chooser = waitFor(thread, IDC_TAB_FIELDS);
    ASSERT_TRUE(chooser);
    // No database is chosen first, so this also relies on the chooser opening with the fields of
    // "Leggi" shown.
    choose(chooser, IDC_TAB_FIELDS, "Tipo atto");
    click(chooser, IDOK);
    HWND editor = waitFor(thread, IDC_DIZ_VALUES);
    ASSERT_TRUE(editor);
    press(editor, IDC_DIZ_DELETE);
    EXPECT_TRUE(items(GetDlgItem(editor, IDC_DIZ_VALUES)).empty());
    // Cancelling does not undo the confirmed deletion: the file must still be gone afterwards.
    click(editor, IDCANCEL);
    eventually([&] { return !IsWindow(editor); });
    click(chooser, IDCANCEL);
  });
  EXPECT_FALSE(exists(table));
}

// Stampa of a table dictionary goes to the default printer (the prefix's
// PostScript printer): a page for a short list, more for a long one.
TEST_F(Dictionaries, TablePrintLandsOnThePrinter) {
  writeDatabases();
  const std::string table = databaseFile(1, "ft2.tab");
  // Ten values must fit on one page; for 300 only a lower bound of three pages is checked.
  for (const size_t count : {size_t{10}, size_t{300}}) {
    std::vector<std::string> values;
    // Runs from "v1000" to at most "v1299", so the values are all distinct and fit the width of 8.
    for (size_t i = 0; i < count; ++i) values.push_back("v" + std::to_string(1000 + i));
    test::writeFile(table, thesauri::tableBytes(values, 8));
    std::remove(kPrintFile);
    test::MessageLog log;
    runDialog("SceltaTabBox2", "SceltaTabProc", [&](DWORD thread) {
      HWND chooser = waitFor(thread, IDC_TAB_FIELDS);
      ASSERT_TRUE(chooser);
      choose(chooser, IDC_TAB_FIELDS, "Tipo atto");
      click(chooser, IDOK);
      HWND editor = waitFor(thread, IDC_DIZ_VALUES);
      ASSERT_TRUE(editor);
      press(editor, IDC_DIZ_PRINT);
      EXPECT_TRUE(IsWindowEnabled(editor));
      click(editor, IDCANCEL);
      eventually([&] { return !IsWindow(editor); });
      click(chooser, IDCANCEL);
    });
    EXPECT_TRUE(log.codes().empty()) << count;
    if (count == 10)
      EXPECT_EQ(pagesIn(kPrintFile), 1);
    else
      EXPECT_GE(pagesIn(kPrintFile), 3);
  }
}

// "&Stampa ..." of the tree editor: the printer and the page numbers chosen
// in "StampaDizioProc"; Annulla prints nothing.
TEST_F(Dictionaries, ThesaurusPrintLandsOnThePrinter) {
  test::writeFile(system("tabdict.ths"), thesaurus::listRecord("Materie", 1, "dict_001.ths"));
  // After its text each term gives the index of its parent (-1 at the top), its depth from 1 and
  // its place among its siblings: "Penale" is the second child of term 0, "Diritto".
  const std::vector<thesaurus::Term> terms = {
      {"Diritto", -1, 1, 1}, {"Civile", 0, 2, 1}, {"Famiglia", 1, 3, 1}, {"Penale", 0, 2, 2}, {"Economia", -1, 1, 2}};
  test::writeFile(system("dict_001.ths"),
                  thesaurus::writeThesaurus(terms, thesauri::thesaurusHeader("Materie", {1, 12, 2026})));
  auto thesauriCall = get<PFN_thesauri>("thesauri");
  // Cancelled first, then printed. Both rounds open the same thesaurus, so cancelling the editor
  // in the first has to leave it fit to open again.
  for (const bool print : {false, true}) {
    std::remove(kPrintFile);
    test::MessageLog log;
    std::vector<std::string> printers;
    run([&] { return thesauriCall(nullptr, session_.handle()); },
        [&](DWORD thread) {
          HWND list = waitFor(thread, IDC_THS_LIST);
          ASSERT_TRUE(list);
          choose(list, IDC_THS_LIST, "Materie");
          click(list, IDC_THS_OPEN);
          HWND editor = waitFor(thread, IDC_TREE_TERM);
          ASSERT_TRUE(editor);
          click(editor, IDC_TREE_PRINT);
          HWND settings = waitFor(thread, IDC_PRN_PRINTERS);
          ASSERT_TRUE(settings);
          printers = items(GetDlgItem(settings, IDC_PRN_PRINTERS), true);
          press(settings, IDC_PRN_NUMBERS);
          EXPECT_EQ(SendDlgItemMessageA(settings, IDC_PRN_NUMBERS, BM_GETCHECK, 0, 0), BST_CHECKED);
          click(settings, print ? IDOK : IDCANCEL);
          eventually([&] { return !IsWindow(settings); });
          // The settings window closing does not show that printing has ended; the pause leaves
          // time for the output before the editor is cancelled.
          Sleep(300);
          click(editor, IDCANCEL);
        });
    EXPECT_FALSE(printers.empty());
    EXPECT_EQ(log.codes(), std::vector<std::string>{"S018"});  // the thesaurus opened for editing
    EXPECT_EQ(pagesIn(kPrintFile), print ? 1 : 0) << print;
  }
}

// Command 278: each database's synonym dictionary and thesaurus; OK writes
// the 60-byte files (none for a database with neither), Annulla nothing.
TEST_F(Dictionaries, ThesauriAreAttachedToEachDatabase) {
  writeDatabases();
  // Two synonym dictionaries (kind 2) with a thesaurus (kind 1) between them, so each view of the
  // dialog has something to leave out. One name takes the full 30 characters.
  test::writeFile(system("tabdict.ths"), thesaurus::listRecord("Sinonimi", 2, "sino_001.ths") +
                                             thesaurus::listRecord("Materie", 1, "dict_002.ths") +
                                             thesaurus::listRecord(std::string(30, 'L'), 2, "sino_003.ths"));
  const std::string leggi = databaseFile(1, "locths.ths"), vuoto = databaseFile(2, "locths.ths");
  test::writeFile(vuoto, thesauri::attachedBytes({"Sinonimi", ""}));
  // The cancelled round comes first and must leave the files alone, so the round that ends with OK
  // starts from the same state.
  for (const bool ok : {false, true}) {
    test::MessageLog log("1,1,6");  // the two "Q040", then Yes to "S084"
    std::vector<std::string> synonyms, hierarchy;
    const INT_PTR result = runDialog("ImpThesProc", "ImpThesProc", [&](DWORD thread) {
      HWND d = waitFor(thread, IDC_ATT_THESAURI);
      ASSERT_TRUE(d);
      synonyms = items(GetDlgItem(d, IDC_ATT_THESAURI));
      choose(d, IDC_ATT_DATABASES, "Leggi");
      choose(d, IDC_ATT_THESAURI, std::string(30, 'L'));
      press(d, IDC_ATT_ATTACH);
      press(d, IDC_ATT_HIERARCHY);
      hierarchy = items(GetDlgItem(d, IDC_ATT_THESAURI));
      choose(d, IDC_ATT_THESAURI, "Materie");
      press(d, IDC_ATT_ATTACH);
      press(d, IDC_ATT_SYNONYMS);  // the choice made before the switch is kept
      // Index 1 is the name of 30 letters attached before the switch to the thesauri and back.
      EXPECT_EQ(SendDlgItemMessageA(d, IDC_ATT_THESAURI, LB_GETCURSEL, 0, 0), 1);
      choose(d, IDC_ATT_DATABASES, "Vuoto");
      // Index 0 is "Sinonimi", read from the file written for "Vuoto" before the dialog opened.
      EXPECT_EQ(SendDlgItemMessageA(d, IDC_ATT_THESAURI, LB_GETCURSEL, 0, 0), 0);
      press(d, IDC_ATT_CLEAR);
      click(d, ok ? IDOK : IDCANCEL);
    });
    EXPECT_EQ(result, ok ? 1 : 0);
    // "Sinonimi" comes before the L's: the list follows the order of the records in tabdict.ths
    // and is not sorted.
    EXPECT_EQ(synonyms, (std::vector<std::string>{"Sinonimi", std::string(30, 'L')}));
    EXPECT_EQ(hierarchy, std::vector<std::string>{"Materie"});
    // The same in both rounds, since the questions come while attaching and clearing, before OK or
    // Annulla is clicked.
    EXPECT_EQ(log.codes(), (std::vector<std::string>{"Q040", "Q040", "S084"}));
    if (!ok) {
      EXPECT_FALSE(exists(leggi));
      EXPECT_EQ(test::readFile(vuoto), thesauri::attachedBytes({"Sinonimi", ""}));
    } else {
      // The 30 letters fill the first half with no NUL; "Materie" takes 7 bytes and 23 NULs pad
      // the second half, 60 in all.
      EXPECT_EQ(test::readFile(leggi), std::string(30, 'L') + "Materie" + std::string(23, '\0'));
      EXPECT_FALSE(exists(vuoto));
    }
  }
}

// Not a test: how long the editor takes to open a dictionary of 50,000
// groups of three words under Wine (the figure that bench/dictionary_bench
// leaves out: the word list filled). Run with --gtest_also_run_disabled_tests
// --gtest_filter=*LargeDictionary*.
TEST_F(Dictionaries, DISABLED_LargeDictionaryOpensInTime) {
  test::writeFile(system("tabdict.ths"), thesaurus::listRecord("Grande", 2, "sino_001.ths"));
  std::string file;
  for (int g = 0; g < 50000; ++g) {
    const std::string n = std::to_string(g);
    // The number makes the three words of each group unique, so 50,000 groups give the 150,000
    // entries expected below.
    file += group("parola" + n + "|sinonimo" + n + "|termine" + n);
  }
  test::writeFile(system("sino_001.ths"), file);
  test::MessageLog log;
  double seconds = 0;
  size_t words = 0;
  runSynonyms([&](DWORD thread) {
    HWND list = waitFor(thread, IDC_THS_LIST);
    ASSERT_TRUE(list);
    choose(list, IDC_THS_LIST, "Grande");
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    // Started before the click, so the figure covers reading the file and filling the word list,
    // plus the delay of the polling.
    QueryPerformanceCounter(&start);
    click(list, IDC_THS_OPEN);
    HWND editor = nullptr;
    // Waits longer than waitFor does, so that a slow opening is measured instead of failing. The
    // time is only printed; the word count is what the test checks.
    ASSERT_TRUE(eventually([&] { return (editor = findDialog(thread, IDC_SYN_WORDS)) != nullptr; }, 60));
    QueryPerformanceCounter(&end);
    seconds = double(end.QuadPart - start.QuadPart) / double(frequency.QuadPart);
    words = static_cast<size_t>(SendDlgItemMessageA(editor, IDC_SYN_WORDS, CB_GETCOUNT, 0, 0));
    click(editor, IDCANCEL);
  });
  std::printf("synonym editor opened on 50000 groups (%zu words) in %.2f s (target 2)\n", words, seconds);
  EXPECT_EQ(words, 150000u);
}

// Not a test: pictures of the dialogs for people to look at. Run
//   dictionary_dialogs_test --gtest_also_run_disabled_tests --gtest_filter=*Pictures*
// with TOLMERIS_PICTURES set to a folder of the machine that runs Wine and
// TOLMERIS_PICTURE_LANGUAGE to Italiano, Inglese or Greco (with the harness's
// TOLMERIS_LANGUAGE the same); it saves <language>_<dialog>.png there.
class DictionaryPictures : public Dictionaries {
 protected:
  // Replaces the base SetUp instead of calling it, because start() must run once, with the
  // language asked for.
  void SetUp() override {
    const char* language = std::getenv("TOLMERIS_PICTURE_LANGUAGE");
    language_ = language ? language : "Italiano";
    for (const Language& l : kLanguages) {
      if (language_ == l.name) start(l);
    }
    // A name that matches no language falls back to the first one; the picture files still carry
    // the name as it was given.
    if (!module_) start(kLanguages[0]);
  }
  void picture(HWND dialog, const char* name) {
    UpdateWindow(dialog);
    Sleep(300);
    const char* folder = std::getenv("TOLMERIS_PICTURES");
    const std::string file = std::string(folder ? folder : "/tmp") + "/" + language_ + "_" + name + ".png";
    // The same file seen from inside Wine, where drive Z: stands by default for the host's root:
    // "/tmp/a.png" becomes "Z:\tmp\a.png". savePicture takes the host's form, the Windows calls
    // this one.
    std::string seen = "Z:" + file;
    std::replace(seen.begin(), seen.end(), '/', '\\');
    // Removes an earlier picture, so that the wait below ends only when a new one has been
    // written.
    DeleteFileA(seen.c_str());
    test::savePicture(dialog, file);
    EXPECT_TRUE(eventually([&] { return exists(seen); }, 20)) << file;
  }
  std::string language_;
};

TEST_F(DictionaryPictures, DISABLED_DialogsOfTheDictionaries) {
  writeDatabases();
  test::writeFile(system("tabdict.ths"), thesaurus::listRecord("Sinonimi", 2, "sino_001.ths") +
                                             thesaurus::listRecord("Materie", 1, "dict_002.ths"));
  test::writeFile(system("sino_001.ths"), group("casa|dimora|abitazione") + group("auto|vettura"));
  test::writeFile(databaseFile(1, "ft2.tab"), thesauri::tableBytes({"legge", "decreto", "parere"}, 8));
  test::MessageLog log;
  runSynonyms([&](DWORD thread) {
    HWND list = waitFor(thread, IDC_THS_LIST);
    ASSERT_TRUE(list);
    choose(list, IDC_THS_LIST, "Sinonimi");
    picture(list, "SinonimiProc");
    click(list, IDC_THS_OPEN);
    HWND editor = waitFor(thread, IDC_SYN_WORDS);
    ASSERT_TRUE(editor);
    choose(editor, IDC_SYN_WORDS, "casa", true);
    // Typed but not inserted, so that the picture shows a word in the edit field; cancelling then
    // drops it.
    type(editor, IDC_SYN_WORD, "residenza");
    picture(editor, "thsDefin");
    click(editor, IDCANCEL);
  });
  runDialog("SceltaTabBox2", "SceltaTabProc", [&](DWORD thread) {
    HWND chooser = waitFor(thread, IDC_TAB_FIELDS);
    ASSERT_TRUE(chooser);
    picture(chooser, "SceltaTabBox2");
    choose(chooser, IDC_TAB_FIELDS, "Tipo atto");
    click(chooser, IDOK);
    HWND editor = waitFor(thread, IDC_DIZ_VALUES);
    ASSERT_TRUE(editor);
    type(editor, IDC_DIZ_VALUE, "sentenza");
    picture(editor, "DizioBox");
    click(editor, IDCANCEL);
    eventually([&] { return !IsWindow(editor); });
    click(chooser, IDCANCEL);
  });
  runDialog("ImpThesProc", "ImpThesProc", [&](DWORD thread) {
    HWND d = waitFor(thread, IDC_ATT_THESAURI);
    ASSERT_TRUE(d);
    choose(d, IDC_ATT_THESAURI, "Sinonimi");
    picture(d, "ImpThesProc");
    click(d, IDCANCEL);
  });
  auto proc = get<DLGPROC>("StampaDizioProc");
  // This dialog gets a pointer to its settings instead of the session handle, so runDialog does
  // not fit. The members must agree in type and order with what StampaDizioProc expects, as the
  // pointer passes through an untyped parameter.
  struct {
    bool numbering = false;
    std::string printer;
  } settings;
  run(
      [&] {
        return DialogBoxParamA(resources_, "StampaDizioProc", nullptr, proc, reinterpret_cast<LPARAM>(&settings));
      },
      [&](DWORD thread) {
        HWND d = waitFor(thread, IDC_PRN_PRINTERS);
        ASSERT_TRUE(d);
        picture(d, "StampaDizioProc");
        click(d, IDCANCEL);
      });
}

}  // namespace
