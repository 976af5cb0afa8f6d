// lexara.dll under Wine: its exports, the list of thesauri, the tree editor
// on a new and on an opened thesaurus, the second set of entry points, the
// wait for a thesaurus another administrator edits, and MsgDlgProc on a test
// template. Dialogs are driven from another thread, as a user would.
#include <gtest/gtest.h>
#include <windows.h>
// These need windows.h before them.
#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "dictionary_list.h"
#include "lexara.h"
#include "test_support.h"
#include "thesauri_test_support.h"
#include "thesaurus_header.h"
#include "thesaurus_store.h"
#include "tolmeris/notelk.h"
#include "tolmeris/paths.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/win32_file_system.h"
#include "tree_editor_driver.h"
#include "dialog_driver.h"
#include "win_test_support.h"

using namespace tolmeris;
using namespace tolmeris::test::tree_editor;
using tolmeris::test::eventually;
using tolmeris::test::findDialog;
using tolmeris::test::runDriven;
using test::bytes;
using thesaurus::Term;

namespace {

// The template lives in the test program, not in lexara.dll, so the dialogs made from it take
// GetModuleHandleA(nullptr) as their instance.
constexpr int kMsgTestTemplate = 100;  // lexara_test.rc
// This id also serves to recognize the box: findDialog looks for a dialog that has this control.
constexpr int kMsgTestButton = IDCANCEL;

// The answers of the next boxes (each box takes one, in turn).
void answers(const char* list) {
  // The numbers in the list are the Win32 button ids: 1 is OK, 2 Cancel, 6 Yes and 7 No. The
  // variable belongs to the process, so it must be set before the action that opens the box.
  SetEnvironmentVariableA("TOLMERIS_MESSAGE_ANSWERS", list);
}

// If the handle is no list box the count is not positive and the result is empty. LB_GETTEXT takes
// no buffer size, so the 64 bytes must hold the longest name a test puts in the list.
std::vector<std::string> listItems(HWND list) {
  std::vector<std::string> items;
  const LRESULT n = SendMessageA(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    char text[64] = {};
    SendMessageA(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
    items.push_back(text);
  }
  return items;
}
// An unknown name clears the selection with -1, so a later Open or Delete acts on nothing instead
// of on an earlier choice. LB_SETCURSEL sends the dialog no selection notice.
void selectName(HWND dialog, int id, const std::string& name) {
  HWND list = GetDlgItem(dialog, id);
  const auto items = listItems(list);
  const auto at = std::find(items.begin(), items.end(), name);
  SendMessageA(list, LB_SETCURSEL, at == items.end() ? -1 : at - items.begin(), 0);
}

// The term goes under the item selected in the tree, so callers select the parent first. In these
// tests press is used where the dialog stays open, and click where the action closes it or opens
// another one.
void addTerm(HWND dialog, const std::string& text) {
  type(dialog, IDC_TREE_TERM, text);
  press(dialog, IDC_TREE_ADD);
}
// Edits an item's label in place; false when the edit was refused at its start.
bool editLabel(HWND dialog, HTREEITEM item, const std::string& text) {
  HWND tree = treeOf(dialog);
  // The tree asks its dialog before it starts an edit and returns null when the dialog refuses, as
  // it does for the root.
  HWND edit = reinterpret_cast<HWND>(SendMessageA(tree, TVM_EDITLABELA, 0, reinterpret_cast<LPARAM>(item)));
  if (!edit) return false;
  SendMessageA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  // FALSE ends the edit by keeping the typed text, which lets the dialog judge it; TRUE would
  // cancel it. The result true says just that editing began, so callers look at the tree or the
  // message log to learn whether the text was taken.
  SendMessageA(tree, TVM_ENDEDITLABELNOW, FALSE, 0);
  return true;
}

// One interface language: the DLL with its dialog templates, the session's code, the message file,
// and the name that picks it for the pictures.
struct Language {
  const char* set;
  int32_t code;
  const char* messages;
  const char* name;
};
// The first entry is the language the ordinary tests run in, and the fallback of the pictures.
constexpr Language kLanguages[] = {{"pelith.dll", kLanguageItalian, "fmsgita.fus", "Italiano"},
                                   {"sanvith.dll", kLanguageEnglish, "fmsging.fus", "Inglese"},
                                   {"morvith.dll", kLanguageGreek, "fmsggre.fus", "Greco"}};

// Gives a test its own database folder, session and freshly loaded lexara.dll. Tests put files in
// the system folder tolm_000, run an entry point on the test's thread while a script works its
// dialogs from another, then read the files back to see what was saved.
class Lexara : public ::testing::Test {
 protected:
  // start is separate from SetUp so that LexaraPictures can choose another language.
  void SetUp() override { start(kLanguages[0]); }
  // A failed ASSERT_ here leaves start at once; googletest then skips the test body but still runs
  // TearDown, which is why TearDown checks both handles. The order matters: CaricaTabella comes
  // last because it works from the session's folders, language and resource library.
  void start(const Language& language) {
    module_ = LoadLibraryA("lexara.dll");
    ASSERT_TRUE(module_);
    // The cast passes through void* because compilers warn about a direct cast between unrelated
    // function types.
    thesauri_ = reinterpret_cast<PFN_thesauri>(reinterpret_cast<void*>(GetProcAddress(module_, "thesauri")));
    ASSERT_TRUE(thesauri_);
    // The folder must exist before the message file is written into it.
    CreateDirectoryA(dir_.file("tolm_000").c_str(), nullptr);
    test::writeFile(system().file(language.messages), test::readFile(test::builtSystemFile(language.messages)));
    session_.setDatabaseRoot(dir_.path());
    session_.setLocalRoot(dir_.file("local"));
    session_.setLanguage(language.code);
    resources_ = LoadLibraryA(language.set);
    ASSERT_TRUE(resources_);
    // The lock is a temporary that ends with this statement, so the session block is no longer
    // locked here when CaricaTabella receives its handle.
    win::Locked<SessioneDB>(session_.handle())->resourceLibrary = resources_;
    // The message texts of the language, as a program loads them at its start.
    ASSERT_GT(CaricaTabella(nullptr, session_.handle()), 0);
  }
  void TearDown() override {
    if (resources_) FreeLibrary(resources_);
    if (module_) FreeLibrary(module_);
  }

  template <typename F>
  F get(const char* name) {
    // Nothing checks that F matches the export's real signature, so the caller must name the right
    // type. A name that is not exported gives null.
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
  }

  std::string messageTextFor(const char* code, const char* insert) {
    win::GlobalBlock text(errore(code, insert, session_.handle()));
    return win::blockText(text.get());
  }
  thesauri::SystemFolder system() { return {dir_.file("tolm_000"), '\\'}; }
  std::string file(const std::string& name) { return system().file(name); }
  bool exists(const std::string& name) { return GetFileAttributesA(file(name).c_str()) != INVALID_FILE_ATTRIBUTES; }
  // Reads the file anew at each call, so it shows what is on disk at that moment. A missing
  // tabdict.ths counts as an empty list, the state before any dictionary is registered.
  std::vector<thesauri::DictionaryEntry> list() {
    return exists("tabdict.ths") ? thesauri::readDictionaryList(bytes(test::readFile(file("tabdict.ths"))))
                                 : std::vector<thesauri::DictionaryEntry>{};
  }
  std::vector<Term> termsOf(const std::string& name) {
    std::vector<Term> terms;
    const auto r = thesauri::loadThesaurus(win::win32FileSystem(), file(name), {1, 1, 2026}, &terms);
    // ASSERT_ cannot be used in a function that returns a value, so a failed load is recorded with
    // its code and the test goes on to compare whatever terms there are.
    EXPECT_TRUE(r) << r.code << " " << r.insert;
    return terms;
  }
  // A complete thesaurus registered under `name` as number 1.
  void makeThesaurus(const std::string& name, const std::vector<Term>& terms) {
    // Overwrites the whole list, so a second call in one test starts over from a single record
    // numbered 1, whatever was registered in between.
    test::writeFile(file("tabdict.ths"), thesaurus::listRecord(name, 1, "dict_001.ths"));
    test::writeFile(file("dict_001.ths"),
                    thesaurus::writeThesaurus(terms, thesauri::thesaurusHeader(name, {1, 12, 2026})));
  }

  // Runs `call` on this thread while `script` drives its dialogs from another.
  template <typename Call>
  LONG run(Call call, const std::function<void(DWORD thread)>& script) {
    // The entry point blocks until its dialogs close, hence the second thread. An ASSERT_ that
    // fails inside a script ends the script alone, not the test.
    return runDriven(call, script);
  }
  LONG runThesauri(const std::function<void(DWORD thread)>& script) {
    return run([&] { return thesauri_(nullptr, session_.handle()); }, script);
  }

  // Members are destroyed in reverse order, so the session goes before the folder it points to.
  test::TempDir dir_;
  test::Session session_;
  HMODULE module_ = nullptr;
  HMODULE resources_ = nullptr;
  PFN_thesauri thesauri_ = nullptr;
};

// The numbers are the index of the parent in this vector, -1 at the top, then the level from 1 and
// the place among brothers. Famiglia has parent 1, which is Civile, and so level 3. Parents stand
// before their sons.
std::vector<Term> materie() {
  return {
      {"Diritto", -1, 1, 1}, {"Civile", 0, 2, 1}, {"Famiglia", 1, 3, 1}, {"Penale", 0, 2, 2}, {"Economia", -1, 1, 2}};
}

TEST_F(Lexara, ExportsAndThePicture) {
  // The names are looked up exactly as written, so an export carrying a calling convention's
  // decoration would not be found.
  for (const char* name : {"thesauri", "nuovoDict", "apriDict", "cancellaDict", "addDict", "DictNewProc",
                           "LeggiDizionari", "DictProc", "OpenDict", "MsgDlgProc"})
    EXPECT_TRUE(GetProcAddress(module_, name)) << name;
  HBITMAP picture = LoadBitmapA(module_, "tolmpic");
  ASSERT_TRUE(picture);
  DeleteObject(picture);
  // Every template in every set.
  for (const Language& l : kLanguages) {
    HMODULE set = LoadLibraryA(l.set);
    ASSERT_TRUE(set) << l.set;
    // Resource type 5 is RT_DIALOG. A template missing from one language would otherwise show up
    // only when that dialog is opened there.
    for (const char* name :
         {"ThesaurusProc", "DictNew", "DictAdd", "LeggiDizionari", "LeggiDizionariDel", "CreaDict", "OpenDict"})
      EXPECT_TRUE(FindResourceA(set, name, MAKEINTRESOURCEA(5))) << l.set << " " << name;
    FreeLibrary(set);
  }
}

TEST_F(Lexara, ANewThesaurusIsBuiltInTheTreeAndSaved) {
  test::MessageLog log;
  std::vector<std::string> shown;
  const LONG result = runThesauri([&](DWORD thread) {
    HWND list = nullptr;
    ASSERT_TRUE(eventually([&] { return (list = findDialog(thread, IDC_THS_LIST)) != nullptr; }));
    type(list, IDC_THS_NEW_NAME, "Materie");
    click(list, IDC_THS_NEW);
    HWND editor = nullptr;
    ASSERT_TRUE(eventually([&] { return (editor = findDialog(thread, IDC_TREE_TERM)) != nullptr; }));
    char name[64] = {};
    GetDlgItemTextA(editor, IDC_TREE_NAME, name, sizeof name);
    EXPECT_STREQ(name, "Materie");
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(editor, IDC_TREE_PLACE)));
    HWND tree = treeOf(editor);
    EXPECT_EQ(itemText(tree, rootItem(tree)), "root");
    // Nothing was selected by the script before this, and the term still lands at the top level,
    // under the root.
    addTerm(editor, "Diritto");
    select(editor, findItem(tree, {"Diritto"}));
    // Adding a term leaves the selection on the parent: the three become brothers under Diritto
    // without selecting it again.
    for (const char* t : {"Civile", "Penale", "Amministrativo"}) addTerm(editor, t);
    log.clear();
    addTerm(editor, "Civile");       // a brother already has it
    addTerm(editor, "Diritto|Pro");  // a refused character
    addTerm(editor, "   ");          // nothing
    EXPECT_EQ(log.codes(), (std::vector<std::string>{"D012", "S020", "D013"}));
    EXPECT_EQ(log.beeps(), 2);
    select(editor, findItem(tree, {"Diritto", "Civile"}));
    addTerm(editor, "Famiglia");
    select(editor, findItem(tree, {"Diritto", "Penale"}));
    press(editor, IDC_TREE_DELETE);  // no sons: no question
    select(editor, findItem(tree, {"Diritto"}));
    addTerm(editor, "Tributario  ");
    addTerm(editor, "civile");  // case counts
    select(editor, rootItem(tree));
    addTerm(editor, "Economia");
    // The tree must be read now, since it goes away with the editor.
    shown = treeItems(tree);
    // While the new thesaurus is edited, its file is the registered one.
    EXPECT_EQ(test::readFile(file("dict_001.ths")), std::string(256, ' '));
    click(editor, IDC_TREE_OK);
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(shown, (std::vector<std::string>{"1 Diritto", "2 Civile", "3 Famiglia", "2 Amministrativo", "2 Tributario",
                                             "2 civile", "1 Economia"}));
  ASSERT_EQ(list().size(), 1u);
  EXPECT_EQ(list()[0].name, "Materie");
  EXPECT_EQ(list()[0].number, 1);
  // Places are not closed up after a deletion. Civile, Penale and Amministrativo took 1, 2 and 3;
  // with Penale gone Amministrativo keeps 3, and the terms added later get 4 and 5. Parents are
  // indexes into the saved list, so Famiglia points at 1. The blanks typed after Tributario are
  // dropped.
  const std::vector<Term> expected = {{"Diritto", -1, 1, 1},       {"Civile", 0, 2, 1},     {"Famiglia", 1, 3, 1},
                                      {"Amministrativo", 0, 2, 3}, {"Tributario", 0, 2, 4}, {"civile", 0, 2, 5},
                                      {"Economia", -1, 1, 2}};
  EXPECT_EQ(termsOf("dict_001.ths"), expected);
  // A new thesaurus leaves no backup behind, unlike an opened one that is saved.
  EXPECT_FALSE(exists("dict_001.old"));
}

TEST_F(Lexara, CancellingANewThesaurusLeavesNeitherRecordNorFile) {
  // An existing thesaurus takes number 1, so the cancelled one would be number 2 and the test can
  // also see that its neighbour is left as it was.
  makeThesaurus("Altro", materie());
  test::MessageLog log;
  // Cancelling in the editor still returns 1. The list and the files are what tell it from a save.
  EXPECT_EQ(runThesauri([&](DWORD thread) {
              HWND list = nullptr;
              ASSERT_TRUE(eventually([&] { return (list = findDialog(thread, IDC_THS_LIST)) != nullptr; }));
              type(list, IDC_THS_NEW_NAME, "Vuoto");
              click(list, IDC_THS_NEW);
              HWND editor = nullptr;
              ASSERT_TRUE(eventually([&] { return (editor = findDialog(thread, IDC_TREE_TERM)) != nullptr; }));
              addTerm(editor, "Qualcosa");
              click(editor, IDCANCEL);
            }),
            1);
  ASSERT_EQ(list().size(), 1u);
  EXPECT_EQ(list()[0].name, "Altro");
  EXPECT_FALSE(exists("dict_002.ths"));
  EXPECT_FALSE(exists("dict_002.old"));
  EXPECT_EQ(termsOf("dict_001.ths"), materie());
}

TEST_F(Lexara, AnOpenedThesaurusShowsItsTreeAndIsPutBackOnCancel) {
  makeThesaurus("Materie", materie());
  // The whole file is kept so that the end of the test can compare bytes, not just terms.
  const std::string saved = test::readFile(file("dict_001.ths"));
  test::MessageLog log;
  std::vector<std::string> shown;
  const LONG result = runThesauri([&](DWORD thread) {
    HWND list = nullptr;
    ASSERT_TRUE(eventually([&] { return (list = findDialog(thread, IDC_THS_LIST)) != nullptr; }));
    EXPECT_EQ(listItems(GetDlgItem(list, IDC_THS_LIST)), std::vector<std::string>{"Materie"});
    selectName(list, IDC_THS_LIST, "Materie");
    click(list, IDC_THS_OPEN);
    HWND editor = nullptr;
    ASSERT_TRUE(eventually([&] { return (editor = findDialog(thread, IDC_TREE_TERM)) != nullptr; }));
    HWND tree = treeOf(editor);
    shown = treeItems(tree);
    // Being edited: marked, its backup held beside it.
    EXPECT_EQ(test::readFile(file("dict_001.ths"))[0], ' ');
    EXPECT_EQ(test::readFile(file("dict_001.old")), saved);
    log.clear();
    // The root's label cannot be edited at all, so this fails at the start, while the four edits
    // after it begin and are refused at their end.
    EXPECT_FALSE(editLabel(editor, rootItem(tree), "radice"));
    EXPECT_TRUE(editLabel(editor, findItem(tree, {"Diritto", "Civile"}), "Penale"));
    // Giving a term its own name again is refused like a brother's name, with D012. Each refused
    // edit must leave the label alone, or the next line would not find Civile by its path.
    EXPECT_TRUE(editLabel(editor, findItem(tree, {"Diritto", "Civile"}), "Civile"));
    EXPECT_TRUE(editLabel(editor, findItem(tree, {"Diritto", "Civile"}), "a~b"));
    EXPECT_TRUE(editLabel(editor, findItem(tree, {"Diritto", "Civile"}), "  "));
    EXPECT_EQ(log.codes(), (std::vector<std::string>{"D012", "D012", "D013", "S022"}));
    // The trailing blank is dropped and the son stays under the renamed term, as the path in the
    // next line shows.
    EXPECT_TRUE(editLabel(editor, findItem(tree, {"Diritto", "Civile"}), "Privato "));
    EXPECT_TRUE(findItem(tree, {"Diritto", "Privato", "Famiglia"}));
    // A term with sons asks first: Cancel keeps it, OK deletes it whole.
    log.clear();
    select(editor, findItem(tree, {"Diritto"}));
    // The answer must be in place before Delete is pressed, because the question comes up while
    // the press is handled.
    answers("2");
    press(editor, IDC_TREE_DELETE);
    EXPECT_TRUE(findItem(tree, {"Diritto"}));
    answers("1");
    press(editor, IDC_TREE_DELETE);
    EXPECT_FALSE(findItem(tree, {"Diritto"}));
    EXPECT_EQ(log.codes(), (std::vector<std::string>{"C005", "C005"}));
    // By now a term was renamed and a whole branch deleted, so Cancel has real changes to undo.
    click(editor, IDCANCEL);
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(shown, (std::vector<std::string>{"1 Diritto", "2 Civile", "3 Famiglia", "2 Penale", "1 Economia"}));
  // The bytes match from the first one on, so the blank that marked the file as being edited is
  // gone too.
  EXPECT_EQ(test::readFile(file("dict_001.ths")), saved);
  EXPECT_FALSE(exists("dict_001.old"));
}

TEST_F(Lexara, AnOpenedThesaurusIsSavedWithItsRenamesAndDeletions) {
  makeThesaurus("Materie", materie());
  test::MessageLog log;
  EXPECT_EQ(runThesauri([&](DWORD thread) {
              HWND list = nullptr;
              ASSERT_TRUE(eventually([&] { return (list = findDialog(thread, IDC_THS_LIST)) != nullptr; }));
              // The selection comes first, since the double click acts on it. The double click is
              // then posted: a sent message would hold this thread until its handler returned, and
              // the script still has to work the editor.
              selectName(list, IDC_THS_LIST, "Materie");
              // A double click opens too.
              PostMessageA(list, WM_COMMAND, MAKEWPARAM(IDC_THS_LIST, LBN_DBLCLK), 0);
              HWND editor = nullptr;
              ASSERT_TRUE(eventually([&] { return (editor = findDialog(thread, IDC_TREE_TERM)) != nullptr; }));
              HWND tree = treeOf(editor);
              editLabel(editor, findItem(tree, {"Diritto", "Civile"}), "Privato");
              select(editor, findItem(tree, {"Diritto", "Penale"}));
              press(editor, IDC_TREE_DELETE);
              select(editor, findItem(tree, {"Diritto"}));
              addTerm(editor, "Tributario");
              click(editor, IDC_TREE_OK);
            }),
            1);
  // Tributario gets place 2, because Penale, which held it, was the last brother and is gone.
  // Famiglia follows its renamed parent without change.
  const std::vector<Term> expected = {{"Diritto", -1, 1, 1},
                                      {"Privato", 0, 2, 1},
                                      {"Famiglia", 1, 3, 1},
                                      {"Tributario", 0, 2, 2},
                                      {"Economia", -1, 1, 2}};
  EXPECT_EQ(termsOf("dict_001.ths"), expected);
  // The first byte is blank while a thesaurus is edited, so a T here shows that the save lifted
  // the mark.
  EXPECT_EQ(test::readFile(file("dict_001.ths"))[0], 'T');
  EXPECT_TRUE(exists("dict_001.old"));  // until the next opening
}

TEST_F(Lexara, TheListChecksNamesAndAsksBeforeItReplacesOrDeletes) {
  makeThesaurus("Materie", materie());
  test::MessageLog log;
  runThesauri([&](DWORD thread) {
    HWND list = nullptr;
    ASSERT_TRUE(eventually([&] { return (list = findDialog(thread, IDC_THS_LIST)) != nullptr; }));
    // The first two names are refused outright, with S020 and C001. The third is already
    // registered and brings the question S026. A box uses up an answer, so the No is set again on
    // each pass.
    for (const char* name : {" Materie", "", "Materie"}) {
      type(list, IDC_THS_NEW_NAME, name);
      answers("7");  // No to "S026"
      press(list, IDC_THS_NEW);
    }
    press(list, IDC_THS_OPEN);  // nothing selected
    press(list, IDC_THS_DELETE);
    EXPECT_EQ(log.codes(), (std::vector<std::string>{"S020", "C001", "S026", "C007", "C007"}));
    // None of the five refusals may close the list.
    EXPECT_TRUE(IsWindowVisible(list));
    answers("6");  // Yes: replaced
    type(list, IDC_THS_NEW_NAME, "Materie");
    click(list, IDC_THS_ADD);
  });
  // Registered for a file brought from elsewhere: "S019" names the file to place.
  ASSERT_EQ(list().size(), 1u);
  // The replaced record had number 1, and the new one gets 2: a number given up in the same change
  // is not used again. The old file is deleted, and no new one is made, because the user is to put
  // it there.
  EXPECT_EQ(list()[0].number, 2);
  EXPECT_FALSE(exists("dict_001.ths"));
  EXPECT_FALSE(exists("dict_002.ths"));
  const auto lines = log.lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "code\tS019\tdict_002.ths\t"), lines.end());
  // Deleted on Yes, kept on No.
  makeThesaurus("Materie", materie());
  // No has to come first: it leaves the thesaurus in place for the Yes of the second pass. Both
  // passes ask S025 once.
  for (const char* answer : {"7", "6"}) {
    log.clear();
    runThesauri([&](DWORD thread) {
      HWND list = nullptr;
      ASSERT_TRUE(eventually([&] { return (list = findDialog(thread, IDC_THS_LIST)) != nullptr; }));
      selectName(list, IDC_THS_LIST, "Materie");
      answers(answer);
      click(list, IDC_THS_DELETE);
    });
    EXPECT_EQ(log.codes(), std::vector<std::string>{"S025"});
    EXPECT_EQ(list().size(), answer[0] == '7' ? 1u : 0u);
    EXPECT_EQ(exists("dict_001.ths"), answer[0] == '7');
  }
}

TEST_F(Lexara, AThesaurusAnotherAdministratorEditsIsWaitedForNeverPutBack) {
  makeThesaurus("Materie", materie());
  // The other administrator's editor: the thesaurus marked, its backup held.
  thesauri::OpenedThesaurus other;
  ASSERT_TRUE(thesauri::openForEditing(win::win32FileSystem(), file("dict_001.ths"), {1, 1, 2026}, &other));
  // Lets go of this opening's own hold on the backup, so that HeldFile can take its place as the
  // other administrator.
  other.backup.reset();
  // Both files are copied before the wait, for the comparison at the end.
  const std::string marked = test::readFile(file("dict_001.ths"));
  const std::string backup = test::readFile(file("dict_001.old"));
  test::HeldFile held(file("dict_001.old"), test::HeldFile::Hold::reader, 8000);
  test::MessageLog log;
  LONG result = 0;
  {
    test::DialogWatcher watcher(true);  // gives up once the wait has counted a second
    result = runThesauri([&](DWORD thread) {
      HWND list = nullptr;
      ASSERT_TRUE(eventually([&] { return (list = findDialog(thread, IDC_THS_LIST)) != nullptr; }));
      selectName(list, IDC_THS_LIST, "Materie");
      click(list, IDC_THS_OPEN);
    });
    EXPECT_TRUE(watcher.seen());
  }
  // Giving up the wait returns -1, unlike a cancelled editor, which returns 1.
  EXPECT_EQ(result, -1);
  // A marked thesaurus with a backup beside it also looks like an editing session that was cut
  // short. As the backup is held, the files must stay as they are; putting the backup back would
  // undo the other administrator's work.
  EXPECT_EQ(test::readFile(file("dict_001.ths")), marked);
  EXPECT_EQ(test::readFile(file("dict_001.old")), backup);
}

TEST_F(Lexara, TheSecondEntryPointsReachTheSameDialogsForEitherKind) {
  makeThesaurus("Materie", materie());
  test::MessageLog log;
  auto nuovo = get<PFN_nuovoDict>("nuovoDict");
  auto apri = get<PFN_apriDict>("apriDict");
  auto cancella = get<PFN_cancellaDict>("cancellaDict");
  auto add = get<PFN_addDict>("addDict");
  // A new synonym dictionary of a thesaurus's name: registered, its editor
  // left with Annulla.
  EXPECT_EQ(run([&] { return nuovo(nullptr, session_.handle(), nullptr); },
                [&](DWORD thread) {
                  HWND d = nullptr;
                  ASSERT_TRUE(eventually([&] { return (d = findDialog(thread, IDC_DICT_NAME)) != nullptr; }));
                  // The name is already a thesaurus's. It is accepted because the synonym kind is
                  // chosen before Ok, and a name has to be unique within its kind only.
                  type(d, IDC_DICT_NAME, "Materie");
                  SendMessageA(GetDlgItem(d, IDC_DICT_SYNONYMS), BM_CLICK, 0, 0);
                  click(d, IDOK);
                }),
            1);
  ASSERT_EQ(list().size(), 2u);
  EXPECT_EQ(list()[1].kind, thesaurus::kKindSynonyms);
  EXPECT_EQ(list()[1].number, 2);
  // The synonym editor that follows makes the dictionary's file, empty, at
  // its opening: a registered dictionary always has one (without it every
  // query of a database attached to it failed).
  EXPECT_TRUE(exists("sino_002.ths"));
  EXPECT_EQ(test::readFile(file("sino_002.ths")), "");
  // A new thesaurus through nuovoDict reaches the tree editor.
  EXPECT_EQ(run([&] { return nuovo(nullptr, session_.handle(), nullptr); },
                [&](DWORD thread) {
                  HWND d = nullptr;
                  ASSERT_TRUE(eventually([&] { return (d = findDialog(thread, IDC_DICT_NAME)) != nullptr; }));
                  // No kind is chosen this time: the dialog starts on the thesaurus, so Ok leads
                  // to the tree editor.
                  type(d, IDC_DICT_NAME, "Voci");
                  click(d, IDOK);
                  HWND editor = nullptr;
                  ASSERT_TRUE(eventually([&] { return (editor = findDialog(thread, IDC_TREE_TERM)) != nullptr; }));
                  addTerm(editor, "Una");
                  click(editor, IDC_TREE_OK);
                }),
            1);
  // The two kinds share one series of numbers. Materie has 1 and its synonym namesake 2, so this
  // file is number 3.
  EXPECT_EQ(termsOf("dict_003.ths"), (std::vector<Term>{{"Una", -1, 1, 1}}));
  // The list of dictionaries switches with the kind; the thesaurus opens.
  std::vector<std::string> thesauri, synonyms;
  EXPECT_EQ(run([&] { return apri(nullptr, session_.handle(), nullptr); },
                [&](DWORD thread) {
                  HWND d = nullptr;
                  ASSERT_TRUE(eventually([&] { return (d = findDialog(thread, IDC_DICT_LIST)) != nullptr; }));
                  thesauri = listItems(GetDlgItem(d, IDC_DICT_LIST));
                  // The click is sent, not posted, so the dialog has handled it and refilled the
                  // list before the next line reads it.
                  SendMessageA(GetDlgItem(d, IDC_DICT_SYNONYMS), BM_CLICK, 0, 0);
                  synonyms = listItems(GetDlgItem(d, IDC_DICT_LIST));
                  // Back to thesauri, where no name has been selected yet: the Ok below must
                  // answer C007 and leave the dialog open.
                  SendMessageA(GetDlgItem(d, IDC_DICT_HIERARCHY), BM_CLICK, 0, 0);
                  log.clear();
                  press(d, IDOK);
                  EXPECT_EQ(log.codes(), std::vector<std::string>{"C007"});
                  selectName(d, IDC_DICT_LIST, "Voci");
                  click(d, IDOK);
                  HWND editor = nullptr;
                  ASSERT_TRUE(eventually([&] { return (editor = findDialog(thread, IDC_TREE_TERM)) != nullptr; }));
                  EXPECT_EQ(treeItems(treeOf(editor)), std::vector<std::string>{"1 Una"});
                  click(editor, IDCANCEL);
                }),
            1);
  EXPECT_EQ(thesauri, (std::vector<std::string>{"Materie", "Voci"}));
  EXPECT_EQ(synonyms, std::vector<std::string>{"Materie"});
  // Deleting the synonym dictionary leaves the thesaurus of the same name.
  answers("6");
  EXPECT_EQ(run([&] { return cancella(nullptr, session_.handle(), nullptr); },
                [&](DWORD thread) {
                  HWND d = nullptr;
                  ASSERT_TRUE(eventually([&] { return (d = findDialog(thread, IDC_DICT_LIST)) != nullptr; }));
                  // The kind must be switched before the name is selected, or Materie would mean
                  // the thesaurus.
                  SendMessageA(GetDlgItem(d, IDC_DICT_SYNONYMS), BM_CLICK, 0, 0);
                  selectName(d, IDC_DICT_LIST, "Materie");
                  click(d, IDOK);
                }),
            1);
  // Voci and the thesaurus Materie remain; the synonym dictionary was the second of three records.
  ASSERT_EQ(list().size(), 2u);
  EXPECT_EQ(list()[0].kind, thesaurus::kKindThesaurus);
  // addDict registers for a file brought from elsewhere.
  log.clear();
  EXPECT_EQ(run([&] { return add(nullptr, session_.handle()); },
                [&](DWORD thread) {
                  HWND d = nullptr;
                  ASSERT_TRUE(eventually([&] { return (d = findDialog(thread, IDC_DICT_NAME)) != nullptr; }));
                  type(d, IDC_DICT_NAME, "Esterno");
                  click(d, IDOK);
                }),
            1);
  const auto lines = log.lines();
  // Deleting the synonym dictionary freed number 2, so the new record takes it although Voci holds
  // 3. The message carries the name under which the user must place the file.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "code\tS019\tdict_002.ths\t"), lines.end());
  EXPECT_FALSE(exists("dict_002.ths"));
}

TEST_F(Lexara, AnOlderLayoutIsConvertedDatedByTheBlock) {
  // The older layout: 30-digit records, texts of a 2-digit length.
  std::string f = thesauri::thesaurusHeader("Materie", {1, 2, 1995});
  f[8] = 'V';
  // The text A behind its two-digit length, 01.
  f += "01A";
  // The four bytes at 57 receive the position where the records begin. It must be taken here,
  // after the text is appended and before the record is.
  f.replace(57, 4, test::longs({static_cast<int32_t>(f.size())}));
  char node[32];
  // Six zeros, three fields of six and two of three make the 30 digits of a record; with the
  // closing zero that is 31 of the buffer's 32 bytes.
  std::snprintf(node, sizeof node, "000000%6d%6d%6d%3d%3d", -1, -1, 256, 1, 1);
  f += node;
  test::writeFile(file("tabdict.ths"), thesaurus::listRecord("Materie", 1, "dict_001.ths"));
  test::writeFile(file("dict_001.ths"), f);
  // The date goes in as three 32-bit numbers, here 3, 4 and 2005. The inner scope unlocks the
  // block before the handle is passed on.
  HGLOBAL date = win::allocBlock(3 * sizeof(int32_t));
  {
    win::Locked<int32_t> d(date);
    d.get()[0] = 3;
    d.get()[1] = 4;
    d.get()[2] = 2005;
  }
  test::MessageLog log;
  auto apri = get<PFN_apriDict>("apriDict");
  EXPECT_EQ(run([&] { return apri(nullptr, session_.handle(), date); },
                [&](DWORD thread) {
                  HWND d = nullptr;
                  ASSERT_TRUE(eventually([&] { return (d = findDialog(thread, IDC_DICT_LIST)) != nullptr; }));
                  selectName(d, IDC_DICT_LIST, "Materie");
                  click(d, IDOK);
                  HWND editor = nullptr;
                  ASSERT_TRUE(eventually([&] { return (editor = findDialog(thread, IDC_TREE_TERM)) != nullptr; }));
                  click(editor, IDCANCEL);
                }),
            1);
  // The caller still owns the date block after the call and frees it.
  GlobalFree(date);
  // The editor was cancelled, yet the file keeps the new layout: the conversion happens at the
  // opening, and Cancel goes back to the converted file. Its header has the block's date in place
  // of 1995.
  EXPECT_EQ(test::readFile(file("dict_001.ths")),
            thesaurus::writeThesaurus(std::vector<Term>{{"A", -1, 1, 1}},
                                      thesauri::thesaurusHeader("Materie", {3, 4, 2005})));
}

TEST_F(Lexara, ALargeThesaurusOpensInTheEditorQuickly) {
  std::vector<Term> terms;
  // 20,000 terms: 20 top-level terms of 10 sons of 10 sons of 10 sons.
  for (int a = 0; a < 20; ++a) {
    // The size before the push is the index the term will have, which its sons need as their
    // parent.
    const int32_t ia = static_cast<int32_t>(terms.size());
    terms.push_back({"T" + std::to_string(a), -1, 1, a + 1});
    for (int b = 0; b < 10; ++b) {
      const int32_t ib = static_cast<int32_t>(terms.size());
      terms.push_back({"T" + std::to_string(a) + "." + std::to_string(b), ia, 2, b + 1});
      for (int c = 0; c < 10; ++c) {
        const int32_t ic = static_cast<int32_t>(terms.size());
        // The names S0 to S9 come back under each parent, which is allowed because only brothers
        // must differ.
        terms.push_back({"S" + std::to_string(c), ib, 3, c + 1});
        for (int d = 0; d < 9; ++d) terms.push_back({"V" + std::to_string(d), ic, 4, d + 1});
      }
    }
  }
  // A third-level term and its nine sons are 10 terms, so a second-level branch has 1 + 10 * 10 =
  // 101, a top-level one 1 + 10 * 101 = 1011, and the whole 20 * 1011 = 20220.
  ASSERT_EQ(terms.size(), 20u * (1 + 10 * (1 + 10 * 10)));
  makeThesaurus("Grande", terms);
  test::MessageLog log;
  std::chrono::steady_clock::duration took{};
  size_t items = 0;
  runThesauri([&](DWORD thread) {
    HWND list = nullptr;
    ASSERT_TRUE(eventually([&] { return (list = findDialog(thread, IDC_THS_LIST)) != nullptr; }));
    selectName(list, IDC_THS_LIST, "Grande");
    // The clock covers the opening from the click to the moment the editor is found.
    const auto start = std::chrono::steady_clock::now();
    click(list, IDC_THS_OPEN);
    HWND editor = nullptr;
    // The longer wait lets a slow opening still be measured, so that it fails on the time limit
    // below with its real duration.
    ASSERT_TRUE(eventually([&] { return (editor = findDialog(thread, IDC_TREE_TERM, list)) != nullptr; }, 60));
    took = std::chrono::steady_clock::now() - start;
    items = static_cast<size_t>(SendMessageA(treeOf(editor), TVM_GETCOUNT, 0, 0));
    click(editor, IDCANCEL);
  });
  // The tree holds one more item than the file, the root, which is not a term.
  EXPECT_EQ(items, terms.size() + 1);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
  std::printf("a thesaurus of %zu terms opened in the editor in %lld ms\n", terms.size(), static_cast<long long>(ms));
  EXPECT_LT(ms, 5000);
}

// MsgDlgProc on the test template: a short text on one line, a long one
// wrapped into a box grown to hold it.
TEST_F(Lexara, TheMessageBoxWrapsALongTextAndGrowsToIt) {
  auto proc = get<DLGPROC>("MsgDlgProc");
  ASSERT_TRUE(proc);
  // The client height each text's box ends with (the template is the same).
  std::vector<LONG> heights;
  // The long text has 306 characters in five unbroken runs of letters, so it can be wrapped at the
  // blanks between them.
  for (const std::string& text :
       {std::string("Breve"), std::string(40, 'x') + " " + std::string(60, 'y') + ", " + std::string(80, 'z') + "; " +
                                  std::string(50, 'w') + " " + std::string(70, 'v')}) {
    SCOPED_TRACE(text.size());
    HGLOBAL block = win::newText(text);
    LONG height = 0;
    bool buttonHidden = false;
    const INT_PTR result = run(
        [&] {
          // The parameter is the address of the handle, not the handle itself, so block must stay
          // in scope and unfreed until the dialog has ended.
          return static_cast<LONG>(DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(kMsgTestTemplate),
                                                   nullptr, proc, reinterpret_cast<LPARAM>(&block)));
        },
        [&](DWORD thread) {
          HWND d = nullptr;
          ASSERT_TRUE(eventually([&] { return (d = findDialog(thread, kMsgTestButton)) != nullptr; }));
          // The button is hidden but still answers the click that ends the dialog below, with the
          // result 1.
          buttonHidden = !IsWindowVisible(GetDlgItem(d, kMsgTestButton));
          // The height is read after a forced repaint and a pause, so that the box has had time to
          // reach its final size.
          RedrawWindow(d, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
          Sleep(500);
          RECT r;
          GetClientRect(d, &r);
          // A client area starts at 0,0, so its bottom is its height.
          height = r.bottom;
          click(d, kMsgTestButton);
        });
    GlobalFree(block);
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(buttonHidden);
    heights.push_back(height);
  }
  ASSERT_EQ(heights.size(), 2u);
  // These figures must agree with the template in lexara_test.rc. Dialog units depend on the
  // dialog's font, so the probe below, made from the same template, turns them into pixels.
  RECT templateRect{0, 0, 200, 40};  // the template's size in dialog units
  HWND probe = CreateDialogParamA(
      GetModuleHandleA(nullptr), MAKEINTRESOURCEA(kMsgTestTemplate), nullptr,
      [](HWND, UINT, WPARAM, LPARAM) CALLBACK -> INT_PTR { return FALSE; }, 0);
  ASSERT_TRUE(probe);
  MapDialogRect(probe, &templateRect);
  DestroyWindow(probe);
  EXPECT_EQ(heights[0], templateRect.bottom);  // one line fits the template
  EXPECT_GT(heights[1], templateRect.bottom);  // the wrapped lines did not
}

// Not a test: pictures of lexara's dialogs for people to look at. Run
//   lexara_test --gtest_also_run_disabled_tests --gtest_filter=*Pictures*
// with TOLMERIS_PICTURES set to a folder of the machine that runs Wine and
// TOLMERIS_PICTURE_LANGUAGE to Italiano, Inglese or Greco (with the harness's
// TOLMERIS_LANGUAGE the same, for Wine's code page); it saves
// <language>_<dialog>.png there.
class LexaraPictures : public Lexara {
 protected:
  // A name that matches no language falls back to the first one, but language_ keeps what was
  // given and still goes into the file names.
  void SetUp() override {
    const char* language = std::getenv("TOLMERIS_PICTURE_LANGUAGE");
    language_ = language ? language : "Italiano";
    for (const Language& l : kLanguages) {
      if (language_ == l.name) start(l);
    }
    // module_ is still null when no language matched, since start is what sets it.
    if (!module_) start(kLanguages[0]);
  }
  void picture(HWND dialog, const char* name) {
    const char* folder = std::getenv("TOLMERIS_PICTURES");
    const std::string file = std::string(folder ? folder : "/tmp") + "/" + language_ + "_" + name + ".png";
    // Wine shows the root of the host's file system as drive Z, so the same picture has two names:
    // the host's for the tool that saves it and this one for the Windows calls.
    std::string seen = "Z:" + file;
    std::replace(seen.begin(), seen.end(), '/', '\\');
    // A picture from an earlier run must go first, or the wait below would end at once on the old
    // file.
    DeleteFileA(seen.c_str());
    test::savePicture(dialog, file);
    EXPECT_TRUE(eventually([&] { return GetFileAttributesA(seen.c_str()) != INVALID_FILE_ATTRIBUTES; }, 20)) << file;
  }
  std::string language_;
};

TEST_F(LexaraPictures, DISABLED_DialogsOfTheThesauri) {
  makeThesaurus("Materie", materie());
  // The two added records have no files behind them. That is enough here, because these
  // dictionaries are listed and selected but not opened.
  test::writeFile(file("tabdict.ths"), test::readFile(file("tabdict.ths")) +
                                           thesaurus::listRecord("Voci", 1, "dict_002.ths") +
                                           thesaurus::listRecord("Sinonimi", 2, "sino_003.ths"));
  test::MessageLog log;
  runThesauri([&](DWORD thread) {
    HWND list = nullptr;
    ASSERT_TRUE(eventually([&] { return (list = findDialog(thread, IDC_THS_LIST)) != nullptr; }));
    type(list, IDC_THS_NEW_NAME, "Nuovo");
    selectName(list, IDC_THS_LIST, "Materie");
    picture(list, "ThesaurusProc");
    click(list, IDC_THS_OPEN);
    HWND editor = nullptr;
    ASSERT_TRUE(eventually([&] { return (editor = findDialog(thread, IDC_TREE_TERM)) != nullptr; }));
    HWND tree = treeOf(editor);
    // The parent is opened before its son, so that both levels are visible in the picture.
    for (HTREEITEM item : {findItem(tree, {"Diritto"}), findItem(tree, {"Diritto", "Civile"})})
      SendMessageA(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item));
    select(editor, findItem(tree, {"Diritto", "Civile"}));
    type(editor, IDC_TREE_TERM, "Successioni");
    picture(editor, "OpenDict");
    click(editor, IDCANCEL);
  });
  // A second run is needed because a new thesaurus is edited in another template than an opened
  // one. Cancel takes its record back, so the lists pictured later do not show Nuovo.
  runThesauri([&](DWORD thread) {
    HWND list = nullptr;
    ASSERT_TRUE(eventually([&] { return (list = findDialog(thread, IDC_THS_LIST)) != nullptr; }));
    type(list, IDC_THS_NEW_NAME, "Nuovo");
    click(list, IDC_THS_NEW);
    HWND editor = nullptr;
    ASSERT_TRUE(eventually([&] { return (editor = findDialog(thread, IDC_TREE_TERM)) != nullptr; }));
    addTerm(editor, "Prima voce");
    picture(editor, "CreaDict");
    click(editor, IDCANCEL);
  });
  const std::pair<const char*, const char*> simple[] = {{"nuovoDict", "DictNew"},
                                                        {"addDict", "DictAdd"},
                                                        {"apriDict", "LeggiDizionari"},
                                                        {"cancellaDict", "LeggiDizionariDel"}};
  for (const auto& [entry, name] : simple) {
    auto call = get<PFN_apriDict>(entry);  // addDict takes no date: its third argument is not read
    // The script takes its own copy of name, because before C++20 a lambda could not capture a
    // structured binding directly.
    run([&] { return call(nullptr, session_.handle(), nullptr); },
        [&, name = name](DWORD thread) {
          HWND d = nullptr;
          // The four dialogs have different controls but share the Cancel button, so that finds
          // any of them; the two lines below then fill in whichever controls exist.
          ASSERT_TRUE(eventually([&] { return (d = findDialog(thread, IDCANCEL)) != nullptr; }));
          if (GetDlgItem(d, IDC_DICT_NAME)) type(d, IDC_DICT_NAME, "Materie");
          if (GetDlgItem(d, IDC_DICT_LIST)) selectName(d, IDC_DICT_LIST, "Voci");
          picture(d, name);
          click(d, IDCANCEL);
        });
  }
  auto proc = get<DLGPROC>("MsgDlgProc");
  // A real message with its name filled in, so the picture shows the box as a user would meet it.
  const std::string text = messageTextFor("S025", "Materie");
  HGLOBAL block = win::newText(text);
  run(
      [&] {
        return static_cast<LONG>(DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(kMsgTestTemplate), nullptr,
                                                 proc, reinterpret_cast<LPARAM>(&block)));
      },
      [&](DWORD thread) {
        HWND d = nullptr;
        ASSERT_TRUE(eventually([&] { return (d = findDialog(thread, kMsgTestButton)) != nullptr; }));
        // Gives the box time to lay out and paint its text before the picture is taken.
        Sleep(500);
        picture(d, "MsgDlgProc");
        click(d, kMsgTestButton);
      });
  GlobalFree(block);
}

}  // namespace
