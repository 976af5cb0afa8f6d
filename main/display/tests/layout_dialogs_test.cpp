// The layout commands' dialogs under Wine, driven from a second thread, with
// the layout files checked byte by byte afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "database_builder.h"
#include "dialog_driver.h"
#include "record_display.h"
#include "test_support.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/field_types.h"
#include "tolmeris/notelk.h"
#include "tolmeris/paths.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/win/global_memory.h"
#include "win_test_support.h"

namespace tolmeris::display {
namespace {

using test::eventually;
using test::MessageLog;
using test::waitDialog;

// The code that ties the fixture together: start() writes the database under it, makes the local
// folder from it and gives it to the session, and databasePath() builds its file names with it, so
// all of them must use the same value.
constexpr int kCode = 3;

// What start() needs for one language: `set` is the library whose dialog templates are loaded,
// `code` goes into the session, `messages` is copied into the system folder and `name` begins the
// picture file names.
struct Language {
  const char* set;
  int32_t code;
  const char* messages;
  const char* name;
};
// SetUp takes the first row, so the tests that compare shown texts such as "(numero del record)"
// depend on Italian staying first. Pictures walks all the rows.
constexpr Language kLanguages[] = {{"pelith.dll", kLanguageItalian, "fmsgita.fus", "ita"},
                                   {"sanvith.dll", kLanguageEnglish, "fmsging.fus", "ing"},
                                   {"morvith.dll", kLanguageGreek, "fmsggre.fus", "gre"}};

// Builds an upright A4 layout in millimetres with one paragraph holding one entry. The two words
// follow from the margins: 210 - 30 - 30 + 10 = 160 and 297 - 25 - 25 + 10 = 257, the same sums
// the page setup test expects after OK.
layout::LayoutEntry layoutNamed(const std::string& name, const std::string& header = "") {
  layout::LayoutEntry l;
  l.name = name;
  l.pageWidth = 210;
  l.pageHeight = 297;
  l.topMargin = l.bottomMargin = 25;
  l.leftMargin = l.rightMargin = 30;
  l.word302 = 160;
  l.word304 = 257;
  // The caption dialog shows this code as the record number, which is its initial selection in the
  // title bar test.
  l.fieldCode = "0";
  l.font = layout::defaultFont();
  layout::setPageHeaderText(l, header);
  layout::Item item;
  layout::SubItem s;
  // Must be the code of a field in the fixture database: the editor does not edit a layout that
  // names an unknown one.
  s.code = "TIT";
  s.valueFont = layout::defaultFont();
  item.subItems.push_back(s);
  l.items.push_back(item);
  return l;
}

// Posted, so the driving thread goes on at once, even when the handler opens a message box. A
// caller that depends on the effect has to wait for it; press() below is the variant that returns
// only when the work is done.
void click(HWND dialog, int id) {
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

std::string text(HWND dialog, int id) {
  // Zeroed, so a control that has no text gives an empty string. Longer texts are cut at 255
  // characters.
  char buffer[256] = {};
  GetDlgItemTextA(dialog, id, buffer, sizeof buffer);
  return buffer;
}

// Reads a list box in the order it shows its lines. The dialog runs in the same process, so the
// buffer's address is valid for it; LB_GETTEXT takes no length, so lines must stay under 256
// bytes.
std::vector<std::string> items(HWND list) {
  std::vector<std::string> out;
  const LRESULT n = SendMessageA(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    char t[256] = {};
    SendMessageA(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(t));
    out.push_back(t);
  }
  return out;
}

// Selects a line by its exact text. LB_SETCURSEL sends the dialog no LBN_SELCHANGE, so this serves
// only where the dialog reads the selection at the next button.
void choose(HWND dialog, int id, const std::string& item) {
  HWND list = GetDlgItem(dialog, id);
  const auto all = items(list);
  const auto at = std::find(all.begin(), all.end(), item);
  // A failed ASSERT leaves only this helper: the script that called it goes on, with the selection
  // as it was.
  ASSERT_NE(at, all.end()) << item;
  SendMessageA(list, LB_SETCURSEL, at - all.begin(), 0);
}

class LayoutDialogs : public ::testing::Test {
 protected:
  void SetUp() override { start(kLanguages[0]); }
  // Builds the whole fixture for one language. It can run again within a test, as Pictures does,
  // because it first releases what the previous run left in the session and then writes the files
  // anew in the same folder.
  void start(const Language& language) {
    TearDown();
    language_ = language.name;
    test::FixtureDatabase db;
    db.code = kCode;
    db.name = "Atti";
    // One field for each type the tests tell apart: the caption list offers only "Titolo" and
    // "Tipo atto", and the editor offers all but the image. The field order differs from the
    // alphabetical order in which the dialogs list them.
    db.fields = {test::field(1, "Titolo", "TIT", kAlphanumeric, 200), test::field(2, "Tipo atto", "TIP", kTable, 30),
                 test::field(3, "Data", "DAT", kDate, 8), test::field(4, "Testo", "TXT", kFullText, 0),
                 test::field(5, "Immagine", "IMG", kImage, 0)};
    test::writeFixtureDatabase(dir_.path(), db);
    // The order matters: the header test takes heads[1] as the entry of "Atti", the only one with
    // a page header.
    test::writeFile(databasePath("flayout.def"),
                    layout::writeLayoutFile({layoutNamed("standard"), layoutNamed("Atti", "Gazzetta")}));
    CreateDirectoryA(dir_.file("local").c_str(), nullptr);
    // CreateDirectoryA makes one level at a time, so the local root comes before the folder inside
    // it. On a second start() the folders exist already and the failed calls do no harm.
    CreateDirectoryA(localDatabaseFolder(dir_.file("local"), kCode).c_str(), nullptr);
    CreateDirectoryA(dir_.file("tolm_000").c_str(), nullptr);
    test::writeFile(dir_.file("tolm_000") + "\\" + language.messages,
                    test::readFile(test::builtSystemFile(language.messages)));
    session_.setDatabaseRoot(dir_.path());
    session_.setLocalRoot(dir_.file("local"));
    session_.setDatabaseCode(kCode);
    session_.setLanguage(language.code);
    resources_ = LoadLibraryA(language.set);
    ASSERT_TRUE(resources_);
    {
      // The inner scope ends the lock before the calls below, which get the session by its handle
      // and lock it themselves where they need to.
      win::Locked<SessioneDB> s(session_.handle());
      s->resourceLibrary = resources_;
      std::snprintf(s->databaseName, sizeof s->databaseName, "Atti");
    }
    initLib(nullptr, GetModuleHandleA(nullptr), session_.handle());
    // Later steps count on both calls: current() dereferences the session's layout without a
    // check, so a test may use it only after start() has come this far.
    ASSERT_GT(CaricaTabella(nullptr, session_.handle()), 0);
    ASSERT_EQ(leggiInfo(nullptr, session_.handle()), 1);
  }
  // Runs at the start of every start() as well as after the test, so it must bear being repeated:
  // each handle is tested before it is freed and cleared afterwards, which keeps a second run from
  // freeing it twice.
  void TearDown() override {
    win::Locked<SessioneDB> s(session_.handle());
    if (s->fieldTable) GlobalFree(s->fieldTable);
    if (s->layout) GlobalFree(s->layout);
    s->fieldTable = s->layout = nullptr;
    if (resources_) FreeLibrary(resources_);
    resources_ = nullptr;
  }

  std::string databasePath(const char* name) { return databaseFileName(dir_.path(), kCode, name); }
  std::string userPath() { return nomeFileLayoutUtente(session_.handle()); }
  // Gives a copy. A test that changes it must hand it back through impostaLayoutSessione() before
  // a dialog or a write sees the change.
  layout::LayoutEntry current() { return *layoutSessione(session_.handle()); }

  // Opens the named template on the test's thread with the session handle as its init parameter,
  // while the script gets that thread's id to find the dialog by. The result is what the dialog
  // passed to EndDialog, or -1 if it could not be created. An ASSERT inside a script leaves the
  // script only.
  INT_PTR runDialog(const char* name, DLGPROC procedure, const std::function<void(DWORD)>& script) {
    return test::runDriven(
        [&] {
          return DialogBoxParamA(resources_, name, nullptr, procedure, reinterpret_cast<LPARAM>(session_.handle()));
        },
        script);
  }

  // Saves a picture of the dialog as <language>_<name>.png.
  void picture(HWND dialog, const char* name) {
    UpdateWindow(dialog);
    Sleep(300);
    // The folder comes from the environment, with /tmp as the fallback.
    const char* folder = std::getenv("TOLMERIS_PICTURES");
    const std::string file = std::string(folder ? folder : "/tmp") + "/" + language_ + "_" + name + ".png";
    // Wine maps drive Z: to the root of the Unix file system, so /tmp/ita_Caption.png is
    // Z:\tmp\ita_Caption.png to the Windows calls. savePicture() gets the Unix form, and the
    // deletion and the check use the other.
    std::string seen = "Z:" + file;
    std::replace(seen.begin(), seen.end(), '/', '\\');
    // Removes the picture of an earlier run, which would otherwise satisfy the wait below before
    // the new one is written.
    DeleteFileA(seen.c_str());
    test::savePicture(dialog, file);
    EXPECT_TRUE(eventually([&] { return GetFileAttributesA(seen.c_str()) != INVALID_FILE_ATTRIBUTES; }, 20)) << file;
  }

  // Declared before the session, so it is destroyed after it: the folder outlasts the session that
  // points into it.
  test::TempDir dir_;
  test::Session session_;
  HMODULE resources_ = nullptr;
  std::string language_;
};

TEST_F(LayoutDialogs, PageSetupShowsCentimetresAndStoresMillimetres) {
  MessageLog log;
  // A zero bottom margin shows the field's own default, which OK then stores.
  auto start = current();
  start.bottomMargin = 0;
  ASSERT_TRUE(impostaLayoutSessione(session_.handle(), start));
  std::map<int, std::string> shown;
  const INT_PTR result = runDialog("PaginaProc", PaginaProc, [&](DWORD thread) {
    // waitDialog is given a control that belongs to the expected dialog. That tells it from others
    // on the same thread, which matters where one dialog opens another.
    HWND d = waitDialog(thread, IDC_PAGE_WIDTH);
    ASSERT_TRUE(d);
    for (int id : {IDC_PAGE_WIDTH, IDC_PAGE_HEIGHT, IDC_PAGE_TOP, IDC_PAGE_BOTTOM, IDC_PAGE_LEFT, IDC_PAGE_RIGHT})
      shown[id] = text(d, id);
    // The margins at the sides take the whole width: refused, the dialog stays.
    SetDlgItemTextA(d, IDC_PAGE_LEFT, "10.5 cm");
    // 105 + 105 mm is exactly the page width of 210, so no room is left for text. This is the
    // limit case: one millimetre less on the right is accepted below.
    SetDlgItemTextA(d, IDC_PAGE_RIGHT, "10.5 cm");
    click(d, IDOK);
    // The wait must come before the next edits. The click was only posted, and the first OK could
    // otherwise read the corrected margin and close the dialog.
    EXPECT_TRUE(eventually([&] { return log.codes() == std::vector<std::string>{"Q050"}; }));
    EXPECT_TRUE(IsWindow(d));
    // A number without a unit counts as centimetres: 10.4 becomes 104 mm, and 210 - 105 - 104
    // leaves 1 mm, which is enough.
    SetDlgItemTextA(d, IDC_PAGE_RIGHT, "10.4");
    // 2.55 cm is 25.5 mm. The fraction is dropped, so 25 is expected below.
    SetDlgItemTextA(d, IDC_PAGE_TOP, "2.55 cm");
    // Both clicks go into the same queue and are handled in order, so OK already sees the new
    // orientation.
    click(d, IDC_PAGE_LANDSCAPE);
    click(d, IDOK);
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(shown[IDC_PAGE_WIDTH], "21 cm");
  EXPECT_EQ(shown[IDC_PAGE_HEIGHT], "29.7 cm");
  EXPECT_EQ(shown[IDC_PAGE_TOP], "2.5 cm");
  EXPECT_EQ(shown[IDC_PAGE_BOTTOM], "2.5 cm");
  EXPECT_EQ(shown[IDC_PAGE_LEFT], "3 cm");
  const auto l = current();
  EXPECT_EQ(l.leftMargin, 105);
  EXPECT_EQ(l.rightMargin, 104);
  EXPECT_EQ(l.topMargin, 25);
  EXPECT_EQ(l.bottomMargin, 25);
  // Gives 11. The width is still 210 although the page is now landscape: the orientation is stored
  // on its own and the sides are not swapped.
  EXPECT_EQ(l.word302, 210 - 105 - 104 + 10);
  EXPECT_EQ(l.word304, 297 - 25 - 25 + 10);
  EXPECT_EQ(layout::orientation(l), 1);
  // Page setup must leave the paragraphs alone.
  EXPECT_EQ(l.items, start.items);

  // "Default" brings back A4 upright; Cancel changes nothing.
  const auto before = layout::writeEntry(current());
  std::map<int, std::string> defaults;
  bool portrait = false;
  EXPECT_EQ(runDialog("PaginaProc", PaginaProc,
                      [&](DWORD thread) {
                        HWND d = waitDialog(thread, IDC_PAGE_WIDTH);
                        ASSERT_TRUE(d);
                        // Sent rather than posted, so the fields hold the defaults when they are
                        // read next. The first run left side margins of 105 and 104 and landscape,
                        // so "3 cm" and portrait can only come from the button.
                        SendMessageA(d, WM_COMMAND, IDC_PAGE_DEFAULT, 0);
                        for (int id : {IDC_PAGE_WIDTH, IDC_PAGE_TOP, IDC_PAGE_LEFT}) defaults[id] = text(d, id);
                        portrait = IsDlgButtonChecked(d, IDC_PAGE_PORTRAIT) == BST_CHECKED;
                        click(d, IDCANCEL);
                      }),
            0);
  EXPECT_EQ(defaults[IDC_PAGE_WIDTH], "21 cm");
  EXPECT_EQ(defaults[IDC_PAGE_TOP], "2.5 cm");
  EXPECT_EQ(defaults[IDC_PAGE_LEFT], "3 cm");
  EXPECT_TRUE(portrait);
  // Comparing the serialized entries covers every stored field at once, not just those the dialog
  // shows.
  EXPECT_EQ(layout::writeEntry(current()), before);
}

TEST_F(LayoutDialogs, SavingUnderANameRefusesReservedAndEmptyNamesAndAsksBeforeReplacing) {
  // The user already has a layout "Mio".
  test::writeFile(userPath(), layout::newFileHead("Mio"));
  {
    // The block belongs to this scope and is freed at its end; the file keeps the layout.
    win::GlobalBlock mine(bloccoDaLayout(layoutNamed("Mio")));
    ASSERT_EQ(scriviLayout(session_.handle(), nullptr, mine.get()), 1);
  }
  const std::string userBefore = test::readFile(userPath());
  MessageLog log("1,1,7,6");  // OK to the two refusals, then No and Yes to the question
  const INT_PTR result = runDialog("StoreLayout", StoreLayoutProc, [&](DWORD thread) {
    HWND d = waitDialog(thread, IDC_LAYOUT_NAME);
    ASSERT_TRUE(d);
    // A name to type and the message that must refuse it. A name of blanks only counts as empty.
    struct Step {
      const char* typed;
      const char* code;
    };
    for (const Step& s : {Step{"standard", "Q062"}, Step{"   ", "Q003"}}) {
      // codes() collects everything since the last clear, and the check wants exactly one code, so
      // each step starts with an empty log.
      log.clear();
      SetDlgItemTextA(d, IDC_LAYOUT_NAME, s.typed);
      click(d, IDOK);
      EXPECT_TRUE(eventually([&] { return log.codes() == std::vector<std::string>{s.code}; })) << s.typed;
    }
    // An existing name: No keeps the dialog, Yes takes the name.
    log.clear();
    // The trailing blanks are dropped before the comparison: the question about the existing "Mio"
    // still comes, and the session's layout ends up named "Mio".
    SetDlgItemTextA(d, IDC_LAYOUT_NAME, "Mio  ");
    click(d, IDOK);
    // Waits for the question to be answered with No before clicking again; the second click asks
    // once more and gets Yes, which makes two boxes in all.
    EXPECT_TRUE(eventually([&] { return log.boxes().size() == 1; }));
    EXPECT_TRUE(IsWindow(d));
    click(d, IDOK);
  });
  EXPECT_EQ(result, 1);
  ASSERT_EQ(log.boxes().size(), 2u);
  EXPECT_NE(log.boxes()[0].find("Mio"), std::string::npos) << log.boxes()[0];
  EXPECT_EQ(current().name, "Mio");
  // Nothing written yet: the save marks the older entry after appending.
  EXPECT_EQ(test::readFile(userPath()), userBefore);
  win::Locked<SessioneDB> s(session_.handle());
  // The dialog only put the name into the session, so the save is a step of its own.
  ASSERT_EQ(scriviLayout(session_.handle(), nullptr, s->layout), 1);
  const std::string after = test::readFile(userPath());
  const std::string entry = layout::writeEntry(current());
  std::string expected = userBefore;
  // The head of the file takes 512 bytes and the first entry follows; an entry's name starts 4
  // bytes in. A zero in its first byte marks the entry as deleted while its bytes stay, so later
  // offsets do not move.
  expected[512 + 4] = 0;
  expected += entry;
  // The head's record of the current layout is 35 bytes at offset 50: four bytes with the entry's
  // offset, then the name padded with zeros, and a last byte that is 0 for a layout of the user's
  // file.
  std::string record = std::string(4, '\0') + "Mio" + std::string(28, '\0');
  // The new entry is appended, so its offset is the file's size before the save.
  packLong(static_cast<int32_t>(userBefore.size()), record.data());
  expected.replace(50, 35, record);
  // Compared inside EXPECT_TRUE, so a difference does not print two binary files.
  EXPECT_TRUE(after == expected);
}

TEST_F(LayoutDialogs, SelectingListsBothFilesAndNamesTheChoice) {
  MessageLog log;
  std::vector<std::string> listed;
  INT_PTR result = runDialog("SelLayout", SelLayoutProc, [&](DWORD thread) {
    HWND d = waitDialog(thread, IDC_LAYOUT_LIST);
    ASSERT_TRUE(d);
    listed = items(GetDlgItem(d, IDC_LAYOUT_LIST));
    choose(d, IDC_LAYOUT_LIST, "Atti");
    click(d, IDOK);
  });
  EXPECT_EQ(result, 1);
  // The file holds "standard" first, so this order is the list's own sorting.
  EXPECT_EQ(listed, (std::vector<std::string>{"Atti", "standard"}));
  EXPECT_EQ(current().name, "Atti");
  // The command then reads it: the page header of "Atti" comes with it.
  win::Locked<SessioneDB>(session_.handle());
  {
    // The lock lasts only for this statement. What is kept is the handle, which leggiLayout() gets
    // to fill.
    HGLOBAL block = win::Locked<SessioneDB>(session_.handle())->layout;
    // The dialog's result doubles as the source to read from; other tests pass kSourceUserFile in
    // the same place.
    ASSERT_EQ(leggiLayout(session_.handle(), nullptr, block, static_cast<LONG>(result)), 1);
  }
  EXPECT_EQ(layout::pageHeaderText(current()), "Gazzetta");
  // Cancel chooses nothing.
  EXPECT_EQ(runDialog("SelLayout", SelLayoutProc, [](DWORD) {}), 0);
  EXPECT_TRUE(log.codes().empty());
}

TEST_F(LayoutDialogs, DeletingMarksOnlyTheLayoutsTakenOffTheList) {
  MessageLog log;
  // Without a file of the user's own there is nothing to delete.
  EXPECT_EQ(runDialog("DelLayoutProc", DelLayoutProc, [](DWORD) {}), -1);
  test::writeFile(userPath(), layout::newFileHead("Mio"));
  // Saved in this order, "Mio" lies at offset 512 and "Tuo" behind it, and the head names "Tuo" as
  // the current layout. Deleting "Tuo" therefore has to change the head as well.
  for (const char* name : {"Mio", "Tuo"}) {
    win::GlobalBlock block(bloccoDaLayout(layoutNamed(name)));
    ASSERT_EQ(scriviLayout(session_.handle(), nullptr, block.get()), 1);
  }
  const std::string before = test::readFile(userPath());
  // OK with nothing taken off leaves the file as it was.
  EXPECT_EQ(runDialog("DelLayoutProc", DelLayoutProc,
                      [&](DWORD thread) {
                        HWND d = waitDialog(thread, IDC_LAYOUT_DELETE);
                        ASSERT_TRUE(d);
                        click(d, IDC_LAYOUT_DELETE);  // no selection: a beep
                        // Waits for the beep so that it is known to come from the delete button
                        // and not from OK.
                        EXPECT_TRUE(eventually([&] { return log.beeps() == 1; }));
                        click(d, IDOK);
                      }),
            1);
  EXPECT_TRUE(test::readFile(userPath()) == before);
  std::vector<std::string> left;
  EXPECT_EQ(runDialog("DelLayoutProc", DelLayoutProc,
                      [&](DWORD thread) {
                        HWND d = waitDialog(thread, IDC_LAYOUT_DELETE);
                        ASSERT_TRUE(d);
                        choose(d, IDC_LAYOUT_DELETE_LIST, "Tuo");
                        // Sent, so the line is gone from the list when it is read on the next
                        // line. The file changes only with OK.
                        SendMessageA(d, WM_COMMAND, IDC_LAYOUT_DELETE, 0);
                        left = items(GetDlgItem(d, IDC_LAYOUT_DELETE_LIST));
                        click(d, IDOK);
                      }),
            1);
  EXPECT_EQ(left, std::vector<std::string>{"Mio"});
  // One byte changed: the first of "Tuo"'s name; and the current record, which named it.
  const std::string after = test::readFile(userPath());
  // The offset of "Tuo" is the head plus the size of the entry before it, computed by serializing
  // an equal layout.
  const size_t tuo = 512 + layout::writeEntry(layoutNamed("Mio")).size();
  std::string expected = before;
  expected[tuo + 4] = 0;
  // With its layout deleted, the record falls back to "standard": 4 + 8 + 22 + 1 = 35 bytes. The
  // offset 512 is that of the first entry in the database's file, and the last byte is 1 here
  // where a user's layout has 0.
  std::string record = std::string(4, '\0') + "standard" + std::string(22, '\0') + '\1';
  packLong(512, record.data());
  expected.replace(50, 35, record);
  EXPECT_TRUE(after == expected);
  EXPECT_TRUE(log.codes().empty());
}

TEST_F(LayoutDialogs, TheTitleBarFieldGoesIntoEveryLiveLayout) {
  MessageLog log;
  test::writeFile(userPath(), layout::newFileHead("Mio"));
  // "Vecchio" is deleted below, so the user's file holds a dead entry in front of a live one and
  // the test can show that only the live one is changed.
  for (const char* name : {"Vecchio", "Mio"}) {
    win::GlobalBlock block(bloccoDaLayout(layoutNamed(name)));
    ASSERT_EQ(scriviLayout(session_.handle(), nullptr, block.get()), 1);
  }
  ASSERT_EQ(eliminaLayoutFile(session_.handle(), nullptr, "Vecchio", kSourceUserFile), 1);
  std::vector<std::string> listed;
  std::string selected;
  const INT_PTR result = runDialog("Caption", CaptionProc, [&](DWORD thread) {
    HWND d = waitDialog(thread, IDC_CAPTION_LIST);
    ASSERT_TRUE(d);
    HWND list = GetDlgItem(d, IDC_CAPTION_LIST);
    listed = items(list);
    selected = listed.at(static_cast<size_t>(SendMessageA(list, LB_GETCURSEL, 0, 0)));
    choose(d, IDC_CAPTION_LIST, "Titolo");
    click(d, IDOK);
  });
  EXPECT_EQ(result, 1);
  // The record number and the fields of the types that can title a window.
  EXPECT_EQ(listed, (std::vector<std::string>{"(numero del record)", "Tipo atto", "Titolo"}));
  EXPECT_EQ(selected, "(numero del record)");
  EXPECT_EQ(current().fieldCode, "TIT");
  // Taken after the dialog and before the write: the dialog changes the session's layout, and
  // scriviBarraTitolo() then carries the code into the files.
  const std::string database = test::readFile(databasePath("flayout.def"));
  const std::string user = test::readFile(userPath());
  ASSERT_EQ(scriviBarraTitolo(session_.handle(), nullptr), 1);
  // Both files are checked the same way: the expected contents are the old bytes with the code
  // replaced in each live entry.
  for (const auto& [path, before] : {std::pair{databasePath("flayout.def"), database}, std::pair{userPath(), user}}) {
    const std::string after = test::readFile(path);
    std::vector<layout::EntryHead> heads;
    ASSERT_TRUE(layout::walkEntries(*test::platformFileSystem().open(path, OpenMode::read), &heads));
    std::string expected = before;
    for (const auto& h : heads) {
      // A deleted entry comes back from the walk with an empty name and must stay as it was. The
      // field code is 3 bytes at offset 306 of an entry, so replacing it keeps the file's length.
      if (!h.name.empty()) expected.replace(h.offset + 306, 3, "TIT");
    }
    EXPECT_TRUE(after == expected) << path;
  }
  // A code the list does not offer is reported and selects nothing.
  auto l = current();
  // A date field exists in the database but is not among the types the list offers.
  l.fieldCode = "DAT";
  ASSERT_TRUE(impostaLayoutSessione(session_.handle(), l));
  // Starts with a value other than LB_ERR, so the check below fails if the script never reached
  // the list.
  LRESULT none = 0;
  EXPECT_EQ(runDialog("Caption", CaptionProc,
                      [&](DWORD thread) {
                        HWND d = waitDialog(thread, IDC_CAPTION_LIST);
                        ASSERT_TRUE(d);
                        none = SendDlgItemMessageA(d, IDC_CAPTION_LIST, LB_GETCURSEL, 0, 0);
                        click(d, IDCANCEL);
                      }),
            0);
  EXPECT_EQ(none, LB_ERR);
  EXPECT_EQ(log.codes(), std::vector<std::string>{"A062"});
}

TEST_F(LayoutDialogs, ThePageHeaderGoesIntoTheCurrentLayoutOrIntoAll) {
  // The session shows "Atti" of the database's file; the user has no file.
  auto l = current();
  l.name = "Atti";
  ASSERT_TRUE(impostaLayoutSessione(session_.handle(), l));
  const std::string before = test::readFile(databasePath("flayout.def"));
  const std::string header(199, 'T');  // fills its field: no NUL
  // One round of the dialog with a fresh log and a single answer to Q078: "7" is IDNO and "6" is
  // IDYES. The same header is typed both times, so only the answer decides which entries are
  // written.
  auto run = [&](const char* answers) {
    MessageLog log(answers);
    const INT_PTR r = runDialog("IntestazioneProc", IntestazioneProc, [&](DWORD thread) {
      HWND d = waitDialog(thread, IDC_HEADER_TEXT);
      ASSERT_TRUE(d);
      SetDlgItemTextA(d, IDC_HEADER_TEXT, header.c_str());
      click(d, IDOK);
    });
    EXPECT_EQ(log.codes(), std::vector<std::string>{"Q078"});
    return r;
  };
  EXPECT_EQ(run("7"), 1);  // No: the current layout only
  std::vector<layout::EntryHead> heads;
  // The walk gives the entries in file order. Its offsets remain right for the second round too,
  // because the header is overwritten in place.
  ASSERT_TRUE(layout::walkEntries(*test::platformFileSystem().open(databasePath("flayout.def"), OpenMode::read), &heads));
  ASSERT_EQ(heads.size(), 2u);
  std::string after = test::readFile(databasePath("flayout.def"));
  std::string expected = before;
  // The header text takes 199 bytes from offset 47 of an entry, that is up to offset 245.
  expected.replace(heads[1].offset + 47, 199, header);
  EXPECT_TRUE(after == expected) << "only the text of Atti's entry changes";
  EXPECT_EQ(layout::pageHeaderText(current()), header);

  EXPECT_EQ(run("6"), 1);  // Yes: every layout
  after = test::readFile(databasePath("flayout.def"));
  for (const auto& h : heads) {
    EXPECT_EQ(after.substr(h.offset + 47, 199), header);
    // Offset 246 is the first byte behind the text (47 + 199). A text that fills its field has no
    // room for a NUL, and this shows that none was written past the end.
    EXPECT_EQ(after[h.offset + 246], before[h.offset + 246]);
    // From offset 301 to the end of the entry nothing may change. The length does not count its
    // own 4 bytes, so an entry is length + 4 bytes long.
    EXPECT_TRUE(after.substr(h.offset + 301) .substr(0, h.length + 4 - 301) ==
                before.substr(h.offset + 301).substr(0, h.length + 4 - 301));
  }
}

// Every dialog of the layout commands in the three languages.
// A layout file that another user's program has open is waited for: a
// writer takes the file alone, also while the other program only shares it,
// and a user who gives up the wait keeps both files as they were.
TEST_F(LayoutDialogs, AWriteWaitsForAHeldLayoutFileAndGivingUpChangesNothing) {
  test::writeFile(userPath(), layout::newFileHead("Mio"));
  {
    win::GlobalBlock mine(bloccoDaLayout(layoutNamed("Mio")));
    ASSERT_EQ(scriviLayout(session_.handle(), nullptr, mine.get()), 1);
  }
  // Name, title field and header differ from what the files hold, so any write that went through
  // would show in the comparison of the bytes.
  auto l = current();
  l.name = "Mio";
  l.fieldCode = "TIT";
  layout::setPageHeaderText(l, "Bollettino");
  ASSERT_TRUE(impostaLayoutSessione(session_.handle(), l));
  HGLOBAL block = win::Locked<SessioneDB>(session_.handle())->layout;
  // One command against one held file: `userFile` says whether the user's file or the database's
  // is held, and `hold` how the other program has it open.
  struct Case {
    const char* what;
    bool userFile;
    test::HeldFile::Hold hold;
    std::function<LONG()> write;
  };
  // Selecting is among the writes because it waits, like them, even for a file that is only
  // shared.
  const Case cases[] = {
      {"save, shared", true, test::HeldFile::Hold::shared,
       [&] { return scriviLayout(session_.handle(), nullptr, block); }},
      {"save, exclusive", true, test::HeldFile::Hold::exclusive,
       [&] { return scriviLayout(session_.handle(), nullptr, block); }},
      {"select, shared", true, test::HeldFile::Hold::shared,
       [&] { return leggiLayout(session_.handle(), nullptr, block, kSourceUserFile); }},
      {"title bar, shared", false, test::HeldFile::Hold::shared,
       [&] { return scriviBarraTitolo(session_.handle(), nullptr); }},
      {"header of all, exclusive", false, test::HeldFile::Hold::exclusive,
       [&] { return scriviIntestazioneTutti(session_.handle(), nullptr); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MessageLog log;
    const std::string database = test::readFile(databasePath("flayout.def"));
    const std::string user = test::readFile(userPath());
    const std::string held = c.userFile ? userPath() : databasePath("flayout.def");
    std::string shown;
    {
      // The hold must be in place before the command starts. Both objects go at the end of the
      // inner scope, the watcher first, so the files are free again when they are read below.
      test::HeldFile holder(held, c.hold, 60000);
      test::DialogWatcher watcher(true);
      // Runs on the test's own thread and comes back only after the wait is over, so the watcher
      // has to exist beforehand. The result is not looked at: the unchanged files are the proof.
      c.write();
      shown = watcher.fileShown();
    }
    // The wait has to name the very file that is held, not the other one.
    EXPECT_EQ(shown, held);
    EXPECT_TRUE(test::readFile(databasePath("flayout.def")) == database);
    EXPECT_TRUE(test::readFile(userPath()) == user);
    EXPECT_TRUE(log.codes().empty());
  }
}

// ---- The layout editor

namespace {

// Selects a field by its whole text as shown. A field already in use is listed with " *" behind
// its name, so "Data" is found only while the layout does not use it. CB_SETCURSEL sends no
// CBN_SELCHANGE.
void chooseField(HWND dialog, const std::string& shown) {
  HWND combo = GetDlgItem(dialog, IDC_LAYED_FIELDS);
  const LRESULT at =
      SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(shown.c_str()));
  ASSERT_GE(at, 0) << shown;
  SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
}

// Reads the field list in the order shown, with the " *" marks. CB_GETLBTEXT takes no length, so
// the texts must stay under 128 bytes.
std::vector<std::string> comboItems(HWND dialog) {
  HWND combo = GetDlgItem(dialog, IDC_LAYED_FIELDS);
  std::vector<std::string> out;
  const LRESULT n = SendMessageA(combo, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    char t[128] = {};
    SendMessageA(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(t));
    out.push_back(t);
  }
  return out;
}

// Sent, not posted: each command has done its work when the call returns.
void press(HWND dialog, int id) {
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// The platform's font dialog answered with a face: true once it was there.
bool answerFontDialog(DWORD thread, const char* face) {
  // The combo box of the faces; it also serves to recognise the font dialog.
  constexpr int kFace = 0x470;
  HWND fonts = waitDialog(thread, kFace);
  if (!fonts) return false;
  HWND box = GetDlgItem(fonts, kFace);
  SendMessageA(box, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(face));
  // CB_SELECTSTRING does not notify the dialog, so the notification a user's choice would cause is
  // sent by hand; without it the dialog would not learn of the new face.
  SendMessageA(fonts, WM_COMMAND, MAKEWPARAM(kFace, CBN_SELCHANGE), reinterpret_cast<LPARAM>(box));
  PostMessageA(fonts, WM_COMMAND, IDOK, 0);
  return eventually([&] { return !IsWindow(fonts); });
}

// Gives an empty string when the file is too short, so the comparison fails plainly instead of
// substr() throwing or returning fewer bytes.
std::string bytesAt(const std::string& file, size_t at, size_t n) {
  return file.size() >= at + n ? file.substr(at, n) : std::string();
}

}  // namespace

TEST_F(LayoutDialogs, TheEditorEditsEntriesAndParagraphsAndTheSaveWritesThem) {
  MessageLog log;
  std::vector<std::string> fieldsShown;
  std::string database, paragraphShown, entryShown;
  const INT_PTR result = runDialog("Layout", LayoutProc, [&](DWORD thread) {
    HWND d = waitDialog(thread, IDC_LAYED_PREVIEW);
    ASSERT_TRUE(d) << "the layout editor did not open";
    database = text(d, IDC_LAYED_DATABASE);
    paragraphShown = text(d, IDC_LAYED_PARAGRAPH_NUMBER);
    entryShown = text(d, IDC_LAYED_ENTRY_NUMBER);
    fieldsShown = comboItems(d);

    // The stored entry again, with a label, a value font from the font dialog.
    PostMessageA(d, WM_COMMAND, IDC_LAYED_VALUE_FONT, 0);
    // The button's command was posted because its handler returns only when the font dialog
    // closes. Sent, it would block this thread, which has to answer that dialog.
    ASSERT_TRUE(answerFontDialog(thread, "DejaVu Serif")) << "the font dialog did not come";
    SetDlgItemTextA(d, IDC_LAYED_LABEL, "Titolo: ");
    press(d, IDC_LAYED_SAVE_ENTRY);
    // The entry shown and the number stored: after a save the editor moves on to a blank second
    // entry while one exists.
    EXPECT_EQ(text(d, IDC_LAYED_ENTRY_NUMBER), "2/1");
    EXPECT_EQ(text(d, IDC_LAYED_LABEL), "");

    // The blank entry: new beeps, save without a field says A077.
    press(d, IDC_LAYED_NEW_ENTRY);
    // Index -1 clears the selection, so the save finds no field.
    SendDlgItemMessageA(d, IDC_LAYED_FIELDS, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    press(d, IDC_LAYED_SAVE_ENTRY);
    EXPECT_EQ(log.codes(), std::vector<std::string>{"A077"});
    EXPECT_EQ(log.beeps(), 1);
    chooseField(d, "Data");
    SetDlgItemTextA(d, IDC_LAYED_SEPARATOR, " ;");
    press(d, IDC_LAYED_SAVE_ENTRY);
    EXPECT_EQ(text(d, IDC_LAYED_ENTRY_NUMBER), "3/2");
    // "Data" gets its mark as soon as its entry is saved, before the paragraph is.
    EXPECT_EQ(comboItems(d), (std::vector<std::string>{"Data *", "Testo", "Tipo atto", "Titolo *"}));

    // The field line centred through "StileProc".
    PostMessageA(d, WM_COMMAND, IDC_LAYED_FIELD_ALIGN, 0);
    HWND style = waitDialog(thread, IDC_ALIGN_CENTRE);
    ASSERT_TRUE(style) << "the alignment dialog did not come";
    EXPECT_EQ(IsDlgButtonChecked(style, IDC_ALIGN_LEFT), BST_CHECKED);
    CheckRadioButton(style, IDC_ALIGN_LEFT, IDC_ALIGN_CENTRE, IDC_ALIGN_CENTRE);
    // Posted like the command that opened this dialog; the wait that follows makes sure the editor
    // is active again before it gets more commands.
    PostMessageA(style, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(eventually([&] { return !IsWindow(style); })) << "the alignment dialog stayed";

    // Saved, the paragraph moves on to the blank one, which refuses a save
    // without a field (Q077) and beeps at a delete.
    SetDlgItemTextA(d, IDC_LAYED_HEADER, "Atto");
    // Spacing is kept in whole points: 2.7 is cut to 2, which is what the field shows on return
    // and what the file holds.
    SetDlgItemTextA(d, IDC_LAYED_BEFORE, "2.7 pt");
    press(d, IDC_LAYED_SAVE_PARAGRAPH);
    EXPECT_EQ(text(d, IDC_LAYED_PARAGRAPH_NUMBER), "2/1");
    press(d, IDC_LAYED_SAVE_PARAGRAPH);
    press(d, IDC_LAYED_DELETE_PARAGRAPH);
    // The log is not cleared in this test, so codes and beeps add up from the start.
    EXPECT_EQ(log.codes(), (std::vector<std::string>{"A077", "Q077"}));
    EXPECT_EQ(log.beeps(), 2);
    // Back on the first: what was saved is shown.
    press(d, IDC_LAYED_PARAGRAPH_FIRST);
    EXPECT_EQ(text(d, IDC_LAYED_HEADER), "Atto");
    EXPECT_EQ(text(d, IDC_LAYED_BEFORE), "2 pt");
    EXPECT_EQ(text(d, IDC_LAYED_LABEL), "Titolo: ");
    click(d, IDOK);
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(database, "Atti");
  EXPECT_EQ(paragraphShown, "1/1");
  EXPECT_EQ(entryShown, "1/1");
  // Images are not offered; the title is used once.
  EXPECT_EQ(fieldsShown, (std::vector<std::string>{"Data", "Testo", "Tipo atto", "Titolo *"}));

  // Saved under a name, the user's file holds the edited paragraph as the
  // layout files store it.
  auto edited = current();
  // The user has no layout file yet, so this save creates it and the entry lies directly behind
  // the 512 bytes of the head.
  edited.name = "Nuovo";
  ASSERT_TRUE(impostaLayoutSessione(session_.handle(), edited));
  {
    win::Locked<SessioneDB> s(session_.handle());
    ASSERT_EQ(scriviLayout(session_.handle(), nullptr, s->layout), 1);
  }
  const std::string file = test::readFile(userPath());
  // An entry is its fixed part followed by its paragraphs, so the first paragraph starts here.
  const size_t p = 512 + layout::kEntryFixedSize;
  // The length is given because a string made from the literal alone would stop at the NUL. The
  // extra byte checks that the name ends there.
  EXPECT_EQ(bytesAt(file, 512 + 4, 6), std::string("Nuovo\0", 6));
  EXPECT_EQ(bytesAt(file, 512 + 309, 2), std::string("\1\0", 2));  // one paragraph
  EXPECT_EQ(bytesAt(file, p, 2), std::string("\2\0", 2));          // 2.7 pt stored as 2
  EXPECT_EQ(bytesAt(file, p + 2, 5), std::string("Atto\0", 5));
  EXPECT_EQ(bytesAt(file, p + 184, 1), std::string("\2"));  // the field line centred
  // The number of entries in the paragraph, low byte first like the other counts.
  EXPECT_EQ(bytesAt(file, p + 188, 2), std::string("\2\0", 2));
  // The entries follow their paragraph's fixed part, each of the same size, so the second lies one
  // kSubItemSize after the first.
  const size_t first = p + layout::kItemFixedSize, second = first + layout::kSubItemSize;
  EXPECT_EQ(bytesAt(file, first, 9), std::string("Titolo: \0", 9));
  EXPECT_EQ(bytesAt(file, first + 182, 3), "TIT");
  // The value font follows the 3 bytes of the field code (182 + 3 = 185), and its face name starts
  // 18 bytes into it.
  EXPECT_EQ(bytesAt(file, first + 185 + 18, 13), std::string("DejaVu Serif\0", 13));
  EXPECT_EQ(bytesAt(file, second + 182, 3), "DAT");
  EXPECT_EQ(bytesAt(file, second + 239, 3), std::string(" ;\0", 3));
  // The file ends with the second entry: the blank entry and the blank paragraph the editor keeps
  // ready are not stored.
  EXPECT_EQ(file.size(), second + layout::kSubItemSize);
}

TEST_F(LayoutDialogs, TheEditorKeepsALayoutWithoutParagraphsOpenAndCancelChangesNothing) {
  MessageLog log;
  const auto before = layout::writeEntry(current());
  bool stayed = false;
  const INT_PTR result = runDialog("Layout", LayoutProc, [&](DWORD thread) {
    HWND d = waitDialog(thread, IDC_LAYED_PREVIEW);
    ASSERT_TRUE(d) << "the layout editor did not open";
    press(d, IDC_LAYED_DELETE_PARAGRAPHS);
    // The blank first paragraph is shown while none is stored. No field is in use any more, so the
    // list below has no marks.
    EXPECT_EQ(text(d, IDC_LAYED_PARAGRAPH_NUMBER), "1/0");
    EXPECT_EQ(comboItems(d), (std::vector<std::string>{"Data", "Testo", "Tipo atto", "Titolo"}));
    // The preview of nothing beeps and does not open.
    press(d, IDC_LAYED_PREVIEW);
    EXPECT_EQ(log.beeps(), 1);
    // Sent, so the refusal is already logged and the dialog's state settled when both are checked
    // next.
    press(d, IDOK);
    EXPECT_EQ(log.codes(), std::vector<std::string>{"Q092"});
    // A dialog that has been ended can exist a little longer, so being visible is asked for as
    // well.
    stayed = IsWindow(d) && IsWindowVisible(d);
    click(d, IDCANCEL);
  });
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(stayed);
  EXPECT_EQ(layout::writeEntry(current()), before);

  // A layout naming a field the database no longer has is not edited.
  auto gone = current();
  gone.items[0].subItems[0].code = "XXX";
  ASSERT_TRUE(impostaLayoutSessione(session_.handle(), gone));
  EXPECT_EQ(runDialog("Layout", LayoutProc, [](DWORD) {}), 0);
}

TEST_F(LayoutDialogs, ThePreviewShowsTheSampleAndThePrintedSampleIsAPage) {
  MessageLog log;
  // Enough paragraphs to scroll.
  auto many = current();
  for (int i = 0; i < 30; ++i) many.items.push_back(many.items.front());
  ASSERT_TRUE(impostaLayoutSessione(session_.handle(), many));
  // Removes the output of an earlier print, so the pages counted at the end come from this test.
  std::remove(test::kTestPrintFile);
  RECT shown{};
  int lastRow = -1, lineUpBeeps = -1;
  LONG width = 0;
  runDialog("Layout", LayoutProc, [&](DWORD thread) {
    HWND d = waitDialog(thread, IDC_LAYED_PREVIEW);
    ASSERT_TRUE(d) << "the layout editor did not open";
    PostMessageA(d, WM_COMMAND, IDC_LAYED_PREVIEW, 0);
    HWND preview = waitDialog(thread, IDC_PREVIEW_SCROLL);
    ASSERT_TRUE(preview) << "the preview did not open";
    GetWindowRect(preview, &shown);
    HDC dc = GetDC(preview);
    // Measured on the preview's own device context, so the result is in the same pixels as the
    // window width it is compared with.
    width = larghezzaTestoPixel(dc, many);
    ReleaseDC(preview, dc);
    int low = 0;
    GetScrollRange(GetDlgItem(preview, IDC_PREVIEW_SCROLL), SB_CTL, &low, &lastRow);
    // The preview opens at the top, so a line up has nowhere to go and beeps.
    SendMessageA(preview, WM_VSCROLL, SB_LINEUP, 0);
    lineUpBeeps = log.beeps();
    SendMessageA(preview, WM_VSCROLL, SB_PAGEDOWN, 0);
    // One page down from row 0 lands on row 11. The range must reach beyond that, or the position
    // would stop at its end; the check of lastRow below makes sure of it.
    EXPECT_EQ(GetScrollPos(GetDlgItem(preview, IDC_PREVIEW_SCROLL), SB_CTL), 11);
    PostMessageA(preview, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(eventually([&] { return !IsWindow(preview); })) << "the preview stayed open";
    // Sent, so the printing command has returned before the editor is cancelled and the file is
    // read.
    press(d, IDC_LAYED_PRINT);
    click(d, IDCANCEL);
  });
  EXPECT_EQ(shown.bottom - shown.top, 400);
  // The window is as wide as the text needs: scroll bar, a frame on both sides, 40 pixels of
  // margin and the measured text width.
  EXPECT_EQ(shown.right - shown.left,
            GetSystemMetrics(SM_CXVSCROLL) + 2 * GetSystemMetrics(SM_CXFIXEDFRAME) + 40 + width);
  EXPECT_EQ(shown.top, 50);
  EXPECT_GT(lastRow, 11);  // a row or more for each of 31 paragraphs
  EXPECT_EQ(lineUpBeeps, 1);
  EXPECT_TRUE(log.codes().empty()) << ::testing::PrintToString(log.lines());
  const std::string printed = test::readFile(test::kTestPrintFile);
  EXPECT_GE(test::printedPages(printed), 1);
}

TEST_F(LayoutDialogs, Pictures) {
  for (const Language& language : kLanguages) {
    start(language);
    // The delete dialog gives -1 when the user has no layout file, so one with a layout in it is
    // needed for its picture.
    test::writeFile(userPath(), layout::newFileHead("Mio"));
    {
      win::GlobalBlock block(bloccoDaLayout(layoutNamed("Mio")));
      ASSERT_EQ(scriviLayout(session_.handle(), nullptr, block.get()), 1);
    }
    // `name` is both the template to open and part of the picture's file name; `control` is what
    // waitDialog looks for.
    struct Shot {
      const char* name;
      DLGPROC procedure;
      int control;
    };
    const Shot shots[] = {{"PaginaProc", PaginaProc, IDC_PAGE_WIDTH},
                          {"SelLayout", SelLayoutProc, IDC_LAYOUT_LIST},
                          {"StoreLayout", StoreLayoutProc, IDC_LAYOUT_NAME},
                          {"DelLayoutProc", DelLayoutProc, IDC_LAYOUT_DELETE},
                          {"Caption", CaptionProc, IDC_CAPTION_LIST},
                          {"IntestazioneProc", IntestazioneProc, IDC_HEADER_TEXT},
                          {"Layout", LayoutProc, IDC_LAYED_PREVIEW},
                          {"StileProc", StileProc, IDC_ALIGN_CENTRE}};
    for (const Shot& s : shots) {
      SCOPED_TRACE(std::string(language.name) + " " + s.name);
      runDialog(s.name, s.procedure, [&](DWORD thread) {
        HWND d = waitDialog(thread, s.control);
        ASSERT_TRUE(d);
        picture(d, s.name);
        // Cancel leaves the session's layout as it was, so each dialog is pictured with the same
        // data.
        click(d, IDCANCEL);
      });
    }
    SCOPED_TRACE(std::string(language.name) + " BozzaWndProc");
    // The preview is reached through the editor's button and not by a template name, so it has a
    // run of its own outside the table.
    runDialog("Layout", LayoutProc, [&](DWORD thread) {
      HWND d = waitDialog(thread, IDC_LAYED_PREVIEW);
      ASSERT_TRUE(d) << "the layout editor did not open";
      PostMessageA(d, WM_COMMAND, IDC_LAYED_PREVIEW, 0);
      HWND preview = waitDialog(thread, IDC_PREVIEW_SCROLL);
      ASSERT_TRUE(preview) << "the preview did not open";
      picture(preview, "BozzaWndProc");
      click(preview, IDOK);
      ASSERT_TRUE(eventually([&] { return !IsWindow(preview); })) << "the preview stayed open";
      click(d, IDCANCEL);
    });
  }
}

}  // namespace
}  // namespace tolmeris::display
