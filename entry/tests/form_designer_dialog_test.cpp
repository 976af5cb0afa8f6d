// The form designer in this process: boxes dragged, resized and aligned by
// mouse messages and commands, a box's properties typed, the layout saved as
// the designer closes, and the entry form that opens afterwards.
#include <climits>
#include <cstdlib>

#include "designer_state.h"
#include "entry_test_fixture.h"
#include "tolmeris/win/dialog.h"

namespace tolmeris::entry {
namespace {

using designer::DesignSlot;

// The visible window of `thread` that holds control `id` (and not `without`).
HWND threadDialog(DWORD thread, int id, int without = 0) {
  struct Search {
    int id, without;
    HWND found;
  } search{id, without, nullptr};
  EnumThreadWindows(
      thread,
      [](HWND w, LPARAM p) CALLBACK -> BOOL {
        auto* s = reinterpret_cast<Search*>(p);
        if (!IsWindowVisible(w) || !GetDlgItem(w, s->id) || (s->without && GetDlgItem(w, s->without))) return TRUE;
        s->found = w;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

class DesignerTest : public EntryLibraryTest {
 protected:
  void SetUp() override {
    EntryLibraryTest::SetUp();
    db_.fields = {test::field(1, "Titolo", "TIT", kAlphanumeric, 60), test::field(2, "Numero", "NUM", kAlphanumeric, 10),
                  test::field(3, "Legge", "LEG", kNormativeLink, 40), test::field(4, "Codice", "COD", kAutomaticCode, 8),
                  test::field(5, "Data", "DAT", kDate, 8)};
    db_.autonumbers.clear();
  }

  // dataEntryPos on a thread of its own with a frame window of that thread.
  class DesignRun {
   public:
    explicit DesignRun(HGLOBAL session) {
      thread_ = std::thread([this, session] {
        threadId_ = GetCurrentThreadId();
        HWND frame = CreateWindowExA(0, "STATIC", "Frame", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                                     nullptr, nullptr);
        result_ = dataEntryPos(frame, session);
        DestroyWindow(frame);
        ended_ = true;
      });
    }
    ~DesignRun() {
      if (thread_.joinable()) {
        if (!ended_) PostThreadMessageA(threadId_, WM_QUIT, 0, 0);
        thread_.join();
      }
    }
    // The surface, once the designer shows it with its boxes.
    HWND surface() {
      HWND found = nullptr;
      eventually(
          [&] {
            if (ended_) return true;
            Designer* d = openDesigner();
            found = d && d->surface && IsWindowVisible(d->surface) ? d->surface : nullptr;
            return found != nullptr;
          },
          30);
      return found;
    }
    DWORD thread() const { return threadId_; }
    LONG result(double seconds = 10) {
      if (!eventually([&] { return ended_.load(); }, seconds)) return -99;
      thread_.join();
      return result_;
    }

   private:
    std::thread thread_;
    std::atomic<DWORD> threadId_{0};
    std::atomic<bool> ended_{false};
    LONG result_ = -99;
  };

  static std::vector<designer::Rect> boxesOf(const std::vector<DesignSlot>& slots) {
    std::vector<designer::Rect> out;
    for (const DesignSlot& s : slots) out.push_back(s.box);
    return out;
  }
  static POINT centre(const DesignSlot& s) { return {s.box.left + (s.box.right - s.box.left) / 2, (s.box.top + s.box.bottom) / 2}; }
  static void press(HWND surface, POINT p, WPARAM keys = MK_LBUTTON) {
    SendMessageA(surface, WM_LBUTTONDOWN, keys, MAKELPARAM(p.x, p.y));
  }
  static void moveTo(HWND surface, POINT p) { SendMessageA(surface, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(p.x, p.y)); }
  static void release(HWND surface, POINT p) { SendMessageA(surface, WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y)); }
  static void click(HWND surface, POINT p, WPARAM keys = MK_LBUTTON) {
    press(surface, p, keys);
    release(surface, p);
  }
  // A drag as the mouse makes it: pressed, a first step, then the way.
  static void drag(HWND surface, POINT from, POINT to) {
    press(surface, from);
    moveTo(surface, {from.x + 1, from.y});
    moveTo(surface, {from.x + 1, from.y});
    moveTo(surface, {to.x + 1, to.y});
    release(surface, to);
  }
  std::vector<DesignSlot> designSlots() {
    Designer* d = openDesigner();
    return d ? d->slots : std::vector<DesignSlot>{};
  }
  // The properties of the box `slot`, chosen by a click.
  HWND openProperties(DesignRun& run, HWND surface, const DesignSlot& slot) {
    click(surface, centre(slot));
    PostMessageA(surface, WM_COMMAND, CELL_PROPERTIES, 0);
    HWND properties = nullptr;
    eventually([&] { return (properties = threadDialog(run.thread(), IDC_CELL_LEFT)) != nullptr; });
    return properties;
  }
  std::string definitionBytes() { return test::readFile(folder() + "\\fdef.def"); }
  // Closes the designer, answering the question with `button`.
  LONG closeAnswering(DesignRun& run, HWND surface, int button) {
    PostMessageA(GetParent(surface), WM_COMMAND, IDCANCEL, 0);
    HWND question = nullptr;
    EXPECT_TRUE(eventually([&] { return (question = threadDialog(run.thread(), IDCANCEL, IDC_ENTRY_TOOLBAR)) != nullptr; }));
    if (question) PostMessageA(question, WM_COMMAND, button, 0);
    return run.result();
  }
};

TEST_F(DesignerTest, DragResizeAlignAndSaveReachTheEntryForm) {
  ASSERT_NO_FATAL_FAILURE(open());
  const std::string before = definitionBytes();
  DesignRun run(session_.handle());
  HWND surface = run.surface();
  ASSERT_TRUE(surface) << ::testing::PrintToString(log_.lines());
  const std::vector<DesignSlot> start = designSlots();
  // Captions and values of Titolo, Numero, Legge and Data: the automatic code has none.
  ASSERT_EQ(start.size(), 8u);
  EXPECT_EQ(start[5].type, kNormativeLink);
  EXPECT_EQ(start[5].box.right, start[5].x + start[5].width + designer::kListButton);

  // A caption's properties show the text of "E009": without the message
  // table (not loaded in this process) there is none, and the dialog ends
  // at once.
  click(surface, centre(start[0]));
  log_.clear();
  PostMessageA(surface, WM_COMMAND, CELL_PROPERTIES, 0);
  ASSERT_TRUE(eventually([&] { return !log_.codes().empty(); }));
  EXPECT_EQ(log_.codes(), std::vector<std::string>{"E009"});
  SendMessageA(surface, WM_NULL, 0, 0);
  EXPECT_FALSE(threadDialog(run.thread(), IDC_CELL_LEFT));
  // What a value box shows: the type's name (none for the link, whose type
  // the sets do not name), the length and the code.
  const struct {
    size_t slot;
    const char* type;
    const char* length;
    const char* code;
  } shown[] = {{1, "alfanumerico", "60", "TIT"}, {5, "", "40", "LEG"}, {7, "data", "8", "DAT"}};
  for (const auto& c : shown) {
    SCOPED_TRACE(c.slot);
    HWND properties = openProperties(run, surface, start[c.slot]);
    ASSERT_TRUE(properties) << ::testing::PrintToString(log_.lines()) << " current " << openDesigner()->current;
    EXPECT_EQ(win::controlText(properties, IDC_CELL_NAME), start[c.slot].name);
    EXPECT_EQ(win::controlText(properties, IDC_CELL_TYPE), c.type);
    EXPECT_EQ(win::controlText(properties, IDC_CELL_LENGTH), c.length);
    EXPECT_EQ(win::controlText(properties, IDC_CELL_CODE), c.code);
    EXPECT_EQ(win::controlText(properties, IDC_CELL_WIDTH), std::to_string(start[c.slot].width));
    PostMessageA(properties, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(eventually([&] { return !IsWindow(properties); }));
  }
  EXPECT_EQ(boxesOf(designSlots()), boxesOf(start));  // applied unchanged

  // A value box dragged below every other box and 40 pixels right.
  int lowest = 0;
  for (const DesignSlot& s : start) lowest = std::max(lowest, s.box.bottom);
  const int down = lowest + 20 - start[1].y;
  drag(surface, centre(start[1]), {centre(start[1]).x + 40, centre(start[1]).y + down});
  std::vector<DesignSlot> now = designSlots();
  EXPECT_EQ(now[1].x, start[1].x + 40);
  EXPECT_EQ(now[1].y, start[1].y + down);
  EXPECT_EQ(now[1].width, start[1].width);

  // Another resized by its bottom-right handle: its corner follows the pointer.
  click(surface, centre(now[3]));
  const designer::Rect box = now[3].box;
  press(surface, {box.right + 3, box.bottom + 3});
  moveTo(surface, {box.right + 23, box.bottom + 13});
  release(surface, {box.right + 23, box.bottom + 13});
  now = designSlots();
  EXPECT_EQ(now[3].width, start[3].width + 23);
  EXPECT_EQ(now[3].height, start[3].height + 13);
  EXPECT_EQ(now[3].x, start[3].x);

  // Two aligned on the left: the link and the date's value.
  click(surface, centre(now[5]));
  click(surface, centre(now[7]), MK_LBUTTON | MK_SHIFT);
  const int left = std::min(now[5].x, now[7].x);
  SendMessageA(GetParent(surface), WM_COMMAND, CELL_ALIGN_LEFT, 0);
  ASSERT_TRUE(eventually([&] { return designSlots()[7].x == left && designSlots()[5].x == left; }));
  now = designSlots();
  EXPECT_EQ(now[5].width, start[5].width);  // the list button stays outside

  // The link's properties: a 0 refused, then a new top.
  HWND properties = openProperties(run, surface, now[5]);
  ASSERT_TRUE(properties);
  EXPECT_EQ(win::controlText(properties, IDC_CELL_LEFT), std::to_string(left));
  log_.clear();
  SetDlgItemTextA(properties, IDC_CELL_TOP, "0");
  SendMessageA(properties, WM_COMMAND, IDOK, 0);
  EXPECT_EQ(log_.codes(), std::vector<std::string>{"E006"});
  EXPECT_TRUE(IsWindow(properties));
  SetDlgItemTextA(properties, IDC_CELL_TOP, "200");
  SendMessageA(properties, WM_COMMAND, IDCANCEL, 0);  // Esc applies as Enter does
  ASSERT_TRUE(eventually([&] { return !IsWindow(properties); }));
  now = designSlots();
  EXPECT_EQ(now[5].y, 200);
  EXPECT_EQ(now[5].box.right, now[5].x + now[5].width + designer::kListButton);

  log_.clear();
  EXPECT_EQ(closeAnswering(run, surface, IDOK), 1);
  EXPECT_TRUE(log_.codes().empty()) << ::testing::PrintToString(log_.lines());

  // The definition holds the new positions, sorted, and the rest unchanged.
  const std::string after = definitionBytes();
  const auto read = definition::readDefinition({reinterpret_cast<const uint8_t*>(after.data()), after.size()});
  const auto old = definition::readDefinition({reinterpret_cast<const uint8_t*>(before.data()), before.size()});
  ASSERT_TRUE(read.definition);
  EXPECT_EQ(after[0], 'T');
  EXPECT_EQ(read.definition->fields, old.definition->fields);
  const auto& items = read.definition->layout->items;
  ASSERT_EQ(items.size(), now.size());
  for (size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i].id, 101 + i);
    if (i > 0) {
      EXPECT_LT(items[i - 1].top, items[i].top + designer::kRowTolerance);
    }
  }
  for (const DesignSlot& s : now) {
    const auto it = std::find_if(items.begin(), items.end(),
                                 [&](const definition::FormItem& f) { return f.name == s.name && f.kind == s.type; });
    ASSERT_NE(it, items.end()) << s.name;
    EXPECT_EQ(it->left, s.x) << s.name;
    EXPECT_EQ(it->top, s.y) << s.name;
    EXPECT_EQ(it->width, s.width) << s.name;
    EXPECT_EQ(it->height, s.height) << s.name;
  }

  // The entry form opens with those positions.
  Run entryRun(session_.handle());
  ASSERT_TRUE(entryRun.dialog()) << ::testing::PrintToString(log_.lines());
  const std::vector<FieldSlot> formSlots = slots();
  ASSERT_EQ(formSlots.size(), now.size());
  for (const DesignSlot& s : now) {
    const auto it = std::find_if(formSlots.begin(), formSlots.end(),
                                 [&](const FieldSlot& f) { return s.name == f.name && f.type == s.type; });
    ASSERT_NE(it, formSlots.end()) << s.name;
    EXPECT_EQ(it->x, s.x) << s.name;
    EXPECT_EQ(it->y, s.y) << s.name;
    EXPECT_EQ(it->width, s.width) << s.name;
    EXPECT_EQ(it->height, s.height) << s.name;
  }
  PostMessageA(GetParent(library.entryWindow), WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(entryRun.result(), 1);
}

TEST_F(DesignerTest, NoOrABoxPastTheEdgeLeavesTheDefinition) {
  ASSERT_NO_FATAL_FAILURE(open());
  const std::string before = definitionBytes();
  {
    SCOPED_TRACE("answered No");
    DesignRun run(session_.handle());
    HWND surface = run.surface();
    ASSERT_TRUE(surface);
    const auto start = designSlots();
    drag(surface, centre(start[1]), {centre(start[1]).x + 30, centre(start[1]).y + 30});
    ASSERT_NE(designSlots()[1].x, start[1].x);
    EXPECT_EQ(closeAnswering(run, surface, IDCANCEL), 1);
    EXPECT_EQ(definitionBytes(), before);
  }
  {
    SCOPED_TRACE("a box resized past the right edge");
    DesignRun run(session_.handle());
    HWND surface = run.surface();
    ASSERT_TRUE(surface);
    const auto start = designSlots();
    RECT client{};
    GetClientRect(surface, &client);
    click(surface, centre(start[1]));
    const designer::Rect box = start[1].box;
    press(surface, {box.right + 3, (box.top + box.bottom) / 2});
    moveTo(surface, {client.right + 30, (box.top + box.bottom) / 2});
    release(surface, {client.right + 30, (box.top + box.bottom) / 2});
    ASSERT_GT(designSlots()[1].box.right, client.right);
    log_.clear();
    EXPECT_EQ(closeAnswering(run, surface, IDOK), 1);
    EXPECT_EQ(log_.codes(), std::vector<std::string>{"E051"});
    EXPECT_EQ(definitionBytes(), before);
  }
}

// The save takes the database lock: while another user holds fdef.def it
// waits in the wait dialog; giving up writes nothing, and once the file is
// free the save goes on.
TEST_F(DesignerTest, TheSaveWaitsForTheLockAndGivingUpWritesNothing) {
  ASSERT_NO_FATAL_FAILURE(open());
  const std::string before = definitionBytes();
  for (const bool giveUp : {true, false}) {
    SCOPED_TRACE(giveUp ? "given up" : "released");
    DesignRun run(session_.handle());
    HWND surface = run.surface();
    ASSERT_TRUE(surface);
    const auto start = designSlots();
    drag(surface, centre(start[1]), {centre(start[1]).x + 30, centre(start[1]).y});
    auto held = std::make_unique<test::HeldFile>(folder() + "\\fdef.def", true, 60000);
    PostMessageA(GetParent(surface), WM_COMMAND, IDCANCEL, 0);
    HWND question = nullptr;
    ASSERT_TRUE(eventually([&] { return (question = threadDialog(run.thread(), IDCANCEL, IDC_ENTRY_TOOLBAR)) != nullptr; }));
    PostMessageA(question, WM_COMMAND, IDOK, 0);
    HWND wait = nullptr;
    ASSERT_TRUE(eventually([&] { return (wait = threadDialog(run.thread(), IDC_WAIT_SECONDS)) != nullptr; }));
    if (giveUp) {
      PostMessageA(wait, WM_COMMAND, IDCANCEL, 0);
      EXPECT_EQ(run.result(), 1);
      held.reset();
      EXPECT_EQ(definitionBytes(), before);
    } else {
      held.reset();
      EXPECT_EQ(run.result(), 1);
      EXPECT_NE(definitionBytes(), before);
    }
  }
}

TEST_F(DesignerTest, FontColourAndGridFromTheToolbar) {
  ASSERT_NO_FATAL_FAILURE(open());
  DesignRun run(session_.handle());
  HWND surface = run.surface();
  ASSERT_TRUE(surface);
  HWND dialog = GetParent(surface);
  HWND toolbar = GetDlgItem(dialog, IDC_ENTRY_TOOLBAR);
  EXPECT_EQ(SendMessageA(toolbar, TB_BUTTONCOUNT, 0, 0), 9);
  char word[32] = {};
  GetDlgItemTextA(toolbar, IDC_ENTRY_COUNTER, word, sizeof word);
  EXPECT_STREQ(word, "1/n");
  const HFONT fontBefore = entrySession().formFont;

  // The system's font dialog, answered OK: the boxes take a font made anew.
  PostMessageA(dialog, WM_COMMAND, CMD_DESIGN_FONT, 0);
  HWND fonts = nullptr;
  ASSERT_TRUE(eventually([&] { return (fonts = threadDialog(run.thread(), IDOK, IDC_ENTRY_TOOLBAR)) != nullptr; }));
  PostMessageA(fonts, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(eventually([&] { return !IsWindow(fonts); }));
  EXPECT_TRUE(eventually([&] { return entrySession().formFont != fontBefore; }));

  // The colour dialog, answered OK with its first colour: the form's colour and the surface's brush.
  PostMessageA(dialog, WM_COMMAND, CMD_DESIGN_COLOUR, 0);
  HWND colours = nullptr;
  ASSERT_TRUE(eventually([&] { return (colours = threadDialog(run.thread(), IDOK, IDC_ENTRY_TOOLBAR)) != nullptr; }));
  PostMessageA(colours, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(eventually([&] { return !IsWindow(colours); }));
  ASSERT_TRUE(eventually([&] { return entrySession().background == RGB(0, 0, 0); }));
  EXPECT_EQ(reinterpret_cast<HBRUSH>(GetClassLongPtrA(surface, GCLP_HBRBACKGROUND)), entrySession().backgroundBrush);

  SendMessageA(dialog, WM_COMMAND, CMD_DESIGN_GRID, 0);
  EXPECT_TRUE(openDesigner()->grid);
  SendMessageA(dialog, WM_COMMAND, CMD_DESIGN_GRID, 0);
  EXPECT_FALSE(openDesigner()->grid);

  // A surface too low for its boxes scrolls; grown again so that they fit,
  // it brings them back with the highest at y = 10.
  const auto highestTop = [&] {
    int top = INT_MAX;
    for (const DesignSlot& slot : designSlots()) top = std::min(top, slot.y);
    return top;
  };
  RECT place{};
  GetWindowRect(surface, &place);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&place), 2);
  const int top = highestTop();
  SetWindowPos(surface, nullptr, 0, 0, place.right - place.left, 40, SWP_NOMOVE | SWP_NOZORDER);
  // Scrolled past the highest box's own place.
  for (int line = 0; line < 3; ++line) SendMessageA(surface, WM_VSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(openDesigner()->scroll, 90);
  EXPECT_EQ(highestTop(), top - 90);
  ASSERT_LT(highestTop(), 10);
  SetWindowPos(surface, nullptr, 0, 0, place.right - place.left, 2000, SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_EQ(highestTop(), 10);
  EXPECT_EQ(openDesigner()->scroll, 0);
  EXPECT_EQ(closeAnswering(run, surface, IDCANCEL), 1);
}

// The file browser stands in the left quarter beside the surface, as data
// entry shows it, with its mask, list and types disabled.
TEST_F(DesignerTest, TheBrowserStandsBesideTheSurfaceDisabled) {
  ASSERT_NO_FATAL_FAILURE(open());
  DesignRun run(session_.handle());
  HWND surface = run.surface();
  ASSERT_TRUE(surface) << ::testing::PrintToString(log_.lines());
  HWND panel = reinterpret_cast<HWND>(GetWindowLongPtrA(surface, 0));
  ASSERT_TRUE(panel);
  RECT client{}, placed{};
  GetClientRect(GetParent(surface), &client);
  GetWindowRect(panel, &placed);
  MapWindowPoints(nullptr, GetParent(surface), reinterpret_cast<POINT*>(&placed), 2);
  EXPECT_EQ(placed.left, 0);
  EXPECT_EQ(placed.right, client.right / 4);
  for (int id : {540, 1600, 1602}) {
    ASSERT_TRUE(GetDlgItem(panel, id)) << id;
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(panel, id))) << id;
  }
  EXPECT_EQ(closeAnswering(run, surface, IDCANCEL), 1);
}

// Not a test: pictures of the designer for people to look at. Run
//   entry_dialog_test --gtest_also_run_disabled_tests --gtest_filter='DesignerTest.DISABLED_Pictures'
// with TOLMERIS_PICTURES set to a folder of the machine that runs Wine and
// TOLMERIS_LANGUAGE to Italiano, Inglese or Greco; it saves
// <language>_designer.png, _menu.png, _properties.png and _save.png there.
TEST_F(DesignerTest, DISABLED_Pictures) {
  const char* language = std::getenv("TOLMERIS_LANGUAGE");
  const std::string name = language ? language : "Italiano";
  const char* folder = std::getenv("TOLMERIS_PICTURES");
  auto picture = [&](HWND window, const char* what) {
    const std::string file = std::string(folder ? folder : "/tmp") + "/" + name + "_" + what + ".png";
    std::string seen = "Z:" + file;
    std::replace(seen.begin(), seen.end(), '/', '\\');
    DeleteFileA(seen.c_str());
    Sleep(500);
    test::savePicture(window, file);
    EXPECT_TRUE(eventually([&] { return GetFileAttributesA(seen.c_str()) != INVALID_FILE_ATTRIBUTES; }, 20)) << file;
    Sleep(1500);  // the grabber writes its file before it is done
  };
  ASSERT_NO_FATAL_FAILURE(open(languageNamed(language)));
  DesignRun run(session_.handle());
  HWND surface = run.surface();
  ASSERT_TRUE(surface);
  const auto start = designSlots();
  click(surface, centre(start[1]));
  click(surface, centre(start[5]), MK_LBUTTON | MK_SHIFT);
  SendMessageA(surface, 3355, 0, 0);  // the grid
  picture(GetParent(surface), "designer");
  POINT at = centre(start[5]);
  ClientToScreen(surface, &at);
  PostMessageA(surface, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(surface), MAKELPARAM(at.x, at.y));
  Sleep(700);
  picture(GetParent(surface), "menu");
  // The menu's own window takes the Esc that ends its loop.
  if (HWND menu = FindWindowA("#32768", nullptr)) PostMessageA(menu, WM_KEYDOWN, VK_ESCAPE, 0);
  ASSERT_TRUE(eventually([&] { return !IsWindowVisible(FindWindowA("#32768", nullptr)); }));
  click(surface, centre(start[1]));
  PostMessageA(surface, WM_COMMAND, CELL_PROPERTIES, 0);
  HWND properties = nullptr;
  ASSERT_TRUE(eventually([&] { return (properties = threadDialog(run.thread(), IDC_CELL_LEFT)) != nullptr; }));
  picture(properties, "properties");
  PostMessageA(properties, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(eventually([&] { return !IsWindow(properties); }));
  PostMessageA(GetParent(surface), WM_COMMAND, IDCANCEL, 0);
  HWND question = nullptr;
  ASSERT_TRUE(eventually([&] { return (question = threadDialog(run.thread(), IDCANCEL, IDC_ENTRY_TOOLBAR)) != nullptr; }));
  picture(question, "save");
  PostMessageA(question, WM_COMMAND, IDCANCEL, 0);
  EXPECT_EQ(run.result(), 1);
}

}  // namespace
}  // namespace tolmeris::entry
