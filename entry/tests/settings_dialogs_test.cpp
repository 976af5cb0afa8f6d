// The entry settings' three exports, run as the main program runs them, on
// a thread of their own with a frame window: the dialogs driven through
// their controls, and the settings file checked byte for byte.
#include <windows.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "entry_settings.h"
#include "entry_test_fixture.h"
#include "tolmeris/entry/field_help.h"
#include "tolmeris/notelk.h"

namespace tolmeris::entry {
namespace {

using Export = LONG(WINAPI*)(HWND, HGLOBAL);

int32_t longAt(const std::string& s, size_t at) { return unpackLong(reinterpret_cast<const uint8_t*>(s.data()) + at); }
int wordAt(const std::string& s, size_t at) { return unpackWord(reinterpret_cast<const uint8_t*>(s.data()) + at); }

class SettingsDialogTest : public EntryLibraryTest {
 protected:
  // Field i's entry starts at 512 + 21 i: Titolo, Numero, Data.
  static constexpr size_t kTitle = 512, kNumber = 512 + 21, kDate = 512 + 42;
  static constexpr size_t kFresh = 512 + 3 * 21;

  void SetUp() override {
    EntryLibraryTest::SetUp();
    db_.fields = {field(1, "Titolo", "TIT", kFullText, 0), field(2, "Numero", "NUM", kAlphanumeric, 10),
                  field(3, "Data", "DAT", kDate, 8)};
    db_.autonumbers = {};
  }
  void TearDown() override {
    if (thread_.joinable()) {
      if (!ended_) PostThreadMessageA(threadId_, WM_QUIT, 0, 0);
      thread_.join();
    }
    SetEnvironmentVariableA("TOLMERIS_MESSAGE_ANSWERS", nullptr);
    EntryLibraryTest::TearDown();
  }

  void openWithMessages(int32_t language = kLanguageItalian) {
    ASSERT_NO_FATAL_FAILURE(open(language));
    const char* file = language == kLanguageGreek     ? "fmsggre.fus"
                       : language == kLanguageEnglish ? "fmsging.fus"
                                                      : "fmsgita.fus";
    test::writeFile(systemFileName(dir_.path(), file), test::readFile(test::builtSystemFile(file)));
    ASSERT_GT(CaricaTabella(nullptr, session_.handle()), 0);
  }

  // Runs `call` on a thread of its own with a frame window of that thread
  // and returns its dialog, found by its caption.
  HWND start(Export call, const char* caption) {
    ended_ = false;
    thread_ = std::thread([this, call] {
      threadId_ = GetCurrentThreadId();
      HWND frame = CreateWindowExA(0, "STATIC", "Frame", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                                   nullptr, nullptr);
      result_ = call(frame, session_.handle());
      DestroyWindow(frame);
      ended_ = true;
    });
    return dialogNamed(caption);
  }
  LONG result() {
    if (!eventually([&] { return ended_.load(); }, 10)) return -99;
    thread_.join();
    return result_;
  }

  // A visible dialog of this process with `caption` (any caption: nullptr)
  // or, when `control` is not 0, with that control; other than `skip`.
  HWND dialogNamed(const char* caption, HWND skip = nullptr, int control = 0) {
    struct Search {
      const char* caption;
      HWND skip;
      int control;
      HWND found;
    } search{caption, skip, control, nullptr};
    eventually([&] {
      EnumWindows(
          [](HWND w, LPARAM p) CALLBACK -> BOOL {
            auto* s = reinterpret_cast<Search*>(p);
            DWORD process = 0;
            GetWindowThreadProcessId(w, &process);
            char text[128] = {}, cls[32] = {};
            GetWindowTextA(w, text, sizeof text);
            GetClassNameA(w, cls, sizeof cls);
            // The wait dialog is found by its control, shown or not yet.
            if (process != GetCurrentProcessId() || w == s->skip || (!s->control && !IsWindowVisible(w)) ||
                std::string(cls) != "#32770")
              return TRUE;
            if (s->control ? !GetDlgItem(w, s->control) : (s->caption && std::string(text) != s->caption))
              return TRUE;
            s->found = w;
            return FALSE;
          },
          reinterpret_cast<LPARAM>(&search));
      return search.found != nullptr || ended_;
    });
    return search.found;
  }

  std::string settings() { return test::readFile(folder() + "\\TolmData.ind"); }

  std::vector<std::string> items(HWND list) {
    std::vector<std::string> out;
    const LRESULT n = SendMessageA(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
      char text[64] = {};
      SendMessageA(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
      out.push_back(text);
    }
    return out;
  }
  // Selects `name` in the list 201 as the user does, with its notification.
  void choose(HWND dialog, const char* name) {
    HWND list = GetDlgItem(dialog, IDC_ENTRY_SETTINGS_FIELD_LIST);
    SendMessageA(list, LB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(name));
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_ENTRY_SETTINGS_FIELD_LIST, LBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(list));
  }
  std::string text(HWND dialog) {
    char buffer[256] = {};
    GetDlgItemTextA(dialog, IDC_ENTRY_SETTINGS_TEXT, buffer, sizeof buffer);
    return buffer;
  }
  void press(HWND dialog, int id) { SendMessageA(dialog, WM_COMMAND, id, 0); }
  bool hasLine(const std::string& line) {
    for (const std::string& l : log_.lines())
      if (l.rfind(line, 0) == 0) return true;
    return false;
  }

  // "Default" on the settings `file`, "abc" typed for Titolo, not stored yet.
  void defaultTypedForTitle(const std::string& file, HWND* dialog) {
    ASSERT_NO_FATAL_FAILURE(openWithMessages());
    test::writeFile(folder() + "\\TolmData.ind", file);
    *dialog = start(datiDefault, "Valori predefiniti dei campi");
    ASSERT_TRUE(*dialog);
    choose(*dialog, "Titolo");
    SetDlgItemTextA(*dialog, IDC_ENTRY_SETTINGS_TEXT, "abc");
  }

  std::thread thread_;
  std::atomic<DWORD> threadId_{0};
  std::atomic<bool> ended_{false};
  LONG result_ = -99;
};

TEST_F(SettingsDialogTest, DefaultsAreAppendedAskedBeforeReplacingAndRemoved) {
  ASSERT_NO_FATAL_FAILURE(openWithMessages());
  HWND dialog = start(datiDefault, "Valori predefiniti dei campi");
  ASSERT_TRUE(dialog) << ::testing::PrintToString(log_.lines());
  // The first call makes the file: the header and an empty entry per field.
  const std::string fresh = settings();
  ASSERT_EQ(fresh, newSettingsFile({"TIT", "NUM", "DAT"}));
  char name[64] = {};
  GetDlgItemTextA(dialog, IDC_ENTRY_SETTINGS_DATABASE, name, sizeof name);
  EXPECT_STREQ(name, "Nuovi");
  // Only the full-text and alphanumeric fields take a default.
  EXPECT_EQ(items(GetDlgItem(dialog, IDC_ENTRY_SETTINGS_FIELD_LIST)), (std::vector<std::string>{"Numero", "Titolo"}));

  choose(dialog, "Numero");  // none yet: a beep, an empty box
  EXPECT_EQ(log_.beeps(), 1);
  EXPECT_EQ(text(dialog), "");

  // Longer than the field's 10 characters: refused, with the length.
  SetDlgItemTextA(dialog, IDC_ENTRY_SETTINGS_TEXT, "12345678901");
  press(dialog, IDC_ENTRY_SETTINGS_STORE);
  EXPECT_TRUE(hasLine("code\tD008\t10")) << ::testing::PrintToString(log_.lines());
  EXPECT_EQ(settings(), fresh);

  SetDlgItemTextA(dialog, IDC_ENTRY_SETTINGS_TEXT, "abc");
  press(dialog, IDC_ENTRY_SETTINGS_STORE);
  std::string now = settings();
  ASSERT_EQ(now.size(), kFresh + 4);
  EXPECT_EQ(now.substr(kFresh), std::string("abc\0", 4));
  EXPECT_EQ(longAt(now, kNumber + 3), static_cast<int32_t>(kFresh));
  EXPECT_EQ(longAt(now, kNumber + 7), 4);
  EXPECT_EQ(now.substr(0, kNumber), fresh.substr(0, kNumber));

  // A second default asks first: Cancel keeps file and default, Replace
  // appends the new text after the old one.
  const std::string once = now;
  for (const int answer : {IDCANCEL, IDOK}) {
    SetDlgItemTextA(dialog, IDC_ENTRY_SETTINGS_TEXT, "xyz");
    PostMessageA(dialog, WM_COMMAND, IDC_ENTRY_SETTINGS_STORE, 0);
    HWND question = dialogNamed("Tolmeris");
    ASSERT_TRUE(question);
    char asked[256] = {};
    GetDlgItemTextA(question, IDC_ENTRY_SETTINGS_QUESTION, asked, sizeof asked);
    EXPECT_NE(std::string(asked).find("Numero"), std::string::npos) << asked;
    PostMessageA(question, WM_COMMAND, answer, 0);
    ASSERT_TRUE(eventually([&] { return !IsWindow(question); }));
    SendMessageA(dialog, WM_NULL, 0, 0);  // the store has returned
    if (answer == IDCANCEL) {
      EXPECT_EQ(settings(), once);
    }
  }
  now = settings();
  ASSERT_EQ(now.size(), kFresh + 8);
  EXPECT_EQ(longAt(now, kNumber + 3), static_cast<int32_t>(kFresh + 4));
  choose(dialog, "Titolo");
  choose(dialog, "Numero");
  EXPECT_EQ(text(dialog), "xyz");

  // A field of another type (not offered by the list, put there for the
  // test) is refused; a full-text field takes any length.
  HWND list = GetDlgItem(dialog, IDC_ENTRY_SETTINGS_FIELD_LIST);
  SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Data"));
  choose(dialog, "Data");
  SetDlgItemTextA(dialog, IDC_ENTRY_SETTINGS_TEXT, "01012024");
  press(dialog, IDC_ENTRY_SETTINGS_STORE);
  EXPECT_TRUE(hasLine("code\tE007"));
  EXPECT_EQ(text(dialog), "");
  EXPECT_EQ(settings(), now);
  choose(dialog, "Titolo");
  const std::string longText(300, 'x');
  SetDlgItemTextA(dialog, IDC_ENTRY_SETTINGS_TEXT, longText.c_str());
  press(dialog, IDC_ENTRY_SETTINGS_STORE);
  EXPECT_EQ(longAt(settings(), kTitle + 7), 301);

  // Removing: only while a default is shown; the text stays in the file.
  const std::string stored = settings();
  log_.clear();
  choose(dialog, "Numero");
  SetDlgItemTextA(dialog, IDC_ENTRY_SETTINGS_TEXT, "");
  press(dialog, IDC_ENTRY_SETTINGS_REMOVE);
  EXPECT_EQ(log_.beeps(), 1);
  EXPECT_EQ(settings(), stored);
  choose(dialog, "Numero");
  press(dialog, IDC_ENTRY_SETTINGS_REMOVE);
  now = settings();
  ASSERT_EQ(now.size(), stored.size());
  EXPECT_EQ(longAt(now, kNumber + 3), -1);
  EXPECT_EQ(longAt(now, kNumber + 7), 0);
  EXPECT_EQ(text(dialog), "");

  PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);  // Escape closes it too
  EXPECT_EQ(result(), 1);
  EXPECT_EQ(library.entrySession, nullptr);
}

TEST_F(SettingsDialogTest, HelpTextsCountNoNulAndEscapeKeepsTheDialog) {
  ASSERT_NO_FATAL_FAILURE(openWithMessages());
  HWND dialog = start(delucidazioni, "Messaggi di aiuto dei campi");
  ASSERT_TRUE(dialog) << ::testing::PrintToString(log_.lines());
  EXPECT_EQ(items(GetDlgItem(dialog, IDC_ENTRY_SETTINGS_FIELD_LIST)),
            (std::vector<std::string>{"Data", "Numero", "Titolo"}));
  EXPECT_EQ(log_.beeps(), 1);  // the first field's text, shown at once: none

  choose(dialog, "Titolo");
  log_.clear();
  press(dialog, IDC_ENTRY_SETTINGS_STORE);  // an empty box stores nothing, without a beep
  EXPECT_EQ(log_.beeps(), 0);
  EXPECT_EQ(settings().size(), kFresh);
  SetDlgItemTextA(dialog, IDC_ENTRY_SETTINGS_TEXT, "abc");
  press(dialog, IDC_ENTRY_SETTINGS_STORE);
  std::string now = settings();
  ASSERT_EQ(now.size(), kFresh + 4);
  EXPECT_EQ(now.substr(kFresh), std::string("abc\0", 4));
  EXPECT_EQ(longAt(now, kTitle + 11), static_cast<int32_t>(kFresh));
  EXPECT_EQ(longAt(now, kTitle + 15), 3);
  // Replaced without a question.
  SetDlgItemTextA(dialog, IDC_ENTRY_SETTINGS_TEXT, "Il titolo dell'atto");
  press(dialog, IDC_ENTRY_SETTINGS_STORE);
  EXPECT_EQ(longAt(settings(), kTitle + 11), static_cast<int32_t>(kFresh + 4));

  press(dialog, IDCANCEL);
  EXPECT_TRUE(IsWindow(dialog));
  choose(dialog, "Data");
  choose(dialog, "Titolo");
  EXPECT_EQ(text(dialog), "Il titolo dell'atto");
  press(dialog, IDC_ENTRY_SETTINGS_REMOVE);
  now = settings();
  EXPECT_EQ(longAt(now, kTitle + 11), -1);
  EXPECT_EQ(longAt(now, kTitle + 15), 0);
  EXPECT_EQ(text(dialog), "");
  PostMessageA(dialog, WM_CLOSE, 0, 0);
  EXPECT_EQ(result(), 1);
}

TEST_F(SettingsDialogTest, PreviousValueFlagsCancelWritesNothingOkRewritesEvery) {
  ASSERT_NO_FATAL_FAILURE(openWithMessages());
  std::string file = newSettingsFile({"TIT", "NUM", "DAT"});
  packWord(1, reinterpret_cast<uint8_t*>(file.data()) + kDate + 19);
  test::writeFile(folder() + "\\TolmData.ind", file);

  HWND dialog = start(stessiDati, "Campi che ripropongono il valore precedente");
  ASSERT_TRUE(dialog) << ::testing::PrintToString(log_.lines());
  HWND list = GetDlgItem(dialog, IDC_ENTRY_SETTINGS_FIELDS);
  EXPECT_EQ(items(list), (std::vector<std::string>{"Data", "Numero", "Titolo"}));
  EXPECT_GT(SendMessageA(list, LB_GETSEL, 0, 0), 0);
  EXPECT_EQ(SendMessageA(list, LB_GETSELCOUNT, 0, 0), 1);
  SendMessageA(list, LB_SETSEL, TRUE, 1);
  PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
  EXPECT_EQ(result(), 1);  // the dialog ran
  EXPECT_EQ(settings(), file);

  dialog = start(stessiDati, "Campi che ripropongono il valore precedente");
  ASSERT_TRUE(dialog);
  list = GetDlgItem(dialog, IDC_ENTRY_SETTINGS_FIELDS);
  SendMessageA(list, LB_SETSEL, FALSE, 0);  // Data off
  SendMessageA(list, LB_SETSEL, TRUE, 1);   // Numero on
  SendMessageA(list, LB_SETSEL, TRUE, 2);   // Titolo on
  PostMessageA(dialog, WM_COMMAND, IDOK, 0);
  EXPECT_EQ(result(), 1);
  const std::string now = settings();
  ASSERT_EQ(now.size(), file.size());
  EXPECT_EQ(wordAt(now, kTitle + 19), 1);
  EXPECT_EQ(wordAt(now, kNumber + 19), 1);
  EXPECT_EQ(wordAt(now, kDate + 19), 0);
  EXPECT_EQ(now.substr(0, kTitle + 19), file.substr(0, kTitle + 19));
}

// A settings file another user holds: storing waits in the wait dialog, and
// a user who gives up is not told again; nothing is written.
TEST_F(SettingsDialogTest, AFileHeldByAnotherUser) {
  const std::string file = newSettingsFile({"TIT", "NUM", "DAT"});
  HWND dialog = nullptr;
  ASSERT_NO_FATAL_FAILURE(defaultTypedForTitle(file, &dialog));
  {
    test::HeldFile held(folder() + "\\TolmData.ind", true, 60000);
    PostMessageA(dialog, WM_COMMAND, IDC_ENTRY_SETTINGS_STORE, 0);
    HWND wait = dialogNamed(nullptr, dialog, IDC_WAIT_SECONDS);
    ASSERT_TRUE(wait);
    log_.clear();
    PostMessageA(wait, WM_COMMAND, IDCANCEL, 0);
    ASSERT_TRUE(eventually([&] { return !IsWindow(wait); }));
    SendMessageA(dialog, WM_NULL, 0, 0);
  }
  EXPECT_TRUE(log_.codes().empty()) << ::testing::PrintToString(log_.lines());
  EXPECT_EQ(settings(), file);
  PostMessageA(dialog, WM_COMMAND, IDOK, 0);
  EXPECT_EQ(result(), 1);
}

// Every writer of the settings file holds the database lock from its read
// to the move of the new copy: while another user holds the lock, storing
// waits and writes nothing; once the lock is free, the change is made on
// the file as the other user's change left it, so both stand.
TEST_F(SettingsDialogTest, StoringWaitsForTheDatabaseLockAndKeepsAnotherUsersChange) {
  const std::string file = newSettingsFile({"TIT", "NUM", "DAT"});
  HWND dialog = nullptr;
  ASSERT_NO_FATAL_FAILURE(defaultTypedForTitle(file, &dialog));
  const std::string other = *conTestoAiuto(file, 3, "NUM", "Numero di protocollo");
  {
    auto held = std::make_unique<test::HeldFile>(folder() + "\\fdef.def", true, 60000);
    PostMessageA(dialog, WM_COMMAND, IDC_ENTRY_SETTINGS_STORE, 0);
    HWND wait = dialogNamed(nullptr, dialog, IDC_WAIT_SECONDS);
    ASSERT_TRUE(wait);
    EXPECT_EQ(settings(), file);
    // The other user's change, made while it holds the lock.
    test::writeFile(folder() + "\\TolmData.ind", other);
    held.reset();
    ASSERT_TRUE(eventually([&] { return !IsWindow(wait); }));
    SendMessageA(dialog, WM_NULL, 0, 0);
  }
  EXPECT_EQ(settings(), *conTestoDefault(other, 3, "TIT", "abc"));
  EXPECT_TRUE(log_.codes().empty()) << ::testing::PrintToString(log_.lines());
  PostMessageA(dialog, WM_COMMAND, IDOK, 0);
  EXPECT_EQ(result(), 1);
}

LONG WINAPI showTitleHelp(HWND frame, HGLOBAL session) {
  return mostraTestoAiuto(frame, session, 3, "TIT");
}

// Shows one settings dialog for screenshots: TOLMERIS_SHOW_DIALOG 0 "Duplica",
// 1 "Default", 2 "MessaggiEntry", 3 "ChangeDef" over "Default", 4 the help
// box of a caption with a text wider than the box's limit;
// TOLMERIS_LANGUAGE as the harness names it (Italiano, Inglese, Greco); the
// seconds in TOLMERIS_SHOW_SECONDS.
TEST_F(SettingsDialogTest, DISABLED_ShowForScreenshots) {
  const char* language = std::getenv("TOLMERIS_LANGUAGE");
  const char* shown = std::getenv("TOLMERIS_SHOW_DIALOG");
  const char* seconds = std::getenv("TOLMERIS_SHOW_SECONDS");
  const int which = shown ? std::atoi(shown) : 1;
  ASSERT_NO_FATAL_FAILURE(openWithMessages(languageNamed(language)));
  std::string file = *conTestoDefault(newSettingsFile({"TIT", "NUM", "DAT"}), 3, "NUM", "PG/2024");
  file = *conTestoAiuto(file, 3, "TIT",
                        "Il titolo dell'atto, come appare nella Gazzetta Ufficiale: riportare per intero la "
                        "denominazione, il numero e la data, senza abbreviazioni e senza le virgolette di apertura "
                        "e di chiusura; per gli atti regionali indicare anche la regione.");
  packWord(1, reinterpret_cast<uint8_t*>(file.data()) + kDate + 19);
  test::writeFile(folder() + "\\TolmData.ind", file);
  const Export calls[] = {stessiDati, datiDefault, delucidazioni, datiDefault, showTitleHelp};
  HWND dialog = start(calls[which], nullptr);
  ASSERT_TRUE(dialog);
  if (which == 1 || which == 3) choose(dialog, "Numero");
  if (which == 2) choose(dialog, "Titolo");
  if (which == 3) PostMessageA(dialog, WM_COMMAND, IDC_ENTRY_SETTINGS_STORE, 0);
  Sleep(1000 * (seconds ? std::atoi(seconds) : 3));
}

}  // namespace
}  // namespace tolmeris::entry
