// The file browser beside the entry form, in this process under Xvfb: what
// it lists of a folder the test makes, the walk through drives, folders and
// types, the shell's "open" seen through its seam, and files dropped on the
// form's fields with the cursor placed over their boxes.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "entry_test_fixture.h"
#include "file_browser_walk.h"
#include "tolmeris/entry/file_browser_panel.h"

namespace tolmeris::entry {
namespace {

namespace br = test::browser;

constexpr int kList = kEntryBrowserIds.list;
constexpr int kTypes = kEntryBrowserIds.types;

class FileBrowserTest : public EntryLibraryTest {
 protected:
  void SetUp() override {
    EntryLibraryTest::SetUp();
    db_.fields = {field(1, "Titolo", "TIT", kFullText, 0), field(2, "Testo", "TXF", kTextFile, 60),
                  field(3, "Allegati", "OLE", kOleObject, 60), field(4, "Immagini", "IMG", kImage, 60)};
    db_.autonumbers.clear();
    // The folder the browser is walked to.
    folder_ = dir_.file("sfoglia");
    CreateDirectoryA(folder_.c_str(), nullptr);
    for (const char* sub : {"beta", "Alfa"}) CreateDirectoryA((folder_ + "\\" + sub).c_str(), nullptr);
    // Folders carrying bits besides the directory's: the read-only and
    // archive ones are folders all the same; a hidden one is not listed.
    const std::string readOnly = folder_ + "\\Gamma", archived = folder_ + "\\Delta", hidden = folder_ + "\\Nascosta";
    for (const std::string& f : {readOnly, archived, hidden}) CreateDirectoryA(f.c_str(), nullptr);
    SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY);
    SetFileAttributesA(archived.c_str(), FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_DIRECTORY);
    SetFileAttributesA(hidden.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_DIRECTORY);
    for (const char* file : {"b.bmp", "A.BMP", "foto.jpg", "notes.txt", "NOTES2.TXT", "atto.doc"})
      test::writeFile(folder_ + "\\" + file, "x");
    test::writeFile(folder_ + "\\Alfa\\dentro.bmp", "x");
  }
  void TearDown() override {
    SetFileAttributesA((folder_ + "\\Gamma").c_str(), FILE_ATTRIBUTE_DIRECTORY);
    EntryLibraryTest::TearDown();
  }

  HWND panelOf() const {
    return library.entryWindow
               ? reinterpret_cast<HWND>(GetWindowLongPtrA(library.entryWindow, entry_window::kBrowserPanel))
               : nullptr;
  }

  // The first slot of `type`.
  FieldSlot slotOf(int type) {
    for (const FieldSlot& s : slots())
      if (s.type == type) return s;
    return {};
  }

  // The centre of `s`'s box in the form's coordinates (the box starts at its
  // offset right of the slot's x).
  static POINT centreOf(const FieldSlot& s) {
    return {s.x + s.boxOffset + s.width / 2, s.y + s.height / 2};
  }

  // The entry dialog of `run` with its browser walked to the test's folder.
  void atFolder(Run& run, HWND* dialog, HWND* panel) {
    *dialog = run.dialog();
    ASSERT_TRUE(*dialog) << ::testing::PrintToString(log_.lines());
    *panel = panelOf();
    ASSERT_TRUE(*panel);
    ASSERT_TRUE(br::walkTo(*panel, kList, folder_)) << br::mask(*panel);
  }

  // The text-file field's value taken away.
  void emptyTextFile() {
    Locked<EntrySession> e(library.entrySession);
    Locked<FieldSlot> s(e->slots);
    for (int32_t i = 0; i < e->slotCount; ++i)
      if (s.get()[i].type == kTextFile && s.get()[i].value) {
        GlobalFree(s.get()[i].value);
        s.get()[i].value = nullptr;
      }
  }

  std::string folder_;
};

TEST_F(FileBrowserTest, ListsFoldersMatchingFilesAndDrivesAndWalksThem) {
  ASSERT_NO_FATAL_FAILURE(open());
  Run run(session_.handle());
  HWND dialog = run.dialog();
  ASSERT_TRUE(dialog) << ::testing::PrintToString(log_.lines());
  HWND panel = panelOf();
  ASSERT_TRUE(panel);
  // The left quarter below the toolbar, its controls enabled; the first
  // mask with the bitmap type chosen.
  RECT client{}, bar{}, placed{};
  GetClientRect(dialog, &client);
  GetWindowRect(GetDlgItem(dialog, IDC_ENTRY_TOOLBAR), &bar);
  GetWindowRect(panel, &placed);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&placed), 2);
  EXPECT_EQ(placed.left, 0);
  EXPECT_EQ(placed.top, bar.bottom - bar.top);
  EXPECT_EQ(placed.right, client.right / 4);
  EXPECT_EQ(placed.bottom, client.bottom);
  char cls[32] = {};
  GetClassNameA(GetDlgItem(panel, kList), cls, sizeof cls);
  EXPECT_STREQ(cls, "ListboxClass");
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(panel, kList)));
  EXPECT_EQ(br::mask(panel), "c:\\*.bmp");
  EXPECT_EQ(SendDlgItemMessageA(panel, kTypes, LB_GETCOUNT, 0, 0), 26);
  EXPECT_EQ(br::itemText(GetDlgItem(panel, kTypes), SendDlgItemMessageA(panel, kTypes, LB_GETCURSEL, 0, 0)),
            "File BITMAP (*.BMP)");

  ASSERT_TRUE(br::walkTo(panel, kList, folder_)) << br::mask(panel);
  EXPECT_EQ(br::mask(panel), folder_ + "\\*.bmp");
  const auto listed = br::items(panel, kList);
  ASSERT_FALSE(listed.empty());
  EXPECT_EQ(listed.front(), (std::pair<std::string, LPARAM>{"..", kBrowserFolder}));
  EXPECT_EQ(br::namesOf(panel, kList, kBrowserFolder), (std::vector<std::string>{"..", "Alfa", "beta", "Delta", "Gamma"}));
  EXPECT_EQ(br::namesOf(panel, kList, kBrowserFile), (std::vector<std::string>{"A.BMP", "b.bmp"}));
  const std::vector<std::string> drives = br::namesOf(panel, kList, kBrowserDrive);
  EXPECT_NE(std::find(drives.begin(), drives.end(), "-C-"), drives.end());
  // Folders first, then files, then drives.
  std::vector<LPARAM> order;
  for (const auto& item : listed) order.push_back(item.second);
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));

  // Another type keeps the folder; "All" then keeps "*.*" into a folder and back.
  ASSERT_TRUE(br::chooseType(panel, kTypes, "File JPEG (*.JPG)"));
  EXPECT_EQ(br::mask(panel), folder_ + "\\*.JPG");
  EXPECT_EQ(br::namesOf(panel, kList, kBrowserFile), std::vector<std::string>{"foto.jpg"});
  ASSERT_TRUE(br::chooseType(panel, kTypes, "All (*.*)"));
  EXPECT_EQ(br::mask(panel), folder_ + "\\*.*");
  EXPECT_EQ(br::namesOf(panel, kList, kBrowserFile).size(), 6u);
  ASSERT_TRUE(br::open(panel, kList, "Alfa", kBrowserFolder));
  EXPECT_EQ(br::mask(panel), folder_ + "\\Alfa\\*.*");
  EXPECT_EQ(br::namesOf(panel, kList, kBrowserFile), std::vector<std::string>{"dentro.bmp"});
  ASSERT_TRUE(br::open(panel, kList, "..", kBrowserFolder));
  EXPECT_EQ(br::mask(panel), folder_ + "\\*.*");

  // A file's double click goes to the shell's "open" (its seam here).
  const std::string seam = dir_.file("shell.log");
  _putenv_s("TOLMERIS_SHELL_OPEN_LOG", seam.c_str());
  ASSERT_TRUE(br::open(panel, kList, "foto.jpg", kBrowserFile));
  _putenv_s("TOLMERIS_SHELL_OPEN_LOG", "");
  EXPECT_EQ(test::readFile(seam), folder_ + "\\foto.jpg\n");
  EXPECT_EQ(br::mask(panel), folder_ + "\\*.*");  // nothing refilled

  PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(run.result(), 1);
  EXPECT_TRUE(log_.codes().empty()) << ::testing::PrintToString(log_.lines());
}

// Files dropped from the list with the cursor over a box: a ".txt" file on
// the text-file field (any case of its extension), another file there
// refused, a document on the object field listed once however often it is
// dropped, a drop outside the boxes or of a folder ignored.
TEST_F(FileBrowserTest, DroppedFilesBecomeTheValuesOfTextFileAndObjectFields) {
  ASSERT_NO_FATAL_FAILURE(open());
  Run run(session_.handle());
  HWND dialog = nullptr, panel = nullptr;
  ASSERT_NO_FATAL_FAILURE(atFolder(run, &dialog, &panel));
  ASSERT_TRUE(br::chooseType(panel, kTypes, "All (*.*)"));
  HWND form = library.entryWindow;
  const FieldSlot text = slotOf(kTextFile), object = slotOf(kOleObject);
  ASSERT_EQ(text.type, kTextFile);
  ASSERT_EQ(object.type, kOleObject);
  const POINT outside{text.x + text.boxOffset + text.width + 40, text.y - 2};
  const auto textValue = [&] { return win::blockText(slotOf(kTextFile).value); };
  const auto objectValues = [&] { return valueTexts(slotOf(kOleObject).value); };
  const struct {
    const char* what;
    const char* file;
    LPARAM data;
    POINT at;
    std::string text;
    std::vector<std::string> objects;
  } cases[] = {
      {"a document on the text-file field", "atto.doc", kBrowserFile, centreOf(text), "", {}},
      {"a text file", "notes.txt", kBrowserFile, centreOf(text), folder_ + "\\notes.txt", {}},
      {"a text file named in capitals", "NOTES2.TXT", kBrowserFile, centreOf(text), folder_ + "\\NOTES2.TXT", {}},
      {"a document outside every box", "atto.doc", kBrowserFile, outside, folder_ + "\\NOTES2.TXT", {}},
      {"a folder", "Alfa", kBrowserFolder, centreOf(object), folder_ + "\\NOTES2.TXT", {}},
      {"a document on the object field", "atto.doc", kBrowserFile, centreOf(object), folder_ + "\\NOTES2.TXT",
       {folder_ + "\\atto.doc"}},
      {"the same document again", "atto.doc", kBrowserFile, centreOf(object), folder_ + "\\NOTES2.TXT",
       {folder_ + "\\atto.doc"}},
      {"a second document", "foto.jpg", kBrowserFile, centreOf(object), folder_ + "\\NOTES2.TXT",
       {folder_ + "\\atto.doc", folder_ + "\\foto.jpg"}},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(br::drop(panel, kList, kBrowserDropMessage, c.file, c.data, form, c.at)) << c.what;
    EXPECT_EQ(textValue(), c.text) << c.what;
    EXPECT_EQ(objectValues(), c.objects) << c.what;
  }
  EXPECT_TRUE(log_.codes().empty()) << ::testing::PrintToString(log_.lines());

  // The list's own drag: a press, a move with the button down over a file,
  // the release tells the panel.
  HWND list = GetDlgItem(panel, kList);
  ASSERT_TRUE(br::select(panel, kList, "notes.txt", kBrowserFile));
  POINT at = centreOf(text);
  ClientToScreen(form, &at);
  SetCursorPos(at.x, at.y);
  // Only the first box's drop matters here: empty it first.
  emptyTextFile();
  SendMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
  br::select(panel, kList, "notes.txt", kBrowserFile);
  SendMessageA(list, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(30, 4));
  SendMessageA(list, WM_LBUTTONUP, 0, MAKELPARAM(30, 4));
  EXPECT_EQ(textValue(), folder_ + "\\notes.txt");
  // A press and release without a move drops nothing.
  emptyTextFile();
  SendMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
  br::select(panel, kList, "notes.txt", kBrowserFile);
  SendMessageA(list, WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
  EXPECT_EQ(textValue(), "");

  // A path with a reserved character is refused with "E046".
  const std::string odd = folder_ + "\\a#b.txt";
  test::writeFile(odd, "x");
  ASSERT_TRUE(br::chooseType(panel, kTypes, "Testo ASCII (*.TXT)"));
  ASSERT_TRUE(br::drop(panel, kList, kBrowserDropMessage, "a#b.txt", kBrowserFile, form, centreOf(text)));
  EXPECT_EQ(textValue(), "");
  EXPECT_EQ(log_.codes(), std::vector<std::string>{"E046"});

  PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(run.result(), 1);
}

// A picture dropped on the image field: shown in its view, its full name in
// the name box; outside the field's box nothing is loaded.
TEST_F(FileBrowserTest, APictureDroppedOnTheImageFieldIsShownThere) {
  ASSERT_NO_FATAL_FAILURE(open());
  Run run(session_.handle());
  HWND dialog = nullptr, panel = nullptr;
  ASSERT_NO_FATAL_FAILURE(atFolder(run, &dialog, &panel));
  // A real picture: 2 x 2 pixels of 24 bits.
  std::string bmp = "BM" + test::longs({70, 0, 54, 40, 2, 2}) + std::string("\x01\x00\x18\x00", 4) +
                    test::longs({0, 16, 2835, 2835, 0, 0}) + std::string(16, '\x7f');
  test::writeFile(folder_ + "\\vera.bmp", bmp);
  test::writeFile(folder_ + "\\finta.bmp", "not a picture");
  ASSERT_TRUE(br::chooseType(panel, kTypes, "File BITMAP (*.BMP)"));
  HWND form = library.entryWindow;
  const FieldSlot image = slotOf(kImage);
  ASSERT_EQ(image.type, kImage);
  HWND field = reinterpret_cast<HWND>(GetWindowLongPtrA(form, entry_window::kImageField));
  ASSERT_TRUE(field);
  // Outside its box nothing is loaded; inside, the picture and its name.
  ASSERT_TRUE(br::drop(panel, kList, kBrowserDropMessage, "vera.bmp", kBrowserFile, form,
                       {image.x + image.width + 30, image.y + image.height + 30}));
  ASSERT_TRUE(br::drop(panel, kList, kBrowserDropMessage, "vera.bmp", kBrowserFile, form,
                       {image.x + image.width / 2, image.y + image.height / 2}));
  bool named = false;
  for (HWND c = GetWindow(field, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    char text[MAX_PATH] = {};
    GetWindowTextA(c, text, sizeof text);
    named = named || std::string(text) == folder_ + "\\vera.bmp";
  }
  EXPECT_TRUE(named) << "the name box shows the dropped picture's full name";
  // A file that is not a picture: "F002", nothing shown.
  ASSERT_TRUE(br::drop(panel, kList, kBrowserDropMessage, "finta.bmp", kBrowserFile, form,
                       {image.x + image.width / 2, image.y + image.height / 2}));
  const std::vector<std::string> codes = log_.codes();
  EXPECT_NE(std::find(codes.begin(), codes.end(), "F002"), codes.end());
  PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
  run.result(5);
}

// Not a test: pictures of the browser beside the form for people to look
// at. Run
//   entry_dialog_test --gtest_also_run_disabled_tests --gtest_filter='FileBrowserTest.DISABLED_Pictures'
// with TOLMERIS_PICTURES set to a folder of the machine that runs Wine and
// TOLMERIS_LANGUAGE to Italiano, Inglese or Greco; it saves
// <language>_entry_browser.png there.
TEST_F(FileBrowserTest, DISABLED_Pictures) {
  const char* language = std::getenv("TOLMERIS_LANGUAGE");
  const std::string name = language ? language : "Italiano";
  const char* pictures = std::getenv("TOLMERIS_PICTURES");
  ASSERT_NO_FATAL_FAILURE(open(languageNamed(language)));
  Run run(session_.handle());
  HWND dialog = nullptr, panel = nullptr;
  ASSERT_NO_FATAL_FAILURE(atFolder(run, &dialog, &panel));
  br::select(panel, kList, "b.bmp", kBrowserFile);
  const std::string file = std::string(pictures ? pictures : "/tmp") + "/" + name + "_entry_browser.png";
  std::string seen = "Z:" + file;
  std::replace(seen.begin(), seen.end(), '/', '\\');
  DeleteFileA(seen.c_str());
  Sleep(500);
  test::savePicture(dialog, file);
  EXPECT_TRUE(eventually([&] { return GetFileAttributesA(seen.c_str()) != INVALID_FILE_ATTRIBUTES; }, 20)) << file;
  Sleep(1500);
  PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
  run.result(5);
}

}  // namespace
}  // namespace tolmeris::entry
