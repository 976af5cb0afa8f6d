// Session windows and the record window: a result opens in a session, the
// record window steps through it with the query's terms marked, goes to a
// typed position, and lets a record deleted meanwhile go; the command line
// runs a query at start-up; the images button opens the record's pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "database_builder.h"
#include "frame.h"
#include "indexing_fixtures.h"
#include "options_file.h"
#include "picture_files.h"
#include "pictures.h"
#include "program_run.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/catalogue.h"
#include "tolmeris/gear32sd.h"
#include "tolmeris/layout_file.h"
#include "tolmeris/link_chain.h"
#include "tolmeris/paths.h"
#include "tolmeris/record_immagine.h"
#include "tolmeris/record_store.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/result_bitmap.h"
#include "tolmeris/win/global_memory.h"

namespace tolmeris {
namespace {

using test::eventually;
using test::giveRecordPictures;
using test::logged;
using test::MessageLog;
using test::ProgramRun;
using test::Roots;
using test::ScratchRegistry;

// Whether `path` holds exactly `bytes`; false while the program holds the
// file alone for a write.
bool holds(const std::string& path, const std::string& bytes) {
  try {
    return test::readFile(path) == bytes;
  } catch (const std::exception&) {
    return false;
  }
}

std::string textOf(HWND window) {
  char text[256] = {};
  GetWindowTextA(window, text, sizeof text);
  return text;
}

std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

HWND childOfClass(HWND parent, const char* cls) {
  return FindWindowExA(parent, nullptr, cls, nullptr);
}

// Lets the program's thread finish what it was asked to paint.
void letItPaint(HWND window) {
  for (int i = 0; i < 10; ++i) {
    DWORD_PTR answer = 0;
    SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, 2000, &answer);
    Sleep(30);
  }
}

// The pixels that `window` shows in `area` of its client area, read back
// from its context without painting it.
std::vector<uint32_t> pixelsOf(HWND window, RECT area) {
  const int width = area.right - area.left, height = area.bottom - area.top;
  if (width <= 0 || height <= 0) return {};
  HDC dc = GetDC(window);
  HDC memory = CreateCompatibleDC(dc);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, width, height);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, dc, area.left, area.top, SRCCOPY);
  SelectObject(memory, old);
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
  GetDIBits(memory, bitmap, 0, height, pixels.data(), &info, DIB_RGB_COLORS);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(window, dc);
  for (uint32_t& p : pixels) p &= 0xFFFFFF;
  return pixels;
}

std::vector<uint32_t> pixelsOf(HWND window) {
  RECT client{};
  GetClientRect(window, &client);
  return pixelsOf(window, client);
}

// Whether the record window paints a hit: a pixel of the active-caption
// colour (the hits' background) in its text area below the toolbar.
bool paintsHit(HWND record) {
  RedrawWindow(record, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE);
  letItPaint(record);
  RECT client{}, bar{};
  GetClientRect(record, &client);
  GetWindowRect(GetDlgItem(record, frame::kRecordToolbarId), &bar);
  client.top = bar.bottom - bar.top;
  const COLORREF hit = GetSysColor(COLOR_ACTIVECAPTION);
  const uint32_t wanted = (GetRValue(hit) << 16) | (GetGValue(hit) << 8) | GetBValue(hit);
  for (uint32_t p : pixelsOf(record, client)) {
    if (p == wanted) return true;
  }
  return false;
}

// Saves the screen as <name>.png in TOLMERIS_SCREENSHOT_DIR (a folder of the
// machine that runs Wine) when that is set, once `shown` is painted; a
// picture that does not come fails the test.
void screenshot(HWND shown, const std::string& name) {
  char folder[MAX_PATH] = {};
  if (!GetEnvironmentVariableA("TOLMERIS_SCREENSHOT_DIR", folder, sizeof folder)) return;
  EXPECT_TRUE(test::saveScreen(std::string(folder) + "/" + name + ".png", shown)) << "the picture " << name;
}

// Marks the entry of record n in fpnt.pnt as deleted, as another user's deletion does.
void deleteBehindTheWindow(const std::string& database, int32_t record) {
  std::fstream f(database + "\\fpnt.pnt", std::ios::binary | std::ios::in | std::ios::out);
  f.seekp((record - 1) * records::kPntEntrySize);
  const char deleted[4] = {'\xFF', '\xFF', '\xFF', '\xFF'};
  f.write(deleted, 4);
}

class SessionsTest : public ::testing::Test {
 protected:
  void registry(const std::string& language) { test::setRunRegistry(registry_, roots_, language); }
  void openLeggi(ProgramRun& run, HWND frame) {
    SendMessageA(frame, WM_NULL, 0, 0);
    PostMessageA(frame, WM_COMMAND, CMD_OPEN_DATABASE, 0);
    HWND dialog = run.waitForDialog(IDC_DATABASE_LIST);
    ASSERT_TRUE(dialog);
    HWND list = GetDlgItem(dialog, IDC_DATABASE_LIST);
    SendMessageA(list, LB_SETCURSEL,
                 SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("Leggi")), 0);
    PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(eventually([&] {
      win::Locked<SessioneDB> s(frame::program.session);
      return s && s->databaseCode == 1 && s->currentResult && s->fieldTable;
    }));
    SendMessageA(frame, WM_NULL, 0, 0);
  }
  // The current result holds records 1 and 2, and the session's next window marks `term` in the title.
  void resultWithTerm(const char* term) {
    win::Locked<SessioneDB> s(frame::program.session);
    ASSERT_TRUE(s && s->currentResult);
    s->currentResult[0] = 0x03;
    pendingTerm_ = term;
  }
  // Puts the term into the session's list, as reading the query log does.
  void plantTerm(HWND session) {
    HGLOBAL node = win::allocBlock(sizeof(TermineQuery));
    {
      win::Locked<TermineQuery> t(node);
      lstrcpyA(t->code, "TIT");
      t->value = win::newText(pendingTerm_);
    }
    win::Locked<frame::DatiSessione> d(frame::datiFinestra(session));
    ASSERT_TRUE(d);
    d->queryTerms = node;
  }
  // The query-result message brings the result dialog; its "View" opens the record window.
  void viewResult(ProgramRun& run, HWND frame) {
    PostMessageA(frame, frame::kQueryResultMessage, 0, 0);
    HWND result = run.waitForDialog(IDC_RESULT_COUNT);
    ASSERT_TRUE(result);
    PostMessageA(result, WM_COMMAND, IDC_RESULT_VIEW, 0);
  }
  // The first session's record window, once the program shows it: the
  // window is there from the start of its creation, its toolbar only once
  // the creation has made it.
  bool recordWindowShown(HWND frame, HWND* session, HWND* record) {
    return eventually([&] {
      *session = childOfClass(frame, "SessionClass");
      *record = *session ? childOfClass(*session, "Cl_QUERY") : nullptr;
      return *record != nullptr && IsWindowVisible(*record) && GetDlgItem(*record, frame::kRecordToolbarId);
    });
  }
  // "Leggi" opened, a result of the records holding `term` viewed: its
  // session window and record window.
  void showRecordsWith(ProgramRun& run, HWND frame, const char* term, HWND* session, HWND* record) {
    openLeggi(run, frame);
    resultWithTerm(term);
    viewResult(run, frame);
    ASSERT_TRUE(recordWindowShown(frame, session, record));
  }
  std::string counter(HWND record) {
    HWND toolbar = GetDlgItem(record, frame::kRecordToolbarId);
    return trimmed(textOf(GetDlgItem(toolbar, 344)));
  }

  MessageLog log_;
  Roots roots_;
  ScratchRegistry registry_;
  std::string pendingTerm_;
};

TEST_F(SessionsTest, ResultOpensInASessionAndTheRecordWindowStepsThroughIt) {
  const struct {
    const char* language;
    const char* caption;
    const char* term;
  } languages[] = {{"Italiano", "Sessione 1 - Leggi", "paesaggio"},
                   {"Inglese", "Session 1 - Leggi", "acque"},
                   {"Greco", nullptr, "Legge"}};
  for (const auto& language : languages) {
    SCOPED_TRACE(language.language);
    registry(language.language);
    log_.clear();
    ProgramRun run;
    HWND frame = run.waitForFrame();
    ASSERT_TRUE(frame);
    HWND session = nullptr, record = nullptr;
    ASSERT_NO_FATAL_FAILURE(showRecordsWith(run, frame, language.term, &session, &record));
    if (language.caption) {
      EXPECT_EQ(textOf(session), language.caption);
    }
    EXPECT_TRUE(eventually([&] { return counter(record) == " 1 / 2"; })) << counter(record);
    EXPECT_TRUE(GetWindowLongPtrA(record, GWL_STYLE) & WS_SYSMENU);  // the active child's full style
    // No query terms yet: nothing is marked or painted as a hit.
    EXPECT_TRUE(frame::marksShown(record).empty());
    EXPECT_FALSE(paintsHit(record));
    plantTerm(session);
    // Steps: next, next at the end stays, previous, last, first (which composes again with the term).
    const struct {
      int command;
      const char* counter;
    } steps[] = {{RCMD_NEXT_RECORD, " 2 / 2"},
                 {RCMD_NEXT_RECORD, " 2 / 2"},
                 {RCMD_PREVIOUS_RECORD, " 1 / 2"},
                 {RCMD_LAST_RECORD, " 2 / 2"},
                 {RCMD_FIRST_RECORD, " 1 / 2"}};
    const HWND label = GetDlgItem(GetDlgItem(record, frame::kRecordToolbarId), 344);
    for (const auto& step : steps) {
      const std::string before = counter(record);
      const auto beforePixels = pixelsOf(label);
      SendMessageA(record, WM_COMMAND, step.command, 0);
      EXPECT_EQ(counter(record), step.counter) << step.command;
      // The label shows its new text once the window is painted, as the
      // label drawn afresh shows it.
      letItPaint(record);
      const auto shown = pixelsOf(label);
      if (before != step.counter) {
        EXPECT_NE(shown, beforePixels) << step.command;
      }
      RedrawWindow(label, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
      letItPaint(label);
      EXPECT_EQ(shown, pixelsOf(label)) << step.command;
    }
    if (std::string(language.term) == "acque") SendMessageA(record, WM_COMMAND, RCMD_LAST_RECORD, 0);
    // The term is marked in the composed display list, on a node of the
    // field it was searched in, and painted there.
    const auto marks = frame::marksShown(record);
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0].row.substr(marks[0].start, marks[0].length), language.term);
    EXPECT_EQ(marks[0].field, "TIT");
    EXPECT_TRUE(paintsHit(record));
    screenshot(frame, std::string("record_window_") + language.language);

    // Go to a position: out of range and empty stay in the dialog, 1 is taken.
    SendMessageA(record, WM_COMMAND, RCMD_LAST_RECORD, 0);
    PostMessageA(record, WM_COMMAND, RCMD_GO_TO_RECORD, 0);
    HWND dialog = run.waitForDialog(IDC_GOTO_NUMBER);
    ASSERT_TRUE(dialog);
    screenshot(dialog, std::string("go_to_") + language.language);
    for (const char* typed : {"3", "", "0"}) {
      SetDlgItemTextA(dialog, IDC_GOTO_NUMBER, typed);
      SendMessageA(dialog, WM_COMMAND, IDOK, 0);
      EXPECT_TRUE(IsWindow(dialog)) << typed;
    }
    EXPECT_TRUE(logged(log_, "Q068"));
    EXPECT_TRUE(logged(log_, "Q043"));
    SetDlgItemTextA(dialog, IDC_GOTO_NUMBER, "1");
    PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(eventually([&] { return counter(record) == " 1 / 2"; })) << counter(record);

    // A second result opens a second session below the first, with the next ordinal.
    resultWithTerm(language.term);
    viewResult(run, frame);
    HWND second = nullptr;
    ASSERT_TRUE(eventually([&] {
      second = frame::finestraDaOrdinale(2);
      return second && childOfClass(second, "Cl_QUERY");
    }));
    RECT a{}, b{};
    GetWindowRect(session, &a);
    GetWindowRect(second, &b);
    EXPECT_EQ(b.top - a.top, 7);
    EXPECT_FALSE(GetWindowLongPtrA(record, GWL_STYLE) & WS_SYSMENU);  // the other session's child went inactive
    SendMessageA(second, WM_CLOSE, 0, 0);
    EXPECT_EQ(frame::sessionCount(), 1);
    EXPECT_EQ(frame::finestraDaOrdinale(1), session);

    if (std::string(language.language) != "Greco") {
      SendMessageA(session, WM_CLOSE, 0, 0);
      EXPECT_EQ(frame::sessionCount(), 0);
      PostMessageA(frame, WM_CLOSE, 0, 0);
      ASSERT_TRUE(run.waitForEnd());
      continue;
    }
    // Records deleted by another user since the result was made leave it.
    const std::string folder = roots_.databaseRoot() + "\\tolm_001";
    SendMessageA(record, WM_COMMAND, RCMD_LAST_RECORD, 0);
    deleteBehindTheWindow(folder, 1);
    SendMessageA(record, WM_COMMAND, RCMD_FIRST_RECORD, 0);
    EXPECT_TRUE(logged(log_, "Q094", "1"));
    EXPECT_EQ(counter(record), " 1 / 1");
    deleteBehindTheWindow(folder, 2);
    SendMessageA(record, WM_COMMAND, RCMD_FIRST_RECORD, 0);
    EXPECT_TRUE(eventually([&] { return !IsWindow(record); }));
    SendMessageA(session, WM_CLOSE, 0, 0);
    EXPECT_EQ(frame::sessionCount(), 0);
    PostMessageA(frame, WM_CLOSE, 0, 0);
    ASSERT_TRUE(run.waitForEnd());
  }
}

// The plain browser of every record, its go-to dialog, and the about box and
// the splash with their pictures.
// The database's options may give its record windows their own place and
// size; a place or a size left 0 keeps the usual one.
TEST_F(SessionsTest, RecordWindowsTakeThePlaceAndSizeOfTheDatabaseOptions) {
  registry("Italiano");
  const struct {
    std::array<uint16_t, 5> words;
    int x, y, width, height;  // 0: the usual one
  } cases[] = {{{30, 12, 480, 260, 0}, 30, 12, 480, 260}, {{0, 0, 500, 300, 0}, 20, 3, 500, 300}};
  for (const auto& c : cases) {
    frame::OptionRecord leggi{"Leggi", "", c.words, 0, 0};
    const auto header = frame::optionsHeader();
    const auto record = frame::encodeOptionRecord(leggi);
    std::string whole(header.begin(), header.end());
    whole.append(record.begin(), record.end());
    std::ofstream(roots_.local("option.dat"), std::ios::binary) << whole;
    ProgramRun run;
    HWND frame = run.waitForFrame();
    ASSERT_TRUE(frame);
    HWND session = nullptr, window = nullptr;
    ASSERT_NO_FATAL_FAILURE(showRecordsWith(run, frame, "paesaggio", &session, &window));
    RECT r{};
    GetWindowRect(window, &r);
    MapWindowPoints(nullptr, session, reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(r.left, c.x);
    EXPECT_EQ(r.top, c.y);
    EXPECT_EQ(r.right - r.left, c.width);
    EXPECT_EQ(r.bottom - r.top, c.height);
    PostMessageA(frame, WM_CLOSE, 0, 0);
    ASSERT_TRUE(run.waitForEnd());
  }
}

// The platform's font dialog as a user answers it, from another thread than
// the one that runs it: the face, the size and the colour chosen, then OK, or
// Cancel. What the dialog showed first is kept.
class FontDialogAnswer {
 public:
  static constexpr int kFace = 0x470, kSize = 0x472, kColour = 0x473;
  // `face` empty: Cancel.
  FontDialogAnswer(DWORD thread, std::string face, std::string size, int colourItem)
      : thread_(thread), face_(std::move(face)), size_(std::move(size)), colourItem_(colourItem) {
    worker_ = std::thread([this] { run(); });
  }
  ~FontDialogAnswer() { worker_.join(); }
  FontDialogAnswer(const FontDialogAnswer&) = delete;
  FontDialogAnswer& operator=(const FontDialogAnswer&) = delete;
  bool answered() const { return answered_; }
  std::string firstFace() const { return firstFace_; }
  COLORREF colour() const { return colour_; }

 private:
  static BOOL CALLBACK found(HWND window, LPARAM self) {
    char cls[16] = {};
    GetClassNameA(window, cls, sizeof cls);
    if (std::string(cls) == "#32770" && IsWindowVisible(window) && GetDlgItem(window, kFace)) {
      *reinterpret_cast<HWND*>(self) = window;
      return FALSE;
    }
    return TRUE;
  }
  static void choose(HWND dialog, int id, const std::string& text) {
    HWND box = GetDlgItem(dialog, id);
    SendMessageA(box, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str()));
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(box));
  }
  void run() {
    HWND dialog = nullptr;
    for (int i = 0; i < 1000 && !dialog; ++i, Sleep(10)) EnumThreadWindows(thread_, found, reinterpret_cast<LPARAM>(&dialog));
    if (!dialog) return;
    Sleep(100);
    char face[LF_FACESIZE] = {};
    HWND faces = GetDlgItem(dialog, kFace);
    const LRESULT current = SendMessageA(faces, CB_GETCURSEL, 0, 0);
    if (current != CB_ERR) SendMessageA(faces, CB_GETLBTEXT, current, reinterpret_cast<LPARAM>(face));
    firstFace_ = face;
    if (face_.empty()) {
      PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    } else {
      choose(dialog, kFace, face_);
      choose(dialog, kSize, size_);
      HWND colours = GetDlgItem(dialog, kColour);
      SendMessageA(colours, CB_SETCURSEL, colourItem_, 0);
      SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(kColour, CBN_SELCHANGE), reinterpret_cast<LPARAM>(colours));
      colour_ = static_cast<COLORREF>(SendMessageA(colours, CB_GETITEMDATA, colourItem_, 0));
      if (const char* folder = std::getenv("TOLMERIS_PICTURES")) test::savePicture(dialog, std::string(folder) + "/font_dialog.png");
      PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    }
    answered_ = true;
  }
  DWORD thread_;
  std::string face_, size_;
  int colourItem_;
  std::atomic<bool> answered_{false};
  std::string firstFace_;
  COLORREF colour_ = 0;
  std::thread worker_;
};

LOGFONTA recordFont(HWND record) {
  win::Locked<DatiFinestraRecord> d(recordWindowData(record));
  return d ? d->font : LOGFONTA{};
}

// The font command (237, Ctrl+F) opens the platform's font dialog from the
// active session's first window; the choice becomes the font of the session's
// record windows and of its windows' edit controls, its colour the session
// block's font colour; the session block's own font, which new windows start
// from, stays. Cancel changes nothing.
TEST_F(SessionsTest, TheFontCommandGivesTheActiveSessionsWindowsTheChosenFont) {
  registry("Italiano");
  ProgramRun run;
  HWND frame = run.waitForFrame();
  ASSERT_TRUE(frame);
  HWND session = nullptr, record = nullptr;
  ASSERT_NO_FATAL_FAILURE(showRecordsWith(run, frame, "paesaggio", &session, &record));
  LOGFONTA before{};
  {
    win::Locked<SessioneDB> s(frame::program.session);
    before = s->queryFont;
  }
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);

  // The menu's command, run by the frame.
  {
    FontDialogAnswer answer(run.threadId(), "DejaVu Sans", "14", 3);
    PostMessageA(frame, WM_COMMAND, CMD_FONT, 0);
    ASSERT_TRUE(eventually([&] { return answer.answered(); }));
    ASSERT_TRUE(eventually([&] { return std::string(recordFont(record).lfFaceName) == "DejaVu Sans"; }))
        << recordFont(record).lfFaceName;
    EXPECT_EQ(recordFont(record).lfHeight, -MulDiv(14, dpi, 72));
    win::Locked<SessioneDB> s(frame::program.session);
    EXPECT_EQ(static_cast<COLORREF>(s->fontSetting), answer.colour());
    EXPECT_NE(answer.colour(), 0u);
    EXPECT_EQ(std::memcmp(&s->queryFont, &before, sizeof before), 0);
  }
  screenshot(frame, "font_command_record_window");

  // A window of the session with an edit control gets a font of the choice,
  // which goes with the edit or when another replaces it. Run on this thread,
  // which owns the edit.
  HWND holder = CreateWindowExA(0, "STATIC", "", WS_CHILD, 0, 0, 50, 20, session, nullptr, nullptr, nullptr);
  HWND edit = CreateWindowExA(0, "EDIT", "", WS_CHILD, 0, 0, 50, 20, holder, nullptr, nullptr, nullptr);
  ASSERT_TRUE(holder && edit);
  HFONT first = nullptr;
  for (const char* face : {"DejaVu Serif", "DejaVu Sans"}) {
    SCOPED_TRACE(face);
    FontDialogAnswer answer(GetCurrentThreadId(), face, "12", 1);
    frame::sceltaFontFinestre(frame);
    ASSERT_TRUE(answer.answered());
    const auto font = reinterpret_cast<HFONT>(SendMessageA(edit, WM_GETFONT, 0, 0));
    LOGFONTA shown{};
    ASSERT_TRUE(font && GetObjectA(font, sizeof shown, &shown));
    EXPECT_STREQ(shown.lfFaceName, face);
    EXPECT_STREQ(recordFont(record).lfFaceName, face);
    if (first) {
      EXPECT_EQ(GetObjectType(first), 0u);  // the font it replaced is gone
    }
    first = font;
  }
  DestroyWindow(holder);
  EXPECT_EQ(GetObjectType(first), 0u);

  // Cancel: nothing changes; the dialog starts from the record window's font.
  COLORREF colour = 0;
  {
    win::Locked<SessioneDB> s(frame::program.session);
    colour = static_cast<COLORREF>(s->fontSetting);
  }
  {
    FontDialogAnswer answer(GetCurrentThreadId(), "", "", 0);
    frame::sceltaFontFinestre(frame);
    ASSERT_TRUE(answer.answered());
    EXPECT_EQ(answer.firstFace(), "DejaVu Sans");
  }
  EXPECT_STREQ(recordFont(record).lfFaceName, "DejaVu Sans");
  {
    win::Locked<SessioneDB> s(frame::program.session);
    EXPECT_EQ(static_cast<COLORREF>(s->fontSetting), colour);
  }

  // Ctrl+F reaches the command where the menu offers it (a text window
  // active), and not while the record window is (the item is grey).
  AttachThreadInput(GetCurrentThreadId(), run.threadId(), TRUE);
  BYTE keys[256] = {};
  GetKeyboardState(keys);
  keys[VK_CONTROL] = 0x80;
  SetKeyboardState(keys);
  for (bool offered : {false, true}) {
    SCOPED_TRACE(offered);
    SendMessageA(frame, WM_NULL, 0, 0);
    if (offered) frame::abilitaMenuTesto();
    FontDialogAnswer answer(run.threadId(), "", "", 0);
    PostMessageA(frame, WM_KEYDOWN, 'F', 1);
    EXPECT_EQ(eventually([&] { return answer.answered(); }, 3), offered);
  }
  keys[VK_CONTROL] = 0;
  SetKeyboardState(keys);
  AttachThreadInput(GetCurrentThreadId(), run.threadId(), FALSE);
  EXPECT_TRUE(log_.codes().empty()) << ::testing::PrintToString(log_.lines());
  PostMessageA(frame, WM_CLOSE, 0, 0);
  ASSERT_TRUE(run.waitForEnd());
}

// The layout commands as the frame runs them: the title-bar field goes at
// 306 of the database's layout and the record window shows its record again
// under it; the page header goes into the current layout's entry; a layout
// of the user's own is deleted by the mark on its name.
TEST_F(SessionsTest, TheLayoutCommandsChangeTheLayoutFilesAndShowTheRecordAgain) {
  registry("Italiano");
  const std::string database = databaseFileName(roots_.databaseRoot(), 1, "flayout.def");
  const std::string before = test::readFile(database);
  const uint64_t entry = 512;  // the database's one layout, "Standard"
  ProgramRun run;
  HWND frame = run.waitForFrame();
  ASSERT_TRUE(frame);
  HWND session = nullptr, record = nullptr;
  ASSERT_NO_FATAL_FAILURE(showRecordsWith(run, frame, "paesaggio", &session, &record));
  const std::string untitled = textOf(record);
  EXPECT_EQ(untitled.find("12"), std::string::npos) << untitled;

  // 235: "Numero" titles the record windows.
  PostMessageA(frame, WM_COMMAND, CMD_TITLE_BAR, 0);
  HWND caption = run.waitForDialog(IDC_CAPTION_LIST);
  ASSERT_TRUE(caption);
  HWND fields = GetDlgItem(caption, IDC_CAPTION_LIST);
  const LRESULT numero =
      SendMessageA(fields, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("Numero"));
  ASSERT_GE(numero, 0);
  SendMessageA(fields, LB_SETCURSEL, static_cast<WPARAM>(numero), 0);
  PostMessageA(caption, WM_COMMAND, IDOK, 0);
  EXPECT_TRUE(eventually([&] { return textOf(record) == "12"; })) << textOf(record);
  std::string expected = before;
  expected.replace(entry + 306, 3, std::string("NUM", 3));
  EXPECT_TRUE(eventually([&] { return holds(database, expected); }));

  // 236: a header for the current layout only (No to "every layout").
  SetEnvironmentVariableA("TOLMERIS_MESSAGE_ANSWERS", "7");
  PostMessageA(frame, WM_COMMAND, CMD_PAGE_HEADER, 0);
  HWND header = run.waitForDialog(IDC_HEADER_TEXT);
  ASSERT_TRUE(header);
  SetDlgItemTextA(header, IDC_HEADER_TEXT, "Gazzetta ufficiale");
  PostMessageA(header, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(eventually([&] { return logged(log_, "Q078"); }));
  log_.clear();
  std::string text(199, '\0');
  text.replace(0, 18, "Gazzetta ufficiale");
  expected.replace(entry + 47, 199, text);
  EXPECT_TRUE(eventually([&] { return holds(database, expected); }));

  // 234: the user's "Tuo" taken off the list and out of the file.
  const std::string user = localDatabaseFolder(roots_.localRoot(), 1) + "\\llayout.def";
  layout::LayoutEntry mine = layout::readEntry(std::span<const uint8_t>(
                                                   reinterpret_cast<const uint8_t*>(before.data()) + entry,
                                                   before.size() - entry))
                                 .value();
  mine.name = "Mio";
  std::string userBytes = layout::newFileHead("Mio") + layout::writeEntry(mine);
  const size_t tuo = userBytes.size();
  mine.name = "Tuo";
  userBytes += layout::writeEntry(mine);
  test::writeFile(user, userBytes);
  PostMessageA(frame, WM_COMMAND, CMD_DELETE_LAYOUT, 0);
  HWND remove = run.waitForDialog(IDC_LAYOUT_DELETE_LIST);
  ASSERT_TRUE(remove);
  HWND names = GetDlgItem(remove, IDC_LAYOUT_DELETE_LIST);
  SendMessageA(names, LB_SETCURSEL,
               SendMessageA(names, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("Tuo")), 0);
  SendMessageA(remove, WM_COMMAND, IDC_LAYOUT_DELETE, 0);
  PostMessageA(remove, WM_COMMAND, IDOK, 0);
  std::string userExpected = userBytes;
  userExpected[tuo + 4] = 0;
  EXPECT_TRUE(eventually([&] { return holds(user, userExpected); }));
  EXPECT_TRUE(eventually([&] { return holds(database, expected); }));
  SendMessageA(frame, WM_NULL, 0, 0);
  EXPECT_TRUE(IsWindow(record));
  EXPECT_TRUE(log_.codes().empty()) << ::testing::PrintToString(log_.lines());
  PostMessageA(frame, WM_CLOSE, 0, 0);
  ASSERT_TRUE(run.waitForEnd());
}

// Runs `step` on the program's thread (through a message of our own to the
// frame, whose procedure is wrapped while the runner lives) and waits for it.
class OnProgramThread {
 public:
  explicit OnProgramThread(HWND frame) : frame_(frame) {
    current_ = this;
    original_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(frame, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&OnProgramThread::procedure)));
  }
  ~OnProgramThread() {
    SetWindowLongPtrA(frame_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original_));
    current_ = nullptr;
  }
  OnProgramThread(const OnProgramThread&) = delete;
  OnProgramThread& operator=(const OnProgramThread&) = delete;
  void operator()(std::function<void()> step) {
    step_ = &step;
    SendMessageA(frame_, kRunMessage, 0, 0);
    step_ = nullptr;
  }

 private:
  static constexpr UINT kRunMessage = WM_APP + 0x3A2;
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kRunMessage && current_ && current_->step_) {
      (*current_->step_)();
      return 1;
    }
    return CallWindowProcA(current_ ? current_->original_ : DefWindowProcA, window, message, wParam, lParam);
  }
  static inline OnProgramThread* current_ = nullptr;
  HWND frame_;
  WNDPROC original_ = nullptr;
  std::function<void()>* step_ = nullptr;
};

// Record 1 of "Leggi" given a link to record 2, as the link editor commits one.
void linkFirstRecord(const Roots& roots) {
  const std::string databaseRoot = roots.databaseRoot();
  FileSystem& fs = test::platformFileSystem();
  const std::string work = roots.local("link.tmp");
  test::writeFile(work, "");
  {
    auto w = fs.open(work, OpenMode::readWrite);
    ASSERT_TRUE(w);
    links::Link whole;
    whole.database = "Leggi";
    whole.record = 2;
    ASSERT_EQ(links::appendToWorkFile(*w, whole), links::WriteResult::done);
  }
  auto pointers = fs.open(databaseFileName(databaseRoot, 1, "fpnt.pnt"), OpenMode::readWrite);
  auto chain = fs.open(databaseFileName(databaseRoot, 1, "pntlink.pnt"), OpenMode::openOrCreate);
  auto w = fs.open(work, OpenMode::read);
  ASSERT_TRUE(pointers && chain && w);
  ASSERT_EQ(links::commitLinks(*pointers, *chain, *w, 1), links::WriteResult::done);
}

// After a layout save shows every record window again, the menus show the
// active window's state (its record's links), whichever window the refresh
// went through last.
TEST_F(SessionsTest, AfterALayoutSaveTheMenusShowTheActiveRecordWindow) {
  ASSERT_NO_FATAL_FAILURE(linkFirstRecord(roots_));
  registry("Italiano");
  ProgramRun run;
  HWND frame = run.waitForFrame();
  ASSERT_TRUE(frame);
  ASSERT_NO_FATAL_FAILURE(openLeggi(run, frame));
  OnProgramThread onProgram(frame);
  // A record window of a session of its own for each record: record 1 with
  // its link, record 2 without any.
  HWND windows[3] = {};
  onProgram([&] {
    std::vector<uint8_t> bitmap(results::bitmapSize(frame::nextRecordNumber()));
    for (int r = 1; r <= 2; ++r) results::include(bitmap, r);
    {
      win::Locked<SessioneDB> s(frame::program.session);
      if (!s || !s->currentResult) return;
      std::copy(bitmap.begin(), bitmap.end(), s->currentResult);
    }
    for (int r = 1; r <= 2; ++r) {
      frame::mostraInFinestraAttiva = 0;
      if (frame::creaFinestraRecord(r, 0, bitmap.data(), r) == 1) windows[r] = frame::sessioneAttiva(nullptr);
    }
  });
  ASSERT_TRUE(windows[1] && windows[2] && windows[1] != windows[2]);
  const HMENU menu = GetMenu(frame);
  const struct {
    int active;
    bool linksEnabled;
  } cases[] = {{1, true}, {2, false}, {1, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.active);
    // The user clicks the window: it becomes the active one and sets the menus.
    SendMessageA(windows[c.active], WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(frame),
                 MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN));
    ASSERT_EQ(frame::sessioneAttiva(nullptr), windows[c.active]);
    ASSERT_EQ(test::menuItemEnabled(menu, CMD_SHOW_RECORD_LINKS), c.linksEnabled);
    bool saved = false;
    onProgram([&] {
      LONG count = 0;
      const LONG change = testVariazioni(frame, frame::program.session, &count);
      if (change < 0 || !frame::databaseRefreshed(frame, change, count)) return;
      frame::salvaLayoutSessione(frame, change, count);
      saved = true;
    });
    ASSERT_TRUE(saved);
    EXPECT_EQ(frame::sessioneAttiva(nullptr), windows[c.active]);
    EXPECT_EQ(test::menuItemEnabled(menu, CMD_SHOW_RECORD_LINKS), c.linksEnabled);
    EXPECT_EQ(test::menuItemEnabled(menu, CMD_MODIFY_LINKS), c.linksEnabled);
  }
  EXPECT_TRUE(log_.codes().empty()) << ::testing::PrintToString(log_.lines());
  PostMessageA(frame, WM_CLOSE, 0, 0);
  ASSERT_TRUE(run.waitForEnd());
}

// Command 233 as the user runs it: the page, the editor, the name; the new
// layout appended to the user's file as its current one. Command 232 then
// goes back to the database's layout and the user's file remembers it.
TEST_F(SessionsTest, ModifyingALayoutSavesTheEditedLayoutAndSelectingGoesBack) {
  registry("Italiano");
  const std::string user = localDatabaseFolder(roots_.localRoot(), 1) + "\\llayout.def";
  ProgramRun run;
  HWND frame = run.waitForFrame();
  ASSERT_TRUE(frame);
  HWND session = nullptr, record = nullptr;
  ASSERT_NO_FATAL_FAILURE(showRecordsWith(run, frame, "paesaggio", &session, &record));

  PostMessageA(frame, WM_COMMAND, CMD_MODIFY_LAYOUT, 0);
  HWND page = run.waitForDialog(IDC_PAGE_WIDTH);
  ASSERT_TRUE(page) << "the page setup did not open";
  SetDlgItemTextA(page, IDC_PAGE_LEFT, "2 cm");
  PostMessageA(page, WM_COMMAND, IDOK, 0);
  HWND editor = run.waitForDialog(IDC_LAYED_PREVIEW);
  ASSERT_TRUE(editor) << "the layout editor did not open";
  SetDlgItemTextA(editor, IDC_LAYED_HEADER, "Scheda");
  SendMessageA(editor, WM_COMMAND, IDC_LAYED_SAVE_PARAGRAPH, 0);
  PostMessageA(editor, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(eventually([&] { return !IsWindow(editor); })) << "the layout editor stayed open";
  HWND name = run.waitForDialog(IDC_LAYOUT_NAME);
  ASSERT_TRUE(name) << "the save dialog did not open";
  SetDlgItemTextA(name, IDC_LAYOUT_NAME, "Scheda");
  PostMessageA(name, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(eventually([&] { return !IsWindow(name); })) << "the save dialog stayed open";
  SendMessageA(frame, WM_NULL, 0, 0);

  const std::string saved = test::readFile(user);
  const auto bytes = std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(saved.data()), saved.size());
  const auto head = layout::readHead(bytes);
  ASSERT_TRUE(head.has_value()) << "no user layout file";
  EXPECT_EQ(head->defaultEntry, 512);
  EXPECT_EQ(head->defaultName, "Scheda");
  const auto entry = layout::entryBytes(bytes, 512);
  ASSERT_TRUE(entry.has_value());
  const auto scheda = layout::readEntry(*entry);
  ASSERT_TRUE(scheda.has_value());
  EXPECT_EQ(scheda->name, "Scheda");
  EXPECT_EQ(scheda->leftMargin, 20);
  ASSERT_FALSE(scheda->items.empty());
  EXPECT_EQ(scheda->items[0].text, "Scheda");
  EXPECT_EQ(saved.size(), 512 + entry->size());
  EXPECT_TRUE(IsWindow(record));

  // 232: the database's layout chosen again; the user's record points at it.
  PostMessageA(frame, WM_COMMAND, CMD_SELECT_LAYOUT, 0);
  HWND select = run.waitForDialog(IDC_LAYOUT_LIST);
  ASSERT_TRUE(select) << "the layout choice did not open";
  HWND list = GetDlgItem(select, IDC_LAYOUT_LIST);
  char chosen[64] = {};
  SendMessageA(list, LB_GETTEXT, SendMessageA(list, LB_GETCURSEL, 0, 0), reinterpret_cast<LPARAM>(chosen));
  EXPECT_STREQ(chosen, "Scheda");
  const LRESULT other = SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("Standard"));
  ASSERT_GE(other, 0);
  SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(other), 0);
  PostMessageA(select, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(eventually([&] { return !IsWindow(select); })) << "the layout choice stayed open";
  SendMessageA(frame, WM_NULL, 0, 0);
  const std::string after = test::readFile(user);
  ASSERT_EQ(after.size(), saved.size());
  EXPECT_EQ(after.substr(54, 9), std::string("Standard\0", 9));
  EXPECT_EQ(after[84], 1);
  EXPECT_EQ(after.substr(512), saved.substr(512));
  EXPECT_TRUE(log_.codes().empty()) << ::testing::PrintToString(log_.lines());
  PostMessageA(frame, WM_CLOSE, 0, 0);
  ASSERT_TRUE(run.waitForEnd());
}

TEST_F(SessionsTest, BrowsingGoesThroughTheDatabaseAndSkipsDeletedRecords) {
  for (const char* language : {"Italiano", "Inglese", "Greco"}) {
    SCOPED_TRACE(language);
    registry(language);
    log_.clear();
    ProgramRun run;
    if (std::string(language) != "Greco") {
      HWND splash = run.waitForDialog(IDC_SPLASH_PRODUCT, 3);
      if (splash) screenshot(splash, std::string("splash_") + language);
    }
    HWND frame = run.waitForFrame();
    ASSERT_TRUE(frame);
    openLeggi(run, frame);
    PostMessageA(frame, WM_COMMAND, CMD_GO_TO, 0);
    HWND browse = run.waitForDialog(IDC_BROWSE_FORWARD);
    ASSERT_TRUE(browse);
    const auto heading = [&] { return textOf(GetDlgItem(browse, IDC_BROWSE_HEADING)); };
    const auto shown = [&] { return textOf(GetDlgItem(browse, IDC_BROWSE_TEXT)); };
    EXPECT_NE(heading().find("Leggi"), std::string::npos) << heading();
    // Composed through the layout: each caption and value a line, the date in its readable form.
    EXPECT_EQ(shown(), "Titolo\r\nLegge sul paesaggio\r\nNumero\r\n12\r\nData\r\n01/03/1999");
    screenshot(frame, std::string("browse_") + language);
    SendMessageA(browse, WM_COMMAND, IDC_BROWSE_FORWARD, 0);
    EXPECT_NE(shown().find("Decreto sulle acque"), std::string::npos);
    SendMessageA(browse, WM_COMMAND, IDC_BROWSE_FORWARD, 0);  // past the last: stays
    EXPECT_NE(shown().find("Decreto sulle acque"), std::string::npos);
    SendMessageA(browse, WM_COMMAND, IDC_BROWSE_BACK, 0);
    EXPECT_NE(shown().find("paesaggio"), std::string::npos);
    PostMessageA(browse, WM_COMMAND, IDOK, 0);
    // The go-to dialog is the one whose number edit has no browse buttons beside it.
    HWND go = nullptr;
    ASSERT_TRUE(eventually([&] {
      struct Find {
        HWND browse, found;
      } find{browse, nullptr};
      EnumThreadWindows(
          run.threadId(),
          [](HWND w, LPARAM p) CALLBACK -> BOOL {
            auto* f = reinterpret_cast<Find*>(p);
            if (w != f->browse && IsWindowVisible(w) && GetDlgItem(w, IDC_GOTO_NUMBER)) f->found = w;
            return !f->found;
          },
          reinterpret_cast<LPARAM>(&find));
      go = find.found;
      return go != nullptr;
    }));
    screenshot(go, std::string("go_to_number_") + language);
    for (const char* typed : {"12a", "0", "3", ""}) {
      SetDlgItemTextA(go, IDC_GOTO_NUMBER, typed);
      SendMessageA(go, WM_COMMAND, IDOK, 0);
      EXPECT_TRUE(IsWindow(go)) << typed;
    }
    SetDlgItemTextA(go, IDC_GOTO_NUMBER, "2");
    PostMessageA(go, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(eventually([&] { return shown().find("acque") != std::string::npos; }));
    PostMessageA(browse, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(eventually([&] { return !IsWindow(browse); }));
    PostMessageA(frame, WM_COMMAND, CMD_ABOUT, 0);
    HWND about = run.waitForDialog(IDC_ABOUT_PICTURE);
    ASSERT_TRUE(about);
    screenshot(about, std::string("about_") + language);
    PostMessageA(about, WM_COMMAND, IDOK, 0);
    PostMessageA(frame, WM_CLOSE, 0, 0);
    ASSERT_TRUE(run.waitForEnd());
  }
  // Going forward over a deleted record shows the next one; only deleted records ahead give "Q068".
  deleteBehindTheWindow(roots_.databaseRoot() + "\\tolm_001", 2);
  registry("Italiano");
  log_.clear();
  ProgramRun run;
  HWND frame = run.waitForFrame();
  ASSERT_TRUE(frame);
  openLeggi(run, frame);
  PostMessageA(frame, WM_COMMAND, CMD_GO_TO, 0);
  HWND browse = run.waitForDialog(IDC_BROWSE_FORWARD);
  ASSERT_TRUE(browse);
  SendMessageA(browse, WM_COMMAND, IDC_BROWSE_FORWARD, 0);
  EXPECT_TRUE(logged(log_, "Q068"));
  EXPECT_NE(textOf(GetDlgItem(browse, IDC_BROWSE_TEXT)).find("paesaggio"), std::string::npos);
  PostMessageA(browse, WM_COMMAND, IDCANCEL, 0);
  PostMessageA(frame, WM_CLOSE, 0, 0);
  ASSERT_TRUE(run.waitForEnd());
}

// The record table cut short: a record the database counts but the table
// does not hold whole is damage ("F003" naming the table), not a record that
// does not exist; past the database's last record there is no such record.
TEST_F(SessionsTest, ACutRecordTableIsReportedAsDamage) {
  const std::string table = roots_.databaseRoot() + "\\tolm_001\\fpnt.pnt";
  std::string whole;
  {
    std::ifstream in(table, std::ios::binary);
    whole.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ASSERT_EQ(whole.size(), 2 * records::kPntEntrySize);
  const auto cutTo = [&](size_t size) {
    std::ofstream(table, std::ios::binary | std::ios::trunc).write(whole.data(), static_cast<std::streamsize>(size));
  };
  const auto damageNamed = [&] {
    for (const std::string& line : log_.lines()) {
      if (line.rfind("code\tF003\t", 0) == 0 && line.find("fpnt.pnt") != std::string::npos) return true;
    }
    return false;
  };
  registry("Italiano");
  ProgramRun run;
  HWND frame = run.waitForFrame();
  ASSERT_TRUE(frame);
  HWND session = nullptr, record = nullptr;
  ASSERT_NO_FATAL_FAILURE(showRecordsWith(run, frame, "paesaggio", &session, &record));
  ASSERT_TRUE(eventually([&] { return counter(record) == " 1 / 2"; })) << counter(record);

  // The second entry cut in its middle, then missing whole.
  for (const size_t size : {records::kPntEntrySize + 17, records::kPntEntrySize}) {
    SCOPED_TRACE(size);
    cutTo(size);
    SendMessageA(record, WM_COMMAND, RCMD_FIRST_RECORD, 0);
    log_.clear();
    SendMessageA(record, WM_COMMAND, RCMD_NEXT_RECORD, 0);
    EXPECT_TRUE(damageNamed());
    EXPECT_FALSE(logged(log_, "Q074"));
    log_.clear();
    records::RecordPnt entry;
    EXPECT_FALSE(frame::leggiPuntatoreRecord(frame, 2, &entry));
    EXPECT_TRUE(damageNamed());
    EXPECT_FALSE(logged(log_, "Q074"));
  }

  // Whole again: the second record reads, the one past the last does not exist.
  cutTo(whole.size());
  log_.clear();
  records::RecordPnt entry;
  EXPECT_TRUE(frame::leggiPuntatoreRecord(frame, 2, &entry));
  EXPECT_FALSE(frame::leggiPuntatoreRecord(frame, 3, &entry));
  EXPECT_TRUE(logged(log_, "Q074"));
  EXPECT_FALSE(damageNamed());

  SendMessageA(session, WM_CLOSE, 0, 0);
  PostMessageA(frame, WM_CLOSE, 0, 0);
  ASSERT_TRUE(run.waitForEnd());
}

TEST_F(SessionsTest, CommandLineRunsTheQueryOrEndsTheProgram) {
  registry("Italiano");
  {
    // An unknown database ends the program without a message.
    ProgramRun run("ricerca,Nessuno,TIT='x'");
    ASSERT_TRUE(run.waitForEnd());
    EXPECT_EQ(run.exitCode(), 0);
    EXPECT_TRUE(log_.codes().empty());
  }
  {
    ProgramRun run("\"Ricerca, Leggi, TIT='legge, quadro'\"");
    HWND frame = run.waitForFrame();
    ASSERT_TRUE(frame);
    SendMessageA(frame, WM_NULL, 0, 0);
    std::ifstream in(roots_.local("flog.log"), std::ios::binary);
    const std::string logText((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(logText, "TIT='legge, quadro'#");
    win::Locked<SessioneDB> s(frame::program.session);
    ASSERT_TRUE(s);
    EXPECT_STREQ(s->databaseName, "Leggi");
  }
}

}  // namespace
}  // namespace tolmeris

namespace tolmeris {
namespace {

// What a read of the view's pixels met: the class of the window seen at its centre.
std::string seenAtCentre(HWND view) {
  RECT r{};
  GetWindowRect(view, &r);
  char cls[64] = {};
  GetClassNameA(WindowFromPoint({(r.left + r.right) / 2, (r.top + r.bottom) / 2}), cls, sizeof cls);
  return cls;
}

// The colour of the picture view at (x, y) once it has painted.
COLORREF viewPixel(HWND view, int x, int y) {
  RedrawWindow(view, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  HDC dc = GetDC(view);
  const COLORREF c = GetPixel(dc, x, y);
  ReleaseDC(view, dc);
  return c;
}

// The faults of what the tools dialog draws for its drawn button `id` of 32 x
// 28 pixels (`action` and `state` as the button tells them), "" when none:
// the black frame, the bevel's corners, the grey face and, pixel for pixel,
// the language library's picture `picture` centred, 2 pixels right and down
// when `pressed`.
std::string drawnButtonFaults(HWND tools, int id, UINT action, UINT state, bool pressed, const char* picture) {
  constexpr int kWidth = 32, kHeight = 28;
  HDC screen = GetDC(nullptr);
  HDC drawn = CreateCompatibleDC(screen), expected = CreateCompatibleDC(screen);
  HBITMAP surface = CreateCompatibleBitmap(screen, kWidth, kHeight);
  ReleaseDC(nullptr, screen);
  HGDIOBJ oldDrawn = SelectObject(drawn, surface);
  DRAWITEMSTRUCT item{};
  item.CtlType = ODT_BUTTON;
  item.CtlID = static_cast<UINT>(id);
  item.itemAction = action;
  item.itemState = state;
  item.hDC = drawn;
  item.rcItem = {0, 0, kWidth, kHeight};
  SendMessageA(tools, WM_DRAWITEM, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&item));
  std::string faults;
  const auto expect = [&](int x, int y, COLORREF colour, const char* what) {
    const COLORREF seen = GetPixel(drawn, x, y);
    if (seen != colour) {
      char text[96];
      std::snprintf(text, sizeof text, "%s at %d,%d is %06lx; ", what, x, y, static_cast<unsigned long>(seen));
      faults += text;
    }
  };
  const COLORREF white = RGB(255, 255, 255), grey = RGB(128, 128, 128);
  expect(0, 0, RGB(0, 0, 0), "the frame");
  expect(kWidth - 1, kHeight - 1, RGB(0, 0, 0), "the frame");
  expect(1, kHeight / 2, pressed ? grey : white, "the left bevel");
  expect(kWidth / 2, kHeight - 2, pressed ? white : grey, "the bottom bevel");
  expect(3, 3, RGB(192, 192, 192), "the face");
  HBITMAP face = LoadBitmapA(frame::program.resources, picture);
  if (!face) faults += std::string("no bitmap ") + picture + "; ";
  HGDIOBJ oldExpected = SelectObject(expected, face);
  const int shift = pressed ? 2 : 0;
  int wrong = 0;
  for (int y = 0; y < 20 && face; ++y)
    for (int x = 0; x < 20; ++x)
      wrong += GetPixel(drawn, (kWidth - 20) / 2 + shift + x, (kHeight - 20) / 2 + shift + y) != GetPixel(expected, x, y);
  if (wrong) faults += std::to_string(wrong) + " pixels of " + picture + " not drawn; ";
  SelectObject(expected, oldExpected);
  if (face) DeleteObject(face);
  SelectObject(drawn, oldDrawn);
  DeleteObject(surface);
  DeleteDC(drawn);
  DeleteDC(expected);
  return faults;
}

// A picture of the tools with their drawn buttons as a template carrying
// them would show them, over the view's top left corner: 361 to 365 raised,
// then 365 held down.
void toolButtonsPicture(HWND tools, const std::string& name) {
  char folder[MAX_PATH] = {};
  if (!GetEnvironmentVariableA("TOLMERIS_SCREENSHOT_DIR", folder, sizeof folder)) return;
  std::vector<HWND> buttons;
  for (int i = 0; i < 6; ++i) {
    const int id = std::min(IDC_TOOLS_ZOOM_IN + i, IDC_TOOLS_CLOSE);
    buttons.push_back(CreateWindowExA(0, "BUTTON", "", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, 10 + i * 38, 40, 32, 28,
                                      tools, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr));
    SetWindowPos(buttons.back(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  }
  SendMessageA(buttons.back(), BM_SETSTATE, TRUE, 0);
  const auto pump = [] {
    for (int i = 0; i < 20; ++i) {
      MSG message;
      while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
      Sleep(20);
    }
  };
  pump();
  screenshot(tools, name);
  pump();
  for (HWND button : buttons) DestroyWindow(button);
}

// The images button of a record with pictures, the picture window on them:
// the view's pixels are those it draws (see drawnPixel).
TEST_F(SessionsTest, TheImagesButtonOpensThePictureWindowOnTheRecordsPictures) {
  const std::string database = roots_.databaseRoot() + "\\tolm_001";
  test::TempDir pictures;
  const std::string bmp = pictures.file("wide.bmp"), png = pictures.file("small.png"),
                    jpg = pictures.file("photo.jpg");
  // Black on the left, green on the right: 300 x 200.
  test::writeBytes(bmp, test::bmpFile(300, 200, [](int x, int) { return x < 150 ? RGB(0, 0, 0) : RGB(0, 200, 0); }));
  test::writeBytes(png, test::kPng3x2);
  LONG image = -1;
  ASSERT_EQ(gearLoad(bmp.c_str(), &image), 0);
  ASSERT_EQ(gearSave(image, jpg.c_str(), 0), 0);
  gearFree(image);
  std::ofstream(database + "\\fimg.ind", std::ios::binary) << "names of another record\r\n";
  giveRecordPictures(database, 1, {bmp, png, jpg}, "\r\n\r\n");
  giveRecordPictures(database, 2, {pictures.file("gone.png")}, "\n");

  for (const char* language : {"Italiano", "Inglese", "Greco"}) {
    SCOPED_TRACE(language);
    registry(language);
    log_.clear();
    ProgramRun run;
    HWND frame = run.waitForFrame();
    ASSERT_TRUE(frame);
    HWND session = nullptr, record = nullptr;
    ASSERT_NO_FATAL_FAILURE(showRecordsWith(run, frame, "paesaggio", &session, &record));
    HWND toolbar = GetDlgItem(record, frame::kRecordToolbarId);
    EXPECT_TRUE(eventually([&] { return SendMessageA(toolbar, TB_ISBUTTONENABLED, RCMD_IMAGE, 0) != 0; }))
        << "the images button enabled";

    SendMessageA(record, WM_COMMAND, RCMD_IMAGE, 0);
    HWND picture = childOfClass(session, "ClasseFigura");
    ASSERT_TRUE(picture);
    HWND view = GetDlgItem(picture, pictures::kPictureViewId);
    ASSERT_TRUE(view);
    EXPECT_EQ(textOf(GetDlgItem(picture, pictures::kPictureNameId)), bmp);
    EXPECT_NE(GetWindowLongPtrA(view, 0), 0);
    // Reduced to the view's width and centred: black above, the picture's
    // halves in the middle row.
    RECT client{};
    GetClientRect(view, &client);
    EXPECT_EQ(test::drawnPixel(view, client.right / 2, 2), RGB(0, 0, 0));
    EXPECT_EQ(test::drawnPixel(view, client.right * 3 / 4, client.bottom / 2), RGB(0, 200, 0));
    // The view and the buttons lie whole inside the window, narrow as it is.
    RECT inside{};
    GetClientRect(picture, &inside);
    for (int id : {pictures::kPictureViewId, pictures::kPicturePrintId, pictures::kPictureToolsId,
                   pictures::kPicturePreviousId, pictures::kPictureNextId}) {
      RECT child{};
      GetWindowRect(GetDlgItem(picture, id), &child);
      MapWindowPoints(nullptr, picture, reinterpret_cast<POINT*>(&child), 2);
      EXPECT_TRUE(child.left >= 0 && child.right <= inside.right && child.bottom <= inside.bottom)
          << id << ": " << child.left << ".." << child.right << " in " << inside.right;
    }
    screenshot(picture, std::string("picture_window_") + language);

    // Stepping: >> to the last, a beep there, << back to the first, a beep there.
    const int beeps = log_.beeps();
    const struct {
      int command;
      const std::string& name;
    } steps[] = {{pictures::kPictureNextId, png},     {pictures::kPictureNextId, jpg},
                 {pictures::kPictureNextId, jpg},     {pictures::kPicturePreviousId, png},
                 {pictures::kPicturePreviousId, bmp}, {pictures::kPicturePreviousId, bmp}};
    for (const auto& step : steps) {
      SendMessageA(picture, WM_COMMAND, step.command, 0);
      EXPECT_EQ(textOf(GetDlgItem(picture, pictures::kPictureNameId)), step.name);
      EXPECT_NE(GetWindowLongPtrA(view, 0), 0) << step.name;
    }
    EXPECT_EQ(log_.beeps(), beeps + 2);

    // Narrower than 240 pixels springs back to 245.
    RECT r{};
    GetWindowRect(picture, &r);
    SetWindowPos(picture, nullptr, 0, 0, 150, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER);
    GetWindowRect(picture, &r);
    EXPECT_EQ(r.right - r.left, 245);

    // The next record names a picture that is not there: "F002" with its
    // name, the window stays with nothing to show.
    SendMessageA(record, WM_COMMAND, RCMD_NEXT_RECORD, 0);
    EXPECT_TRUE(SendMessageA(toolbar, TB_ISBUTTONENABLED, RCMD_IMAGE, 0));
    SendMessageA(record, WM_COMMAND, RCMD_IMAGE, 0);
    EXPECT_TRUE(logged(log_, "F002", pictures.file("gone.png")));
    EXPECT_EQ(childOfClass(session, "ClasseFigura"), picture);
    EXPECT_EQ(GetWindowLongPtrA(view, 0), 0);
    EXPECT_EQ(test::drawnPixel(view, client.right / 2, client.bottom / 2), RGB(0, 0, 0));

    // Closing the picture window leaves the session without one.
    SendMessageA(picture, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(picture));
    win::Locked<frame::DatiSessione> d(frame::datiFinestra(session));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->pictureWindow, nullptr);
    EXPECT_EQ(d->pictureBlock, nullptr);
  }
}

// An image record whose bitmap block is shorter than its header says: the
// header can be measured, the picture cannot be drawn.
HGLOBAL undrawableRecord() {
  HGLOBAL bitmap = win::allocBlock(sizeof(BITMAPINFOHEADER));
  {
    win::Locked<BITMAPINFOHEADER> h(bitmap);
    h->biSize = sizeof(BITMAPINFOHEADER);
    h->biWidth = 300;
    h->biHeight = 200;
    h->biPlanes = 1;
    h->biBitCount = 24;
  }
  HGLOBAL record = win::allocBlock(sizeof(RecordImmagine));
  win::Locked<RecordImmagine> r(record);
  r->image = reinterpret_cast<uintptr_t>(bitmap);
  r->kind = kImageKindPacked;
  return record;
}

// The prefix's own registry seen while it lives (the program's printers);
// the scratch keys again after it, also when an assertion leaves the test.
class PrefixRegistry {
 public:
  explicit PrefixRegistry(ScratchRegistry& registry) : registry_(registry) { registry_.release(); }
  ~PrefixRegistry() { registry_.redirect(); }
  PrefixRegistry(const PrefixRegistry&) = delete;
  PrefixRegistry& operator=(const PrefixRegistry&) = delete;

 private:
  ScratchRegistry& registry_;
};

std::string printedText() {
  std::ifstream in(test::kTestPrintFile, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The picture window's tools zoom, flip and scroll its picture, and its print
// button prints the picture alone on one landscape page; with `readPixels`,
// the tools' view is read where the flips put the picture's two halves.
class PictureToolsRoad : public SessionsTest {
 protected:
  void road(bool readPixels);
};

void PictureToolsRoad::road(bool readPixels) {
  const std::string database = roots_.databaseRoot() + "\\tolm_001";
  test::TempDir pictures;
  const std::string bmp = pictures.file("wide.bmp"), png = pictures.file("small.png");
  test::writeBytes(bmp, test::bmpFile(300, 200, [](int x, int) { return x < 150 ? RGB(0, 0, 0) : RGB(0, 200, 0); }));
  test::writeBytes(png, test::kPng3x2);
  giveRecordPictures(database, 1, {bmp, png}, "\r\n");

  for (const char* language : {"Italiano", "Inglese", "Greco"}) {
    SCOPED_TRACE(language);
    registry(language);
    log_.clear();
    ProgramRun run;
    HWND frame = run.waitForFrame();
    ASSERT_TRUE(frame);
    HWND session = nullptr, record = nullptr;
    ASSERT_NO_FATAL_FAILURE(showRecordsWith(run, frame, "paesaggio", &session, &record));
    // The record's pictures are counted (the images button itself is the
    // test above's).
    ASSERT_TRUE(eventually([&] { return GetWindowLongPtrA(record, frame::kRecordImageCountSlot) == 2; }))
        << counter(record);
    SendMessageA(record, WM_COMMAND, RCMD_IMAGE, 0);
    HWND picture = childOfClass(session, "ClasseFigura");
    ASSERT_TRUE(picture);
    HWND pictureView = GetDlgItem(picture, pictures::kPictureViewId);
    ASSERT_NE(GetWindowLongPtrA(pictureView, 0), 0);
    screenshot(frame, std::string("picture_window_") + language);

    // ---- The tools: maximised, a toolbar of five buttons after a separator.
    PostMessageA(picture, WM_COMMAND, pictures::kPictureToolsId, 0);
    HWND tools = run.waitForDialog(IDC_TOOLS_VIEW);
    ASSERT_TRUE(tools);
    SendMessageA(tools, WM_NULL, 0, 0);  // its start has run
    EXPECT_TRUE(IsZoomed(tools));
    // Maximised: over the whole work area (its frame may reach past it).
    RECT work{}, placed{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    GetWindowRect(tools, &placed);
    EXPECT_LE(placed.left, work.left);
    EXPECT_LE(placed.top, work.top);
    EXPECT_GE(placed.right, work.right);
    EXPECT_GE(placed.bottom, work.bottom);
    HWND view = GetDlgItem(tools, IDC_TOOLS_VIEW);
    EXPECT_EQ(GetWindowLongPtrA(view, 0), GetWindowLongPtrA(pictureView, 0));
    EXPECT_EQ(SendMessageA(GetDlgItem(tools, IDC_TOOLS_TOOLBAR), TB_BUTTONCOUNT, 0, 0), 6);
    const struct {
      int command;
      int text;
    } tips[] = {{IDC_TOOLS_ZOOM_IN, IDS_TIP_ZOOM_IN},
                {IDC_TOOLS_ZOOM_OUT, IDS_TIP_ZOOM_OUT},
                {IDC_TOOLS_FLIP_HORIZONTAL, IDS_TIP_FLIP_HORIZONTAL},
                {IDC_TOOLS_FLIP_VERTICAL, IDS_TIP_FLIP_VERTICAL},
                {IDC_TOOLS_CLOSE, IDS_TIP_CLOSE_TOOLS}};
    for (const auto& t : tips) {
      NMTTDISPINFOA tip{};
      tip.hdr.idFrom = static_cast<UINT_PTR>(t.command);
      tip.hdr.code = TTN_NEEDTEXTA;
      SendMessageA(tools, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&tip));
      char expected[128] = {};
      LoadStringA(frame::program.resources, static_cast<UINT>(t.text), expected, sizeof expected);
      ASSERT_TRUE(tip.lpszText) << t.command;
      EXPECT_STREQ(tip.lpszText, expected);
      EXPECT_NE(expected[0], '\0') << t.command;
      if (std::string(language) == "Italiano" && t.command == IDC_TOOLS_ZOOM_OUT) {
        EXPECT_STREQ(tip.lpszText, "Riduce l'immagine");
      }
    }
    screenshot(tools, std::string("picture_tools_") + language);

    // The drawn buttons 361 to 365: raised on a whole redraw and when let go,
    // pressed while selected, the close button then with its own picture.
    for (int id = IDC_TOOLS_ZOOM_IN; id <= IDC_TOOLS_CLOSE; ++id) {
      SCOPED_TRACE(id);
      char raised[8], held[8];
      std::snprintf(raised, sizeof raised, "butt0%d", id - IDC_TOOLS_ZOOM_IN + 1);
      std::snprintf(held, sizeof held, "%s%s", raised, id == IDC_TOOLS_CLOSE ? "p" : "");
      EXPECT_EQ(drawnButtonFaults(tools, id, ODA_DRAWENTIRE, 0, false, raised), "");
      EXPECT_EQ(drawnButtonFaults(tools, id, ODA_DRAWENTIRE, ODS_SELECTED, false, raised), "");
      EXPECT_EQ(drawnButtonFaults(tools, id, ODA_SELECT, ODS_SELECTED, true, held), "");
      EXPECT_EQ(drawnButtonFaults(tools, id, ODA_SELECT, 0, false, raised), "");
      MEASUREITEMSTRUCT measure{};
      measure.CtlType = ODT_BUTTON;
      measure.CtlID = static_cast<UINT>(id);
      SendMessageA(tools, WM_MEASUREITEM, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&measure));
      EXPECT_EQ(measure.itemHeight, 14u);
    }
    // The pressed close button's picture is not the raised one's.
    EXPECT_NE(drawnButtonFaults(tools, IDC_TOOLS_CLOSE, ODA_SELECT, ODS_SELECTED, true, "butt05"), "");
    toolButtonsPicture(tools, std::string("picture_tool_buttons_") + language);

    // Smaller than the view: centred, nothing to scroll; a flip mirrors it.
    RECT client{};
    GetClientRect(view, &client);
    const int cx = client.right / 2, cy = client.bottom / 2;
    int low = 0, high = 0;
    GetScrollRange(view, SB_HORZ, &low, &high);
    EXPECT_EQ(high, 0);
    // What the view draws, read from its drawing into the test's own
    // context: on the shared screen other windows may lie over it, and the
    // window manager places the maximised tools in its own time.
    const auto pixelsRead = [&] {
      RECT now{}, outer{};
      GetClientRect(view, &now);
      GetWindowRect(tools, &outer);
      char text[200];
      std::snprintf(
          text, sizeof text,
          "drawn %06lx %06lx, on screen %06lx %06lx under %s; view %ldx%ld (was %ldx%ld), tools %ld,%ld %ldx%ld "
          "zoomed %d",
          test::drawnPixel(view, cx - 75, cy), test::drawnPixel(view, cx + 75, cy), viewPixel(view, cx - 75, cy),
          viewPixel(view, cx + 75, cy), seenAtCentre(view).c_str(), now.right, now.bottom, client.right, client.bottom,
          outer.left, outer.top, outer.right - outer.left, outer.bottom - outer.top, IsZoomed(tools) ? 1 : 0);
      return std::string(text);
    };
    const auto shows = [&](COLORREF left, COLORREF right) {
      return !readPixels ||
             (test::drawnPixel(view, cx - 75, cy) == left && test::drawnPixel(view, cx + 75, cy) == right);
    };
    EXPECT_TRUE(shows(RGB(0, 0, 0), RGB(0, 200, 0))) << "the view's halves: " << pixelsRead();
    SendMessageA(tools, WM_COMMAND, IDC_TOOLS_FLIP_HORIZONTAL, 0);
    EXPECT_EQ(pictures::statoStrumenti().signX, -1);
    EXPECT_TRUE(shows(RGB(0, 200, 0), RGB(0, 0, 0))) << "the view's halves: " << pixelsRead();
    SendMessageA(tools, WM_COMMAND, IDC_TOOLS_FLIP_HORIZONTAL, 0);
    EXPECT_TRUE(shows(RGB(0, 0, 0), RGB(0, 200, 0))) << "the view's halves: " << pixelsRead();
    EXPECT_EQ(pictures::statoStrumenti().signX, 1);

    // Zooming out stops before a side falls below one pixel: 210, 120 and 30
    // pixels wide, then a beep.
    int beeps = log_.beeps();
    for (int i = 0; i < 4; ++i) SendMessageA(tools, WM_COMMAND, IDC_TOOLS_ZOOM_OUT, 0);
    EXPECT_EQ(pictures::statoStrumenti().zoom, -90);
    EXPECT_EQ(log_.beeps(), beeps + 1);

    // Zoomed in past the view's width by more than two lines: the horizontal
    // bar scrolls it by 20 pixels a line, and beeps at its start.
    for (int i = 0; i < 40 && high < 2 * 20; ++i) {
      SendMessageA(tools, WM_COMMAND, IDC_TOOLS_ZOOM_IN, 0);
      GetScrollRange(view, SB_HORZ, &low, &high);
    }
    const int32_t zoom = pictures::statoStrumenti().zoom;
    RECT scrolled{};
    GetClientRect(view, &scrolled);  // narrower now by the vertical bar
    EXPECT_EQ(high, 300 + 300 * zoom / 100 - scrolled.right);
    SendMessageA(view, WM_HSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(pictures::statoStrumenti().positionX, 20);
    EXPECT_EQ(GetScrollPos(view, SB_HORZ), 20);
    beeps = log_.beeps();
    SendMessageA(view, WM_HSCROLL, SB_LINEUP, 0);
    SendMessageA(view, WM_HSCROLL, SB_LINEUP, 0);
    EXPECT_EQ(pictures::statoStrumenti().positionX, 0);
    EXPECT_EQ(log_.beeps(), beeps + 1);

    // A zoom that cannot be drawn is taken back with a beep.
    HGLOBAL broken = undrawableRecord();
    const LONG_PTR shown = SetWindowLongPtrA(view, 0, reinterpret_cast<LONG_PTR>(broken));
    beeps = log_.beeps();
    SendMessageA(tools, WM_COMMAND, IDC_TOOLS_ZOOM_IN, 0);
    EXPECT_TRUE(eventually([&] {
      viewPixel(view, cx, cy);
      return pictures::statoStrumenti().zoom == zoom;
    })) << pictures::statoStrumenti().zoom;
    EXPECT_GE(log_.beeps(), beeps + 1);
    SetWindowLongPtrA(view, 0, shown);
    {
      win::Locked<RecordImmagine> r(broken);
      GlobalFree(reinterpret_cast<HGLOBAL>(r->image));
    }
    GlobalFree(broken);

    SendMessageA(tools, WM_COMMAND, IDC_TOOLS_CLOSE, 0);
    EXPECT_TRUE(eventually([&] { return !IsWindow(tools); }));

    // ---- The print: cancelled, nothing; the BMP fitted, then the PNG at its
    // real size, one page each. The program has read the suite's values at
    // its start; its printers are the prefix's, in the prefix's registry.
    std::optional<PrefixRegistry> prefix(std::in_place, registry_);
    std::remove(test::kTestPrintFile);
    PostMessageA(picture, WM_COMMAND, pictures::kPicturePrintId, 0);
    HWND settings = run.waitForDialog(IDC_PICTURE_PRINTER);
    ASSERT_TRUE(settings) << ::testing::PrintToString(log_.codes());
    EXPECT_TRUE(IsDlgButtonChecked(settings, IDC_PICTURE_REAL_SIZE));
    screenshot(settings, std::string("picture_print_") + language);
    log_.clear();
    PostMessageA(settings, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(eventually([&] { return !IsWindow(settings); }));
    SendMessageA(frame, WM_NULL, 0, 0);
    EXPECT_TRUE(log_.codes().empty());
    EXPECT_TRUE(printedText().empty());

    for (const int size : {IDC_PICTURE_FIT_PAGE, IDC_PICTURE_REAL_SIZE}) {
      SCOPED_TRACE(size);
      std::remove(test::kTestPrintFile);
      PostMessageA(picture, WM_COMMAND, pictures::kPicturePrintId, 0);
      settings = run.waitForDialog(IDC_PICTURE_PRINTER);
      ASSERT_TRUE(settings);
      HWND combo = GetDlgItem(settings, IDC_PICTURE_PRINTER);
      SendMessageA(combo, CB_SETCURSEL,
                   SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                reinterpret_cast<LPARAM>("Tolmeris PS")),
                   0);
      CheckRadioButton(settings, IDC_PICTURE_REAL_SIZE, IDC_PICTURE_FIT_PAGE, size);
      PostMessageA(settings, WM_COMMAND, IDOK, 0);
      EXPECT_TRUE(eventually([&] { return test::printedPages(printedText()) == 1; })) << printedText().size();
      SendMessageA(frame, WM_NULL, 0, 0);
      EXPECT_TRUE(IsWindowEnabled(frame));
      EXPECT_NE(printedText().find("Landscape"), std::string::npos);
      // The next print is the record's second picture, a PNG.
      SendMessageA(picture, WM_COMMAND, pictures::kPictureNextId, 0);
    }
    EXPECT_TRUE(log_.codes().empty());
    prefix.reset();

    SendMessageA(session, WM_CLOSE, 0, 0);
    PostMessageA(frame, WM_CLOSE, 0, 0);
    ASSERT_TRUE(run.waitForEnd());
  }
}

TEST_F(PictureToolsRoad, ThePictureToolsAndThePrintOfAPicture) { road(false); }

TEST_F(PictureToolsRoad, ThePictureToolsShowTheFlippedPicture) { road(true); }

// A database with a picture field, made as an administrator makes one, whose
// records name a BMP, a PNG and a JPEG written here, indexed by tolm-index:
// the names reach the image index, and from there the record window's images
// button, the picture window, the tools and a printed page.
class IndexedPicturesRoad : public PictureToolsRoad {};

TEST_F(IndexedPicturesRoad, TheIndexedNamesReachThePictureWindowToolsAndPrint) {
  test::TempDir pictures;
  const std::string bmp = pictures.file("wide.bmp"), png = pictures.file("small.png"),
                    jpg = pictures.file("photo.jpg");
  test::writeBytes(bmp, test::bmpFile(300, 200, [](int x, int) { return x < 150 ? RGB(0, 0, 0) : RGB(0, 200, 0); }));
  test::writeBytes(png, test::kPng3x2);
  LONG image = -1;
  ASSERT_EQ(gearLoad(bmp.c_str(), &image), 0);
  ASSERT_EQ(gearSave(image, jpg.c_str(), 0), 0);
  gearFree(image);

  const auto quoted = [](const std::string& s) { return "\"" + s + "\""; };
  const std::string description = roots_.local("figure.txt");
  test::writeFile(description, "database 1 Figure\nfield TIT \"Titolo\" 04 60 indexed\nfield FOT \"Foto\" 12 200\n");
  ASSERT_EQ(test::runProgram(quoted(test::besideTest("create_database.exe")) + " --database-root " +
                             quoted(roots_.databaseRoot()) + " --local-root " + quoted(roots_.localRoot()) + " " +
                             quoted(description)),
            0);
  const std::string input = roots_.local("figure.dat");
  test::writeFile(input, test::dumpInput({{"ritratto", ""}, {"paesaggio", bmp + "|" + png + "|" + jpg}}));
  ASSERT_EQ(test::runProgram(quoted(test::besideTest("tolm-index.exe")) + " " + quoted(roots_.databaseRoot()) +
                             " Figure " + quoted(input)),
            0);
  const std::string bytes = test::readFile(roots_.system(catalogue::kFileName));
  const auto made =
      catalogue::findByName(catalogue::readCatalogue({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}),
                            "Figure");
  ASSERT_TRUE(made) << "the new database in the catalogue";
  const int code = made->code;
  const std::string folder = databaseFolder(roots_.databaseRoot(), code);
  EXPECT_EQ(test::readFile(folder + "\\fimg.ind"), bmp + "\r\n" + png + "\r\n" + jpg + "\r\n");

  registry("Italiano");
  log_.clear();
  ProgramRun run;
  HWND frame = run.waitForFrame();
  ASSERT_TRUE(frame);
  test::openDatabase(run, frame, "Figure", code);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(test::searchRecords(frame, "TIT='paesaggio'#"), std::vector<int32_t>{2});
  viewResult(run, frame);
  HWND session = nullptr, record = nullptr;
  ASSERT_TRUE(recordWindowShown(frame, &session, &record)) << "the record window";
  HWND toolbar = GetDlgItem(record, frame::kRecordToolbarId);
  ASSERT_TRUE(eventually([&] { return SendMessageA(toolbar, TB_ISBUTTONENABLED, RCMD_IMAGE, 0) != 0; }))
      << "the images button enabled";
  EXPECT_EQ(GetWindowLongPtrA(record, frame::kRecordImageCountSlot), 3);

  SendMessageA(record, WM_COMMAND, RCMD_IMAGE, 0);
  HWND picture = childOfClass(session, "ClasseFigura");
  ASSERT_TRUE(picture);
  HWND view = GetDlgItem(picture, pictures::kPictureViewId);
  for (const std::string& name : {bmp, png, jpg}) {
    EXPECT_EQ(textOf(GetDlgItem(picture, pictures::kPictureNameId)), name);
    EXPECT_NE(GetWindowLongPtrA(view, 0), 0) << name;
    SendMessageA(picture, WM_COMMAND, pictures::kPictureNextId, 0);
  }

  // The tools on the JPEG, on the picture window's own image record.
  PostMessageA(picture, WM_COMMAND, pictures::kPictureToolsId, 0);
  HWND tools = run.waitForDialog(IDC_TOOLS_VIEW);
  ASSERT_TRUE(tools) << "the picture tools";
  EXPECT_EQ(GetWindowLongPtrA(GetDlgItem(tools, IDC_TOOLS_VIEW), 0), GetWindowLongPtrA(view, 0));
  SendMessageA(tools, WM_COMMAND, IDC_TOOLS_CLOSE, 0);
  ASSERT_TRUE(eventually([&] { return !IsWindow(tools); })) << "the tools closed";

  // The JPEG printed fitted to the page: one page.
  {
    PrefixRegistry prefix(registry_);
    std::remove(test::kTestPrintFile);
    PostMessageA(picture, WM_COMMAND, pictures::kPicturePrintId, 0);
    HWND settings = run.waitForDialog(IDC_PICTURE_PRINTER);
    ASSERT_TRUE(settings) << "the print settings";
    HWND combo = GetDlgItem(settings, IDC_PICTURE_PRINTER);
    SendMessageA(combo, CB_SETCURSEL,
                 SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                              reinterpret_cast<LPARAM>("Tolmeris PS")),
                 0);
    CheckRadioButton(settings, IDC_PICTURE_REAL_SIZE, IDC_PICTURE_FIT_PAGE, IDC_PICTURE_FIT_PAGE);
    PostMessageA(settings, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(eventually([&] { return test::printedPages(printedText()) == 1; })) << printedText().size();
  }
  EXPECT_TRUE(log_.codes().empty()) << ::testing::PrintToString(log_.codes());

  SendMessageA(session, WM_CLOSE, 0, 0);
  PostMessageA(frame, WM_CLOSE, 0, 0);
  ASSERT_TRUE(run.waitForEnd());
}

}  // namespace
}  // namespace tolmeris
