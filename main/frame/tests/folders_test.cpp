// Folders of text windows through the running program: records copied into a
// new folder, text windows copied, edited and kept when they go inactive, the
// folder named and saved, closed, opened again with the same texts, refused
// when already open, saved again without stale companions, deleted; a query
// session kept as a folder when its database closes; a text window dragged
// into another folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "folder_file.h"
#include "frame.h"
#include "program_run.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/win32_file_system.h"

namespace tolmeris {
namespace {

using test::eventually;
using test::logged;
using test::MessageLog;
using test::ProgramRun;
using test::Roots;
using test::ScratchRegistry;

std::string textOf(HWND window) {
  char text[256] = {};
  GetWindowTextA(window, text, sizeof text);
  return text;
}

void answer(const char* answers) {
  SetEnvironmentVariableA("TOLMERIS_MESSAGE_ANSWERS", answers);
}

int boxesWith(const MessageLog& log, const std::string& text) {
  int n = 0;
  for (const std::string& box : log.boxes()) n += box.find(text) != std::string::npos;
  return n;
}

class FoldersTest : public ::testing::Test {
 protected:
  // The program on "Leggi" with a query session showing records 1 and 2.
  void start(const std::string& language) {
    test::setRunRegistry(registry_, roots_, language);
    CreateDirectoryA(roots_.local("car").c_str(), nullptr);
    run_ = std::make_unique<ProgramRun>();
    frame_ = run_->waitForFrame();
    ASSERT_TRUE(frame_);
    test::openDatabase(*run_, frame_, "Leggi", 1);
    ASSERT_TRUE(eventually([&] {
      win::Locked<SessioneDB> s(frame::program.session);
      return s && s->currentResult && s->fieldTable;
    }));
    {
      win::Locked<SessioneDB> s(frame::program.session);
      s->currentResult[0] = 0x03;
    }
    PostMessageA(frame_, frame::kQueryResultMessage, 0, 0);
    HWND result = run_->waitForDialog(IDC_RESULT_COUNT);
    ASSERT_TRUE(result);
    PostMessageA(result, WM_COMMAND, IDC_RESULT_VIEW, 0);
    ASSERT_TRUE(eventually([&] {
      query_ = frame::finestraDaOrdinale(1);
      record_ = query_ ? FindWindowExA(query_, nullptr, "Cl_QUERY", nullptr) : nullptr;
      return record_ != nullptr;
    }));
  }
  void stop() {
    PostMessageA(frame_, WM_CLOSE, 0, 0);
    EXPECT_TRUE(run_->waitForEnd());
  }
  void command(int id) {
    PostMessageA(frame_, WM_COMMAND, id, 0);
  }
  void activate(HWND window) { SendMessageA(window, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(frame_), 0); }
  // A list dialog's entry chosen by its text.
  void choose(HWND dialog, const char* entry) {
    HWND list = GetDlgItem(dialog, IDC_FOLDER_LIST);
    SendMessageA(list, LB_SETCURSEL,
                 SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(entry)), 0);
  }
  std::vector<std::string> entries(HWND dialog) {
    HWND list = GetDlgItem(dialog, IDC_FOLDER_LIST);
    std::vector<std::string> out;
    for (LRESULT i = 0, n = SendMessageA(list, LB_GETCOUNT, 0, 0); i < n; ++i) {
      char text[256] = {};
      SendMessageA(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
      out.emplace_back(text);
    }
    return out;
  }
  std::vector<std::string> texts(HWND folder) {
    std::vector<std::string> out;
    for (HWND w : frame::finestreTesto(folder)) out.push_back(frame::testoFinestraTesto(w));
    return out;
  }
  std::string car() const { return roots_.local("car") + "\\"; }
  bool stored(const std::string& file) const {
    return GetFileAttributesA((car() + file).c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  std::vector<std::string> storedTexts(const std::string& name) {
    std::vector<frame::FolderText> read;
    EXPECT_EQ(frame::readFolder(win::win32FileSystem(), car(), name, &read).status, frame::FolderStatus::ok);
    std::vector<std::string> out;
    for (const auto& t : read) out.push_back(t.text);
    return out;
  }
  HWND folder(const char* name) {
    HWND found = nullptr;
    eventually([&] { return (found = frame::finestraDaTitolo(name)) != nullptr; });
    return found;
  }

  MessageLog log_;
  Roots roots_;
  ScratchRegistry registry_;
  std::unique_ptr<ProgramRun> run_;
  HWND frame_ = nullptr;
  HWND query_ = nullptr;
  HWND record_ = nullptr;
};

TEST_F(FoldersTest, CopiedTextsAreSavedClosedAndOpenedAgain) {
  ASSERT_NO_FATAL_FAILURE(start("Italiano"));
  // No folder open: the shown record goes into a new folder "Cartella 1".
  command(CMD_COPY_SPECIAL);
  HWND first = folder("Cartella 1");
  ASSERT_TRUE(first);
  ASSERT_TRUE(eventually([&] { return frame::finestreTesto(first).size() == 1; }));
  const std::string recordOne = texts(first)[0];
  EXPECT_FALSE(recordOne.empty());
  EXPECT_EQ(textOf(frame::finestreTesto(first)[0]), "Copia 1");

  // The folder's text window is the active child now: 214 copies it in place.
  command(CMD_COPY_SPECIAL);
  ASSERT_TRUE(eventually([&] { return frame::finestreTesto(first).size() == 2; }));
  EXPECT_EQ(textOf(frame::finestreTesto(first)[1]), "Copia 2");

  // The second record, chosen into the open folder.
  activate(query_);
  SendMessageA(record_, WM_COMMAND, RCMD_NEXT_RECORD, 0);
  command(CMD_COPY_SPECIAL);
  HWND select = run_->waitForDialog(IDC_FOLDER_LIST);
  ASSERT_TRUE(select);
  EXPECT_EQ(entries(select), (std::vector<std::string>{"(nuova cartella)", "Cartella 1"}));
  choose(select, "Cartella 1");
  PostMessageA(select, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(eventually([&] { return frame::finestreTesto(first).size() == 3; }));
  const std::string recordTwo = texts(first)[2];
  EXPECT_NE(recordTwo, recordOne);

  // Typing in the first window, then activating another session: the text stays.
  HWND copy = frame::finestreTesto(first)[0];
  activate(copy);
  HWND edit = FindWindowExA(copy, nullptr, "EditExp", nullptr);
  ASSERT_TRUE(edit);
  SendMessageA(edit, EM_SETSEL, 0, 0);
  SendMessageA(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>("Nota: "));
  activate(query_);
  EXPECT_FALSE(FindWindowExA(copy, nullptr, "EditExp", nullptr));
  EXPECT_TRUE(frame::finestraTestoModificata(copy));
  EXPECT_EQ(texts(first)[0], "Nota: " + recordOne);

  // Save: a default name asks for a name first; the name table.
  activate(first);
  command(CMD_SAVE_FOLDER);
  HWND name = run_->waitForDialog(IDC_FOLDER_NAME);
  ASSERT_TRUE(name);
  const struct {
    const char* typed;
    const char* code;  // nullptr: a beep
  } refused[] = {{"", nullptr}, {" Sessione 4", "Q060"}, {"Atti-2020", "Q060"}, {"..\\fuori", "Q060"}, {"a.b", "Q060"}};
  for (const auto& r : refused) {
    log_.clear();
    SetDlgItemTextA(name, IDC_FOLDER_NAME, r.typed);
    SendMessageA(name, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(IsWindow(name)) << r.typed;
    if (r.code) {
      EXPECT_TRUE(logged(log_, r.code)) << r.typed;
    } else {
      EXPECT_EQ(log_.beeps(), 1) << r.typed;
    }
  }
  SetDlgItemTextA(name, IDC_FOLDER_NAME, "  Ricorsi ");
  PostMessageA(name, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(eventually([&] { return textOf(first) == "Ricorsi"; }));
  EXPECT_EQ(storedTexts("Ricorsi"), (std::vector<std::string>{"Nota: " + recordOne, recordOne, recordTwo}));
  EXPECT_TRUE(stored("Ricorsi.t02"));

  // Closing asks to save (its windows were changed); Yes saves again.
  log_.clear();
  answer("6");
  SendMessageA(first, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(first));
  EXPECT_EQ(boxesWith(log_, "Vuoi salvare il contenuto della cartella"), 1);

  // Opened again: the same texts, not marked changed.
  command(CMD_OPEN_FOLDER);
  HWND open = run_->waitForDialog(IDC_FOLDER_LIST);
  ASSERT_TRUE(open);
  EXPECT_EQ(entries(open), (std::vector<std::string>{"Ricorsi"}));
  PostMessageA(open, WM_COMMAND, IDOK, 0);
  HWND again = folder("Ricorsi");
  ASSERT_TRUE(again);
  ASSERT_TRUE(eventually([&] { return frame::finestreTesto(again).size() == 3; }));
  // (Read again while the program may be moving the live edit between windows.)
  const std::vector<std::string> reopened = {"Nota: " + recordOne, recordOne, recordTwo};
  EXPECT_TRUE(eventually([&] { return texts(again) == reopened; }));
  EXPECT_EQ(textOf(frame::finestreTesto(again)[2]), "Copia 3");

  // Already open: "S077", nothing more opened.
  const int32_t sessions = frame::sessionCount();
  command(CMD_OPEN_FOLDER);
  open = run_->waitForDialog(IDC_FOLDER_LIST);
  ASSERT_TRUE(open);
  PostMessageA(open, WM_COMMAND, IDOK, 0);
  EXPECT_TRUE(eventually([&] { return logged(log_, "S077", "Ricorsi"); }));
  EXPECT_EQ(frame::sessionCount(), sessions);

  // One window fewer, saved again: its companion goes; closing unchanged asks nothing.
  SendMessageA(frame::finestreTesto(again)[1], WM_CLOSE, 0, 0);
  activate(again);
  SendMessageA(frame_, WM_COMMAND, CMD_SAVE_FOLDER, 0);
  EXPECT_EQ(storedTexts("Ricorsi"), (std::vector<std::string>{"Nota: " + recordOne, recordTwo}));
  EXPECT_FALSE(stored("Ricorsi.t02"));
  log_.clear();
  SendMessageA(again, WM_CLOSE, 0, 0);
  EXPECT_TRUE(log_.boxes().empty());

  // A new folder under a stored name: "S081", No stays, Yes replaces it.
  command(CMD_NEW_FOLDER);
  HWND fresh = run_->waitForDialog(IDC_FOLDER_NAME);
  ASSERT_TRUE(fresh);
  SetDlgItemTextA(fresh, IDC_FOLDER_NAME, "Ricorsi");
  answer("7");
  SendMessageA(fresh, WM_COMMAND, IDOK, 0);
  EXPECT_TRUE(logged(log_, "S081", "Ricorsi"));
  EXPECT_TRUE(IsWindow(fresh));
  EXPECT_TRUE(stored("Ricorsi.car"));
  answer("6");
  PostMessageA(fresh, WM_COMMAND, IDOK, 0);
  HWND empty = folder("Ricorsi");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(frame::finestreTesto(empty).empty());
  EXPECT_FALSE(stored("Ricorsi.car"));
  EXPECT_FALSE(stored("Ricorsi.t00"));
  // An empty folder has nothing to copy: "Q085".
  log_.clear();
  SendMessageA(frame_, WM_COMMAND, CMD_COPY_SPECIAL, 0);
  EXPECT_TRUE(logged(log_, "Q085"));
  SendMessageA(empty, WM_CLOSE, 0, 0);
  stop();
}

TEST_F(FoldersTest, AQuerySessionIsKeptAsAFolderWhenItsDatabaseCloses) {
  ASSERT_NO_FATAL_FAILURE(start("Italiano"));
  log_.clear();
  answer("6");
  command(CMD_CLOSE_DATABASE);
  HWND select = run_->waitForDialog(IDC_FOLDER_LIST);
  ASSERT_TRUE(select);
  EXPECT_TRUE(logged(log_, "S085", "Sessione 1 - Leggi"));
  EXPECT_EQ(entries(select), (std::vector<std::string>{"(nuova cartella)"}));
  PostMessageA(select, WM_COMMAND, IDOK, 0);
  HWND name = run_->waitForDialog(IDC_FOLDER_NAME);
  ASSERT_TRUE(name);
  SetDlgItemTextA(name, IDC_FOLDER_NAME, "Salvati");
  PostMessageA(name, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(eventually([&] { return stored("Salvati.car") && !IsWindow(query_); }));
  EXPECT_EQ(storedTexts("Salvati").size(), 2u);
  HWND kept = folder("Salvati");
  ASSERT_TRUE(kept);
  EXPECT_EQ(frame::finestreTesto(kept).size(), 2u);
  // Copied whole results are not marked changed: closing asks nothing.
  log_.clear();
  SendMessageA(kept, WM_CLOSE, 0, 0);
  EXPECT_TRUE(log_.boxes().empty());

  // Delete: the marked folder's files go.
  command(CMD_DELETE_FOLDER);
  HWND deletion = run_->waitForDialog(IDC_FOLDER_DELETE);
  ASSERT_TRUE(deletion);
  choose(deletion, "Salvati");
  SendMessageA(deletion, WM_COMMAND, IDC_FOLDER_DELETE, 0);
  EXPECT_TRUE(entries(deletion).empty());
  PostMessageA(deletion, WM_COMMAND, IDOK, 0);
  EXPECT_TRUE(eventually([&] { return !stored("Salvati.car") && !stored("Salvati.t00") && !stored("Salvati.t01"); }));
  stop();
}

TEST_F(FoldersTest, ACopyIntoAFullFolderStopsWithQ070AndKeepsWhatWasCopied) {
  ASSERT_NO_FATAL_FAILURE(start("Italiano"));
  std::vector<frame::FolderText> many;
  for (int i = 1; i <= 98; ++i) many.push_back({"Copia " + std::to_string(i), "testo " + std::to_string(i)});
  ASSERT_EQ(frame::saveFolder(win::win32FileSystem(), car(), "Pieno", many).status, frame::FolderStatus::ok);
  command(CMD_OPEN_FOLDER);
  HWND open = run_->waitForDialog(IDC_FOLDER_LIST);
  ASSERT_TRUE(open);
  PostMessageA(open, WM_COMMAND, IDOK, 0);
  HWND full = folder("Pieno");
  ASSERT_TRUE(full);
  ASSERT_TRUE(eventually([&] { return frame::finestreTesto(full).size() == 98; }, 30));
  EXPECT_EQ(textOf(frame::finestreTesto(full)[97]), "Copia 98");

  // The query session saved into it: one record fits, the copy stops there.
  log_.clear();
  activate(query_);
  answer("6");
  command(CMD_CLOSE_DATABASE);
  HWND select = run_->waitForDialog(IDC_FOLDER_LIST);
  ASSERT_TRUE(select);
  choose(select, "Pieno");
  PostMessageA(select, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(eventually([&] { return !IsWindow(query_); }, 30));
  EXPECT_TRUE(logged(log_, "Q070"));
  EXPECT_EQ(frame::finestreTesto(full).size(), frame::kMostFolderTexts);
  const std::vector<std::string> saved = storedTexts("Pieno");
  ASSERT_EQ(saved.size(), frame::kMostFolderTexts);
  EXPECT_EQ(saved[97], "testo 98");
  EXPECT_NE(saved[98].find("Titolo"), std::string::npos);

  // A full folder takes no more copies: a beep.
  log_.clear();
  activate(frame::finestreTesto(full)[0]);
  SendMessageA(frame_, WM_COMMAND, CMD_COPY_SPECIAL, 0);
  EXPECT_EQ(log_.beeps(), 1);
  EXPECT_EQ(frame::finestreTesto(full).size(), frame::kMostFolderTexts);
  answer("7");
  stop();
}

TEST_F(FoldersTest, ATextWindowDraggedIntoAnotherFolderMovesThere) {
  ASSERT_NO_FATAL_FAILURE(start("Italiano"));
  command(CMD_COPY_SPECIAL);
  HWND source = folder("Cartella 1");
  ASSERT_TRUE(source);
  ASSERT_TRUE(eventually([&] { return frame::finestreTesto(source).size() == 1; }));
  HWND moving = frame::finestreTesto(source)[0];
  const std::string text = frame::testoFinestraTesto(moving);
  command(CMD_NEW_FOLDER);
  HWND name = run_->waitForDialog(IDC_FOLDER_NAME);
  ASSERT_TRUE(name);
  SetDlgItemTextA(name, IDC_FOLDER_NAME, "Altro");
  PostMessageA(name, WM_COMMAND, IDOK, 0);
  HWND target = folder("Altro");
  ASSERT_TRUE(target);

  const auto dropAt = [&](POINT screen) {
    RECT caption{};
    GetWindowRect(moving, &caption);
    SendMessageA(moving, WM_NCRBUTTONDOWN, HTCAPTION, MAKELPARAM(caption.left + 20, caption.top + 5));
    ScreenToClient(moving, &screen);
    SendMessageA(moving, WM_RBUTTONUP, 0, MAKELPARAM(screen.x, screen.y));
  };
  // Onto the frame's background: a beep, nothing moves.
  log_.clear();
  RECT frameClient{};
  GetClientRect(frame_, &frameClient);
  POINT background{frameClient.right - 5, frameClient.bottom - 5};
  ClientToScreen(frame_, &background);
  dropAt(background);
  EXPECT_EQ(log_.beeps(), 1);
  EXPECT_EQ(frame::finestreTesto(source).size(), 1u);

  // Into the other folder, on top where they overlap.
  RECT inside{};
  GetClientRect(target, &inside);
  POINT point{inside.right / 2, inside.bottom / 2};
  ClientToScreen(target, &point);
  dropAt(point);
  EXPECT_TRUE(eventually([&] { return !IsWindow(moving); }));
  ASSERT_EQ(frame::finestreTesto(target).size(), 1u);
  // The source's session is activated again once the window went: its text stays in the target.
  EXPECT_TRUE(eventually([&] { return frame::testoFinestraTesto(frame::finestreTesto(target)[0]) == text; }));
  EXPECT_TRUE(frame::finestraTestoModificata(frame::finestreTesto(target)[0]));
  EXPECT_TRUE(frame::finestreTesto(source).empty());
  answer("7,7");
  stop();
}

TEST_F(FoldersTest, AFolderSavedUnderItsOwnDefaultNameAsksBeforeReplacingAStoredOne) {
  ASSERT_NO_FATAL_FAILURE(start("Italiano"));
  ASSERT_EQ(frame::saveFolder(win::win32FileSystem(), car(), "Cartella 1", {{"Copia 1", "conservato"}}).status,
            frame::FolderStatus::ok);
  const auto storedNow = [&] {
    std::vector<frame::FolderText> read;
    frame::readFolder(win::win32FileSystem(), car(), "Cartella 1", &read);
    std::vector<std::string> out;
    for (const auto& t : read) out.push_back(t.text);
    return out;
  };
  command(CMD_COPY_SPECIAL);
  HWND made = folder("Cartella 1");
  ASSERT_TRUE(made);
  ASSERT_TRUE(eventually([&] { return frame::finestreTesto(made).size() == 1; }));
  const std::string copied = texts(made)[0];

  // Closing it, and Save, ask for a name; the folder's own name is stored
  // already: "S081", and No keeps the dialog and the stored folder.
  for (const int way : {0, 1}) {
    SCOPED_TRACE(way == 0 ? "close" : "save");
    log_.clear();
    answer(way == 0 ? "6,7" : "7");
    if (way == 0) {
      PostMessageA(made, WM_CLOSE, 0, 0);
    } else {
      activate(made);
      command(CMD_SAVE_FOLDER);
    }
    HWND name = run_->waitForDialog(IDC_FOLDER_NAME);
    ASSERT_TRUE(name);
    SetDlgItemTextA(name, IDC_FOLDER_NAME, "Cartella 1");
    SendMessageA(name, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(logged(log_, "S081", "Cartella 1"));
    EXPECT_TRUE(IsWindow(name));
    EXPECT_EQ(storedNow(), (std::vector<std::string>{"conservato"}));
    if (way == 0) {
      // Given up: the folder closes as the user asked, the stored one stays.
      PostMessageA(name, WM_COMMAND, IDCANCEL, 0);
      ASSERT_TRUE(eventually([&] { return !IsWindow(made); }));
      command(CMD_COPY_SPECIAL);
      made = folder("Cartella 1");
      ASSERT_TRUE(made);
      ASSERT_TRUE(eventually([&] { return frame::finestreTesto(made).size() == 1; }));
      continue;
    }
    // Yes with a save that cannot be made (its first text's staging name is
    // taken by a directory): told, and the stored folder is kept.
    const std::string blocker = car() + "Cartella 1.t00.new";
    ASSERT_TRUE(CreateDirectoryA(blocker.c_str(), nullptr));
    answer("6");
    PostMessageA(name, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(eventually([&] { return !IsWindow(name) && logged(log_, "F002"); }));
    EXPECT_EQ(storedNow(), (std::vector<std::string>{"conservato"}));
    ASSERT_TRUE(IsWindow(made));
    // Closing it, its copied text unsaved, and the save failing again: it stays open.
    log_.clear();
    ASSERT_TRUE(frame::finestraTestoModificata(frame::finestreTesto(made)[0]));
    answer("6");
    PostMessageA(made, WM_CLOSE, 0, 0);
    HWND again = run_->waitForDialog(IDC_FOLDER_NAME);
    ASSERT_TRUE(again);
    SetDlgItemTextA(again, IDC_FOLDER_NAME, "Cartella 1");
    answer("6");
    PostMessageA(again, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(eventually([&] { return !IsWindow(again) && logged(log_, "F002"); }));
    EXPECT_TRUE(IsWindow(made));
    EXPECT_EQ(storedNow(), (std::vector<std::string>{"conservato"}));
    ASSERT_TRUE(RemoveDirectoryA(blocker.c_str()));
    // The save ends by putting the folder's file in place, after its texts:
    // its write time says when (the file of the stored folder is there all along).
    const auto written = [&] {
      WIN32_FILE_ATTRIBUTE_DATA data{};
      if (!GetFileAttributesExA((car() + "Cartella 1.car").c_str(), GetFileExInfoStandard, &data)) return uint64_t{0};
      return uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32 | data.ftLastWriteTime.dwLowDateTime;
    };
    const uint64_t storedAt = written();
    activate(made);
    command(CMD_SAVE_FOLDER);
    name = run_->waitForDialog(IDC_FOLDER_NAME);
    ASSERT_TRUE(name);
    SetDlgItemTextA(name, IDC_FOLDER_NAME, "Cartella 1");
    // Yes replaces the stored folder with this one, which stays open.
    answer("6");
    PostMessageA(name, WM_COMMAND, IDOK, 0);
    // (Waited for by its files: a read settles the folder, which would hold up the save.)
    EXPECT_TRUE(eventually([&] { return !IsWindow(name); }));
    EXPECT_TRUE(eventually([&] { return written() != storedAt && !stored("Cartella 1.car.tmp"); }));
    EXPECT_EQ(storedNow(), (std::vector<std::string>{copied})) << ::testing::PrintToString(log_.lines());
    EXPECT_TRUE(IsWindow(made));
    EXPECT_EQ(texts(made), (std::vector<std::string>{copied}));
  }
  answer("7");
  stop();
}

// Not a test: pictures of the folder dialogs and of a folder with text
// windows, for people to look at. Run
//   folders_test --gtest_also_run_disabled_tests --gtest_filter=*Pictures*
// with TOLMERIS_PICTURES set to a folder of the machine that runs Wine and
// TOLMERIS_PICTURE_LANGUAGE (and the harness's TOLMERIS_LANGUAGE) set to
// Italiano, Inglese or Greco; it saves <language>_<dialog>.png there.
TEST_F(FoldersTest, DISABLED_Pictures) {
  const char* chosen = std::getenv("TOLMERIS_PICTURE_LANGUAGE");
  const std::string language = chosen ? chosen : "Italiano";
  const char* where = std::getenv("TOLMERIS_PICTURES");
  const auto picture = [&](HWND window, const char* name) {
    const std::string file = std::string(where ? where : "/tmp") + "/" + language + "_" + name + ".png";
    std::string seen = "Z:" + file;
    std::replace(seen.begin(), seen.end(), '/', '\\');
    DeleteFileA(seen.c_str());
    test::savePicture(window, file);
    EXPECT_TRUE(eventually([&] { return GetFileAttributesA(seen.c_str()) != INVALID_FILE_ATTRIBUTES; }, 20)) << file;
  };
  const auto dialog = [&](int id, int control, const char* name) {
    command(id);
    HWND shown = run_->waitForDialog(control);
    EXPECT_TRUE(shown) << name;
    if (!shown) return shown;
    picture(shown, name);
    return shown;
  };
  ASSERT_NO_FATAL_FAILURE(start(language));
  command(CMD_COPY_SPECIAL);
  HWND folder = nullptr;
  ASSERT_TRUE(eventually([&] {
    for (HWND s : frame::finestreSessioni()) {
      if (s != query_ && frame::finestreTesto(s).size() == 1) folder = s;
    }
    return folder != nullptr;
  }));
  command(CMD_COPY_SPECIAL);
  ASSERT_TRUE(eventually([&] { return frame::finestreTesto(folder).size() == 2; }));
  activate(query_);
  SendMessageA(record_, WM_COMMAND, RCMD_NEXT_RECORD, 0);
  HWND select = dialog(CMD_COPY_SPECIAL, IDC_FOLDER_LIST, "SelectSessionDlgProc");
  ASSERT_TRUE(select);
  choose(select, textOf(folder).c_str());
  PostMessageA(select, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(eventually([&] { return frame::finestreTesto(folder).size() == 3; }));
  // Text windows open over each other at the folder's corner: spread out for the picture.
  const std::vector<HWND> shown = frame::finestreTesto(folder);
  for (size_t i = 0; i < shown.size(); ++i) MoveWindow(shown[i], static_cast<int>(i) * 190, 0, 185, 260, TRUE);
  activate(shown[1]);
  picture(frame_, "folder");

  HWND name = dialog(CMD_SAVE_FOLDER, IDC_FOLDER_NAME, "SessionName");
  ASSERT_TRUE(name);
  SetDlgItemTextA(name, IDC_FOLDER_NAME, "Ricorsi");
  PostMessageA(name, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(eventually([&] { return stored("Ricorsi.car"); }));
  HWND fresh = dialog(CMD_NEW_FOLDER, IDC_FOLDER_NAME, "NewSessionName");
  if (fresh) PostMessageA(fresh, WM_COMMAND, IDCANCEL, 0);
  HWND open = dialog(CMD_OPEN_FOLDER, IDC_FOLDER_LIST, "ApriCartella");
  if (open) PostMessageA(open, WM_COMMAND, IDCANCEL, 0);
  HWND deletion = dialog(CMD_DELETE_FOLDER, IDC_FOLDER_DELETE, "CancCartella");
  if (deletion) PostMessageA(deletion, WM_COMMAND, IDCANCEL, 0);
  activate(query_);
  HWND save = dialog(CMD_SAVE_FOLDER_AS, IDC_FOLDER_LIST, "SelectSessionSaveDlgProc");
  if (save) PostMessageA(save, WM_COMMAND, IDCANCEL, 0);
  answer("7,7,7");
  stop();
}

}  // namespace
}  // namespace tolmeris
