// The image field of the entry form under Wine: its list of names walked and
// edited through the toolbar's commands, the store of a save, pictures
// dropped and scanned, the naming of new pictures with its dialogs, and the
// tools.
#include "entry_test_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "image_field.h"
#include "tolmeris/entry/image_naming.h"
#include "tolmeris/gear32sd.h"
#include "tolmeris/notelk.h"
#include "tolmeris/record_immagine.h"
#include "tolmeris/win/dialog.h"

namespace tolmeris::entry {
namespace {

// A 24-bit packed bitmap of `width` x `height` in one colour (blue, green,
// red), in a movable block as a scanner hands it over.
HGLOBAL packedBitmap(int width, int height, uint8_t b, uint8_t g, uint8_t r) {
  const size_t stride = (size_t(width) * 3 + 3) & ~size_t{3};
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(BITMAPINFOHEADER) + stride * size_t(height));
  auto* header = static_cast<BITMAPINFOHEADER*>(GlobalLock(block));
  header->biSize = sizeof *header;
  header->biWidth = width;
  header->biHeight = height;
  header->biPlanes = 1;
  header->biBitCount = 24;
  header->biCompression = BI_RGB;
  header->biSizeImage = static_cast<DWORD>(stride * size_t(height));
  auto* rows = reinterpret_cast<uint8_t*>(header + 1);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = rows + size_t(y) * stride + size_t(x) * 3;
      p[0] = b;
      p[1] = g;
      p[2] = r;
    }
  GlobalUnlock(block);
  return block;
}

// A picture file of one colour, in the format its extension names.
void writePicture(const std::string& file, int width, int height, uint8_t shade) {
  const std::string bmp = file + ".src.bmp";
  HGLOBAL bitmap = packedBitmap(width, height, shade, uint8_t(255 - shade), 40);
  auto* header = static_cast<uint8_t*>(GlobalLock(bitmap));
  const size_t size = GlobalSize(bitmap);
  BITMAPFILEHEADER head{};
  head.bfType = 0x4D42;
  head.bfOffBits = sizeof head + sizeof(BITMAPINFOHEADER);
  head.bfSize = static_cast<DWORD>(sizeof head + size);
  std::string bytes(reinterpret_cast<const char*>(&head), sizeof head);
  bytes.append(reinterpret_cast<const char*>(header), size);
  GlobalUnlock(bitmap);
  GlobalFree(bitmap);
  test::writeFile(bmp, bytes);
  LONG image = -1;
  ASSERT_EQ(gearLoad(bmp.c_str(), &image), 0);
  ASSERT_EQ(gearSave(image, file.c_str(), 0), 0) << file;
  gearFree(image);
  DeleteFileA(bmp.c_str());
}

// Answers the next modal dialog of this thread that holds control `control`:
// notes its caption and texts, lets `act` fill it, then presses `button`.
class DialogAnswer {
 public:
  DialogAnswer(int control, int button, std::function<void(HWND)> act = {})
      : control_(control), button_(button), act_(std::move(act)) {
    current_ = this;
    timer_ = SetTimer(nullptr, 0, 50, tick);
  }
  ~DialogAnswer() {
    KillTimer(nullptr, timer_);
    current_ = nullptr;
  }
  bool seen() const { return seen_; }
  const std::string& caption() const { return caption_; }
  std::string oldName, newName;

 private:
  static void CALLBACK tick(HWND, UINT, UINT_PTR, DWORD) {
    DialogAnswer* self = current_;
    if (!self || self->seen_) return;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND w, LPARAM p) CALLBACK -> BOOL {
          auto* a = reinterpret_cast<DialogAnswer*>(p);
          if (!IsWindowVisible(w) || !GetDlgItem(w, a->control_)) return TRUE;
          a->seen_ = true;
          char text[256] = {};
          GetWindowTextA(w, text, sizeof text);
          a->caption_ = text;
          a->oldName = win::controlText(w, IDC_IMAGE_OLD_NAME);
          a->newName = win::controlText(w, IDC_IMAGE_NEW_NAME);
          if (a->act_) a->act_(w);
          if (a->button_) PostMessageA(w, WM_COMMAND, a->button_, 0);
          return FALSE;
        },
        reinterpret_cast<LPARAM>(self));
  }

  static inline DialogAnswer* current_ = nullptr;
  int control_, button_;
  std::function<void(HWND)> act_;
  UINT_PTR timer_ = 0;
  bool seen_ = false;
  std::string caption_;
};

class ImageFieldTest : public EntryLibraryTest {
 protected:
  void SetUp() override {
    EntryLibraryTest::SetUp();
    db_.fields = {field(1, "Titolo", "TIT", kAlphanumeric, 40), field(2, "Immagini", "IMG", kImage, 200)};
    db_.autonumbers.clear();
    pictures_ = dir_.file("pictures");
    CreateDirectoryA(pictures_.c_str(), nullptr);
  }
  void TearDown() override {
    if (host_) DestroyWindow(host_);
    pump();
    if (library.entrySession) liberaSessioneEntry(nullptr, library.entrySession);
    library.entrySession = nullptr;
    EntryLibraryTest::TearDown();
  }

  // The automatic naming block written into fdef.def (flag 1).
  struct Naming {
    int32_t counter;
    uint8_t format;
    std::string folder, base;
  };

  void openForm(int32_t language = kLanguageItalian, const Naming* naming = nullptr) {
    ASSERT_NO_FATAL_FAILURE(open(language));
    const char* messages = language == kLanguageGreek     ? "fmsggre.fus"
                           : language == kLanguageEnglish ? "fmsging.fus"
                                                          : "fmsgita.fus";
    test::writeFile(systemFileName(dir_.path(), messages), test::readFile(test::builtSystemFile(messages)));
    ASSERT_GT(CaricaTabella(nullptr, session_.handle()), 0);
    definition::Definition d = test::fixtureDefinition(db_);
    for (definition::FormItem& item : d.layout->items) {
      if (item.kind != kImage) continue;
      item.width = 320;
      item.height = 260;
    }
    if (naming) {
      uint8_t* b = d.header.data() + definition::kImageNaming;
      b[0] = 1;
      packLong(naming->counter, b + 1);
      b[5] = naming->format;
      b[6] = 0;
      const std::string texts = naming->folder + std::string(1, '\0') + naming->base + std::string(1, '\0');
      packWord(static_cast<uint16_t>(texts.size()), b + 7);
      std::memcpy(b + 9, texts.data(), texts.size());
    }
    test::writeFile(fdef(), definition::writeDefinition(d));
    ASSERT_EQ(creaSessioneEntry(), 1);
    host_ = CreateWindowExA(0, "STATIC", "Tolmeris - Data-Entry", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, nullptr,
                            nullptr, nullptr, nullptr);
    form_ = CreateWindowExA(0, "ChildEntryClass", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL, 0, 0, 800, 600, host_,
                            nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_TRUE(form_) << ::testing::PrintToString(log_.lines());
    field_ = reinterpret_cast<HWND>(GetWindowLongPtrA(form_, entry_window::kImageField));
    ASSERT_TRUE(field_);
    box_ = reinterpret_cast<HWND>(GetWindowLongPtrA(field_, 0));
    view_ = reinterpret_cast<HWND>(GetWindowLongPtrA(field_, entry_window::kImageField));
    ASSERT_TRUE(box_ && view_);
    pump();
  }

  std::string fdef() const { return folder() + "\\fdef.def"; }
  int32_t imageSlot() {
    const std::vector<FieldSlot> s = slots();
    for (size_t i = 0; i < s.size(); ++i)
      if (s[i].type == kImage) return static_cast<int32_t>(i);
    return kNoSlot;
  }
  std::vector<std::string> names() { return valueTexts(slots()[static_cast<size_t>(imageSlot())].value); }
  void setNames(const std::vector<std::string>& list) {
    Locked<EntrySession> e(library.entrySession);
    Locked<FieldSlot> s(e->slots);
    FieldSlot& slot = s.get()[imageSlot()];
    liberaListaValori(slot.value);
    slot.value = nullptr;
    appendValues(&slot.value, list, 201);
  }
  std::string box() { return win::controlText(box_); }
  std::string counter() {
    HWND toolbar = GetDlgItem(field_, IDC_IMAGE_TOOLBAR);
    return win::controlText(GetDlgItem(toolbar, IDC_IMAGE_COUNTER));
  }
  bool picture() { return GetWindowLongPtrA(view_, 0) != 0; }
  void command(int id) { SendMessageA(field_, WM_COMMAND, id, 0); }
  std::string picturePath(const char* name) { return pictures_ + "\\" + name; }
  int32_t storedCounter() {
    const std::string bytes = test::readFile(fdef());
    return unpackLong(reinterpret_cast<const uint8_t*>(bytes.data()) + kImageCounterOffset);
  }
  void scan(int width = 64, int height = 48) {
    SendMessageA(view_, kScannedImageMessage, reinterpret_cast<WPARAM>(packedBitmap(width, height, 200, 30, 30)), 0);
    SendMessageA(view_, kScanEndedImageMessage, 0, 0);
  }

  void pump() {
    MSG m;
    for (int i = 0; i < 5; ++i) {
      while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
      }
      Sleep(10);
    }
  }

  std::string pictures_;
  HWND host_ = nullptr, form_ = nullptr, field_ = nullptr, box_ = nullptr, view_ = nullptr;
};

// The list of names walked and edited from the toolbar: each case starts
// from `start` shown from its first name, then runs its steps (a command
// after the box is given `typed`, or left as it is for nullptr).
TEST_F(ImageFieldTest, ListEditsFromTheToolbar) {
  ASSERT_NO_FATAL_FAILURE(openForm());
  const std::string a = picturePath("a.bmp"), b = picturePath("b.png"), c = picturePath("c.jpg");
  writePicture(a, 40, 30, 10);
  writePicture(b, 30, 40, 120);
  writePicture(c, 50, 50, 240);
  struct Step {
    int command;
    const char* typed;
  };
  constexpr int P = IDC_IMAGE_PREVIOUS, N = IDC_IMAGE_NEXT, D = IDC_IMAGE_DELETE, S = IDC_IMAGE_STORE;
  struct Case {
    const char* what;
    std::vector<std::string> start;
    std::vector<Step> steps;
    std::vector<std::string> after;
    std::string shown;  // the box afterwards
    bool picture;
    int beeps;
    std::vector<std::string> codes;
  };
  const Case cases[] = {
      {"next walks to the second name", {a, b}, {{N, nullptr}}, {a, b}, b, true, 0, {}},
      {"next past the last reaches the new position", {a, b}, {{N, nullptr}, {N, nullptr}}, {a, b}, "", false, 0, {}},
      {"next at the new position with an empty box beeps", {a}, {{N, nullptr}, {N, nullptr}}, {a}, "", false, 1, {}},
      {"previous on the first name beeps", {a, b}, {{P, nullptr}}, {a, b}, a, true, 1, {}},
      {"previous from the new position shows the last", {a, b}, {{N, nullptr}, {N, nullptr}, {P, ""}}, {a, b}, b,
       true, 0, {}},
      {"a name typed at the new position is appended", {a, b}, {{N, nullptr}, {N, nullptr}, {P, c.c_str()}},
       {a, b, c}, b, true, 0, {}},
      {"a name typed into an empty list becomes the first", {}, {{N, c.c_str()}}, {c}, "", false, 0, {}},
      {"previous on an empty list beeps and drops nothing", {}, {{P, c.c_str()}}, {}, c, false, 1, {}},
      {"an emptied box removes the name and shows the next", {a, b, c}, {{N, ""}}, {b, c}, b, true, 0, {}},
      {"a typed name replaces the one shown", {a, b}, {{N, c.c_str()}}, {c, b}, b, true, 0, {}},
      {"delete removes the name, never the file", {a, b}, {{D, nullptr}}, {b}, b, true, 0, {}},
      {"delete at the new position removes nothing", {a}, {{N, nullptr}, {D, nullptr}}, {a}, "", false, 0, {}},
      {"a name of blanks is emptied and nothing else", {a, b}, {{N, "   "}}, {a, b}, "", true, 0, {}},
      {"a name with a reserved character is refused", {a, b}, {{N, "x|y.bmp"}}, {a, b}, "x|y.bmp", true, 0,
       {"E046"}},
      {"store appends the name typed at the new position", {a}, {{N, nullptr}, {S, b.c_str()}}, {a, b}, b, false, 0,
       {}},
      {"store of an emptied box removes the name", {a, b}, {{S, ""}}, {b}, "", true, 0, {}},
      {"store of a reserved name shows the first again", {a, b}, {{N, nullptr}, {S, "a~b"}}, {a, b}, a, true, 0,
       {"E046"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    setNames(k.start);
    command(IDC_IMAGE_SHOW_FIRST);
    log_.clear();
    for (const Step& s : k.steps) {
      if (s.typed) SetWindowTextA(box_, s.typed);
      command(s.command);
    }
    EXPECT_EQ(names(), k.after);
    EXPECT_EQ(box(), k.shown);
    EXPECT_EQ(picture(), k.picture);
    EXPECT_EQ(log_.beeps(), k.beeps);
    EXPECT_EQ(log_.codes(), k.codes);
    EXPECT_EQ(counter(), k.after.empty() ? "" : std::to_string(k.after.size()));
    EXPECT_TRUE(std::filesystem::exists(a) && std::filesystem::exists(b));
  }
}

// A stored name whose file is missing gets the picture on show; an existing
// file is never written; a folder that is not there refuses the name.
TEST_F(ImageFieldTest, StoreWritesThePictureOnShowIntoAMissingFile) {
  ASSERT_NO_FATAL_FAILURE(openForm());
  const std::string a = picturePath("a.bmp"), b = picturePath("b.bmp");
  writePicture(a, 40, 30, 10);
  writePicture(b, 20, 20, 200);
  const std::string bBytes = test::readFile(b);
  setNames({a});
  command(IDC_IMAGE_SHOW_FIRST);
  ASSERT_TRUE(picture());

  const std::string copy = picturePath("copia.png");
  SetWindowTextA(box_, copy.c_str());
  EXPECT_EQ(salvaCampoImmagine(library.entrySession), 1);
  EXPECT_EQ(names(), std::vector<std::string>{copy});
  ASSERT_TRUE(std::filesystem::exists(copy));
  EXPECT_EQ(test::readFile(copy).substr(1, 3), "PNG");

  SetWindowTextA(box_, b.c_str());
  command(IDC_IMAGE_STORE);
  EXPECT_EQ(names(), std::vector<std::string>{b});
  EXPECT_EQ(test::readFile(b), bBytes);

  log_.clear();
  const std::string nowhere = dir_.file("manca") + "\\x.png";
  SetWindowTextA(box_, nowhere.c_str());
  command(IDC_IMAGE_STORE);
  EXPECT_EQ(names(), std::vector<std::string>{b});
  EXPECT_EQ(log_.codes(), std::vector<std::string>{"E043"});
  EXPECT_FALSE(std::filesystem::exists(nowhere));
}

// The file browser's drop: a picture is shown with its full name; a file
// that is no picture, or one cut short, is told by name and shows nothing.
TEST_F(ImageFieldTest, DroppedFiles) {
  ASSERT_NO_FATAL_FAILURE(openForm());
  const std::string png = picturePath("lasciata.png");
  writePicture(png, 80, 60, 90);
  EXPECT_GT(mostraImmagineLasciata(field_, png), 0);
  EXPECT_EQ(box(), png);
  EXPECT_TRUE(picture());
  EXPECT_TRUE(names().empty());  // it joins the list when the user moves on or saves

  const std::string text = picturePath("nota.png"), cut = picturePath("tronca.png");
  test::writeFile(text, "not a picture at all");
  const std::string whole = test::readFile(png);
  test::writeFile(cut, whole.substr(0, whole.size() / 3));
  for (const std::string& bad : {text, cut}) {
    SCOPED_TRACE(bad);
    log_.clear();
    SetWindowTextA(box_, "");
    EXPECT_LT(mostraImmagineLasciata(field_, bad), 1);
    EXPECT_EQ(log_.codes(), std::vector<std::string>{"F002"});
    std::string lines;
    for (const std::string& line : log_.lines()) lines += line + "\n";
    EXPECT_NE(lines.find(bad), std::string::npos) << lines;
    EXPECT_FALSE(picture());
    EXPECT_EQ(box(), "");
  }
}

// Scanned pages with automatic naming: the next name of the series, the
// counter advanced by its four bytes alone; a name whose file exists is asked
// again, and Cancel drops the page.
TEST_F(ImageFieldTest, ScannedPagesNamedFromTheSeries) {
  const Naming naming{41, 9, pictures_, "IMG000"};
  ASSERT_NO_FATAL_FAILURE(openForm(kLanguageItalian, &naming));
  const std::string before = test::readFile(fdef());
  scan();
  const std::string first = picturePath("IMG041.JPG");
  EXPECT_EQ(box(), first);
  EXPECT_TRUE(std::filesystem::exists(first));
  EXPECT_TRUE(picture());
  EXPECT_EQ(storedCounter(), 42);
  std::string after = test::readFile(fdef());
  ASSERT_EQ(after.size(), before.size());
  after.replace(kImageCounterOffset, 4, before.substr(kImageCounterOffset, 4));
  EXPECT_EQ(after, before) << "only the counter's four bytes change";
  EXPECT_TRUE(log_.codes().empty()) << ::testing::PrintToString(log_.lines());

  // The series' next file is there already: the same name replaces it.
  writePicture(picturePath("IMG042.JPG"), 5, 5, 0);
  const std::string small = test::readFile(picturePath("IMG042.JPG"));
  {
    DialogAnswer answer(IDC_IMAGE_OLD_NAME, IDOK);
    scan(120, 90);
    EXPECT_TRUE(answer.seen());
    EXPECT_EQ(answer.oldName, picturePath("IMG042.JPG"));
    EXPECT_EQ(answer.newName, picturePath("IMG042.JPG"));
    EXPECT_EQ(answer.caption(), "Tolmeris - Sostituisci nome immagine");
  }
  EXPECT_EQ(box(), picturePath("IMG042.JPG"));
  EXPECT_NE(test::readFile(picturePath("IMG042.JPG")), small);
  // ... or another name; Cancel drops the page and empties the box.
  writePicture(picturePath("IMG043.JPG"), 5, 5, 0);
  {
    DialogAnswer answer(IDC_IMAGE_OLD_NAME, IDOK, [&](HWND d) {
      SetDlgItemTextA(d, IDC_IMAGE_NEW_NAME, picturePath("altra.jpg").c_str());
    });
    scan();
  }
  EXPECT_EQ(box(), picturePath("altra.jpg"));
  EXPECT_TRUE(std::filesystem::exists(picturePath("altra.jpg")));
  writePicture(picturePath("IMG044.JPG"), 5, 5, 0);
  {
    DialogAnswer answer(IDC_IMAGE_OLD_NAME, IDCANCEL);
    scan();
    EXPECT_TRUE(answer.seen());
  }
  EXPECT_EQ(box(), "");
  EXPECT_FALSE(picture());
  EXPECT_EQ(storedCounter(), 45);

  // A number that makes the name part longer than 8 characters still uses
  // up its number.
  {
    std::string bytes = test::readFile(fdef());
    packLong(12345678, reinterpret_cast<uint8_t*>(bytes.data()) + kImageCounterOffset);
    test::writeFile(fdef(), bytes);
  }
  log_.clear();
  scan();
  EXPECT_EQ(box(), "");
  EXPECT_EQ(log_.codes(), std::vector<std::string>{"E021"});
  EXPECT_EQ(storedCounter(), 12345679);
  EXPECT_FALSE(picture());
}

// Without automatic naming the user types the name; Cancel drops the page;
// a folder that is not there is told ("E043") and the page dropped.
TEST_F(ImageFieldTest, ScannedPagesNamedByTheUser) {
  ASSERT_NO_FATAL_FAILURE(openForm());
  const std::string typed = picturePath("pagina.png");
  {
    DialogAnswer answer(IDC_IMAGE_NEW_NAME, IDOK, [&](HWND d) { SetDlgItemTextA(d, IDC_IMAGE_NEW_NAME, typed.c_str()); });
    scan();
    EXPECT_TRUE(answer.seen());
    EXPECT_EQ(answer.caption(), "Tolmeris - Nome immagine");
  }
  EXPECT_EQ(box(), typed);
  EXPECT_TRUE(std::filesystem::exists(typed));
  EXPECT_TRUE(picture());
  // Next takes the name into the list; the file is there, nothing is written again.
  command(IDC_IMAGE_NEXT);
  EXPECT_EQ(names(), std::vector<std::string>{typed});

  {
    DialogAnswer answer(IDC_IMAGE_NEW_NAME, IDCANCEL);
    scan();
  }
  EXPECT_EQ(box(), "");
  EXPECT_FALSE(picture());

  log_.clear();
  const std::string nowhere = dir_.file("manca") + "\\pagina.png";
  {
    DialogAnswer answer(IDC_IMAGE_NEW_NAME, IDOK,
                        [&](HWND d) { SetDlgItemTextA(d, IDC_IMAGE_NEW_NAME, nowhere.c_str()); });
    scan();
  }
  EXPECT_EQ(log_.codes(), std::vector<std::string>{"E043"});
  EXPECT_EQ(box(), "");
  EXPECT_FALSE(picture());
  EXPECT_EQ(names(), std::vector<std::string>{typed});
}

// fdef.def held by another user: the wait dialog; giving up names nothing
// and leaves the counter where it was.
TEST_F(ImageFieldTest, DefinitionHeldByAnotherUser) {
  const Naming naming{7, 0, pictures_, "SCAN0000"};
  ASSERT_NO_FATAL_FAILURE(openForm(kLanguageItalian, &naming));
  {
    test::HeldFile held(fdef(), true, 20000);
    test::DialogWatcher watcher(true);
    scan();
    EXPECT_TRUE(watcher.seen());
  }
  EXPECT_EQ(box(), "");
  EXPECT_FALSE(picture());
  EXPECT_EQ(storedCounter(), 7);
  EXPECT_FALSE(std::filesystem::exists(picturePath("SCAN0007.BMP")));
  // Free again: the number is drawn.
  scan();
  EXPECT_EQ(box(), picturePath("SCAN0007.BMP"));
  EXPECT_EQ(storedCounter(), 8);
}

// The tools: zoom in opens the scroll bars of a picture larger than the
// view, zoom out stops before the picture vanishes, the flips redraw, close
// ends the dialog; nothing is written back to the record.
TEST_F(ImageFieldTest, ToolsZoomFlipAndScroll) {
  ASSERT_NO_FATAL_FAILURE(openForm());
  const std::string big = picturePath("grande.png");
  writePicture(big, 1600, 1200, 60);
  ASSERT_GT(mostraImmagineLasciata(field_, big), 0);
  const LONG_PTR record = GetWindowLongPtrA(view_, 0);
  struct Seen {
    int rangeBefore = -1, rangeAfter = -1, beeps = -1;
    COLORREF centre = CLR_INVALID;
  } seen;
  DialogAnswer answer(IDC_IMAGE_TOOLS_VIEW, IDC_IMAGE_TOOLS_CLOSE, [&](HWND d) {
    HWND view = GetDlgItem(d, IDC_IMAGE_TOOLS_VIEW);
    int low = 0;
    GetScrollRange(view, SB_HORZ, &low, &seen.rangeBefore);
    SendMessageA(d, WM_COMMAND, IDC_IMAGE_ZOOM_IN, 0);
    GetScrollRange(view, SB_HORZ, &low, &seen.rangeAfter);
    SendMessageA(view, WM_HSCROLL, SB_LINEDOWN, 0);
    SendMessageA(d, WM_COMMAND, IDC_IMAGE_FLIP_X, 0);
    SendMessageA(d, WM_COMMAND, IDC_IMAGE_FLIP_Y, 0);
    UpdateWindow(view);
    // What the view draws, taken from it: the picture fills its middle.
    RECT client{};
    GetClientRect(view, &client);
    HDC screen = GetDC(view);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP canvas = CreateCompatibleBitmap(screen, client.right, client.bottom);
    HGDIOBJ old = SelectObject(memory, canvas);
    SendMessageA(view, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memory), PRF_CLIENT);
    seen.centre = GetPixel(memory, client.right / 2, client.bottom / 2);
    SelectObject(memory, old);
    DeleteObject(canvas);
    DeleteDC(memory);
    ReleaseDC(view, screen);
    const int beeps = log_.beeps();
    for (int i = 0; i < 5; ++i) SendMessageA(d, WM_COMMAND, IDC_IMAGE_ZOOM_OUT, 0);
    seen.beeps = log_.beeps() - beeps;
  });
  command(IDC_IMAGE_TOOLS);
  EXPECT_TRUE(answer.seen());
  EXPECT_GT(seen.rangeBefore, 0);
  EXPECT_EQ(seen.rangeAfter, seen.rangeBefore + 1600 * 30 / 100);
  // From +30: four steps reach -90, the fifth is refused.
  EXPECT_EQ(seen.beeps, 1);
  EXPECT_EQ(seen.centre, RGB(40, 195, 60));
  EXPECT_EQ(GetWindowLongPtrA(view_, 0), record);
  Locked<RecordImmagine> r(reinterpret_cast<HGLOBAL>(record));
  Locked<BITMAPINFOHEADER> header(reinterpret_cast<HGLOBAL>(r->image));
  EXPECT_EQ(header->biWidth, 1600);
}

// Pictures of the field, the tools and both naming dialogs in the language
// of TOLMERIS_LANGUAGE, into TOLMERIS_IMAGE_SHOTS (nothing without it).
TEST_F(ImageFieldTest, Screenshots) {
  const char* shots = std::getenv("TOLMERIS_IMAGE_SHOTS");
  if (!shots) GTEST_SKIP() << "TOLMERIS_IMAGE_SHOTS not set";
  const int32_t language = languageNamed(std::getenv("TOLMERIS_LANGUAGE"));
  const std::string tag = language == kLanguageGreek ? "gre" : language == kLanguageEnglish ? "ing" : "ita";
  ASSERT_NO_FATAL_FAILURE(openForm(language));
  // The picture is taken from another thread while the dialog's loop runs
  // (what a window draws reaches the screen as its messages flow); the
  // dialog is then ended with `button`.
  std::vector<std::thread> takers;
  std::atomic<int> taken{0};
  auto shoot = [&](HWND window, const char* name, int button) {
    const std::string file = std::string(shots) + "/" + name + "_" + tag + ".png";
    takers.emplace_back([window, file, button, &taken] {
      Sleep(500);
      test::savePicture(window, file);
      // The grabber may still be reading the screen when its start returns.
      Sleep(3000);
      ++taken;
      if (button) PostMessageA(window, WM_COMMAND, button, 0);
    });
  };
  const std::string png = picturePath("foto.png");
  writePicture(png, 640, 400, 30);
  setNames({png, picturePath("b.png")});
  command(IDC_IMAGE_SHOW_FIRST);
  pump();
  shoot(host_, "field", 0);
  for (int i = 0; i < 400 && taken == 0; ++i) pump();
  {
    DialogAnswer answer(IDC_IMAGE_TOOLS_VIEW, 0, [&](HWND d) {
      SendMessageA(d, WM_COMMAND, IDC_IMAGE_ZOOM_IN, 0);
      SendMessageA(d, WM_COMMAND, IDC_IMAGE_FLIP_X, 0);
      shoot(d, "tools", IDC_IMAGE_TOOLS_CLOSE);
    });
    command(IDC_IMAGE_TOOLS);
  }
  {
    DialogAnswer answer(IDC_IMAGE_NEW_NAME, 0, [&](HWND d) {
      SetDlgItemTextA(d, IDC_IMAGE_NEW_NAME, "C:\\FOTO\\PAGINA1.JPG");
      shoot(d, "name", IDCANCEL);
    });
    scan();
  }
  {
    DialogAnswer answer(IDC_IMAGE_OLD_NAME, 0, [&](HWND d) { shoot(d, "replace", IDCANCEL); });
    EXPECT_EQ(DialogBoxParamA(resources_, "NuovoNomeImgProc", host_, NuovoNomeImgProc,
                              reinterpret_cast<LPARAM>(png.c_str())),
              0);
    EXPECT_TRUE(answer.seen());
  }
  for (std::thread& t : takers) t.join();
}

}  // namespace
}  // namespace tolmeris::entry
