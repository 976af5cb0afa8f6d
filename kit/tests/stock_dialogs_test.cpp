// The kit's window guard, the value parameter and state of a dialog, and the
// stock dialogs: questions, the typed record number and the list of the rules
// a record breaks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "test_support.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/question_dialog.h"
#include "tolmeris/win/record_number_dialog.h"
#include "tolmeris/win/rule_failure_dialog.h"
#include "tolmeris/win/window_guard.h"
#include "win_test_support.h"

namespace tolmeris {
namespace {

using test::MessageLog;
using test::Session;

// ---- A dialog template in memory: a caption and a few controls

class DialogTemplate {
 public:
  DialogTemplate() {
    DLGTEMPLATE head{};
    head.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT;
    head.cx = 200;
    head.cy = 100;
    append(&head, sizeof head);
    words_.insert(words_.end(), {0, 0});  // no menu, the default class
    text("Prova");
    words_.push_back(8);
    text("MS Sans Serif");
  }

  // `kind` is the atom of a predefined class (0x80 button, 0x81 edit, 0x82
  // static, 0x83 list box).
  DialogTemplate& control(WORD kind, int id, DWORD style, const char* title = "") {
    while (words_.size() % 2) words_.push_back(0);  // DWORD-aligned
    DLGITEMTEMPLATE item{};
    item.style = WS_CHILD | WS_VISIBLE | style;
    item.x = 5;
    item.y = static_cast<short>(5 + 15 * count_);
    item.cx = 150;
    item.cy = kind == 0x83 ? 40 : 12;
    item.id = static_cast<WORD>(id);
    append(&item, sizeof item);
    words_.insert(words_.end(), {0xFFFF, kind});
    text(title);
    words_.push_back(0);  // no creation data
    ++count_;
    reinterpret_cast<DLGTEMPLATE*>(words_.data())->cdit = count_;
    return *this;
  }

  const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

 private:
  void append(const void* bytes, size_t size) {
    const size_t at = words_.size();
    words_.resize(at + size / sizeof(WORD));
    std::memcpy(words_.data() + at, bytes, size);
  }
  void text(const char* s) {
    for (; *s; ++s) words_.push_back(static_cast<WORD>(static_cast<unsigned char>(*s)));
    words_.push_back(0);
  }

  std::vector<WORD> words_;
  WORD count_ = 0;
};

constexpr int kNumber = 100, kSummary = 101, kList = 102, kClose = 103;

// Runs a modal dialog of `procedure` over `dialogTemplate`.
INT_PTR runDialog(const DialogTemplate& dialogTemplate, DLGPROC procedure, LPARAM param) {
  return DialogBoxIndirectParamA(GetModuleHandleA(nullptr), dialogTemplate.get(), nullptr, procedure, param);
}

// ---- The window guard

// Handles every message of its windows through `windowHandler`, guarded.
std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)> windowHandler;
HGLOBAL windowSession = nullptr;

LRESULT CALLBACK guardedWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return win::guardWindow(window, message, wParam, lParam, windowSession,
                          [&]() -> LRESULT { return windowHandler(window, message, wParam, lParam); });
}

constexpr UINT kFail = WM_APP + 1;

class WindowGuardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSA wc{};
    wc.lpfnWndProc = guardedWindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "GuardedTestWindow";
    RegisterClassA(&wc);
    windowSession = session_.handle();
  }
  void TearDown() override {
    windowHandler = nullptr;
    windowSession = nullptr;
  }
  HWND create() {
    return CreateWindowA("GuardedTestWindow", "Leggi", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr,
                         GetModuleHandleA(nullptr), nullptr);
  }
  Session session_;
};

// A handler that throws ends neither the program nor the window: the message
// gets DefWindowProcA's answer (the title's length for WM_GETTEXTLENGTH) and
// "G001" is shown once for each failure.
TEST_F(WindowGuardTest, AThrowingHandlerAnswersAsDefWindowProc) {
  int handled = 0;
  windowHandler = [&](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    if (m == WM_GETTEXTLENGTH || m == kFail) {
      ++handled;
      throw std::runtime_error("handler failed");
    }
    if (m == WM_USER) return 42;
    return DefWindowProcA(w, m, wp, lp);
  };
  HWND window = create();
  ASSERT_TRUE(window);
  MessageLog log;
  EXPECT_EQ(SendMessageA(window, WM_GETTEXTLENGTH, 0, 0), 5);  // "Leggi"
  EXPECT_EQ(SendMessageA(window, kFail, 0, 0), DefWindowProcA(window, kFail, 0, 0));
  EXPECT_EQ(handled, 2);
  EXPECT_EQ(log.codes(), (std::vector<std::string>{"G001", "G001"}));
  EXPECT_TRUE(IsWindow(window));
  EXPECT_EQ(SendMessageA(window, WM_USER, 0, 0), 42);  // the window goes on
  // A failure of a posted message, in the thread's own message loop.
  PostMessageA(window, kFail, 0, 0);
  MSG msg;
  while (PeekMessageA(&msg, window, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  EXPECT_EQ(handled, 3);
  EXPECT_EQ(log.codes().size(), 3u);
  DestroyWindow(window);
}

// A creation that throws refuses the window: CreateWindow answers NULL, as
// for any creation a window procedure refuses, and no half-made window stays.
TEST_F(WindowGuardTest, AThrowingCreationRefusesTheWindow) {
  for (UINT failing : {UINT(WM_NCCREATE), UINT(WM_CREATE)}) {
    windowHandler = [&](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
      if (m == failing) throw std::bad_alloc();
      return DefWindowProcA(w, m, wp, lp);
    };
    MessageLog log;
    EXPECT_EQ(create(), nullptr) << failing;
    EXPECT_EQ(log.codes(), std::vector<std::string>{"G001"}) << failing;
  }
}

// A wrapped class procedure answers for a failed wrapper.
LRESULT CALLBACK baseProc(HWND, UINT message, WPARAM, LPARAM) {
  return message == kFail ? 77 : 0;
}

TEST(WindowGuard, AFailedSubclassAnswersAsItsBase) {
  HWND window = CreateWindowA("STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(window);
  int reported = 0;
  const LRESULT answer = win::guardSubclassWith(
      baseProc, window, kFail, 0, 0, [&] { ++reported; }, []() -> LRESULT { throw std::runtime_error("failed"); });
  EXPECT_EQ(answer, 77);
  EXPECT_EQ(reported, 1);
  // A report that throws in turn is swallowed too.
  EXPECT_EQ(win::guardWindowWith(
                window, WM_USER, 0, 0, [] { throw std::runtime_error("report failed"); },
                []() -> LRESULT { throw std::runtime_error("failed"); }),
            DefWindowProcA(window, WM_USER, 0, 0));
  DestroyWindow(window);
}

// ---- The value parameter and the dialog's state

// Ends the dialog, at a command posted when it starts, with whether its
// kept value is still the one it started with.
INT_PTR CALLBACK valueProc(HWND dialog, UINT message, WPARAM, LPARAM lParam) {
  const LONG_PTR value = win::dialogValue<LONG_PTR>(dialog, message, lParam);
  if (message == WM_INITDIALOG) {
    PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  const int32_t record = win::dialogValue<int32_t>(dialog);
  const bool same = value == win::dialogValue<LONG_PTR>(dialog) && record == static_cast<int32_t>(value);
  EndDialog(dialog, same ? 1 : 2);
  return TRUE;
}

TEST(DialogValue, ComesBackWholeOnEveryMessage) {
  const DialogTemplate dialogTemplate;
  std::vector<LONG_PTR> values{0, 1, 12, -1, INT32_MAX, INT32_MIN, 65535};
  if constexpr (sizeof(LONG_PTR) > 4) values.push_back(static_cast<LONG_PTR>(INT64_C(0x123456789)));
  for (LONG_PTR value : values) EXPECT_EQ(runDialog(dialogTemplate, valueProc, value), 1) << value;
}

struct Counted {
  static inline int made = 0, deleted = 0;
  Counted() { ++made; }
  ~Counted() { ++deleted; }
  int commands = 0;
};

INT_PTR CALLBACK stateProc(HWND dialog, UINT message, WPARAM, LPARAM) {
  return win::guardDialog(dialog, nullptr, [&]() -> INT_PTR {
    win::DialogState<Counted> state(dialog, message);
    if (message == WM_INITDIALOG) {
      for (int i = 0; i < 3; ++i) PostMessageA(dialog, WM_COMMAND, IDOK, 0);
      return TRUE;
    }
    if (message != WM_COMMAND || !state) return FALSE;
    if (++state->commands == 3) EndDialog(dialog, state->commands);
    return TRUE;
  });
}

TEST(DialogState, LivesFromTheStartToTheWindowsEnd) {
  Counted::made = Counted::deleted = 0;
  const DialogTemplate dialogTemplate;
  EXPECT_EQ(runDialog(dialogTemplate, stateProc, 0), 3);  // one state kept over three commands
  EXPECT_EQ(Counted::made, 1);
  EXPECT_EQ(Counted::deleted, 1);
}

// ---- Questions

// Posts the command `button` (or WM_CLOSE for 0) when the dialog starts, and
// Cancel after it in case the first leaves the dialog up.
struct QuestionRun {
  DLGPROC procedure;
  int button;
};

INT_PTR CALLBACK questionProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  static QuestionRun* run = nullptr;
  if (message == WM_INITDIALOG) {
    run = reinterpret_cast<QuestionRun*>(lParam);
    if (run->button)
      PostMessageA(dialog, WM_COMMAND, static_cast<WPARAM>(run->button), 0);
    else
      PostMessageA(dialog, WM_CLOSE, 0, 0);
    PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
  }
  return run ? run->procedure(dialog, message, wParam, lParam) : FALSE;
}

constexpr int kLater = 104;

INT_PTR CALLBACK threeWayProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  static constexpr win::DialogAnswer kAnswers[] = {{IDOK, 215}, {kLater, kLater}, {IDCANCEL, 0}};
  return win::answerDialog(dialog, message, wParam, kAnswers);
}

TEST(QuestionDialog, EachButtonEndsWithItsAnswer) {
  DialogTemplate dialogTemplate;
  dialogTemplate.control(0x80, IDOK, BS_DEFPUSHBUTTON, "OK")
      .control(0x80, kLater, BS_PUSHBUTTON, "Dopo")
      .control(0x80, IDCANCEL, BS_PUSHBUTTON, "Annulla");
  struct Case {
    DLGPROC procedure;
    int button;
    INT_PTR answer;
  };
  const Case cases[] = {{win::yesNoProc, IDOK, 1},   {win::yesNoProc, IDCANCEL, 0},  {win::yesNoProc, 0, 0},
                        {win::yesNoProc, kLater, 0},  // not its button: Cancel comes after it
                        {threeWayProc, IDOK, 215},   {threeWayProc, kLater, kLater}, {threeWayProc, 0, 0}};
  for (const Case& c : cases) {
    QuestionRun run{c.procedure, c.button};
    EXPECT_EQ(runDialog(dialogTemplate, questionProc, reinterpret_cast<LPARAM>(&run)), c.answer) << c.button;
  }
}

// ---- The typed record number

// The dialog of one case: the number typed, OK, then Cancel when OK left
// the dialog up; the stock procedure with data entry's messages, at most
// twelve records.
struct NumberRun {
  HGLOBAL session;
  const char* typed;
  win::RecordNumberAsk ask;
  LRESULT limit = -1;
};

INT_PTR CALLBACK numberProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* run = win::dialogParam<NumberRun>(dialog, message, lParam);
  if (!run) return FALSE;
  const INT_PTR answer = win::recordNumberDialog(dialog, message, wParam, run->session, run->ask);
  if (message == WM_INITDIALOG) {
    run->limit = SendDlgItemMessageA(dialog, kNumber, EM_GETLIMITTEXT, 0, 0);
    SetDlgItemTextA(dialog, kNumber, run->typed);
    PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
  }
  return answer;
}

TEST(RecordNumberDialog, TakesOnlyARecordOfTheDatabase) {
  DialogTemplate dialogTemplate;
  dialogTemplate.control(0x81, kNumber, ES_AUTOHSCROLL | WS_BORDER)
      .control(0x80, IDOK, BS_DEFPUSHBUTTON, "OK")
      .control(0x80, IDCANCEL, BS_PUSHBUTTON, "Annulla");
  Session session;
  win::RecordNumberAsk ask;
  ask.edit = kNumber;
  ask.limit = 10;
  ask.messages = {"Q043", "Q068"};
  ask.cancelled = -7;
  ask.highest = [] { return int64_t{12}; };
  struct Case {
    const char* typed;
    INT_PTR result;
    const char* code;  // the message shown, or nullptr
  };
  const Case cases[] = {{"12", 12, nullptr},        {"1", 1, nullptr},         {"007", 7, nullptr},
                        {" 12", -7, "Q068"},        {"12abc", -7, "Q068"},     {"0", -7, "Q068"},
                        {"-3", -7, "Q068"},         {"13", -7, "Q068"},        {"", -7, "Q043"},
                        {"9999999999", -7, "Q068"}, {"4294967308", -7, "Q068"}};
  for (const Case& c : cases) {
    MessageLog log;
    NumberRun run{session.handle(), c.typed, ask};
    EXPECT_EQ(runDialog(dialogTemplate, numberProc, reinterpret_cast<LPARAM>(&run)), c.result) << c.typed;
    EXPECT_EQ(log.codes(), c.code ? std::vector<std::string>{c.code} : std::vector<std::string>{}) << c.typed;
    EXPECT_EQ(run.limit, 10) << c.typed;
  }

  // A dialog of its own messages, that beeps at an empty box and puts "0"
  // in place of a refused number.
  ask.messages = {nullptr, "Q074"};
  ask.refusedText = "0";
  ask.cancelled = 0;
  for (const Case& c : {Case{"", 0, nullptr}, Case{"13", 0, "Q074"}, Case{"3", 3, nullptr}}) {
    MessageLog log;
    NumberRun run{session.handle(), c.typed, ask};
    EXPECT_EQ(runDialog(dialogTemplate, numberProc, reinterpret_cast<LPARAM>(&run)), c.result) << c.typed;
    EXPECT_EQ(log.codes(), c.code ? std::vector<std::string>{c.code} : std::vector<std::string>{}) << c.typed;
    if (!*c.typed) {
      EXPECT_EQ(log.lines(), std::vector<std::string>{"beep"});
    }
  }
}

// ---- The rule failures

struct FailureRun {
  HGLOBAL session;
  const win::RuleFailureList* list;
  std::string caption = {}, summary = {};
  std::vector<std::string> lines = {};
};

constexpr win::RuleFailureControls kFailureControls{kSummary, kList, kClose};

INT_PTR CALLBACK failureProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* run = win::dialogParam<FailureRun>(dialog, message, lParam);
  if (!run) return FALSE;
  const INT_PTR answer = win::ruleFailureDialog(dialog, message, wParam,
                                                message == WM_INITDIALOG ? reinterpret_cast<LPARAM>(run->list) : 0,
                                                run->session, kFailureControls);
  if (message == WM_INITDIALOG) {
    run->caption = win::controlText(dialog);
    run->summary = win::controlText(dialog, kSummary);
    HWND list = GetDlgItem(dialog, kList);
    for (LRESULT i = 0; i < SendMessageA(list, LB_GETCOUNT, 0, 0); ++i)
      run->lines.push_back(win::listItemText(list, i));
    PostMessageA(dialog, WM_COMMAND, kClose, 0);
  }
  return answer;
}

TEST(RuleFailureDialog, ListsEachFieldWithItsRulesText) {
  DialogTemplate dialogTemplate;
  dialogTemplate.control(0x82, kSummary, SS_LEFT)
      .control(0x83, kList, LBS_USETABSTOPS | WS_VSCROLL | WS_BORDER)
      .control(0x80, kClose, BS_DEFPUSHBUTTON, "Chiudi");
  Session session;
  const win::RuleFailureList list{"Leggi regionali", {{"Titolo", "E063"}, {"Data di pubblicazione", "E057"}}};
  MessageLog log;
  FailureRun run{session.handle(), &list};
  EXPECT_EQ(runDialog(dialogTemplate, failureProc, reinterpret_cast<LPARAM>(&run)), 0);
  EXPECT_EQ(run.caption, "Leggi regionali");
  ASSERT_EQ(run.lines.size(), 2u);
  EXPECT_EQ(run.lines[0].rfind("Titolo\t- ", 0), 0u) << run.lines[0];
  EXPECT_EQ(run.lines[1].rfind("Data di pubblicazione\t- ", 0), 0u) << run.lines[1];
  // The rules' texts, then the summary of their count.
  EXPECT_EQ(log.codes(), (std::vector<std::string>{"E063", "E057", "E050"}));
  const std::vector<std::string> lines = log.lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "code\tE050\t2\t"), lines.end());
}

// The tab stop lines every text up past the widest name (in the list box's
// own quarters of a character), and never comes before 20.
TEST(RuleFailureDialog, TabStopPassesTheWidestName) {
  HWND list =
      CreateWindowA("LISTBOX", "", WS_POPUP | LBS_USETABSTOPS, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(list);
  HDC dc = GetDC(list);
  SIZE letters{};
  GetTextExtentPoint32A(dc, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52, &letters);
  const int average = (letters.cx / 26 + 1) / 2;
  auto width = [&](const std::string& s) {
    SIZE size{};
    GetTextExtentPoint32A(dc, s.c_str(), static_cast<int>(s.size()), &size);
    return static_cast<int>(size.cx);
  };
  ASSERT_GT(average, 0);
  const std::vector<std::string> shortNames{"A", "B"};
  EXPECT_EQ(win::ruleFailureTabStop(list, shortNames), 20);
  EXPECT_EQ(win::ruleFailureTabStop(list, {}), 20);
  // The widest by its drawing, not by its count of letters.
  const std::vector<std::string> names{"iiiiiiiiiiii", "Data di pubblicazione", "WWWWWWWWW"};
  const int widest = std::max({width(names[0]), width(names[1]), width(names[2])});
  const INT stop = win::ruleFailureTabStop(list, names);
  EXPECT_GE(stop * average / 4, widest);
  EXPECT_LE(stop * average / 4, widest + 4 * average);
  ReleaseDC(list, dc);
  DestroyWindow(list);
}

}  // namespace
}  // namespace tolmeris
