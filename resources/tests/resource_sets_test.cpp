// The built sets as the programs use them: menus, accelerators and strings
// loaded through the platform, and the loading of a set by language.
#include <gtest/gtest.h>
#include <windows.h>

#include <set>
#include <string>
#include <vector>

#include "tolmeris/resource_ids.h"
#include "tolmeris/sessione.h"
#include "tolmeris/win/resource_set_loader.h"
#include "win_test_support.h"

namespace {

using tolmeris::resources::ResourceProgram;

// Italian, English and Greek in that order; the tests pick the type list by letters of the file
// name, so renaming a set can change what is expected of it.
const char* const kMainSets[] = {"pelith.dll", "sanvith.dll", "morvith.dll"};
const char* const kDefinitionSets[] = {"kelnot.dll", "kelmar.dll", "kelvor.dll"};

// Keeps one set loaded for a scope, so its strings must be read before the object goes. A failed
// load leaves get() null and nothing to free.
class Library {
 public:
  explicit Library(const char* file) : module_(LoadLibraryA(file)) {}
  ~Library() {
    if (module_) FreeLibrary(module_);
  }
  HMODULE get() const { return module_; }

 private:
  HMODULE module_;
};

std::string utf8(const std::wstring& w) {
  // Three bytes per UTF-16 unit is the worst case in UTF-8, as a surrogate pair takes four for two
  // units. The nine units of "Συνεδρία " get 28 bytes and use 17; the resize cuts the rest, and a
  // count of 0, on failure or empty text, gives an empty string.
  std::string out(w.size() * 3 + 1, '\0');
  const int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), static_cast<int>(w.size()), out.data(),
                                    static_cast<int>(out.size()), nullptr, nullptr);
  out.resize(n > 0 ? n : 0);
  return out;
}

// A string of the set as UTF-8, whatever the process's code page.
std::string loadString(HMODULE set, UINT id) {
  const wchar_t* text = nullptr;
  // With a buffer size of 0 LoadStringW stores a pointer to the text inside the module and returns
  // its length. That text need not end in a null, so the length bounds the copy; an absent id
  // gives 0 and thus an empty string.
  const int n = LoadStringW(set, id, reinterpret_cast<LPWSTR>(&text), 0);
  return n > 0 ? utf8(std::wstring(text, n)) : std::string();
}

UINT stateOf(HMENU menu, UINT id) {
  return GetMenuState(menu, id, MF_BYCOMMAND);
}

bool holds(HMENU menu, UINT id) {
  return stateOf(menu, id) != static_cast<UINT>(-1);
}

TEST(ResourceSets, MainMenuIsLaidOutAsTheFrameAddressesIt) {
  const std::set<UINT> enabled = {CMD_OPEN_DATABASE, CMD_NEW_FOLDER, CMD_OPEN_FOLDER, CMD_DELETE_FOLDER,
                                  CMD_EXIT,          CMD_TOOLBAR,    CMD_HELP,        CMD_DATABASE_INFORMATION,
                                  CMD_ABOUT};
  for (const char* file : kMainSets) {
    SCOPED_TRACE(file);
    Library set(file);
    ASSERT_NE(set.get(), nullptr);
    HMENU menu = LoadMenuA(set.get(), "MainMenu");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(GetMenuItemCount(menu), 9);
    // Sub-menus that the menu states switch by position.
    HMENU tools = GetSubMenu(menu, 6);
    HMENU superUser = GetSubMenu(menu, 7);
    ASSERT_TRUE(tools && superUser);
    EXPECT_TRUE(holds(GetSubMenu(tools, 2), CMD_LINK_TO));
    EXPECT_TRUE(holds(GetSubMenu(superUser, 0), CMD_DEFINITION_PROGRAM));
    EXPECT_TRUE(holds(GetSubMenu(superUser, 5), CMD_REORGANISE_STRINGS));
    // Position 2 belongs to the tools menu, 0 and 5 to the super-user one. For a pop-up
    // GetMenuState puts the item count in the high byte, so the mask reads only the flag in the
    // low one.
    for (int position : {2, 0, 5}) {
      HMENU owner = position == 2 ? tools : superUser;
      EXPECT_TRUE(GetMenuState(owner, position, MF_BYPOSITION) & MF_GRAYED) << position;
    }
    EXPECT_TRUE(holds(GetSubMenu(GetSubMenu(menu, 0), 3), CMD_NEW_FOLDER));
    EXPECT_TRUE(holds(GetSubMenu(menu, 8), CMD_ABOUT));
    // Every command of the frame, greyed but for the few that work without a database.
    for (UINT id = 200; id <= 280; ++id) {
      // Sixteen of the 81 ids have no menu item and the other 65 must be there; giving one of
      // these ids to a new command means taking it out here.
      const bool none = id == 207 || id == 220 || id == 221 || id == 225 || id == 227 || id == 228 ||
                        (id >= 230 && id <= 231) || (id >= 238 && id <= 242) || (id >= 275 && id <= 277);
      if (none) {
        EXPECT_FALSE(holds(menu, id)) << id;
        continue;
      }
      // Presence is settled first because an absent item comes back as -1, whose bits all read as
      // set, MF_GRAYED included.
      ASSERT_TRUE(holds(menu, id)) << id;
      EXPECT_EQ((stateOf(menu, id) & MF_GRAYED) != 0, !enabled.count(id)) << id;
    }
    EXPECT_TRUE(stateOf(menu, CMD_TOOLBAR) & MF_CHECKED);
    DestroyMenu(menu);

    HMENU cells = LoadMenuA(set.get(), "MENUCASELLE");
    ASSERT_NE(cells, nullptr);
    HMENU popup = GetSubMenu(cells, 0);
    // The 0 at index 4 is the separator, for which GetMenuItemID returns 0; the order is thus
    // checked along with the ids.
    const UINT ids[] = {CELL_ALIGN_LEFT, CELL_ALIGN_RIGHT, CELL_ALIGN_TOP, CELL_ALIGN_BOTTOM, 0, CELL_PROPERTIES};
    ASSERT_EQ(GetMenuItemCount(popup), 6);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(GetMenuItemID(popup, i), ids[i]) << i;
    DestroyMenu(cells);
  }
}

TEST(ResourceSets, AcceleratorsAreTheFramesSix) {
  const std::set<std::vector<int>> expected = {{FVIRTKEY | FCONTROL, 'F', CMD_FONT},
                                               {FVIRTKEY | FCONTROL, 'M', CMD_MODIFY_RECORD},
                                               {FVIRTKEY | FCONTROL, 'Q', CMD_STANDARD_QUERY},
                                               {FVIRTKEY | FCONTROL, VK_F12, CMD_OPEN_DATABASE},
                                               {FVIRTKEY | FCONTROL | FSHIFT, VK_F12, CMD_PRINT_RECORDS},
                                               {FVIRTKEY, VK_F5, CMD_GO_TO}};
  for (const char* file : kMainSets) {
    Library set(file);
    HACCEL table = LoadAcceleratorsA(set.get(), "Acceleratori");
    ASSERT_NE(table, nullptr) << file;
    ACCEL entries[16];
    const int n = CopyAcceleratorTableA(table, entries, 16);
    std::set<std::vector<int>> found;
    for (int i = 0; i < n; ++i) {
      // The mask keeps the modifier bits and drops others, such as FNOINVERT, that don't change
      // which keys fire the command.
      found.insert({entries[i].fVirt & (FVIRTKEY | FCONTROL | FSHIFT | FALT), entries[i].key, entries[i].cmd});
    }
    EXPECT_EQ(found, expected) << file;
    DestroyAcceleratorTable(table);
  }
}

// The type names: "NN name" with the codes of the field types, in order.
void expectTypeNames(HMODULE set, UINT first, const std::vector<int>& codes, char separator) {
  for (size_t i = 0; i < codes.size(); ++i) {
    const std::string name = loadString(set, first + static_cast<UINT>(i));
    // Two digits, the separator and at least one byte of name; the check also keeps substr and
    // name[2] in range. A failed ASSERT leaves only this helper, and the calling test goes on.
    ASSERT_GT(name.size(), 3u) << first + i;
    EXPECT_EQ(std::stoi(name.substr(0, 2)), codes[i]) << name;
    EXPECT_EQ(name[2], separator) << name;
  }
  // The id just past the last type may be absent or hold an unrelated text, but a separator as its
  // third byte would mean a longer list than codes.
  const std::string next = loadString(set, first + static_cast<UINT>(codes.size()));
  EXPECT_FALSE(next.size() > 2 && next[2] == separator) << "one type too many: " << next;
}

// Italian alone has code 13, so from there on its ids run one ahead: 14 is at first + 9 here and
// at first + 8 in the other languages.
const std::vector<int> kItalianTypes = {1, 2, 4, 6, 7, 8, 10, 12, 13, 14, 15, 16, 18, 19, 20, 21, 22, 24, 25};
const std::vector<int> kOtherTypes = {1, 2, 4, 6, 7, 8, 10, 12, 14, 15, 16, 18, 19, 20, 21, 22, 24, 25};

TEST(ResourceSets, MainStringsInEachLanguage) {
  // Texts are compared byte for byte, closing space included, so these literals must be compiled
  // as UTF-8.
  struct Case {
    const char* file;
    const char* session;
    const char* memory;
    const char* title;
    const char* firstType;
  } cases[] = {
      {"pelith.dll", "Sessione ", "Memoria insufficiente", "Tolmeris - Definizione database", "01 testo libero"},
      {"sanvith.dll", "Session ", "Out of memory", "Tolmeris - Database definition", "01 full text"},
      {"morvith.dll", "Συνεδρία ", "Ανεπαρκής μνήμη", "Tolmeris - Ορισμός βάσης δεδομένων", "01 ελεύθερο κείμενο"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Library set(c.file);
    EXPECT_EQ(loadString(set.get(), IDS_SESSION_PREFIX), c.session);
    EXPECT_EQ(loadString(set.get(), IDS_OUT_OF_MEMORY), c.memory);
    EXPECT_EQ(loadString(set.get(), IDS_DEFINITION_TITLE), c.title);
    EXPECT_EQ(loadString(set.get(), IDS_FIRST_FIELD_TYPE), c.firstType);
    expectTypeNames(set.get(), IDS_FIRST_FIELD_TYPE, c.file[0] == 'p' ? kItalianTypes : kOtherTypes, ' ');
  }
  Library english("sanvith.dll");
  EXPECT_EQ(loadString(english.get(), IDS_DUPLICATE_KEYS),
            "Duplicates keys in the field. Activate the function \"Lookup Database\" to found and correct the "
            "duplicates keys.");
}

TEST(ResourceSets, DefinitionSetsHoldTheirMenuAndTypes) {
  const UINT commands[] = {
      DEFCMD_NEW_DATABASE,    DEFCMD_REDEFINE_DATABASE, DEFCMD_ADD_DATABASE,   DEFCMD_EXIT,
      DEFCMD_MODIFY_FIELD,    DEFCMD_DELETE_FIELD,      DEFCMD_ADD_FIELD,      DEFCMD_DELETE_DATABASE,
      DEFCMD_LOOKUP_DATABASE, DEFCMD_PRINT_DEFINITION,  DEFCMD_RENAME_DATABASE};
  for (const char* file : kDefinitionSets) {
    SCOPED_TRACE(file);
    Library set(file);
    ASSERT_NE(set.get(), nullptr);
    HMENU menu = LoadMenuA(set.get(), "DefMenu");
    ASSERT_NE(menu, nullptr);
    for (UINT id : commands) EXPECT_TRUE(holds(menu, id)) << id;
    EXPECT_FALSE(holds(menu, DEFCMD_HINTS));
    DestroyMenu(menu);
    // Only kelnot.dll has l and n as its third and fourth letters, so it alone takes the Italian
    // list.
    expectTypeNames(set.get(), DEFIDS_FIRST_FIELD_TYPE, file[2] == 'l' && file[3] == 'n' ? kItalianTypes : kOtherTypes,
                    ' ');
    expectTypeNames(set.get(), DEFIDS_FIRST_SUBFIELD_TYPE, {4, 8, 10, 15, 19, 22, 24}, '-');
  }
  Library english("kelmar.dll");
  EXPECT_EQ(loadString(english.get(), DEFIDS_FIRST_SUBFIELD_TYPE + 6), "24-OLE object");
}

class SetLoading : public ::testing::Test {
 protected:
  static std::string besideTheProgram(const char* file) {
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path, n);
    // Keeps the folder with its last backslash: D:\bin\tests.exe and kelvor.dll give
    // D:\bin\kelvor.dll. Without a backslash find_last_of returns npos, which plus 1 is 0, leaving
    // the bare file name.
    return folder.substr(0, folder.find_last_of('\\') + 1) + file;
  }
  tolmeris::test::Session session_;
  tolmeris::test::MessageLog log_;
};

TEST_F(SetLoading, LoadsTheSetOfTheLanguage) {
  // Language 7 isn't one of the three, yet it must still get a main set, and without a logged
  // message.
  const std::pair<int, ResourceProgram> cases[] = {
      {100, ResourceProgram::main},      {101, ResourceProgram::main},       {102, ResourceProgram::main},
      {7, ResourceProgram::main},        {100, ResourceProgram::definition}, {101, ResourceProgram::definition},
      {102, ResourceProgram::definition}};
  for (const auto& [language, program] : cases) {
    HMODULE set = tolmeris::win::loadResourceSet(language, program, session_.handle());
    EXPECT_NE(set, nullptr) << language;
    if (set) FreeLibrary(set);
  }
  EXPECT_TRUE(log_.codes().empty());
}

TEST_F(SetLoading, RefusesAMissingSetOrOneOfAnotherLanguage) {
  struct Case {
    std::string path;
    int language;
    ResourceProgram program;
    // The set that the language and program call for, which the message names even when the path
    // leads to another file: sanvith.dll offered for Italian is reported as pelith.dll. A file
    // that loads is not enough.
    const char* named;
  } cases[] = {
      {"T:\\no such folder\\pelith.dll", 100, ResourceProgram::main, "pelith.dll"},
      {besideTheProgram("sanvith.dll"), 100, ResourceProgram::main, "pelith.dll"},  // English for Italian
      {besideTheProgram("pelith.dll"), 102, ResourceProgram::main, "morvith.dll"},  // Italian for Greek
      {besideTheProgram("kelvor.dll"), 102, ResourceProgram::main, "morvith.dll"},  // definition set for main
      {besideTheProgram("morvith.dll"), 102, ResourceProgram::definition, "kelvor.dll"},
  };
  for (const Case& c : cases) {
    log_.clear();
    EXPECT_EQ(tolmeris::win::loadResourceSetFrom(c.path.c_str(), c.language, c.program, session_.handle()), nullptr)
        << c.path;
    // The log was cleared for this case, so its first line comes from this refusal; an empty log
    // compares as "" and fails the check instead of reading past the end.
    EXPECT_EQ(log_.lines().size() >= 1 ? log_.lines()[0] : "", std::string("code\tG007\t") + c.named + "\t") << c.path;
  }
}

}  // namespace
