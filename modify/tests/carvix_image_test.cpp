// The image field of the modification window, in carvix.dll bound by name
// on a database made by the test whose record names pictures the test
// writes: the walk through the list and its store on saving (fimg.ind and
// the record's entry), the tools, the name dialogs, damaged pictures.
#include <windows.h>
// These need windows.h before them.
#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "database_builder.h"
#include "picture_files.h"
#include "test_support.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/field_types.h"
#include "tolmeris/notelk.h"
#include "tolmeris/paths.h"
#include "tolmeris/record_immagine.h"
#include "tolmeris/record_store.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/win32_file_system.h"
#include "win_test_support.h"

using namespace tolmeris;

namespace {

constexpr int kCode = 7;
constexpr int kImageBox = 102;  // the image field's box (field 2)
using PFN_ModificaProc = LONG(WINAPI*)(HWND, HGLOBAL);

bool waitFor(const std::function<bool()>& done, int tries = 1000) {
  for (int i = 0; i < tries; ++i) {
    if (done()) return true;
    Sleep(20);
  }
  return done();
}

std::string textOf(HWND w) {
  char text[512] = {};
  GetWindowTextA(w, text, sizeof text);
  return text;
}

HWND childOfClass(HWND parent, const char* cls) {
  return parent ? FindWindowExA(parent, nullptr, cls, nullptr) : nullptr;
}

// A dialog of the program over the frame, other than `besides`.
HWND openDialog(HWND frame, HWND besides = nullptr) {
  struct Find {
    HWND frame, besides, found;
  } find{frame, besides, nullptr};
  EnumThreadWindows(
      GetWindowThreadProcessId(frame, nullptr),
      [](HWND w, LPARAM data) CALLBACK -> BOOL {
        auto* f = reinterpret_cast<Find*>(data);
        char name[16] = {};
        GetClassNameA(w, name, sizeof name);
        if (w == f->frame || w == f->besides || !IsWindowVisible(w) || std::string(name) != "#32770") return TRUE;
        f->found = w;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&find));
  return find.found;
}

std::vector<std::string> temporaryFiles() {
  char folder[MAX_PATH] = {};
  GetTempPathA(sizeof folder, folder);
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  HANDLE h = FindFirstFileA((std::string(folder) + "*").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    names.push_back(found.cFileName);
  } while (FindNextFileA(h, &found));
  FindClose(h);
  std::sort(names.begin(), names.end());
  return names;
}

// The image field window's parts.
struct Field {
  HWND window = nullptr, nameBox = nullptr, view = nullptr, count = nullptr, toolbar = nullptr;
  explicit Field(HWND record) {
    window = record ? GetDlgItem(record, kImageBox) : nullptr;
    nameBox = childOfClass(window, "EditModClass");
    view = childOfClass(window, "ImgMClass");
    toolbar = childOfClass(window, TOOLBARCLASSNAMEA);
    count = window ? GetDlgItem(window, IDC_IMAGE_COUNT) : nullptr;
  }
  bool showsPicture() const { return view && GetWindowLongPtrA(view, 0) != 0; }
  void command(int id) const { SendMessageA(window, WM_COMMAND, id, 0); }
};

class CarvixImage : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = LoadLibraryA("carvix.dll");
    ASSERT_TRUE(module_);
    modifica_ = reinterpret_cast<PFN_ModificaProc>(reinterpret_cast<void*>(GetProcAddress(module_, "ModificaProc")));
    ASSERT_TRUE(modifica_);
    // Two pictures told apart by their colours and sizes: black and green halves.
    test::writeBytes(picture("a.bmp"), test::bmpFile(300, 200, [](int x, int) {
                       return x < 150 ? RGB(0, 0, 0) : RGB(0, 200, 0);
                     }));
    test::writeBytes(picture("b.bmp"), test::bmpFile(60, 40, [](int, int y) {
                       return y < 20 ? RGB(200, 0, 0) : RGB(0, 0, 200);
                     }));
    test::writeBytes(picture("c.png"), test::kPng3x2);
    test::writeFile(picture("bad.bmp"), "BM this is no picture at all");
  }

  void TearDown() override {
    if (session_) {
      win::Locked<SessioneDB> s(session_->handle());
      if (s->fieldTable) GlobalFree(s->fieldTable);
      if (s->layout) GlobalFree(s->layout);
      s->fieldTable = s->layout = nullptr;
    }
    session_.reset();
    if (resources_) FreeLibrary(resources_);
    if (module_) FreeLibrary(module_);
  }

  std::string picture(const char* name) { return dir_.file(name); }

  // The database: a title and an image field whose box is large enough for
  // its toolbar, picture and name box; record 1 names `images`.
  void open(const std::string& images, const char* resourceSet = "pelith.dll", int32_t language = kLanguageItalian) {
    test::FixtureDatabase db;
    db.code = kCode;
    db.name = "Atti";
    db.fields = {test::field(1, "Titolo", "TIT", kFullText, 20), test::field(2, "Immagini", "IMM", kImage, 240)};
    db.records = {{{"Legge quadro", images}}};
    test::writeFixtureDatabase(dir_.path(), db);
    definition::Definition d = test::fixtureDefinition(db);
    for (auto& item : d.layout->items) {
      if (item.kind != kImage) continue;
      item.width = 360;
      item.height = 260;
    }
    test::writeFile(databaseFileName(dir_.path(), kCode, "fdef.def"), definition::writeDefinition(d));
    session_ = std::make_unique<test::Session>();
    session_->setDatabaseRoot(dir_.path());
    session_->setLocalRoot(dir_.file("local"));
    session_->setDatabaseCode(kCode);
    session_->setLanguage(language);
    resources_ = LoadLibraryA(resourceSet);
    ASSERT_TRUE(resources_);
    {
      win::Locked<SessioneDB> s(session_->handle());
      s->resourceLibrary = resources_;
      s->recordInHand = 1;
      std::snprintf(s->profileName, sizeof s->profileName, "Administrator");
      std::snprintf(s->databaseName, sizeof s->databaseName, "Atti");
    }
    initLib(nullptr, GetModuleHandleA(nullptr), session_->handle());
    ASSERT_EQ(leggiInfo(nullptr, session_->handle()), 1);
    // The texts of the messages, for the one the replace dialog shows.
    for (const char* texts : {"fmsgita.fus", "fmsging.fus", "fmsggre.fus"})
      test::writeFile(systemFileName(dir_.path(), texts), test::readFile(test::builtSystemFile(texts)));
    ASSERT_GT(CaricaTabella(nullptr, session_->handle()), 0);
  }

  // Runs ModificaProc with `script` driving it from another thread, given
  // the frame and the image field (whose first picture is loaded by then).
  LONG run(const std::function<void(HWND frame, HWND record, const Field& field)>& script) {
    std::atomic<bool> returned{false};
    std::thread driver([&] {
      HWND frame = nullptr;
      waitFor([&] {
        frame = test::findOwnWindow(caption_.c_str());
        return returned || (frame && IsWindowVisible(frame));
      });
      HWND record = !returned && frame ? FindWindowExA(frame, nullptr, "ChildModClass", nullptr) : nullptr;
      waitFor([&] { return returned || (record && GetDlgItem(record, kImageBox)); });
      Sleep(200);
      script(frame, record, Field(record));
      for (int i = 0; i < 4 && frame && IsWindow(frame); ++i) {
        if (HWND d = openDialog(frame)) PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
        Sleep(200);
      }
      if (frame && IsWindow(frame)) PostMessageA(frame, WM_COMMAND, IDCANCEL, 0);
    });
    const LONG result = modifica_(nullptr, session_->handle());
    returned = true;
    driver.join();
    return result;
  }

  static std::string fileBytes(const std::string& path) {
    return GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES ? std::string() : test::readFile(path);
  }

  test::TempDir dir_;
  std::unique_ptr<test::Session> session_;
  HMODULE module_ = nullptr;
  HMODULE resources_ = nullptr;
  PFN_ModificaProc modifica_ = nullptr;
  std::string caption_ = "Tolmeris - Modifica record";
};

TEST(CarvixImageLoad, ExportsTheImageFieldsProcedures) {
  HMODULE module = LoadLibraryA("carvix.dll");
  ASSERT_TRUE(module);
  for (const char* name : {"ImgModWndProc", "ModImgProc", "NomeImgProc", "NuovoNomeImgProc"})
    EXPECT_TRUE(GetProcAddress(module, name)) << name;
  // The field's strip: five 16 x 16 pictures; the tools' strip the same.
  for (int id : {IDB_IMAGE_STRIP, IDB_MOD_TOOLS_STRIP}) {
    HBITMAP strip = LoadBitmapA(module, MAKEINTRESOURCEA(id));
    BITMAP info{};
    EXPECT_TRUE(strip && GetObjectA(strip, sizeof info, &info)) << id;
    EXPECT_EQ(info.bmWidth, 80) << id;
    if (strip) DeleteObject(strip);
  }
  FreeLibrary(module);
}

// The walk through the list, step by step, and the list saved with the record.
TEST_F(CarvixImage, PagesEditsAndSavesTheListOfPictures) {
  const std::string a = picture("a.bmp"), b = picture("b.bmp"), c = picture("c.png");
  open(a + "|" + b);
  test::MessageLog log;
  struct Step {
    const char* what;
    int command;        // sent to the field after typing
    const char* typed;  // nullptr: the box as it is
    std::string box;    // the name box after the step
    const char* count;
    bool picture;
    int beeps;
  };
  const std::vector<Step> steps = {
      {"previous on the first beeps", IDC_IMAGE_PREVIOUS, nullptr, a, "2", true, 1},
      {"next", IDC_IMAGE_NEXT, nullptr, b, "2", true, 0},
      {"next on the last: a new image's place", IDC_IMAGE_NEXT, nullptr, "", "2", false, 0},
      {"next with nothing typed there beeps", IDC_IMAGE_NEXT, nullptr, "", "2", false, 1},
      {"a name typed there and next: appended", IDC_IMAGE_NEXT, c.c_str(), "", "3", false, 0},
      {"previous from there: the appended one", IDC_IMAGE_PREVIOUS, nullptr, c, "3", true, 0},
      {"a reserved character refused", IDC_IMAGE_NEXT, "x|y.bmp", "x|y.bmp", "3", true, 0},
      {"an emptied box and next removes it", IDC_IMAGE_NEXT, "", "", "2", false, 0},
      {"previous: the one before", IDC_IMAGE_PREVIOUS, nullptr, b, "2", true, 0},
      {"delete: none after it", IDC_IMAGE_DELETE, nullptr, "", "1", false, 0},
      {"delete with no current image beeps", IDC_IMAGE_DELETE, nullptr, "", "1", false, 1},
  };
  struct Seen {
    std::string box, count;
    bool picture = false;
    int beeps = 0;
  };
  std::vector<Seen> seen;
  Seen first;
  const LONG result = run([&](HWND frame, HWND record, const Field& field) {
    ASSERT_TRUE(field.window && field.nameBox && field.view && field.count && field.toolbar);
    first = {textOf(field.nameBox), textOf(field.count), field.showsPicture(), log.beeps()};
    for (const Step& s : steps) {
      const int beeps = log.beeps();
      if (s.typed) SetWindowTextA(field.nameBox, s.typed);
      field.command(s.command);
      seen.push_back({textOf(field.nameBox), textOf(field.count), field.showsPicture(), log.beeps() - beeps});
    }
    // Saved: the list as it stands, a.bmp alone.
    PostMessageA(record, WM_COMMAND, 228, 0);
    waitFor([&] { return !IsWindow(frame); });
  });
  EXPECT_EQ(first.box, a);
  EXPECT_EQ(first.count, "2");
  EXPECT_TRUE(first.picture);
  ASSERT_EQ(seen.size(), steps.size());
  for (size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(seen[i].box, steps[i].box) << steps[i].what;
    EXPECT_EQ(seen[i].count, steps[i].count) << steps[i].what;
    EXPECT_EQ(seen[i].picture, steps[i].picture) << steps[i].what;
    EXPECT_EQ(seen[i].beeps, steps[i].beeps) << steps[i].what << ::testing::PrintToString(log.lines());
  }
  const std::vector<std::string> codes = log.codes();
  EXPECT_EQ(std::count(codes.begin(), codes.end(), "E046"), 1) << ::testing::PrintToString(log.lines());
  EXPECT_EQ(result, 1);
  // The record's entry points at its one name, appended to fimg.ind.
  records::RecordPnt entry;
  {
    auto pnt = win::win32FileSystem().open(databaseFileName(dir_.path(), kCode, records::kPntFile), OpenMode::read,
                                           Share::read);
    ASSERT_TRUE(pnt);
    ASSERT_EQ(records::readEntry(*pnt, 1, &entry), records::TextStatus::ok);
  }
  EXPECT_EQ(entry.imageCount, 1);
  const std::string images = fileBytes(databaseFileName(dir_.path(), kCode, "fimg.ind"));
  ASSERT_GE(entry.imageOffset, 0);
  EXPECT_EQ(images.substr(static_cast<size_t>(entry.imageOffset)), a + "\r\n");
}

// Zoom out to the beep, flips that come back, lines and pages of scrolling.
TEST_F(CarvixImage, ToolsZoomFlipAndScrollTheShownPicture) {
  open(picture("a.bmp"));
  test::MessageLog log;
  int zoomOutBeeps = -1, flipOnceDiffers = -1, flipTwiceSame = -1, lineMoves = -1, pageMoves = -1, upBeeps = -1;
  int acrossPageMoves = -1;
  bool toolsOpened = false, closed = false;
  run([&](HWND frame, HWND, const Field& field) {
    PostMessageA(field.window, WM_COMMAND, IDC_IMAGE_TOOLS, 0);
    HWND tools = nullptr;
    toolsOpened = waitFor([&] { return (tools = openDialog(frame)) != nullptr; });
    if (!tools) return;
    Sleep(1000);  // maximised, its view sized
    HWND view = GetDlgItem(tools, IDC_MOD_TOOLS_VIEW);
    const auto shot = [&] {
      RECT r{};
      GetClientRect(view, &r);
      test::Surface s(r.right, r.bottom);
      SendMessageA(view, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(s.dc()), PRF_CLIENT);
      std::vector<COLORREF> pixels;
      for (int y = 0; y < s.height(); y += 7)
        for (int x = 0; x < s.width(); x += 7) pixels.push_back(s.at(x, y));
      return pixels;
    };
    const auto tool = [&](int id) { SendMessageA(tools, WM_COMMAND, id, 0); };
    // From the natural size, three steps out show 10 %; a fourth would reach 0.
    int beeps = log.beeps();
    for (int i = 0; i < 3; ++i) tool(IDC_MOD_TOOLS_ZOOM_OUT);
    const int afterThree = log.beeps() - beeps;
    tool(IDC_MOD_TOOLS_ZOOM_OUT);
    zoomOutBeeps = afterThree * 10 + (log.beeps() - beeps - afterThree);
    for (int i = 0; i < 3; ++i) tool(IDC_MOD_TOOLS_ZOOM_IN);
    const std::vector<COLORREF> before = shot();
    tool(IDC_MOD_TOOLS_FLIP_HORIZONTAL);
    flipOnceDiffers = shot() != before;
    tool(IDC_MOD_TOOLS_FLIP_HORIZONTAL);
    flipTwiceSame = shot() == before;
    // Zoomed in until the picture passes the view: the bars scroll.
    for (int i = 0; i < 40; ++i) tool(IDC_MOD_TOOLS_ZOOM_IN);
    beeps = log.beeps();
    SendMessageA(view, WM_VSCROLL, SB_LINEUP, 0);
    upBeeps = log.beeps() - beeps;
    SendMessageA(view, WM_VSCROLL, SB_LINEDOWN, 0);
    lineMoves = GetScrollPos(view, SB_VERT);
    SendMessageA(view, WM_VSCROLL, SB_PAGEDOWN, 0);
    RECT client{};
    GetClientRect(view, &client);
    pageMoves = GetScrollPos(view, SB_VERT) - lineMoves - (client.bottom - GetSystemMetrics(SM_CYHSCROLL) - 30);
    // Across, a page is the client's width less the bar and 30 pixels too.
    SendMessageA(view, WM_HSCROLL, SB_PAGEDOWN, 0);
    acrossPageMoves = GetScrollPos(view, SB_HORZ) - (client.right - GetSystemMetrics(SM_CXVSCROLL) - 30);
    PostMessageA(tools, WM_COMMAND, IDC_MOD_TOOLS_CLOSE, 0);
    closed = waitFor([&] { return !IsWindow(tools); });
  });
  EXPECT_TRUE(toolsOpened);
  EXPECT_EQ(zoomOutBeeps, 1);  // none in three steps, one at the fourth
  EXPECT_EQ(flipOnceDiffers, 1);
  EXPECT_EQ(flipTwiceSame, 1);
  EXPECT_EQ(upBeeps, 1);
  EXPECT_EQ(lineMoves, 20);
  EXPECT_EQ(pageMoves, 0);
  EXPECT_EQ(acrossPageMoves, 0);
  EXPECT_TRUE(closed);
}

// A scanned picture saved under a name: a free name is written, an existing
// one asks for another (the message names it), Cancel writes nothing.
TEST_F(CarvixImage, NamesAScannedPictureWithoutOverwriting) {
  const std::string a = picture("a.bmp");
  open(a);
  test::MessageLog log;
  const std::string before = fileBytes(a);
  const std::string fresh = picture("scan.png"), other = picture("other.png");
  std::string askedText, replaceMessage, replaceProposed, boxAfterCancel, boxAfterSave, countAfterSave;
  bool cancelledEmptied = false, pagelessAsked = false;
  std::string boxAfterPageless;
  const auto scanned = [] {
    const std::vector<uint8_t> file = test::bmpFile(40, 30, [](int x, int) { return x < 20 ? RGB(255, 0, 0) : RGB(0, 0, 255); });
    HGLOBAL dib = GlobalAlloc(GMEM_MOVEABLE, file.size() - 14);
    std::copy(file.begin() + 14, file.end(), static_cast<uint8_t*>(GlobalLock(dib)));
    GlobalUnlock(dib);
    return dib;
  };
  // Names the scanned picture `first` and, when the other dialog opens, `second` (nullptr: Cancel).
  const auto name = [&](HWND frame, const Field& field, const std::string& first, const char* second) {
    SendMessageA(field.view, 0x400, reinterpret_cast<WPARAM>(scanned()), 0);
    PostMessageA(field.view, 0x401, 0, 0);
    HWND asked = nullptr;
    if (!waitFor([&] { return (asked = openDialog(frame)) != nullptr; })) return;
    askedText = textOf(asked);
    SetDlgItemTextA(asked, IDC_IMAGE_NAME, first.c_str());
    PostMessageA(asked, WM_COMMAND, IDOK, 0);
    waitFor([&] { return !IsWindow(asked); });
    if (second && std::string(second) == "-") {
      waitFor([&] { return textOf(field.nameBox) == first; });
      Sleep(200);
      return;
    }
    HWND replace = nullptr;
    if (!waitFor([&] { return (replace = openDialog(frame)) != nullptr; }, 100)) return;
    replaceMessage = textOf(GetDlgItem(replace, IDC_IMAGE_NAME_MESSAGE));
    replaceProposed = textOf(GetDlgItem(replace, IDC_IMAGE_NAME));
    if (second) {
      SetDlgItemTextA(replace, IDC_IMAGE_NAME, second);
      PostMessageA(replace, WM_COMMAND, IDOK, 0);
    } else {
      PostMessageA(replace, WM_COMMAND, IDCANCEL, 0);
    }
    waitFor([&] { return !IsWindow(replace); });
    Sleep(200);
  };
  run([&](HWND frame, HWND, const Field& field) {
    field.command(IDC_IMAGE_NEXT);  // the place of a new image
    name(frame, field, a, nullptr);
    boxAfterCancel = textOf(field.nameBox);
    cancelledEmptied = !field.showsPicture();
    name(frame, field, a, other.c_str());
    field.command(IDC_IMAGE_NEXT);  // past the named one: the next is appended
    name(frame, field, fresh, "-");
    boxAfterSave = textOf(field.nameBox);
    countAfterSave = textOf(field.count);
    // A scan that ends without a page (cancelled at the source) names
    // nothing: the picture on show keeps its name.
    PostMessageA(field.view, 0x401, 0, 0);
    HWND asked = nullptr;
    pagelessAsked = waitFor([&] { return (asked = openDialog(frame)) != nullptr; }, 50);
    if (pagelessAsked) PostMessageA(asked, WM_COMMAND, IDCANCEL, 0);
    Sleep(200);
    boxAfterPageless = textOf(field.nameBox);
  });
  EXPECT_FALSE(pagelessAsked);
  EXPECT_EQ(boxAfterPageless, fresh);
  EXPECT_EQ(askedText, "Tolmeris - Nome immagine");
  // The message of "E020" naming the file, not the name alone.
  EXPECT_NE(replaceMessage.find(a), std::string::npos) << replaceMessage;
  EXPECT_GT(replaceMessage.size(), a.size() + 10) << replaceMessage;
  EXPECT_EQ(replaceProposed, a);
  EXPECT_EQ(boxAfterCancel, "");
  EXPECT_TRUE(cancelledEmptied);
  EXPECT_EQ(fileBytes(a), before);  // never overwritten
  // Both new names hold the picture as PNG files.
  for (const std::string& written : {other, fresh}) EXPECT_EQ(fileBytes(written).substr(1, 3), "PNG") << written;
  EXPECT_EQ(boxAfterSave, fresh);
  EXPECT_EQ(countAfterSave, "3");
  // Nothing failed on the way (the message of the other dialog aside).
  std::vector<std::string> codes = log.codes();
  codes.erase(std::remove(codes.begin(), codes.end(), "E020"), codes.end());
  EXPECT_TRUE(codes.empty()) << ::testing::PrintToString(log.lines());
}

// A damaged picture: quietly empty (a beep) as the field opens, "F002" with
// its name when shown on request; nothing is left in the temporary folder.
TEST_F(CarvixImage, ADamagedPictureLeavesTheViewEmpty) {
  const std::string bad = picture("bad.bmp");
  open(bad + "|" + picture("b.bmp"));
  test::MessageLog log;
  const std::vector<std::string> temporary = temporaryFiles();
  bool emptyAtStart = false, emptyOnRequest = false, nextShown = false;
  std::vector<std::string> codesAtStart;
  run([&](HWND, HWND, const Field& field) {
    emptyAtStart = !field.showsPicture() && textOf(field.nameBox) == bad;
    codesAtStart = log.codes();
    field.command(IDC_IMAGE_FIRST);
    emptyOnRequest = !field.showsPicture();
    field.command(IDC_IMAGE_NEXT);
    nextShown = field.showsPicture();
  });
  EXPECT_TRUE(emptyAtStart);
  EXPECT_TRUE(codesAtStart.empty());
  EXPECT_TRUE(emptyOnRequest);
  EXPECT_TRUE(nextShown);
  const std::vector<std::string> lines = log.lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "code\tF002\t" + bad + "\t"), lines.end())
      << ::testing::PrintToString(lines);
  EXPECT_EQ(temporaryFiles(), temporary);
}

// Not a test: pictures of the image field, its tools and both name dialogs.
// Run carvix_image_test --gtest_also_run_disabled_tests --gtest_filter='*DISABLED_*'
// with TOLMERIS_PICTURES set to a folder of the machine that runs Wine and
// TOLMERIS_PICTURE_LANGUAGE to Italiano, Inglese or Greco (TOLMERIS_LANGUAGE
// the same); it saves <language>_<name>.png there.
TEST_F(CarvixImage, DISABLED_ImageFieldPictures) {
  const char* folder = std::getenv("TOLMERIS_PICTURES");
  ASSERT_TRUE(folder);
  const char* chosen = std::getenv("TOLMERIS_PICTURE_LANGUAGE");
  const std::string language = chosen ? chosen : "Italiano";
  const bool english = language == "Inglese", greek = language == "Greco";
  if (english) caption_ = "Tolmeris - Modify record";
  if (greek) caption_ = "Tolmeris - \xD4\xF1\xEF\xF0\xEF\xF0\xEF\xDF\xE7\xF3\xE7 \xE5\xE3\xE3\xF1\xE1\xF6\xDE\xF2";
  open(picture("a.bmp") + "|" + picture("b.bmp"), english ? "sanvith.dll" : greek ? "morvith.dll" : "pelith.dll",
       english ? kLanguageEnglish : greek ? kLanguageGreek : kLanguageItalian);
  test::MessageLog log;
  const auto shoot = [&](HWND window, const char* name) {
    const std::string file = std::string(folder) + "/" + language + "_" + name + ".png";
    std::string seen = "Z:" + file;
    std::replace(seen.begin(), seen.end(), '/', '\\');
    DeleteFileA(seen.c_str());
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    Sleep(500);
    test::savePicture(window, file);
    EXPECT_TRUE(waitFor([&] { return GetFileAttributesA(seen.c_str()) != INVALID_FILE_ATTRIBUTES; })) << name;
    Sleep(500);
  };
  run([&](HWND frame, HWND, const Field& field) {
    // The tip of the next button, shown as the pointer rests on it.
    RECT button{};
    SendMessageA(field.toolbar, TB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&button));
    POINT at{(button.left + button.right) / 2, (button.top + button.bottom) / 2};
    ClientToScreen(field.toolbar, &at);
    SetCursorPos(at.x, at.y);
    Sleep(1500);
    shoot(frame, "ImageField");
    PostMessageA(field.window, WM_COMMAND, IDC_IMAGE_TOOLS, 0);
    HWND tools = nullptr;
    if (waitFor([&] { return (tools = openDialog(frame)) != nullptr; })) {
      for (int i = 0; i < 2; ++i) SendMessageA(tools, WM_COMMAND, IDC_MOD_TOOLS_ZOOM_IN, 0);
      SendMessageA(tools, WM_COMMAND, IDC_MOD_TOOLS_FLIP_VERTICAL, 0);
      shoot(tools, "ModifImgProc");
      PostMessageA(tools, WM_COMMAND, IDC_MOD_TOOLS_CLOSE, 0);
      waitFor([&] { return !IsWindow(tools); });
    }
    field.command(IDC_IMAGE_NEXT);
    field.command(IDC_IMAGE_NEXT);
    const std::vector<uint8_t> file = test::bmpFile(40, 30, [](int x, int) { return x < 20 ? RGB(255, 0, 0) : RGB(0, 0, 255); });
    HGLOBAL dib = GlobalAlloc(GMEM_MOVEABLE, file.size() - 14);
    std::copy(file.begin() + 14, file.end(), static_cast<uint8_t*>(GlobalLock(dib)));
    GlobalUnlock(dib);
    SendMessageA(field.view, 0x400, reinterpret_cast<WPARAM>(dib), 0);
    PostMessageA(field.view, 0x401, 0, 0);
    HWND asked = nullptr;
    if (waitFor([&] { return (asked = openDialog(frame)) != nullptr; })) {
      SetDlgItemTextA(asked, IDC_IMAGE_NAME, picture("a.bmp").c_str());
      shoot(asked, "NomeImgProc");
      PostMessageA(asked, WM_COMMAND, IDOK, 0);
      waitFor([&] { return !IsWindow(asked); });
      HWND replace = nullptr;
      if (waitFor([&] { return (replace = openDialog(frame)) != nullptr; })) {
        shoot(replace, "NuovoNomeImgProc");
        PostMessageA(replace, WM_COMMAND, IDCANCEL, 0);
        waitFor([&] { return !IsWindow(replace); });
      }
    }
  });
}

}  // namespace
