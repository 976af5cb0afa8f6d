// The road to the entry form through the main program: "Inserisci nuovo"
// loads vessin.dll by name and its entry dialog opens on the open database;
// the close box ends it and the library is let go.
#include <windows.h>
// These need windows.h before them.
#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "database_builder.h"
#include "entry_test_host.h"
#include "file_browser_walk.h"
#include "frame.h"
#include "picture_files.h"
#include "pictures.h"
#include "program_run.h"
#include "tolmeris/byte_order.h"
#include "tolmeris/definition_file.h"
#include "tolmeris/entry/file_browser_panel.h"
#include "tolmeris/entry/image_naming.h"
#include "tolmeris/entry_window_slots.h"
#include "tolmeris/fdati_store.h"
#include "tolmeris/field_types.h"
#include "tolmeris/gear32sd.h"
#include "tolmeris/helvar.h"
#include "tolmeris/paths.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/result_bitmap.h"
#include "tolmeris/sessione.h"
#include "tolmeris/thesaurus_file.h"
#include "tolmeris/twain_stand_in.h"
#include "tolmeris/win/global_memory.h"
#include "vessin.h"

namespace tolmeris {
namespace {

using test::eventually;

class EntryRoadTest : public ::testing::Test {
 protected:
  // The test source manager's script, named by a picture road, is gone with the test.
  ~EntryRoadTest() override { SetEnvironmentVariableA(twain::kScriptVariable, nullptr); }
  // The database "Nuovi" (code 2) of `fields`, two records indexed, and the
  // user's store holding `waiting` records entered earlier.
  void writeDatabase(const std::vector<definition::FieldEntry>& fields,
                     const std::vector<std::vector<std::string>>& waiting, bool textsCoded = false) {
    test::FixtureDatabase db;
    db.code = 2;
    db.textsCoded = textsCoded;
    db.name = "Nuovi";
    db.fields = fields;
    db.records = {{{"Legge sul paesaggio", "12", "01031999"}}, {{"Decreto sulle acque", "7", "15042001"}}};
    test::writeFixtureDatabase(roots_.databaseRoot(), db);
    test::writeFile(databaseFolder(roots_.databaseRoot(), 2) + "\\fimg.ind", "");
    CreateDirectoryA(localDatabaseFolder(roots_.localRoot(), 2).c_str(), nullptr);
    store_ = std::make_unique<fdati::Store>(test::platformFileSystem(), storeFiles(), fields, host_);
    ASSERT_EQ(store_->apriArchivioEntry(), 1);
    for (const auto& values : waiting) ASSERT_EQ(store_->append(fdati::composeBody(values)), 1);
  }
  fdati::StoreFiles storeFiles() const { return fdati::storeFiles(localDatabaseFolder(roots_.localRoot(), 2), '\\'); }
  // The titles of the store's live records, read as they stand: a store in
  // the middle of a write reads as busy (a reader that replayed its journal
  // would undo the write).
  std::vector<std::string> storeTitles() const {
    auto file = test::platformFileSystem().open(storeFiles().store, OpenMode::read, Share::readWrite);
    fdati::Catalogue catalogue;
    if (!file || fdati::readCatalogue(*file, &catalogue) != fdati::CatalogueStatus::ok)
      return std::vector<std::string>{"busy"};
    std::vector<std::string> out;
    for (const fdati::Entry& e : catalogue.live()) {
      std::string body;
      if (!fdati::readBody(*file, e, &body)) return std::vector<std::string>{"busy"};
      out.push_back(body.substr(0, body.find('~')));
    }
    return out;
  }
  // Runs `query` through helvar on the open database of `records` records
  // and expects record `record` among the results.
  static void expectFound(const char* query, int32_t record, int32_t records) {
    HMODULE helvar = LoadLibraryA("helvar.dll");
    ASSERT_NE(helvar, nullptr);
    auto search = reinterpret_cast<PFN_search>(reinterpret_cast<void (*)()>(GetProcAddress(helvar, "search")));
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search(query, frame::program.session, nullptr, 1), 1) << query;
    {
      win::Locked<SessioneDB> s(frame::program.session);
      ASSERT_EQ(s->nextRecord, records + 1);
      EXPECT_TRUE(
          results::contains(std::span<const uint8_t>(s->currentResult, results::bitmapSize(records + 1)), record))
          << query;
    }
    FreeLibrary(helvar);
  }
  // "Nuovi" (code 2) of a title and an image field, two records indexed;
  // the field's box large enough to show a picture, and automatic naming
  // on: BMP files "PAG<number>" from 5 in `folder`, which is made.
  void writePictureDatabase(const std::string& folder) {
    CreateDirectoryA(folder.c_str(), nullptr);
    test::FixtureDatabase db;
    db.code = 2;
    db.name = "Nuovi";
    db.fields = {test::field(1, "Titolo", "TIT", kFullText, 60), test::field(2, "Immagini", "IMG", kImage, 200)};
    db.records = {{{"Legge sul paesaggio", ""}}, {{"Decreto sulle acque", ""}}};
    test::writeFixtureDatabase(roots_.databaseRoot(), db);
    definition::Definition d = test::fixtureDefinition(db);
    for (definition::FormItem& item : d.layout->items) {
      if (item.kind != kImage) continue;
      item.width = 320;
      item.height = 240;
    }
    uint8_t* naming = d.header.data() + definition::kImageNaming;
    naming[0] = 1;
    packLong(5, naming + 1);
    naming[5] = 0;  // BMP
    const std::string texts = folder + std::string(1, '\0') + "PAG000" + std::string(1, '\0');
    packWord(static_cast<uint16_t>(texts.size()), naming + 7);
    std::memcpy(naming + 9, texts.data(), texts.size());
    const std::string base = databaseFolder(roots_.databaseRoot(), 2);
    test::writeFile(base + "\\fdef.def", definition::writeDefinition(d));
    test::writeFile(base + "\\fimg.ind", "");
    CreateDirectoryA(localDatabaseFolder(roots_.localRoot(), 2).c_str(), nullptr);
  }
  // The series' counter as fdef.def holds it.
  int32_t storedCounter() const {
    const std::string bytes = test::readFile(databaseFolder(roots_.databaseRoot(), 2) + "\\fdef.def");
    return unpackLong(reinterpret_cast<const uint8_t*>(bytes.data()) + entry::kImageCounterOffset);
  }
  // `window` pictured as <prefix><name>.png, `prefix` a path of the machine
  // that runs Wine. The grabber runs beside the program: the window stays
  // until its picture is there.
  static void picture(HWND window, const std::string& prefix, const std::string& name) {
    std::string file = prefix + name + ".png", seen = "Z:" + file;
    std::replace(seen.begin(), seen.end(), '/', '\\');
    DeleteFileA(seen.c_str());
    test::savePicture(window, file);
    EXPECT_TRUE(eventually([&] { return GetFileAttributesA(seen.c_str()) != INVALID_FILE_ATTRIBUTES; }, 20)) << file;
    Sleep(1000);
  }
  // The form's image field: its window, name box, view and counter.
  struct ImageField {
    HWND field = nullptr, box = nullptr, view = nullptr, counter = nullptr;
  };
  void findImageField(ImageField* image) const {
    image->field = reinterpret_cast<HWND>(GetWindowLongPtrA(form_, entry_window::kImageField));
    ASSERT_TRUE(image->field) << "the image field";
    image->box = reinterpret_cast<HWND>(GetWindowLongPtrA(image->field, 0));
    image->view = reinterpret_cast<HWND>(GetWindowLongPtrA(image->field, entry_window::kImageField));
    ASSERT_TRUE(image->box && image->view);
    image->counter = GetDlgItem(GetDlgItem(image->field, IDC_IMAGE_TOOLBAR), IDC_IMAGE_COUNTER);
  }
  // The program in `language` on "Nuovi", its entry dialog and form window.
  void startEntry(const std::string& language) {
    test::setRunRegistry(registry_, roots_, language);
    run_ = std::make_unique<test::ProgramRun>();
    frame_ = run_->waitForFrame();
    ASSERT_TRUE(frame_) << "the program ended with " << run_->exitCode() << ": "
                        << ::testing::PrintToString(log_.lines());
    test::openDatabase(*run_, frame_, "Nuovi", 2);
    PostMessageA(frame_, WM_COMMAND, CMD_INSERT_NEW, 0);
    dialog_ = run_->waitForDialog(IDC_ENTRY_TOOLBAR);
    ASSERT_TRUE(dialog_) << ::testing::PrintToString(log_.lines());
    ASSERT_TRUE(eventually([&] { return (form_ = FindWindowExA(dialog_, nullptr, "ChildEntryClass", nullptr)); }));
  }

  test::MessageLog log_;
  test::Roots roots_;
  test::ScratchRegistry registry_;
  test::RecordingEntryHost host_;
  std::unique_ptr<fdati::Store> store_;
  std::unique_ptr<test::ProgramRun> run_;
  HWND frame_ = nullptr, dialog_ = nullptr, form_ = nullptr;
};

std::string text(HWND window) {
  char buffer[256] = {};
  GetWindowTextA(window, buffer, sizeof buffer);
  return buffer;
}

// The captions of this process's visible top-level windows, for a failure's
// message.
std::vector<std::string> shownWindows() {
  std::vector<std::string> out;
  EnumWindows(
      [](HWND w, LPARAM p) CALLBACK -> BOOL {
        DWORD process = 0;
        GetWindowThreadProcessId(w, &process);
        if (process != GetCurrentProcessId() || !IsWindowVisible(w)) return TRUE;
        auto* out = reinterpret_cast<std::vector<std::string>*>(p);
        out->push_back(text(w));
        EnumChildWindows(
            w,
            [](HWND c, LPARAM q) CALLBACK -> BOOL {
              if (IsWindowVisible(c) && !text(c).empty()) reinterpret_cast<std::vector<std::string>*>(q)->push_back("  " + text(c));
              return TRUE;
            },
            p);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&out));
  return out;
}

TEST_F(EntryRoadTest, InsertNewOpensTheEntryDialogTwice) {
  // A database as the definition program makes them: full texts of length 20.
  test::FixtureDatabase db;
  db.code = 2;
  db.name = "Nuovi";
  db.fields = {test::field(1, "Titolo", "TIT", kFullText, 20), test::field(2, "Numero", "NUM", kInteger, 6),
               test::field(3, "Data", "DAT", kDate, 8)};
  test::writeFixtureDatabase(roots_.databaseRoot(), db);
  test::setRunRegistry(registry_, roots_, "Italiano");
  test::ProgramRun run;
  HWND frame = run.waitForFrame();
  ASSERT_TRUE(frame);
  test::openDatabase(run, frame, "Nuovi", 2);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    PostMessageA(frame, WM_COMMAND, CMD_INSERT_NEW, 0);
    HWND dialog = run.waitForDialog(IDC_ENTRY_TOOLBAR);
    ASSERT_TRUE(dialog) << ::testing::PrintToString(log_.lines());
    EXPECT_EQ(text(dialog), "Tolmeris - Inserimento nuovi record");
    EXPECT_TRUE(GetModuleHandleA("vessin.dll"));
    HWND toolbar = GetDlgItem(dialog, IDC_ENTRY_TOOLBAR);
    EXPECT_TRUE(eventually([&] { return text(GetDlgItem(toolbar, IDC_ENTRY_COUNTER)) == "1/1"; }));
    HWND form = FindWindowExA(dialog, nullptr, "ChildEntryClass", nullptr);
    ASSERT_TRUE(form);
    EXPECT_TRUE(IsWindowVisible(form));
    // The windows of the library's classes belong to the library.
    EXPECT_EQ(reinterpret_cast<HMODULE>(GetWindowLongPtrA(form, GWLP_HINSTANCE)), GetModuleHandleA("vessin.dll"));
    PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_TRUE(eventually([&] { return !IsWindow(dialog); }));
    SendMessageA(frame, WM_NULL, 0, 0);
    EXPECT_TRUE(eventually([&] { return GetModuleHandleA("vessin.dll") == nullptr; }));
  }
  EXPECT_TRUE(log_.codes().empty()) << ::testing::PrintToString(log_.lines());
  PostMessageA(frame, WM_CLOSE, 0, 0);
  ASSERT_TRUE(run.waitForEnd());
  EXPECT_EQ(run.exitCode(), 0);
}

// Records entered in an earlier session wait in the user's store; the form
// pages back to them and hands them to indexing with Ctrl+I. At the end of
// each run the handed-off record leaves the store, also when the form moved
// on to another record meanwhile, and a query finds what was indexed.
TEST_F(EntryRoadTest, StoredRecordsIndexedFromTheForm) {
  ASSERT_NO_FATAL_FAILURE(
      writeDatabase({test::field(1, "Titolo", "TIT", kFullText, 20), test::field(2, "Numero", "NUM", kAlphanumeric, 6),
                     test::field(3, "Data", "DAT", kDate, 8)},
                    {{"Legge sulla caccia", "30", "03032024"},
                     {"Legge sulla pesca", "30", "03032024"},
                     {"Legge sui boschi", "30", "03032024"}}));
  auto titles = [&] { return storeTitles(); };

  ASSERT_NO_FATAL_FAILURE(startEntry("Italiano"));
  HWND frame = frame_, dialog = dialog_, form = form_;
  HWND counter = GetDlgItem(GetDlgItem(dialog, IDC_ENTRY_TOOLBAR), IDC_ENTRY_COUNTER);
  EXPECT_TRUE(eventually([&] { return text(counter) == "4/4"; }, 30)) << text(counter);
  auto key = [&](WPARAM control) {
    SendMessageA(form, 3362, control, 0);  // a Ctrl key typed in an editor
    SendMessageA(form, WM_NULL, 0, 0);
  };
  constexpr WPARAM kCtrlI = 9, kCtrlP = 16, kCtrlS = 19;
  for (int i = 0; i < 3; ++i) key(kCtrlP);
  EXPECT_TRUE(eventually([&] { return text(counter) == "1/4"; })) << text(counter);

  // The first record indexed: it leaves the store, the next one shows as 1.
  key(kCtrlI);
  const std::vector<std::string> left = {"Legge sulla pesca", "Legge sui boschi"};
  ASSERT_TRUE(eventually([&] { return titles() == left; }, 60)) << ::testing::PrintToString(log_.lines());
  EXPECT_TRUE(eventually([&] { return text(counter) == "1/3"; })) << text(counter);

  // The second, with the form moved on to the third before the run ends:
  // the third stays, renumbered.
  SendMessageA(form, 3362, kCtrlI, 0);
  SendMessageA(form, 3362, kCtrlS, 0);
  ASSERT_TRUE(eventually([&] { return titles() == std::vector<std::string>{"Legge sui boschi"}; }, 60))
      << ::testing::PrintToString(log_.lines());
  EXPECT_TRUE(eventually([&] { return text(counter) == "1/2"; })) << text(counter);

  PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
  ASSERT_TRUE(eventually([&] { return !IsWindow(dialog); }));
  SendMessageA(frame, WM_NULL, 0, 0);

  // Both are found by a word of their titles.
  expectFound("TIT='caccia'#", 3, 4);
  expectFound("TIT='pesca'#", 4, 4);
  PostMessageA(frame, WM_CLOSE, 0, 0);
  ASSERT_TRUE(run_->waitForEnd());
}

// A new record typed into the form through its editors as a user types it:
// characters and Tab into the window that has the focus, Down in the table
// field's drop list, Enter to add a value to the list field, the commands
// as Ctrl keys. Saved, paged back to, indexed: the form clears, the store
// empties and a query finds the record by a word of its title.
TEST_F(EntryRoadTest, NewRecordTypedSavedAndIndexed) {
  ASSERT_NO_FATAL_FAILURE(
      writeDatabase({test::field(1, "Titolo", "TIT", kFullText, 60), test::field(2, "Numero", "NUM", kInteger, 6),
                     test::field(3, "Data", "DAT", kDate, 8), test::field(4, "Tipo atto", "TAT", kTable, 40),
                     test::field(5, "Testo", "TES", kFullText, 255), test::field(6, "Voci", "VOC", kMulti, 20)},
                    {}));
  // The table field's value list, as an indexing run leaves it.
  std::string kinds;
  for (std::string kind : {"decreto", "legge"}) kinds += kind.append(40 - kind.size(), ' ');
  test::writeFile(databaseFolder(roots_.databaseRoot(), 2) + "\\ft4.tab", kinds);
  ASSERT_NO_FATAL_FAILURE(startEntry("Italiano"));
  HWND frame = frame_, dialog = dialog_, form = form_;
  HWND counter = GetDlgItem(GetDlgItem(dialog, IDC_ENTRY_TOOLBAR), IDC_ENTRY_COUNTER);
  EXPECT_TRUE(eventually([&] { return text(counter) == "1/1"; })) << text(counter);

  // The keys go where the program's focus is, with the program's key state.
  ASSERT_TRUE(AttachThreadInput(GetCurrentThreadId(), run_->threadId(), TRUE));
  std::unique_ptr<void, void (*)(void*)> attached(
      reinterpret_cast<void*>(static_cast<uintptr_t>(run_->threadId())), [](void* program) {
        AttachThreadInput(GetCurrentThreadId(), static_cast<DWORD>(reinterpret_cast<uintptr_t>(program)), FALSE);
      });
  auto focused = [&] {
    HWND focus = GetFocus();
    return focus && IsChild(form, focus) ? focus : nullptr;
  };
  // The editor of the field being edited: a date's parts belong to it.
  auto editor = [&]() -> HWND {
    HWND focus = focused();
    char cls[32] = {};
    if (focus) GetClassNameA(GetParent(focus), cls, sizeof cls);
    return std::string(cls) == "DataFieldClass" ? GetParent(focus) : focus;
  };
  auto settle = [&] { SendMessageA(form, WM_NULL, 0, 0); };
  // Another test's window on the shared display may take the activation
  // between two keys: the program is brought forward again and its editor
  // given the focus back, as a user would click into it.
  HWND lastFocus = nullptr;
  auto focusedAgain = [&]() -> HWND {
    if (HWND f = focused()) return lastFocus = f;
    HWND top = GetAncestor(form, GA_ROOT);
    eventually([&] {
      SetForegroundWindow(top);
      if (lastFocus && IsWindow(lastFocus) && !focused()) SetFocus(lastFocus);
      return focused() != nullptr;
    });
    return lastFocus = focused();
  };
  auto shown = [&]() -> std::string {
    focusedAgain();  // the focus given back if another window took it
    HWND e = editor();
    if (!e) return "(no editor)";
    if (GetParent(focused()) != e) return text(e);
    return text(GetDlgItem(e, 301)) + "/" + text(GetDlgItem(e, 302)) + "/" + text(GetDlgItem(e, 303));
  };
  // Characters typed; a Tab waits until the focus has moved on.
  auto type = [&](const std::string& keys) {
    for (char c : keys) {
      HWND target = focusedAgain();
      ASSERT_TRUE(target) << "no focus in the form before '" << c << "' of '" << keys << "'";
      SendMessageA(target, WM_CHAR, static_cast<unsigned char>(c), 1);
      settle();
      if (c == '\t') {
        ASSERT_TRUE(eventually([&] {
          HWND now = focusedAgain();
          return now && now != target;
        })) << keys;
      }
    }
  };
  auto control = [&](char letter) {
    HWND target = focusedAgain();
    ASSERT_TRUE(target) << "no focus in the form for Ctrl+" << letter;
    BYTE keys[256];
    GetKeyboardState(keys);
    keys[VK_CONTROL] = 0x80;
    SetKeyboardState(keys);
    SendMessageA(target, WM_CHAR, letter & 0x1F, 1);
    keys[VK_CONTROL] = 0;
    SetKeyboardState(keys);
    settle();
  };
  HWND valueList = GetDlgItem(form, 411);
  auto listed = [&] {
    std::vector<std::string> rows;
    const LRESULT count = SendMessageA(valueList, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
      char row[64] = {};
      if (SendMessageA(valueList, LB_GETTEXTLEN, i, 0) < LRESULT{sizeof row})
        SendMessageA(valueList, LB_GETTEXT, i, reinterpret_cast<LPARAM>(row));
      rows.push_back(row);
    }
    return rows;
  };

  // Typed field by field; what each editor shows before Tab.
  ASSERT_TRUE(eventually([&] { return focusedAgain() != nullptr; })) << "the form's first field has no focus";
  ASSERT_NO_FATAL_FAILURE(type("Legge sulla caccia"));
  EXPECT_EQ(shown(), "Legge sulla caccia");
  ASSERT_NO_FATAL_FAILURE(type("\t30"));
  EXPECT_EQ(shown(), "30");
  ASSERT_NO_FATAL_FAILURE(type("\t3\t3\t2024"));
  EXPECT_EQ(shown(), "3/3/2024");
  ASSERT_NO_FATAL_FAILURE(type("\t"));
  for (int i = 0; i < 2; ++i) SendMessageA(focusedAgain(), WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(shown(), "legge");
  ASSERT_NO_FATAL_FAILURE(type("\tNorme per la fauna selvatica\tfauna\rparchi\r"));
  valueList = GetDlgItem(form, 411);
  EXPECT_EQ(listed(), (std::vector<std::string>{"fauna", "parchi"}));

  // Saved: a new empty record follows, the first field current.
  ASSERT_NO_FATAL_FAILURE(control('R'));
  EXPECT_TRUE(eventually([&] { return text(counter) == "2/2"; }))
      << text(counter) << ::testing::PrintToString(log_.lines());
  EXPECT_EQ(storeTitles(), std::vector<std::string>{"Legge sulla caccia"});
  EXPECT_TRUE(eventually([&] { return shown() == ""; })) << shown();

  // Paged back: each field's editor shows what was typed.
  ASSERT_NO_FATAL_FAILURE(control('P'));
  EXPECT_TRUE(eventually([&] { return text(counter) == "1/2"; })) << text(counter);
  EXPECT_TRUE(eventually([&] { return shown() == "Legge sulla caccia"; })) << shown();
  for (const char* seen : {"30", "03/03/2024", "legge", "Norme per la fauna selvatica"}) {
    ASSERT_NO_FATAL_FAILURE(type("\t"));
    EXPECT_EQ(shown(), seen);
    // A date's parts are walked one by one.
    if (std::string(seen).find('/') != std::string::npos) {
      ASSERT_NO_FATAL_FAILURE(type("\t\t"));
    }
  }
  ASSERT_NO_FATAL_FAILURE(type("\t"));
  valueList = GetDlgItem(form, 411);
  EXPECT_EQ(listed(), (std::vector<std::string>{"fauna", "parchi"}));

  // Indexed: the store empties and the form clears.
  ASSERT_NO_FATAL_FAILURE(control('I'));
  ASSERT_TRUE(eventually([&] { return storeTitles().empty(); }, 60)) << ::testing::PrintToString(log_.lines());
  EXPECT_TRUE(eventually([&] { return text(counter) == "1/1"; })) << text(counter);
  EXPECT_TRUE(eventually([&] { return shown() == ""; })) << shown();
  // The indexing run reports its progress and end; nothing was refused.
  for (const std::string& code : log_.codes()) {
    EXPECT_TRUE(code[0] != 'E' && code[0] != 'F') << ::testing::PrintToString(log_.lines());
  }
  attached.reset();

  PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
  ASSERT_TRUE(eventually([&] { return !IsWindow(dialog); }));
  SendMessageA(frame, WM_NULL, 0, 0);
  expectFound("TIT='caccia'#", 3, 3);
  PostMessageA(frame, WM_CLOSE, 0, 0);
  ASSERT_TRUE(run_->waitForEnd());
}

// A table field's value, typed or chosen from the drop list, is stored as it
// stands in the editor: the store's body holds no byte besides it, and once
// indexed a query on the field's code finds each record by its value. The
// hand-off's Ctrl+I reaches the table field's editor, its caret before the
// value: the key is a command, its character (a tab) never enters the value.
TEST_F(EntryRoadTest, TableValuesTypedOrChosenAreFoundByTheirCode) {
  // The table field first, as in an archive of acts: current when the form opens.
  ASSERT_NO_FATAL_FAILURE(
      writeDatabase({test::field(1, "Tipo atto", "TAT", kTable, 40), test::field(2, "Titolo", "TIT", kFullText, 60),
                     test::field(3, "Numero", "NUM", kInteger, 6), test::field(4, "Data", "DAT", kDate, 8)},
                    {}, true));
  std::string kinds;
  for (std::string kind : {"decreto", "legge"}) kinds += kind.append(40 - kind.size(), ' ');
  test::writeFile(databaseFolder(roots_.databaseRoot(), 2) + "\\ft1.tab", kinds);
  ASSERT_NO_FATAL_FAILURE(startEntry("Italiano"));
  HWND frame = frame_, dialog = dialog_, form = form_;
  HWND counter = GetDlgItem(GetDlgItem(dialog, IDC_ENTRY_TOOLBAR), IDC_ENTRY_COUNTER);
  EXPECT_TRUE(eventually([&] { return text(counter) == "1/1"; })) << text(counter);
  ASSERT_TRUE(AttachThreadInput(GetCurrentThreadId(), run_->threadId(), TRUE));
  std::unique_ptr<void, void (*)(void*)> attached(
      reinterpret_cast<void*>(static_cast<uintptr_t>(run_->threadId())), [](void* program) {
        AttachThreadInput(GetCurrentThreadId(), static_cast<DWORD>(reinterpret_cast<uintptr_t>(program)), FALSE);
      });
  HWND lastFocus = nullptr;
  auto focused = [&]() -> HWND {
    auto inForm = [&] {
      HWND f = GetFocus();
      return f && IsChild(form, f) ? f : nullptr;
    };
    eventually([&] {
      if (inForm()) return true;
      SetForegroundWindow(GetAncestor(form, GA_ROOT));
      if (lastFocus && IsWindow(lastFocus)) SetFocus(lastFocus);
      return inForm() != nullptr;
    });
    return lastFocus = inForm();
  };
  // Keys as the keyboard sends them: the key down, its character, the key up.
  auto press = [&](UINT key, char character) {
    HWND target = focused();
    ASSERT_TRUE(target) << "no focus in the form";
    SendMessageA(target, WM_KEYDOWN, key, 1);
    if (character) SendMessageA(target, WM_CHAR, static_cast<unsigned char>(character), 1);
    if (IsWindow(target)) SendMessageA(target, WM_KEYUP, key, 0xC0000001);
    SendMessageA(form, WM_NULL, 0, 0);
  };
  auto type = [&](const std::string& keys) {
    for (char c : keys) {
      HWND before = focused();
      const SHORT scan = VkKeyScanA(c);
      ASSERT_NO_FATAL_FAILURE(press(c == '\t' ? VK_TAB : LOBYTE(scan), c));
      if (c == '\t') {
        ASSERT_TRUE(eventually([&] { return focused() != before; })) << keys;
      }
    }
  };
  auto control = [&](char letter) {
    HWND target = focused();
    ASSERT_TRUE(target);
    BYTE keys[256];
    GetKeyboardState(keys);
    keys[VK_CONTROL] = 0x80;
    SetKeyboardState(keys);
    SendMessageA(target, WM_CHAR, letter & 0x1F, 1);
    keys[VK_CONTROL] = 0;
    SetKeyboardState(keys);
    SendMessageA(form, WM_NULL, 0, 0);
  };
  auto storedKinds = [&] {
    std::vector<std::string> out;
    auto file = test::platformFileSystem().open(storeFiles().store, OpenMode::read, Share::readWrite);
    fdati::Catalogue catalogue;
    if (!file || fdati::readCatalogue(*file, &catalogue) != fdati::CatalogueStatus::ok) return out;
    for (const fdati::Entry& e : catalogue.live()) {
      std::string body;
      std::vector<std::string_view> values;
      if (fdati::readBody(*file, e, &body) && fdati::splitBody(body, 4, &values)) out.emplace_back(values[0]);
    }
    return out;
  };

  ASSERT_TRUE(eventually([&] { return focused() != nullptr; }));
  // Typed into the table field's editor as the form opens.
  ASSERT_NO_FATAL_FAILURE(type("circolare"));
  EXPECT_EQ(text(focused()), "circolare");
  // Out of the date's year the form goes round to the table field again.
  ASSERT_NO_FATAL_FAILURE(type("\tLegge sulla caccia\t30\t3\t3\t2024\t"));
  EXPECT_EQ(text(focused()), "circolare");
  ASSERT_NO_FATAL_FAILURE(control('R'));
  ASSERT_TRUE(eventually([&] { return text(counter) == "2/2"; })) << ::testing::PrintToString(log_.lines());
  // Typed again in the next new record: a value of its value file.
  ASSERT_NO_FATAL_FAILURE(type("legge\tDecreto sui parchi"));
  ASSERT_NO_FATAL_FAILURE(control('R'));
  ASSERT_TRUE(eventually([&] { return text(counter) == "3/3"; })) << ::testing::PrintToString(log_.lines());
  // Chosen in the drop list with Down, the form gone round to the table
  // field (the list under its editor when the field is reached by Tab).
  ASSERT_NO_FATAL_FAILURE(type("\tNorme sulla pesca\t\t\t\t\t"));
  HWND rows = nullptr;
  ASSERT_TRUE(eventually([&] { return SendMessageA(rows = GetDlgItem(form, 411), LB_GETCOUNT, 0, 0) > 0; }));
  for (LRESULT i = SendMessageA(rows, LB_GETCOUNT, 0, 0); i > 0 && text(focused()) != "decreto"; --i)
    ASSERT_NO_FATAL_FAILURE(press(VK_DOWN, 0));
  EXPECT_EQ(text(focused()), "decreto");
  ASSERT_NO_FATAL_FAILURE(control('R'));
  ASSERT_TRUE(eventually([&] { return text(counter) == "4/4"; })) << ::testing::PrintToString(log_.lines());
  EXPECT_EQ(storedKinds(), (std::vector<std::string>{"circolare", "legge", "decreto"}));

  // Handed to indexing from the first on, each shown with the table field's
  // editor current: they take numbers 3, 4 and 5.
  for (const char* shown : {"3/4", "2/4", "1/4"}) {
    ASSERT_NO_FATAL_FAILURE(control('P'));
    ASSERT_TRUE(eventually([&] { return text(counter) == shown; })) << text(counter);
  }
  for (int i = 0; i < 3; ++i) {
    ASSERT_NO_FATAL_FAILURE(control('I'));
    ASSERT_TRUE(eventually([&] { return storedKinds().size() == size_t(2 - i); }, 60))
        << ::testing::PrintToString(log_.lines());
  }
  attached.reset();
  PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
  ASSERT_TRUE(eventually([&] { return !IsWindow(dialog); }));
  SendMessageA(frame, WM_NULL, 0, 0);
  // The keyboard is the frame's again: its menus answer Alt at once.
  EXPECT_TRUE(eventually([&] {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    return GetGUIThreadInfo(run_->threadId(), &info) && info.hwndFocus &&
           (info.hwndFocus == frame || IsChild(frame, info.hwndFocus));
  }));
  expectFound("TAT='circolare'#", 3, 5);
  expectFound("TAT='legge'#", 4, 5);
  expectFound("TAT='decreto'#", 5, 5);
  PostMessageA(frame, WM_CLOSE, 0, 0);
  ASSERT_TRUE(run_->waitForEnd());
}

// The values of the fields that are not typed into, each given in its
// dialog as the user reaches the field with Tab: a law reference, a
// normative link, a thesaurus path and a structure's row. Saved and indexed,
// the record is found by a query on each of them.
TEST_F(EntryRoadTest, ValuesGivenInTheirDialogsAreSavedIndexedAndFound) {
  definition::FieldEntry table = test::field(5, "Tabella", "TAB", kStructure, 0);
  table.structure = true;
  table.subFields = {test::field(0, "Articolo", "ART", kAlphanumeric, 10), test::field(0, "Comma", "COM", kInteger, 5)};
  {
    test::FixtureDatabase db;
    db.code = 2;
    db.name = "Nuovi";
    db.fields = {test::field(1, "Titolo", "TIT", kFullText, 60), test::field(2, "Riferimenti", "RIF", kLawReference, 25),
                 test::field(3, "Legami", "LEG", kNormativeLink, 54), test::field(4, "Materie", "MAT", kDictionary, 100),
                 table};
    db.records = {{{"Legge sul paesaggio"}}, {{"Decreto sulle acque"}}};
    test::writeFixtureDatabase(roots_.databaseRoot(), db);
    test::writeFile(databaseFolder(roots_.databaseRoot(), 2) + "\\fimg.ind", "");
    CreateDirectoryA(localDatabaseFolder(roots_.localRoot(), 2).c_str(), nullptr);
    store_ = std::make_unique<fdati::Store>(test::platformFileSystem(), storeFiles(), db.fields, host_);
    ASSERT_EQ(store_->apriArchivioEntry(), 1);
  }
  const std::vector<thesaurus::Term> terms = {
      {"Diritto", -1, 1, 1}, {"Civile", 0, 2, 1}, {"Economia", -1, 1, 2}};
  test::writeFile(systemFileName(roots_.databaseRoot(), thesaurus::kListFile),
                  thesaurus::listRecord("Materie", 1, "dict_004.ths"));
  test::writeFile(systemFileName(roots_.databaseRoot(), "dict_004.ths"), thesaurus::writeThesaurus(terms, "T"));
  ASSERT_NO_FATAL_FAILURE(startEntry("Italiano"));
  HWND frame = frame_, dialog = dialog_, form = form_;
  HWND counter = GetDlgItem(GetDlgItem(dialog, IDC_ENTRY_TOOLBAR), IDC_ENTRY_COUNTER);
  EXPECT_TRUE(eventually([&] { return text(counter) == "1/1"; })) << text(counter);
  ASSERT_TRUE(AttachThreadInput(GetCurrentThreadId(), run_->threadId(), TRUE));
  std::unique_ptr<void, void (*)(void*)> attached(
      reinterpret_cast<void*>(static_cast<uintptr_t>(run_->threadId())), [](void* program) {
        AttachThreadInput(GetCurrentThreadId(), static_cast<DWORD>(reinterpret_cast<uintptr_t>(program)), FALSE);
      });
  HWND lastFocus = nullptr;
  auto focused = [&]() -> HWND {
    auto inForm = [&] {
      HWND f = GetFocus();
      return f && IsChild(form, f) ? f : nullptr;
    };
    eventually([&] {
      if (inForm()) return true;
      SetForegroundWindow(GetAncestor(form, GA_ROOT));
      if (lastFocus && IsWindow(lastFocus)) SetFocus(lastFocus);
      return inForm() != nullptr;
    });
    return lastFocus = inForm();
  };
  auto key = [&](char c) {
    HWND target = focused();
    ASSERT_TRUE(target) << "no focus in the form for " << int(c);
    SendMessageA(target, WM_CHAR, static_cast<unsigned char>(c), 1);
  };
  auto control = [&](char letter) {
    HWND target = focused();
    ASSERT_TRUE(target);
    BYTE keys[256];
    GetKeyboardState(keys);
    keys[VK_CONTROL] = 0x80;
    SetKeyboardState(keys);
    SendMessageA(target, WM_CHAR, letter & 0x1F, 1);
    keys[VK_CONTROL] = 0;
    SetKeyboardState(keys);
    SendMessageA(form, WM_NULL, 0, 0);
  };
  auto press = [](HWND d, int id) { SendMessageA(d, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); };
  auto fill = [](HWND d, const std::vector<std::pair<int, const char*>>& boxes) {
    for (const auto& [id, value] : boxes) SetDlgItemTextA(d, id, value);
  };
  // Tab into the next field, whose dialog opens: the dialog.
  auto tabIntoDialog = [&](int control) -> HWND {
    key('\t');
    return run_->waitForDialog(control, 30);
  };
  // The dialog closed by `id`; the focus back in the form.
  auto close = [&](HWND d, int id) {
    press(d, id);
    EXPECT_TRUE(eventually([&] { return !IsWindow(d); })) << "the dialog did not close";
    EXPECT_TRUE(eventually([&] { return focused() != nullptr; })) << "no focus in the form after the dialog";
  };

  ASSERT_TRUE(eventually([&] { return focused() != nullptr; }));
  for (char c : std::string("Legge sui parchi")) ASSERT_NO_FATAL_FAILURE(key(c));

  // A law of 12 March 1998, number 25.
  HWND d = tabIntoDialog(IDC_RIF_PLACE);
  ASSERT_TRUE(d) << "Rif_Norm did not open " << ::testing::PrintToString(log_.lines());
  fill(d, {{IDC_RIF_DAY, "12"}, {IDC_RIF_MONTH, "3"}, {IDC_RIF_YEAR, "98"}, {IDC_RIF_NUMBER, "25"}});
  press(d, IDC_RIF_STORE);
  EXPECT_EQ(SendDlgItemMessageA(d, IDC_RIF_VALUES, LB_GETCOUNT, 0, 0), 1);
  ASSERT_NO_FATAL_FAILURE(close(d, IDOK));

  // The record's circular 9876543 of 1 January 1999 repeals that of 5 March 1998, number 123.
  d = tabIntoDialog(IDC_NORM_PASSIVE_PROTOCOL);
  ASSERT_TRUE(d) << "LinkNormProc did not open " << ::testing::PrintToString(log_.lines());
  fill(d, {{IDC_NORM_DAY, "1"}, {IDC_NORM_MONTH, "1"}, {IDC_NORM_YEAR, "99"}, {IDC_NORM_PROTOCOL, "9876543"},
           {IDC_NORM_PASSIVE_DAY, "5"}, {IDC_NORM_PASSIVE_MONTH, "3"}, {IDC_NORM_PASSIVE_YEAR, "98"},
           {IDC_NORM_PASSIVE_PROTOCOL, "123"}});
  ASSERT_NO_FATAL_FAILURE(close(d, IDOK));

  // "Economia" from the thesaurus tree.
  d = tabIntoDialog(IDC_THES_VALUES);
  ASSERT_TRUE(d) << "DizionarioProcEntry did not open " << ::testing::PrintToString(log_.lines());
  HWND tree = nullptr;
  ASSERT_TRUE(eventually([&] { return (tree = GetDlgItem(d, IDC_THES_TREE)) != nullptr; }));
  HTREEITEM item = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
  item = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item)));
  item = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)));
  ASSERT_TRUE(item) << "the tree has no second top term";
  SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
  press(d, IDC_THES_INSERT);
  EXPECT_EQ(SendDlgItemMessageA(d, IDC_THES_VALUES, LB_GETCOUNT, 0, 0), 1);
  ASSERT_NO_FATAL_FAILURE(close(d, IDOK));

  // A row of the structure: article "art5", paragraph 3.
  d = tabIntoDialog(IDC_ENTRY_STRUCT_HINT);
  ASSERT_TRUE(d) << "STRUTTURAPROCENTRY did not open " << ::testing::PrintToString(log_.lines());
  HWND cell = nullptr;
  ASSERT_TRUE(eventually([&] { return (cell = GetDlgItem(d, 300)) != nullptr; }));
  SetWindowTextA(cell, "art5");
  RECT head{};
  GetWindowRect(GetDlgItem(d, IDC_ENTRY_STRUCT_HEAD_FIRST), &head);
  MapWindowPoints(nullptr, d, reinterpret_cast<POINT*>(&head), 2);
  const int w = head.right - head.left, h = head.bottom - head.top;
  SendMessageA(d, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(head.left + w + w / 2, head.bottom + h / 2));
  ASSERT_TRUE(eventually([&] { return (cell = GetDlgItem(d, 300)) != nullptr; }));
  SetWindowTextA(cell, "3");
  ASSERT_NO_FATAL_FAILURE(close(d, IDOK));

  // Saved, then handed to indexing.
  ASSERT_NO_FATAL_FAILURE(control('R'));
  ASSERT_TRUE(eventually([&] { return text(counter) == "2/2"; })) << ::testing::PrintToString(log_.lines());
  EXPECT_EQ(storeTitles(), std::vector<std::string>{"Legge sui parchi"});
  ASSERT_NO_FATAL_FAILURE(control('P'));
  ASSERT_TRUE(eventually([&] { return text(counter) == "1/2"; })) << text(counter);
  ASSERT_NO_FATAL_FAILURE(control('I'));
  ASSERT_TRUE(eventually([&] { return storeTitles().empty(); }, 60))
      << ::testing::PrintToString(log_.lines()) << " " << ::testing::PrintToString(shownWindows());
  for (const std::string& code : log_.codes()) {
    EXPECT_TRUE(code == "E002" || (code[0] != 'E' && code[0] != 'F')) << ::testing::PrintToString(log_.lines());
  }
  attached.reset();
  PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
  ASSERT_TRUE(eventually([&] { return !IsWindow(dialog); }));
  SendMessageA(frame, WM_NULL, 0, 0);
  expectFound("RIF='l. 12 marzo 1998 n. 25'#", 3, 3);
  expectFound("LEG='8009803050000000123000000 8009901010009876543000000 1'#", 3, 3);
  expectFound("MAT='Economia'#", 3, 3);
  expectFound("ART='art5'#", 3, 3);
  PostMessageA(frame, WM_CLOSE, 0, 0);
  ASSERT_TRUE(run_->waitForEnd());
}

// The colours a view draws left and right of its centre.
std::pair<COLORREF, COLORREF> drawnAcrossCentre(HWND view) {
  RECT client{};
  GetClientRect(view, &client);
  const int x = client.right / 2, y = client.bottom / 2;
  return {test::drawnPixel(view, x - 12, y), test::drawnPixel(view, x + 12, y)};
}

// A new record given its pictures as a clerk gives them: a PNG dragged from
// the browser beside the form onto the image field, then a page scanned
// through the entry window's scan button, the main program's scanner hook and
// the test source manager beside this program, named from the database's
// numbered series. Saved, indexed and found by a query, the record shows both
// in the record window's picture window. With TOLMERIS_PICTURES set (a folder
// of the machine that runs Wine) the windows of the road are pictured there,
// in TOLMERIS_PICTURE_LANGUAGE.
TEST_F(EntryRoadTest, PicturesDroppedAndScannedReachThePictureWindow) {
  const char* pictured = std::getenv("TOLMERIS_PICTURES");
  const char* language = std::getenv("TOLMERIS_PICTURE_LANGUAGE");
  const std::string prefix = std::string(pictured ? pictured : "") + "/" + (language ? language : "Italiano") + "_";
  auto picture = [&](HWND window, const std::string& name) {
    if (pictured) EntryRoadTest::picture(window, prefix, name);
  };

  // The pictures' folder, where the browser is walked to and the series is written.
  test::TempDir pictures;
  const std::string folder = pictures.file("Figure");
  ASSERT_NO_FATAL_FAILURE(writePictureDatabase(folder));
  const std::string base = databaseFolder(roots_.databaseRoot(), 2);

  // The dropped picture: red on the left, blue on the right.
  const COLORREF left = RGB(200, 30, 30), right = RGB(30, 30, 200);
  const std::string png = folder + "\\lago.png";
  {
    const std::string bmp = pictures.file("lago.bmp");
    test::writeBytes(bmp, test::bmpFile(80, 60, [&](int x, int) { return x < 40 ? left : right; }));
    LONG image = -1;
    ASSERT_EQ(gearLoad(bmp.c_str(), &image), 0);
    ASSERT_EQ(gearSave(image, png.c_str(), gear32sd::kFormatByName), 0);
    gearFree(image);
  }
  // The scanned page: the source's first page colour (see twain_stand_in.h).
  const COLORREF page = RGB(0x20, 0x80, 0x01);
  const std::string scanned = folder + "\\PAG005.BMP";
  const std::string twainLog = roots_.local("twain.log"), script = roots_.local("twain.txt");
  test::writeFile(script, "log " + twainLog + "\npages XFERDONE\nsize 90 70\n");
  SetEnvironmentVariableA(twain::kScriptVariable, script.c_str());

  ASSERT_NO_FATAL_FAILURE(startEntry(language ? language : "Italiano"));
  HWND frame = frame_, dialog = dialog_, form = form_;
  HWND counter = GetDlgItem(GetDlgItem(dialog, IDC_ENTRY_TOOLBAR), IDC_ENTRY_COUNTER);
  EXPECT_TRUE(eventually([&] { return text(counter) == "1/1"; })) << text(counter);
  ImageField image;
  ASSERT_NO_FATAL_FAILURE(findImageField(&image));
  HWND field = image.field, box = image.box, view = image.view, imageCounter = image.counter;
  const auto shows = [&] { return GetWindowLongPtrA(view, 0) != 0; };

  // The title typed into the first field's editor, which has the focus.
  {
    ASSERT_TRUE(AttachThreadInput(GetCurrentThreadId(), run_->threadId(), TRUE));
    HWND editor = nullptr;
    ASSERT_TRUE(eventually([&] {
      editor = GetFocus();
      return editor && IsChild(form, editor);
    })) << "no focus in the form";
    for (char c : std::string("Vista del lago")) SendMessageA(editor, WM_CHAR, static_cast<unsigned char>(c), 1);
    EXPECT_EQ(text(editor), "Vista del lago");
    AttachThreadInput(GetCurrentThreadId(), run_->threadId(), FALSE);
  }

  // Dragged from the browser onto the field's view.
  HWND panel = reinterpret_cast<HWND>(GetWindowLongPtrA(form, entry_window::kBrowserPanel));
  ASSERT_TRUE(panel) << "the browser beside the form";
  const int list = entry::kEntryBrowserIds.list;
  ASSERT_TRUE(test::browser::walkTo(panel, list, folder)) << test::browser::mask(panel);
  HWND types = GetDlgItem(panel, entry::kEntryBrowserIds.types);
  std::string every;
  for (LRESULT i = 0, n = SendMessageA(types, LB_GETCOUNT, 0, 0); i < n && every.empty(); ++i)
    if (test::browser::itemText(types, i).find("(*.*)") != std::string::npos) every = test::browser::itemText(types, i);
  ASSERT_TRUE(test::browser::chooseType(panel, entry::kEntryBrowserIds.types, every.c_str())) << every;
  EXPECT_EQ(test::browser::namesOf(panel, list, entry::kBrowserFile), std::vector<std::string>{"lago.png"});
  RECT r{};
  GetWindowRect(view, &r);
  POINT centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  ScreenToClient(form, &centre);
  ASSERT_TRUE(
      test::browser::drop(panel, list, entry::kBrowserDropMessage, "lago.png", entry::kBrowserFile, form, centre));
  EXPECT_EQ(text(box), png);
  ASSERT_TRUE(shows()) << ::testing::PrintToString(log_.lines());
  EXPECT_EQ(drawnAcrossCentre(view), std::make_pair(left, right));
  picture(dialog, "entry_dropped");
  // Next keeps the name in the field's list (the counter counts the names)
  // and opens a new position.
  EXPECT_EQ(text(imageCounter), "");
  SendMessageA(field, WM_COMMAND, IDC_IMAGE_NEXT, 0);
  EXPECT_EQ(text(box), "");
  EXPECT_FALSE(shows());
  EXPECT_EQ(text(imageCounter), "1");

  // Scanned: the entry window's scan button asks the frame.
  PostMessageA(dialog, WM_COMMAND, CMD_SCAN, 0);
  const auto unloaded = [&] {
    if (GetFileAttributesA(twainLog.c_str()) == INVALID_FILE_ATTRIBUTES) return false;
    const std::string calls = test::readFile(twainLog);
    return calls.find("\nunload") != std::string::npos;
  };
  ASSERT_TRUE(eventually(unloaded, 30)) << "the source manager's end; " << ::testing::PrintToString(log_.lines());
  SendMessageA(frame, WM_NULL, 0, 0);
  EXPECT_EQ(test::readFile(twainLog).find("IMAGE/IMAGENATIVEXFER/GET XFERDONE") != std::string::npos, true)
      << test::readFile(twainLog);
  EXPECT_EQ(text(box), scanned);
  EXPECT_EQ(storedCounter(), 6);
  ASSERT_TRUE(shows());
  EXPECT_EQ(drawnAcrossCentre(view), std::make_pair(page, page));
  {
    // The page written as a 24-bit BMP of the scanned size and colour.
    const std::string bytes = test::readFile(scanned);
    ASSERT_GT(bytes.size(), 54u) << scanned;
    EXPECT_EQ(bytes.substr(0, 2), "BM");
    const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(bytes.data() + sizeof(BITMAPFILEHEADER));
    EXPECT_EQ(header->biWidth, 90);
    EXPECT_EQ(header->biHeight, 70);
    EXPECT_EQ(header->biBitCount, 24);
    const auto* pixel = reinterpret_cast<const uint8_t*>(
        bytes.data() + reinterpret_cast<const BITMAPFILEHEADER*>(bytes.data())->bfOffBits);
    EXPECT_EQ(RGB(pixel[2], pixel[1], pixel[0]), page);
  }
  picture(dialog, "entry_scanned");

  // Saved: the store holds the title and both names.
  SendMessageA(form, WM_COMMAND, CMD_ENTRY_SAVE, 0);
  ASSERT_TRUE(eventually([&] { return text(counter) == "2/2"; })) << ::testing::PrintToString(log_.lines());
  {
    auto file = test::platformFileSystem().open(storeFiles().store, OpenMode::read, Share::readWrite);
    fdati::Catalogue catalogue;
    ASSERT_TRUE(file && fdati::readCatalogue(*file, &catalogue) == fdati::CatalogueStatus::ok);
    ASSERT_EQ(catalogue.live().size(), 1u);
    std::string body;
    std::vector<std::string_view> values;
    ASSERT_TRUE(fdati::readBody(*file, catalogue.live()[0], &body) && fdati::splitBody(body, 2, &values)) << body;
    EXPECT_EQ(values[0], "Vista del lago");
    EXPECT_EQ(std::string(values[1]), png + "|" + scanned) << body;
  }
  SendMessageA(form, WM_COMMAND, CMD_ENTRY_PREVIOUS, 0);
  ASSERT_TRUE(eventually([&] { return text(counter) == "1/2"; })) << text(counter);
  // Shown again, the record's first picture and both names counted.
  EXPECT_EQ(text(box), png);
  EXPECT_EQ(text(imageCounter), "2");
  SendMessageA(form, WM_COMMAND, CMD_ENTRY_INDEX, 0);
  ASSERT_TRUE(eventually([&] { return storeTitles().empty(); }, 60)) << ::testing::PrintToString(log_.lines());
  PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
  ASSERT_TRUE(eventually([&] { return !IsWindow(dialog); }));
  SendMessageA(frame, WM_NULL, 0, 0);
  EXPECT_EQ(test::readFile(base + "\\fimg.ind"), png + "\r\n" + scanned + "\r\n");

  // Found by a word of its title; the record window's images button opens
  // the picture window on the two pictures.
  ASSERT_EQ(test::searchRecords(frame, "TIT='lago'#"), std::vector<int32_t>{3});
  PostMessageA(frame, frame::kQueryResultMessage, 0, 0);
  HWND result = run_->waitForDialog(IDC_RESULT_COUNT);
  ASSERT_TRUE(result) << "the result dialog";
  PostMessageA(result, WM_COMMAND, IDC_RESULT_VIEW, 0);
  HWND session = nullptr, record = nullptr;
  ASSERT_TRUE(eventually([&] {
    session = FindWindowExA(frame, nullptr, "SessionClass", nullptr);
    record = session ? FindWindowExA(session, nullptr, "Cl_QUERY", nullptr) : nullptr;
    return record && IsWindowVisible(record) && GetDlgItem(record, frame::kRecordToolbarId);
  })) << "the record window";
  HWND toolbar = GetDlgItem(record, frame::kRecordToolbarId);
  ASSERT_TRUE(eventually([&] { return SendMessageA(toolbar, TB_ISBUTTONENABLED, RCMD_IMAGE, 0) != 0; }))
      << "the images button enabled";
  EXPECT_EQ(GetWindowLongPtrA(record, frame::kRecordImageCountSlot), 2);
  SendMessageA(record, WM_COMMAND, RCMD_IMAGE, 0);
  HWND window = FindWindowExA(session, nullptr, "ClasseFigura", nullptr);
  ASSERT_TRUE(window) << "the picture window";
  HWND shown = GetDlgItem(window, pictures::kPictureViewId);
  const struct {
    const std::string& name;
    std::pair<COLORREF, COLORREF> colours;
  } steps[] = {{png, {left, right}}, {scanned, {page, page}}};
  for (const auto& step : steps) {
    EXPECT_EQ(text(GetDlgItem(window, pictures::kPictureNameId)), step.name);
    EXPECT_NE(GetWindowLongPtrA(shown, 0), 0) << step.name;
    EXPECT_EQ(drawnAcrossCentre(shown), step.colours) << step.name;
    picture(window, std::string("picture_window_") + (&step == steps ? "dropped" : "scanned"));
    SendMessageA(window, WM_COMMAND, pictures::kPictureNextId, 0);
  }
  // Only the indexing run's reports, no error.
  for (const std::string& code : log_.codes())
    EXPECT_TRUE(code[0] == 'S' || code[0] == 'H') << ::testing::PrintToString(log_.lines());
  SendMessageA(session, WM_CLOSE, 0, 0);
  PostMessageA(frame, WM_CLOSE, 0, 0);
  ASSERT_TRUE(run_->waitForEnd());
}

// Pages scanned into the image field of a new record through the entry
// window's scan button, the main program's scanner hook and the test source
// manager: the page that ends the transfer is named from the series and
// written, and a transfer that brings no page leaves the field, the series and
// the folder as they were.
TEST_F(EntryRoadTest, ScansThroughTheFrameLandInTheImageField) {
  test::TempDir pictures;
  const std::string folder = pictures.file("Figure");
  ASSERT_NO_FATAL_FAILURE(writePictureDatabase(folder));
  const std::string twainLog = roots_.local("twain.log"), script = roots_.local("twain.txt");
  SetEnvironmentVariableA(twain::kScriptVariable, script.c_str());
  ASSERT_NO_FATAL_FAILURE(startEntry("Italiano"));
  ImageField image;
  ASSERT_NO_FATAL_FAILURE(findImageField(&image));
  HWND field = image.field, box = image.box, view = image.view, imageCounter = image.counter;

  // The source's page n has blue n * 16 + 1 (twain_stand_in.h).
  const auto pageColour = [](int n) { return RGB(0x20, 0x80, n * 16 + 1); };
  const std::string first = folder + "\\PAG005.BMP";
  const struct Case {
    const char* what;
    const char* script;
    std::string box;                 // the name box after the scan
    int32_t counter;                 // the series' counter after it
    COLORREF shown;                  // the colour the view draws at its centre
    std::vector<std::string> files;  // the folder's files
    std::vector<std::string> codes;
  } cases[] = {
      {"three pages: the last one is named and written",
       "pages XFERDONE XFERDONE XFERDONE\nsize 30 20\n",
       first,
       6,
       pageColour(2),
       {"PAG005.BMP"},
       {}},
      {"a cancelled page with a picture on show: nothing written, the name kept",
       "pages CANCEL\n",
       first,
       6,
       pageColour(2),
       {"PAG005.BMP"},
       {"Q070"}},
      {"the source's window closed by the user: nothing changes",
       "close\n",
       first,
       6,
       pageColour(2),
       {"PAG005.BMP"},
       {}},
      {"one more page: the series' next name",
       "pages XFERDONE\nsize 30 20\n",
       folder + "\\PAG006.BMP",
       7,
       pageColour(0),
       {"PAG005.BMP", "PAG006.BMP"},
       {}},
  };
  const auto filesOf = [&] {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found{};
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.emplace_back(found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
  };
  int scans = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string calls = twainLog + std::to_string(++scans);
    test::writeFile(script, "log " + calls + "\n" + c.script);
    log_.clear();
    PostMessageA(dialog_, WM_COMMAND, CMD_SCAN, 0);
    ASSERT_TRUE(eventually(
        [&] {
          return GetFileAttributesA(calls.c_str()) != INVALID_FILE_ATTRIBUTES &&
                 test::readFile(calls).find("\nunload") != std::string::npos;
        },
        30))
        << "the source manager's end; " << ::testing::PrintToString(log_.lines());
    SendMessageA(frame_, WM_NULL, 0, 0);
    EXPECT_EQ(text(box), c.box);
    EXPECT_EQ(storedCounter(), c.counter);
    EXPECT_EQ(filesOf(), c.files);
    EXPECT_EQ(drawnAcrossCentre(view), std::make_pair(c.shown, c.shown));
    EXPECT_EQ(log_.codes(), c.codes) << ::testing::PrintToString(log_.lines());
  }
  // Each written page holds the colour of the page it was named for.
  for (const auto& [name, colour] :
       {std::pair{first, pageColour(2)}, std::pair{folder + "\\PAG006.BMP", pageColour(0)}}) {
    const std::string bytes = test::readFile(name);
    ASSERT_GT(bytes.size(), sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER)) << name;
    const auto* pixel = reinterpret_cast<const uint8_t*>(
        bytes.data() + reinterpret_cast<const BITMAPFILEHEADER*>(bytes.data())->bfOffBits);
    EXPECT_EQ(RGB(pixel[2], pixel[1], pixel[0]), colour) << name;
  }
  // Next takes the last page's name into the field's value.
  SendMessageA(field, WM_COMMAND, IDC_IMAGE_NEXT, 0);
  EXPECT_EQ(text(imageCounter), "1");
  EXPECT_EQ(text(box), "");
  PostMessageA(dialog_, WM_COMMAND, IDCANCEL, 0);
  ASSERT_TRUE(eventually([&] { return !IsWindow(dialog_); }));
  PostMessageA(frame_, WM_CLOSE, 0, 0);
  ASSERT_TRUE(run_->waitForEnd());
}

// Not a test: pictures of the entry window holding a record, "VaiEntry",
// "VuoiModifica" and "ErrorBox" for people to look at. Run
//   entry_road_test --gtest_also_run_disabled_tests --gtest_filter=*Pictures*
// with TOLMERIS_PICTURES set to a folder of the machine that runs Wine and
// TOLMERIS_PICTURE_LANGUAGE to Italiano, Inglese or Greco.
TEST_F(EntryRoadTest, DISABLED_Pictures) {
  const char* language = std::getenv("TOLMERIS_PICTURE_LANGUAGE");
  const char* folder = std::getenv("TOLMERIS_PICTURES");
  const std::string prefix = std::string(folder ? folder : "/tmp") + "/" + (language ? language : "Italiano") + "_";
  std::vector<definition::FieldEntry> fields = {
      test::field(1, "Titolo", "TIT", kFullText, 20), test::field(2, "Numero", "NUM", kAlphanumeric, 6),
      test::field(3, "Data", "DAT", kDate, 8), test::field(4, "Voci", "VOC", kMulti, 20)};
  fields[0].checks.required = true;
  fields[1].checks.digitsOnly = true;
  auto picture = [&](HWND window, const std::string& name) { EntryRoadTest::picture(window, prefix, name); };
  ASSERT_NO_FATAL_FAILURE(
      writeDatabase(fields, {{"Legge sulla caccia", "30", "03032024", "fauna|parchi"}, {"", "3a", "", ""}}));
  ASSERT_NO_FATAL_FAILURE(startEntry(language ? language : "Italiano"));
  HWND frame = frame_, dialog = dialog_, form = form_;
  SendMessageA(form, WM_COMMAND, CMD_ENTRY_PREVIOUS, 0);
  SendMessageA(form, WM_COMMAND, CMD_ENTRY_PREVIOUS, 0);
  picture(dialog, "entry_record");

  PostMessageA(form, WM_COMMAND, CMD_ENTRY_GO_TO, 0);
  HWND goTo = run_->waitForDialog(IDC_ENTRY_GO_TO_NUMBER);
  ASSERT_TRUE(goTo);
  SetDlgItemTextA(goTo, IDC_ENTRY_GO_TO_NUMBER, "2");
  picture(goTo, "VaiEntry");
  PostMessageA(goTo, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(eventually([&] { return !IsWindow(goTo); }));

  PostMessageA(form, WM_COMMAND, CMD_ENTRY_SAVE, 0);
  HWND question = run_->waitForDialog(IDOK);  // the question's OK button
  ASSERT_TRUE(question);
  picture(question, "VuoiModifica");
  PostMessageA(question, WM_COMMAND, IDOK, 0);
  HWND errors = run_->waitForDialog(IDC_ENTRY_ERROR_LIST);
  ASSERT_TRUE(errors);
  picture(errors, "ErrorBox");
  PostMessageA(errors, WM_COMMAND, IDC_ENTRY_ERROR_OK, 0);
  ASSERT_TRUE(eventually([&] { return !IsWindow(errors); }));
  PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
  ASSERT_TRUE(eventually([&] { return !IsWindow(dialog); }));
  PostMessageA(frame, WM_CLOSE, 0, 0);
  ASSERT_TRUE(run_->waitForEnd());
}

}  // namespace
}  // namespace tolmeris
