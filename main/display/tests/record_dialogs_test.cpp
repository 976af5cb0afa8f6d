// The structure field window, the record list's dialogs and its report under
// Wine, on a database of twelve records with a structure field, driven from a
// second thread; prints go to the test prefix's PostScript printer.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "database_builder.h"
#include "dialog_driver.h"
#include "list_view_driver.h"
#include "record_display.h"
#include "test_support.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/field_types.h"
#include "tolmeris/notelk.h"
#include "tolmeris/paths.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/result_bitmap.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/virtual_memory.h"
#include "win_test_support.h"

namespace tolmeris::display {
namespace {

using test::eventually;
using test::MessageLog;
using test::waitDialog;

constexpr int kCode = 5;
constexpr int kRecords = 12;
constexpr int kStructureField = 4;  // its index in the field table
constexpr char kPrintFile[] = "T:\\print\\tolmeris.ps";

struct Language {
  const char* set;
  int32_t code;
  const char* messages;
  const char* name;
};
constexpr Language kLanguages[] = {{"pelith.dll", kLanguageItalian, "fmsgita.fus", "ita"},
                                   {"sanvith.dll", kLanguageEnglish, "fmsging.fus", "ing"},
                                   {"morvith.dll", kLanguageGreek, "fmsggre.fus", "gre"}};

int pagesIn(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return test::printedPages(s.str());
}

class RecordDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    registerDateClasses();
    start(kLanguages[0]);
  }

  // The date cell's classes, as the program registers them.
  static void registerDateClasses() {
    const HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA date{};
    date.lpfnWndProc = DataWndProc;
    date.hInstance = instance;
    date.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    date.lpszClassName = "DataClass";
    RegisterClassA(&date);  // refused when already there
    WNDCLASSA edit{};
    ASSERT_TRUE(GetClassInfoA(nullptr, "edit", &edit));
    edit.hInstance = instance;
    edit.lpszClassName = "EditStructClass";
    RegisterClassA(&edit);
  }

  void start(const Language& language) {
    TearDown();
    language_ = language.name;
    test::FixtureDatabase db;
    db.code = kCode;
    db.name = "Tabelle";
    auto structure = test::field(5, "Tabella", "STR", kStructure, 0);
    structure.structure = true;
    structure.subFields = {test::field(1, "Tipo", "TIP", kAlphanumeric, 6), test::field(2, "Data", "DAT", kDate, 8),
                           test::field(3, "Voci", "VOC", kMulti, 5), test::field(4, "Spesa", "SPE", kCurrency, 10),
                           test::field(5, "Note", "NOT", documents_ ? kOleObject : kAlphanumeric, 150)};
    db.fields = {test::field(1, "Titolo", "TIT", kAlphanumeric, 200), test::field(2, "Data", "DAT", kDate, 8),
                 test::field(3, "Spesa", "IMP", kCurrency, 10), test::field(4, "Immagine", "IMG", kImage, 0),
                 structure};
    for (int r = 1; r <= kRecords; ++r) {
      char date[9], amount[11];
      std::snprintf(date, sizeof date, "%02d%02d19%02d", 1 + (r * 7) % 28, 1 + (r * 5) % 12, 80 + r);
      std::snprintf(amount, sizeof amount, "%010d", (r * 7919) % 100000);
      const std::string notes[] = {documents_ ? "C:\\atti\\lettera.DOC" : "prima nota",
                                   documents_ ? "C:\\atti\\pianta.bmp" : ""};
      db.records.push_back({{"Atto numero " + std::to_string(r), date, amount, "",
                             "decreto|15031999|uno#due#tre#|0001234567|" + notes[0] + "\r\nlegge|01011990|||\r\n"
                             "circolare||quattro#||" + notes[1]}});
    }
    test::writeFixtureDatabase(dir_.path(), db);
    CreateDirectoryA(dir_.file("local").c_str(), nullptr);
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
      win::Locked<SessioneDB> s(session_.handle());
      s->resourceLibrary = resources_;
      std::snprintf(s->profileName, sizeof s->profileName, "Administrator");
      std::snprintf(s->databaseName, sizeof s->databaseName, "Tabelle");
    }
    initLib(nullptr, GetModuleHandleA(nullptr), session_.handle());
    ASSERT_GT(CaricaTabella(nullptr, session_.handle()), 0);
    ASSERT_EQ(leggiInfo(nullptr, session_.handle()), 1);
    setResult({});
  }
  void TearDown() override {
    win::Locked<SessioneDB> s(session_.handle());
    if (s->fieldTable) GlobalFree(s->fieldTable);
    if (s->layout) GlobalFree(s->layout);
    s->fieldTable = s->layout = nullptr;
    if (resources_) FreeLibrary(resources_);
    resources_ = nullptr;
  }

  // The session's current result: these records, or every record.
  void setResult(std::vector<int32_t> records) {
    if (records.empty())
      for (int r = 1; r <= kRecords; ++r) records.push_back(r);
    win::Locked<SessioneDB> s(session_.handle());
    const size_t size = results::bitmapSize(s->nextRecord);
    if (!s->currentResult) s->currentResult = win::allocCommitted(size);
    std::fill(s->currentResult, s->currentResult + size, 0);
    for (int32_t r : records) results::include(std::span<uint8_t>(s->currentResult, size), r);
  }
  std::vector<int32_t> result() {
    win::Locked<SessioneDB> s(session_.handle());
    return results::records(std::span<const uint8_t>(s->currentResult, results::bitmapSize(s->nextRecord)),
                            s->nextRecord - 1);
  }

  // Saves a picture of the window as <language>_<name>.png: from the screen,
  // or (`printed`, for a window that draws its own picture) as the window
  // draws itself, whatever the screen shows yet.
  void picture(HWND window, const char* name, bool printed = false) {
    eventually([&] { return IsWindowVisible(window) != FALSE; });
    const char* folder = std::getenv("TOLMERIS_PICTURES");
    const std::string file = std::string(folder ? folder : "/tmp") + "/" + language_ + "_" + name + ".png";
    if (printed) {
      EXPECT_TRUE(test::savePrintedPicture(window, file)) << file;
      return;
    }
    Sleep(1000);
    test::savePicture(window, file);
  }

  INT_PTR runStructure(const std::function<void(DWORD)>& script) {
    ParametriStruttura p{session_.handle(), kStructureField, 1};
    return test::runDriven(
        [&] { return DialogBoxParamA(resources_, "StrutturaProc", nullptr, StrutturaProc, reinterpret_cast<LPARAM>(&p)); },
        script);
  }

  // "SelCampo" then "ListaDoc" over the session's result, as the result dialog runs them.
  INT_PTR runList(const std::function<void(HWND fields)>& chooseFields, const std::function<void(HWND list)>& script) {
    return test::runDriven(
        [&]() -> INT_PTR {
          const INT_PTR chosen =
              DialogBoxParamA(resources_, "SelCampo", nullptr, SelCampoProc, reinterpret_cast<LPARAM>(session_.handle()));
          if (chosen == 0 || chosen == -1) return chosen;
          win::GlobalBlock columns(reinterpret_cast<HGLOBAL>(chosen));
          listColumns_ = columns.get();
          ParametriListaDoc p{session_.handle(), columns.get(), 1, nullptr};
          return DialogBoxParamA(resources_, "ListaDoc", nullptr, ListaDocProc, reinterpret_cast<LPARAM>(&p));
        },
        [&](DWORD thread) {
          HWND fields = waitDialog(thread, IDC_LIST_FIELDS);
          ASSERT_TRUE(fields);
          chooseFields(fields);
          if (!script) return;
          HWND list = waitDialog(thread, IDC_LIST_SELECT_ALL);
          ASSERT_TRUE(list);
          script(list);
        });
  }

  static void choose(HWND fields, const std::vector<std::string>& names) {
    HWND list = GetDlgItem(fields, IDC_LIST_FIELDS);
    for (const std::string& n : names) {
      const LRESULT at =
          SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(n.c_str()));
      ASSERT_GE(at, 0) << n;
      SendMessageA(list, LB_SETSEL, TRUE, at);
    }
    PostMessageA(fields, WM_COMMAND, IDOK, 0);
  }
  static std::vector<std::string> column(HWND dialog, int column) {
    return test::listViewColumn(dialog, IDC_LIST_VIEW, column);
  }
  static void clickColumn(HWND dialog, int column) { test::clickListViewColumn(dialog, IDC_LIST_VIEW, column); }
  static void select(HWND dialog, int index) { test::selectListViewRow(dialog, IDC_LIST_VIEW, index); }

  test::TempDir dir_;
  test::Session session_;
  HMODULE resources_ = nullptr;
  std::string language_;
  HGLOBAL listColumns_ = nullptr;  // the column block of the open record list
  bool documents_ = false;         // the structure's last sub-field names documents
};

std::string text(HWND dialog, int id) {
  char buffer[256] = {};
  GetDlgItemTextA(dialog, id, buffer, sizeof buffer);
  return buffer;
}

std::string viewerText(HWND dialog) {
  char buffer[256] = {};
  GetWindowTextA(GetDlgItem(dialog, 305), buffer, sizeof buffer);
  return buffer;
}

// The viewer's date as its three parts show it, "" when the viewer is not a date.
std::string dateViewer(HWND dialog) {
  HWND date = GetDlgItem(dialog, 305);
  char name[32] = {};
  GetClassNameA(date, name, sizeof name);
  if (std::string(name) != "DataClass") return "";
  return text(date, 301) + "/" + text(date, 302) + "/" + text(date, 303);
}

// Whether each part of the date viewer shows its whole text: the text, and
// the widest the part takes ("00", "0000"), measured in the part's font,
// fit its text rectangle, and the text is not scrolled out of it.
std::string datePartsClipped(HWND dialog) {
  HWND date = GetDlgItem(dialog, 305);
  std::string clipped;
  HDC dc = GetDC(date);
  for (const auto& [id, widest] : {std::pair{301, "00"}, std::pair{302, "00"}, std::pair{303, "0000"}}) {
    HWND part = GetDlgItem(date, id);
    RECT shown{}, client{};
    SendMessageA(part, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&shown));
    GetClientRect(part, &client);
    const std::string value = text(date, id);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(part, WM_GETFONT, 0, 0)));
    SIZE extent{}, widestExtent{};
    GetTextExtentPoint32A(dc, value.data(), static_cast<int>(value.size()), &extent);
    GetTextExtentPoint32A(dc, widest, static_cast<int>(std::strlen(widest)), &widestExtent);
    SelectObject(dc, old);
    const LRESULT first = SendMessageA(part, EM_POSFROMCHAR, 0, 0);
    const int firstX = static_cast<short>(LOWORD(first));
    const int width = shown.right - shown.left;
    if (extent.cx > width || widestExtent.cx > width || firstX < shown.left || shown.right > client.right) {
      clipped += std::to_string(id) + ": \"" + value + "\" " + std::to_string(extent.cx) + " and \"" + widest + "\" " +
                 std::to_string(widestExtent.cx) + " pixels in a text rectangle of " + std::to_string(width) +
                 " (client " + std::to_string(client.right) + "), first character at " + std::to_string(firstX) + "; ";
    }
  }
  ReleaseDC(date, dc);
  return clipped;
}

HWND focusOf(DWORD thread) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  return GetGUIThreadInfo(thread, &info) ? info.hwndFocus : nullptr;
}

std::vector<std::string> headers(HWND dialog) {
  std::vector<std::string> out;
  for (int id = IDC_STRUCT_HEADER_FIRST; id < IDC_STRUCT_HEADER_FIRST + 4; ++id) out.push_back(text(dialog, id));
  return out;
}

TEST_F(RecordDialogs, TheStructureWindowShowsScrollsAndPrintsTheTable) {
  MessageLog log;
  std::remove(kPrintFile);
  const INT_PTR result = runStructure([&](DWORD thread) {
    HWND d = waitDialog(thread, IDC_STRUCT_HSCROLL);
    ASSERT_TRUE(d);
    EXPECT_EQ(text(d, IDC_STRUCT_TITLE), "Valori del campo Tabella");
    ASSERT_TRUE(eventually([&] { return headers(d) == std::vector<std::string>{"Tipo", "Data", "Voci", "Spesa"}; }));
    EXPECT_EQ(viewerText(d), "decret");  // cut to the sub-field's length
    EXPECT_EQ(cellaStrutturaCorrente(d), 0);
    // TAB from cell to cell; past the last cell back to the first.
    SendMessageA(d, 0xD08, 0, 0);
    // A date cell: its parts, read only; TAB walks them, from the year to the next cell.
    EXPECT_EQ(dateViewer(d), "15/03/1999");
    EXPECT_EQ(datePartsClipped(d), "");
    HWND date = GetDlgItem(d, 305);
    for (int part = 301; part <= 303; ++part)
      EXPECT_TRUE(GetWindowLongPtrA(GetDlgItem(date, part), GWL_STYLE) & ES_READONLY) << part;
    PostMessageA(GetDlgItem(date, 301), WM_KEYDOWN, VK_TAB, 0);
    EXPECT_TRUE(eventually([&] { return focusOf(thread) == GetDlgItem(date, 302); })) << "the focus on the month";
    PostMessageA(GetDlgItem(date, 302), WM_KEYDOWN, VK_TAB, 0);
    EXPECT_TRUE(eventually([&] { return focusOf(thread) == GetDlgItem(date, 303); })) << "the focus on the year";
    EXPECT_EQ(cellaStrutturaCorrente(d), 1);
    PostMessageA(GetDlgItem(date, 303), WM_KEYDOWN, VK_TAB, 0);
    ASSERT_TRUE(eventually([&] { return cellaStrutturaCorrente(d) == 2; })) << "the cell after the date";
    // A multi-value cell lists its values under the cell.
    HWND values = GetDlgItem(d, 304);
    ASSERT_TRUE(values);
    EXPECT_EQ(SendMessageA(values, LB_GETCOUNT, 0, 0), 3);
    SendMessageA(d, 0xD08, 0, 0);
    EXPECT_EQ(viewerText(d), "1234567");
    EXPECT_FALSE(GetDlgItem(d, 304));
    for (int i = 3; i < 28; ++i) SendMessageA(d, 0xD08, 0, 0);
    EXPECT_EQ(cellaStrutturaCorrente(d), 0);

    // Five sub-fields: one column of scrolling, a beep past it; rows beep above the first.
    log.clear();
    SendMessageA(d, WM_HSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(headers(d), (std::vector<std::string>{"Data", "Voci", "Spesa", "Note"}));
    EXPECT_EQ(dateViewer(d), "15/03/1999");  // the viewer back on the first visible cell
    EXPECT_EQ(log.beeps(), 0);
    SendMessageA(d, WM_HSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(log.beeps(), 1);
    SendMessageA(d, WM_VSCROLL, SB_LINEUP, 0);
    EXPECT_EQ(log.beeps(), 2);
    SendMessageA(d, WM_VSCROLL, SB_LINEDOWN, 0);
    SendMessageA(d, WM_HSCROLL, SB_LINEUP, 0);
    EXPECT_EQ(viewerText(d), "legge");

    // Printed: the wide last column takes a band of its own, the same rows again.
    SendMessageA(d, WM_COMMAND, IDC_STRUCT_PRINT, 0);
    PostMessageA(d, WM_COMMAND, IDOK, 0);
  });
  EXPECT_EQ(result, 1);
  EXPECT_GE(pagesIn(kPrintFile), 2);
  EXPECT_TRUE(log.codes().empty()) << log.codes().front();
}

// The pixels of a picture of `dialog` whose colour hangs on when they were
// drawn: where two of its children overlap (the one painted last shows),
// under the caret of `thread` (it blinks), and the scroll bars (the system
// draws their arrows' state when it gets to it, and they draw no picture of
// themselves).
std::vector<bool> unsettledPixels(HWND dialog, DWORD thread, int width, int height) {
  std::vector<bool> unsettled(static_cast<size_t>(width) * static_cast<size_t>(height));
  const auto mark = [&](RECT r) {
    for (int y = std::max<LONG>(r.top, 0); y < std::min<LONG>(r.bottom, height); ++y)
      for (int x = std::max<LONG>(r.left, 0); x < std::min<LONG>(r.right, width); ++x)
        unsettled[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] = true;
  };
  std::vector<RECT> children;
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    if (!IsWindowVisible(c)) continue;
    RECT r{};
    GetWindowRect(c, &r);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    char kind[16] = {};
    GetClassNameA(c, kind, sizeof kind);
    if (lstrcmpiA(kind, "ScrollBar") == 0) mark(r);
    for (const RECT& other : children) {
      RECT both{};
      if (IntersectRect(&both, &r, &other)) mark(both);
    }
    children.push_back(r);
  }
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  if (GetGUIThreadInfo(thread, &info) && info.hwndCaret) {
    RECT caret = info.rcCaret;
    MapWindowPoints(info.hwndCaret, dialog, reinterpret_cast<POINT*>(&caret), 2);
    mark(caret);
  }
  return unsettled;
}

// Where two pictures of one window differ outside `unsettled`: "" when
// alike, else the number of differing pixels and their box.
std::string differences(const test::Picture& a, const test::Picture& b, const std::vector<bool>& unsettled) {
  if (a.width != b.width || a.height != b.height)
    return "sizes " + std::to_string(a.width) + "x" + std::to_string(a.height) + " and " + std::to_string(b.width) +
           "x" + std::to_string(b.height);
  int count = 0;
  RECT box{a.width, a.height, -1, -1};
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      if (a.at(x, y) == b.at(x, y) || unsettled[static_cast<size_t>(y) * static_cast<size_t>(a.width) + static_cast<size_t>(x)])
        continue;
      ++count;
      box = RECT{std::min<LONG>(box.left, x), std::min<LONG>(box.top, y), std::max<LONG>(box.right, x),
                 std::max<LONG>(box.bottom, y)};
    }
  }
  if (count == 0) return "";
  return std::to_string(count) + " pixels from (" + std::to_string(box.left) + ", " + std::to_string(box.top) +
         ") to (" + std::to_string(box.right) + ", " + std::to_string(box.bottom) + ")";
}

// In `picture` of `dialog`: the pixels of child `part`'s client area that
// are dark (text) and those that are black.
struct Ink {
  int dark = 0;
  int pixels = 0;
};
Ink inkIn(const test::Picture& picture, HWND dialog, HWND part) {
  RECT r{};
  GetClientRect(part, &r);
  MapWindowPoints(part, dialog, reinterpret_cast<POINT*>(&r), 2);
  Ink ink;
  for (int y = std::max<LONG>(r.top, 0); y < std::min<LONG>(r.bottom, picture.height); ++y) {
    for (int x = std::max<LONG>(r.left, 0); x < std::min<LONG>(r.right, picture.width); ++x) {
      const uint32_t p = picture.at(x, y);
      ++ink.pixels;
      if (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 3 * 0x60) ++ink.dark;
    }
  }
  return ink;
}

// The pictures the structure window draws of itself, taken at once after
// each Tab (and a scroll), are the ones it shows after a forced redraw: the
// grid, the headers, the viewer on its cell, the date's parts and slashes,
// the list of a multi-value cell. The date's parts carry their digits on
// white, not black.
TEST_F(RecordDialogs, TheStructureWindowDrawsItsPictureAfterEachTab) {
  const INT_PTR result = runStructure([&](DWORD thread) {
    HWND d = waitDialog(thread, IDC_STRUCT_HSCROLL);
    ASSERT_TRUE(d);
    const auto tab = [&] { PostMessageA(focusOf(thread), WM_KEYDOWN, VK_TAB, 0); };
    const auto datePart = [&](int id) { return GetDlgItem(GetDlgItem(d, 305), id); };
    struct Step {
      const char* name;
      std::function<void()> act;
      std::function<bool()> reached;
      std::vector<int> dateParts;  // the date parts whose digits the picture shows
    };
    const Step steps[] = {
        {"the first cell", [] {}, [&] { return viewerText(d) == "decret" && focusOf(thread) == GetDlgItem(d, 305); }, {}},
        {"Tab to the date", tab, [&] { return focusOf(thread) == datePart(301); }, {301, 302, 303}},
        {"Tab to the month", tab, [&] { return focusOf(thread) == datePart(302); }, {301, 302, 303}},
        {"Tab to the year", tab, [&] { return focusOf(thread) == datePart(303); }, {301, 302, 303}},
        {"Tab to the multi-value cell", tab, [&] { return cellaStrutturaCorrente(d) == 2 && GetDlgItem(d, 304); }, {}},
        {"Tab to the amount", tab, [&] { return viewerText(d) == "1234567"; }, {}},
        {"a column scrolled", [&] { PostMessageA(d, WM_HSCROLL, SB_LINEDOWN, 0); },
         [&] { return headers(d).front() == "Data" && !dateViewer(d).empty(); }, {301, 302, 303}},
    };
    for (const Step& step : steps) {
      step.act();
      ASSERT_TRUE(eventually(step.reached)) << step.name;
      // A step reached may still be filling a control (a multi-value cell's
      // list, on a loaded machine): the two pictures are taken again until
      // they agree, for a few seconds. A picture the window does not draw
      // after the Tab never agrees.
      test::Picture printed, painted;
      std::string differing;
      eventually(
          [&] {
            printed = test::printedPicture(d);
            painted = test::paintedPicture(d);
            differing = printed.width > 0
                            ? differences(printed, painted, unsettledPixels(d, thread, printed.width, printed.height))
                            : "no picture";
            return differing.empty();
          },
          5);
      ASSERT_GT(printed.width, 0) << step.name;
      for (int part : step.dateParts) {
        const Ink ink = inkIn(printed, d, datePart(part));
        EXPECT_GT(ink.dark, 0) << step.name << ": no digits in date part " << part;
        EXPECT_LT(ink.dark * 3, ink.pixels) << step.name << ": date part " << part << " dark";
      }
      EXPECT_EQ(differing, "") << step.name;
      if (const char* folder = std::getenv("TOLMERIS_PICTURES")) {
        const std::string file = std::string(folder) + "/" + language_ + "_structure_step" + std::to_string(&step - steps);
        test::writePicture(printed, file + "_printed.png");
        test::writePicture(painted, file + "_painted.png");
      }
    }
    PostMessageA(d, WM_COMMAND, IDOK, 0);
  });
  EXPECT_EQ(result, 1);
}

TEST_F(RecordDialogs, ADateCellWithoutItsPartsClosesTheStructureWindowWithQ088) {
  MessageLog log;
  ASSERT_TRUE(UnregisterClassA("EditStructClass", GetModuleHandleA(nullptr)));
  const INT_PTR result = runStructure([&](DWORD thread) {
    HWND d = waitDialog(thread, IDC_STRUCT_HSCROLL);
    ASSERT_TRUE(d);
    PostMessageA(d, 0xD08, 0, 0);  // on to the date cell
  });
  registerDateClasses();
  EXPECT_EQ(result, 1);
  const std::vector<std::string> codes = log.codes();
  EXPECT_EQ(std::count(codes.begin(), codes.end(), "Q088"), 1);
}

// How many pixels of `colour` the dialog shows in grid cell k.
int pixelsInCell(HWND dialog, int k, COLORREF colour) {
  RECT header{};
  GetWindowRect(GetDlgItem(dialog, IDC_STRUCT_HEADER_FIRST + k % 4), &header);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&header), 2);
  const int height = header.bottom - header.top;
  const int top = header.bottom + 1 + (k / 4) * height;
  HDC dc = GetDC(dialog);
  int count = 0;
  for (int y = top; y < top + height; ++y)
    for (int x = header.left; x < header.right; ++x) count += GetPixel(dc, x, y) == colour;
  ReleaseDC(dialog, dc);
  return count;
}

TEST_F(RecordDialogs, DocumentCellsShowTheirFilesPicture) {
  documents_ = true;
  start(kLanguages[0]);
  const COLORREF blue = RGB(0, 0, 255), red = RGB(255, 0, 0);
  const INT_PTR result = runStructure([&](DWORD thread) {
    HWND d = waitDialog(thread, IDC_STRUCT_HSCROLL);
    ASSERT_TRUE(d);
    SendMessageA(d, WM_HSCROLL, SB_LINEDOWN, 0);  // the documents in the last column
    ASSERT_TRUE(eventually([&] { return text(d, IDC_STRUCT_HEADER_FIRST + 3) == "Note"; }));
    UpdateWindow(d);
    // Row 1 a document of the word processor, row 2 none, row 3 another file.
    EXPECT_TRUE(eventually([&] { return pixelsInCell(d, 3, blue) > 0; })) << "the document's picture";
    EXPECT_EQ(pixelsInCell(d, 3, red), 0);
    EXPECT_EQ(pixelsInCell(d, 7, blue) + pixelsInCell(d, 7, red), 0);
    EXPECT_TRUE(eventually([&] { return pixelsInCell(d, 11, red) > 0; })) << "the other file's picture";
    EXPECT_EQ(pixelsInCell(d, 11, blue), 0);
    PostMessageA(d, WM_COMMAND, IDOK, 0);
  });
  EXPECT_EQ(result, 1);
}

TEST_F(RecordDialogs, TheRecordListPadsSortsSelectsAndNarrowsTheResult) {
  MessageLog log;
  std::vector<std::string> listed;
  std::vector<std::string> numbers, amounts, sorted;
  const INT_PTR chosen = runList(
      [&](HWND fields) {
        listed = test::listBoxLines(GetDlgItem(fields, IDC_LIST_FIELDS));
        choose(fields, {"Data", "Spesa"});
      },
      [&](HWND list) {
        numbers = column(list, 0);
        amounts = column(list, 2);
        clickColumn(list, 2);
        sorted = column(list, 0);
        select(list, 0);
        select(list, 1);
        PostMessageA(list, WM_COMMAND, IDOK, 0);
      });
  EXPECT_EQ(chosen, 1);
  // Neither the image nor the structure field can be a column.
  EXPECT_EQ(listed, (std::vector<std::string>{"Data", "Spesa", "Titolo"}));
  ASSERT_EQ(numbers.size(), static_cast<size_t>(kRecords));
  EXPECT_EQ(numbers.front(), "01");  // padded to the width of the next record number, 13
  EXPECT_EQ(numbers.back(), "12");
  EXPECT_EQ(amounts[0], "7.919");
  // The two smallest amounts, in the amounts' order.
  std::vector<std::pair<int64_t, int32_t>> byAmount;
  for (int r = 1; r <= kRecords; ++r) byAmount.push_back({(r * 7919) % 100000, r});
  std::sort(byAmount.begin(), byAmount.end());
  ASSERT_EQ(sorted.size(), numbers.size());
  for (size_t i = 0; i < sorted.size(); ++i) EXPECT_EQ(std::stoi(sorted[i]), byAmount[i].second) << i;
  std::vector<int32_t> narrowed{byAmount[0].second, byAmount[1].second};
  std::sort(narrowed.begin(), narrowed.end());
  EXPECT_EQ(result(), narrowed);
  EXPECT_TRUE(log.codes().empty()) << log.codes().front();

  // Select all and OK keeps the whole result; Annulla keeps it as it was.
  setResult({});
  EXPECT_EQ(runList([&](HWND fields) { choose(fields, {"Titolo"}); },
                    [&](HWND list) {
                      SendMessageA(GetDlgItem(list, IDC_LIST_SELECT_ALL), BM_CLICK, 0, 0);
                      PostMessageA(list, WM_COMMAND, IDOK, 0);
                    }),
            1);
  EXPECT_EQ(result().size(), static_cast<size_t>(kRecords));
  setResult({3, 5});
  EXPECT_EQ(runList([&](HWND fields) { choose(fields, {"Titolo"}); },
                    [&](HWND list) { PostMessageA(list, WM_COMMAND, IDCANCEL, 0); }),
            0);
  EXPECT_EQ(result(), (std::vector<int32_t>{3, 5}));

  // Esc pressed while the table fills (posted right behind the field
  // choice's OK, so it waits while the list is made) stops it with "Q070".
  log.clear();
  EXPECT_EQ(runList(
                [&](HWND fields) {
                  choose(fields, {"Titolo"});
                  PostThreadMessageA(GetWindowThreadProcessId(fields, nullptr), WM_KEYDOWN, VK_ESCAPE, 0);
                },
                nullptr),
            0);
  EXPECT_TRUE(eventually([&] { return log.codes() == std::vector<std::string>{"Q070"}; }));
  EXPECT_EQ(result(), (std::vector<int32_t>{3, 5}));
}

TEST_F(RecordDialogs, TheReportPrintsTheListOrRefusesColumnsWiderThanThePage) {
  MessageLog log;
  std::remove(kPrintFile);
  runList([&](HWND fields) { choose(fields, {"Data", "Spesa", "Titolo"}); },
          [&](HWND list) {
            const DWORD thread = GetWindowThreadProcessId(list, nullptr);
            PostMessageA(list, WM_COMMAND, IDC_LIST_PRINT, 0);
            HWND report = waitDialog(thread, IDC_REPORT_PRINTER);
            ASSERT_TRUE(report);
            EXPECT_EQ(text(report, IDC_REPORT_PRINTER), "Tolmeris PS");
            SendMessageA(GetDlgItem(report, IDC_REPORT_PAGE_NUMBERS), BM_CLICK, 0, 0);
            SendMessageA(GetDlgItem(report, IDC_REPORT_GRID), BM_CLICK, 0, 0);
            PostMessageA(report, WM_COMMAND, IDOK, 0);
            ASSERT_TRUE(eventually([&] { return !IsWindow(report); }));
            ASSERT_TRUE(eventually([&] { return IsWindowEnabled(list); }));
            // The printed widths kept in the column block: the screen's scaled to the printer.
            HWND view = GetDlgItem(list, IDC_LIST_VIEW);
            HDC screen = GetDC(view);
            const int sy = GetDeviceCaps(screen, LOGPIXELSY);
            ReleaseDC(view, screen);
            HDC printer = creaDCStampante("Tolmeris PS");
            ASSERT_TRUE(printer);
            const int py = GetDeviceCaps(printer, LOGPIXELSY);
            DeleteDC(printer);
            ASSERT_GT(py, sy);
            std::vector<int32_t> printed, expected;
            {
              win::Locked<const ColonnaLista> c(listColumns_);
              ASSERT_TRUE(c);
              ASSERT_EQ(c.get()[0].count, 3);
              for (int i = 0; i < 3; ++i) {
                printed.push_back(c.get()[i].printedWidth);
                expected.push_back(static_cast<int32_t>(SendMessageA(view, LVM_GETCOLUMNWIDTH, i, 0) * py / sy));
              }
            }
            EXPECT_EQ(printed, expected);
            // A column wider than any page: the message, nothing printed.
            SendMessageA(GetDlgItem(list, IDC_LIST_VIEW), LVM_SETCOLUMNWIDTH, 1, 5000);
            PostMessageA(list, WM_COMMAND, IDC_LIST_PRINT, 0);
            report = waitDialog(thread, IDC_REPORT_PRINTER);
            ASSERT_TRUE(report);
            PostMessageA(report, WM_COMMAND, IDOK, 0);
            EXPECT_TRUE(eventually([&] { return log.boxes().size() == 1; }));
            PostMessageA(list, WM_COMMAND, IDCANCEL, 0);
          });
  EXPECT_EQ(pagesIn(kPrintFile), 1);
  ASSERT_EQ(log.boxes().size(), 1u);
  EXPECT_EQ(log.boxes()[0], "Le dimensioni delle colonne sono troppo grandi per la larghezza della pagina.");
}

// Pictures of the structure window, the field choice, the record list and
// the report dialog in the three languages (TOLMERIS_PICTURES names the
// folder; TOLMERIS_PICTURE_LANGUAGE, "ita", "ing" or "gre", only one of them,
// for a run whose code page fits it).
TEST_F(RecordDialogs, DISABLED_Pictures) {
  const char* only = std::getenv("TOLMERIS_PICTURE_LANGUAGE");
  for (const Language& language : kLanguages) {
    if (only && std::string(only) != language.name) continue;
    start(language);
    runList(
        [&](HWND fields) {
          picture(fields, "field_choice");
          choose(fields, {"Data", "Spesa", "Titolo"});
        },
        [&](HWND list) {
          clickColumn(list, 2);
          picture(list, "record_list");
          const DWORD thread = GetWindowThreadProcessId(list, nullptr);
          PostMessageA(list, WM_COMMAND, IDC_LIST_PRINT, 0);
          HWND report = waitDialog(thread, IDC_REPORT_PRINTER);
          ASSERT_TRUE(report);
          picture(report, "report_dialog");
          PostMessageA(report, WM_COMMAND, IDCANCEL, 0);
          ASSERT_TRUE(eventually([&] { return !IsWindow(report); }));
          PostMessageA(list, WM_COMMAND, IDCANCEL, 0);
        });
    runStructure([&](DWORD thread) {
      HWND d = waitDialog(thread, IDC_STRUCT_HSCROLL);
      ASSERT_TRUE(d);
      // Taken at once after each Tab: the window's own drawing.
      const auto tab = [&] { PostMessageA(focusOf(thread), WM_KEYDOWN, VK_TAB, 0); };
      ASSERT_TRUE(eventually([&] { return focusOf(thread) == GetDlgItem(d, 305); }));
      tab();
      ASSERT_TRUE(eventually([&] { return !dateViewer(d).empty() && focusOf(thread) == GetDlgItem(GetDlgItem(d, 305), 301); }));
      EXPECT_EQ(datePartsClipped(d), "") << language.name;
      picture(d, "structure_date", true);
      for (int part = 302; part <= 303; ++part) {
        tab();
        ASSERT_TRUE(eventually([&] { return focusOf(thread) == GetDlgItem(GetDlgItem(d, 305), part); }));
      }
      tab();
      ASSERT_TRUE(eventually([&] { return cellaStrutturaCorrente(d) == 2 && GetDlgItem(d, 304); }));
      picture(d, "structure_window", true);
      PostMessageA(d, WM_COMMAND, IDOK, 0);
    });
  }
}

}  // namespace
}  // namespace tolmeris::display
