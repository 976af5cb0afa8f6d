// The readers of built resources and scripts, and the consistency check of
// the language sets that uses them.
#include <gtest/gtest.h>

#include <functional>

#include "resource_fixtures.h"
#include "resource_image.h"
#include "resource_script.h"
#include "set_consistency.h"

namespace tolmeris::resources {
namespace {

using test::FixtureControl;
using test::FixtureMenuItem;

// The fields are depth, flags, id and text, listed in the order a menu template stores them. 0x10
// marks a popup, which has no id of its own, and 1 a greyed item. The end-of-level flag is left
// out because test::menu works it out from the depths.
const std::vector<FixtureMenuItem> kMenu = {
    {0, 0x10, 0, "&File"}, {1, 0, 200, "&Open"}, {1, 0, 0, ""},      {1, 0x10, 0, "Sub"},
    {2, 1, 202, "New"},    {1, 0, 210, "&Exit"}, {0, 0x10, 0, "&?"}, {1, 0, 274, "About"},
};

// One resource of each kind that the readers tell apart, all in one language. String block 2
// starts at id 16, so its three texts stand for 16, 17 and 18, with 17 empty. The bitmap holds
// just two bytes, since the tests look no further than its type and name.
std::vector<ResourceEntry> sampleEntries(uint16_t language) {
  return {
      {kDialogType, "BOX", language,
       test::dialogEx(0x80C80000, "Box",
                      {{301, "scrollValore"}, {334, "#129"}, {0xFFFF, "#130", 0x50000000, "Label"}})},
      {kMenuType, "MAINMENU", language, test::menu(kMenu)},
      {kAcceleratorType, "ACCELERATORI", language, test::accelerators({{0x09, 'F', 237}, {0x01, 0x74, 219}})},
      {kStringType, "#2", language, test::stringBlock({"sixteen", "", "eighteen"})},
      {kBitmapType, "INFO", language, "BM"},
  };
}

// A round trip: the fixtures write the module image, readResources finds the entries in it, and
// describeSet turns them into the shapes that the set check compares.
TEST(ResourceImage, ReadsTheResourcesOfAModule) {
  std::string error;
  auto entries = readResources(test::moduleImage(sampleEntries(1033)), &error);
  ASSERT_TRUE(entries) << error;
  ASSERT_EQ(entries->size(), 5u);
  const SetShape set = describeSet(*entries);
  // The message after << is evaluated only when the check fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(set.problems.empty()) << set.problems.front();
  EXPECT_EQ(set.languages, std::set<uint16_t>{1033});

  ASSERT_TRUE(set.dialogs.count("BOX"));
  const DialogShape& box = set.dialogs.at("BOX");
  EXPECT_EQ(box.caption, "Box");
  EXPECT_EQ(box.fontFace, "MS Shell Dlg");
  ASSERT_EQ(box.controls.size(), 3u);
  EXPECT_EQ(box.controls[0].id, 301u);
  // Class names come back in capitals, so sets that spell one differently still compare equal. The
  // numbers 129 and 130 below come back as the system classes EDIT and STATIC.
  EXPECT_EQ(box.controls[0].className, "SCROLLVALORE");
  EXPECT_EQ(box.controls[1].className, "EDIT");
  EXPECT_EQ(box.controls[2].className, "STATIC");
  EXPECT_EQ(box.controls[2].text, "Label");

  const auto& menu = set.menus.at("MAINMENU");
  ASSERT_EQ(menu.size(), kMenu.size());
  // A template stores no depth; the reader rebuilds it from the popup and end flags. "New" sits
  // inside "Sub", which sits inside "&File", hence 2.
  EXPECT_EQ(menu[4].depth, 2);
  EXPECT_EQ(menu[4].id, 202);
  EXPECT_EQ(menu[4].flags & 1, 1);
  EXPECT_EQ(menu[7].id, 274);

  // The fixture adds the end mark 0x80 to the last row; the reader must take it off again, or 0x01
  // would come back as 0x81.
  EXPECT_EQ(set.accelerators.at("ACCELERATORI"), (std::vector<AcceleratorShape>{{0x09, 'F', 237}, {0x01, 0x74, 219}}));
  // Block 2 covers ids 16 to 31. The empty text at 17 counts as no string and gets no entry.
  EXPECT_EQ(set.strings, (std::map<uint32_t, std::string>{{16, "sixteen"}, {18, "eighteen"}}));
  // Resources without a reader of their own are kept as type number and name; 2 is the bitmap
  // type.
  EXPECT_EQ(set.others, std::set<std::string>{"#2/INFO"});
}

TEST(ResourceImage, RefusesDamagedImagesWithoutReadingOutsideThem) {
  const std::string image = test::moduleImage(sampleEntries(1040));
  std::string error;
  EXPECT_FALSE(readResources("MZ", &error));
  EXPECT_FALSE(readResources(std::string(64, 'x'), &error));
  // Every cut of the image is either refused or read within its bytes.
  for (size_t n = 0; n < image.size(); n += 7) {
    // A cut may still parse as far as the resource tree while the data inside is short, so
    // whatever is accepted goes through describeSet as well. The step of 7 is odd, so that cuts
    // also fall inside words and double words.
    auto entries = readResources(std::string_view(image).substr(0, n), &error);
    if (entries) describeSet(*entries);
  }
  // A directory that claims more entries than the section holds.
  std::string bad = image;
  // 0x200 is where the fixture places the resource section, and its root directory comes first.
  // The two bytes at offset 14 count the entries with ids, low byte first, so this claims 0x7FFF,
  // or 32767 entries of 8 bytes each.
  bad[0x200 + 14] = static_cast<char>(0xFF);
  bad[0x200 + 15] = static_cast<char>(0x7F);
  EXPECT_FALSE(readResources(bad, &error));
  EXPECT_NE(error.find("larger than the tree"), std::string::npos) << error;
}

// Each template reader gets input that ends inside a field, and must return nothing rather than a
// partial result.
TEST(ResourceImage, RefusesCutTemplates) {
  std::string error;
  const std::string dialog = test::dialogEx(0, "Caption", {{1, "#128"}});
  // The last three bytes are the creation data size of the control and half of the word before it.
  EXPECT_FALSE(readDialog(dialog.substr(0, dialog.size() - 3), &error));
  const std::string m = test::menu(kMenu);
  // Four bytes are two characters: the last letter of "About" and its terminator, so the text has
  // no end.
  EXPECT_FALSE(readMenu(m.substr(0, m.size() - 4), &error));
  EXPECT_FALSE(readMenu(std::string("\x01\x00\x04\x00", 4), &error));  // an extended menu
  const std::string a = test::accelerators({{1, 2, 3}});
  // A row takes eight bytes; four leave flags and key without a command.
  EXPECT_FALSE(readAccelerators(a.substr(0, 4), &error));
  // The length word promises five characters and none follow.
  EXPECT_FALSE(readStringBlock(1, std::string("\x05\x00", 2), &error));
  // Blocks are numbered from 1. The content here is well formed, so it is the number 0 that must
  // be refused.
  EXPECT_FALSE(readStringBlock(0, test::stringBlock({}), &error));
}

// A menu nested without end stops at a bound instead of exhausting the stack.
TEST(ResourceImage, BoundsTheNestingOfMenus) {
  std::vector<FixtureMenuItem> deep;
  // Each popup is the only child of the one before it, so the leaf lies at depth 40.
  for (int i = 0; i < 40; ++i) deep.push_back({i, 0x10, 0, "x"});
  deep.push_back({40, 0, 1, "leaf"});
  std::string error;
  EXPECT_FALSE(readMenu(test::menu(deep), &error));
  EXPECT_NE(error.find("nested"), std::string::npos);
}

// The input looks like a script after the preprocessor: line markers name the file each part came
// from, and the C declarations from the system header must not be taken for resources. It also
// mixes BEGIN and END with braces, doubles quotes inside a caption, and writes string ids as sums,
// in parentheses, and with or without a comma.
TEST(ResourceScript, ListsDeclarationsAndStringRows) {
  const char* script = R"(# 1 "set.rc"
#pragma code_page(1253)
# 1 "/usr/include/winuser.h" 1 3
typedef struct tagPOINT { LONG x; } POINT;
int __cdecl f(void);
# 5 "set.rc" 2
LANGUAGE 8, 1
BOX DIALOGEX 0, 0, 100, 50
STYLE 0x80C80000 | 0x40
CAPTION "A ""quoted"" caption"
FONT 8, "MS Shell Dlg", 400, 0, 161
BEGIN
  CONTROL "", 301, "scrollValore", 0x50010000, 1, 1, 40, 12
END
MainMenu MENU
BEGIN
  POPUP "&File"
  BEGIN
    MENUITEM "&Open", 200, GRAYED
    POPUP "Sub" { MENUITEM "x", 202 }
  END
END
INFO BITMAP "info.bmp"
STRINGTABLE
BEGIN
  163 + 0, "01 testo"
  (16) "sixteen" " joined"
  163 + 9 + 1, "one"
END
)";
  const ScriptDeclarations d = scanScript(script);
  EXPECT_TRUE(d.problems.empty()) << d.problems.front();
  // Type number and name in capitals, in script order. The string table is missing here because
  // its rows are listed by id instead.
  EXPECT_EQ(d.resources, (std::vector<std::string>{"#5/BOX", "#4/MAINMENU", "#2/INFO"}));
  // The sums are worked out: 163 + 0 is 163 and 163 + 9 + 1 is 173. Order is kept and duplicates
  // are not merged, so that a string declared twice can be noticed later.
  EXPECT_EQ(d.stringIds, (std::vector<uint32_t>{163, 16, 173}));

  // A block without its END, and below it a string row without a text, must be reported instead of
  // passing as shorter scripts.
  EXPECT_FALSE(scanScript("BOX DIALOGEX 0, 0, 1, 1\nBEGIN\n").problems.empty());
  EXPECT_FALSE(scanScript("STRINGTABLE\nBEGIN\n 1\nEND\n").problems.empty());
}

// A number may repeat between different prefixes, as CMD_OPEN and CELL_LEFT do with 200, but not
// within one. The prefixes passed in the second argument are exempt, which lets the two IDC_ names
// share 350.
TEST(ResourceScript, FindsIdsGivenTwiceInTheIdHeader) {
  const char* header = R"(#pragma once
#define CMD_OPEN 200
#define CMD_CLOSE 201
#define CELL_LEFT 200
#define IDC_LIST 350
#define IDC_OTHER_LIST 350
#define CMD_SHUT 201
#define CMD_OPEN 202
)";
  const auto problems = checkIdHeader(header, {"IDC_"});
  // Problems come in the order of the lines. The second definition of CMD_OPEN is reported for its
  // name, although its number 202 is free.
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_NE(problems[0].find("CMD_SHUT has the number 201 of CMD_CLOSE"), std::string::npos) << problems[0];
  EXPECT_NE(problems[1].find("CMD_OPEN is defined twice"), std::string::npos) << problems[1];
}

// Subsystem headers with their ranges: control ids kept from before the
// ranges may repeat across headers; each way of breaking the ranges or the
// numbering is named.
TEST(ResourceScript, IdHeadersKeepToTheirRanges) {
  const std::string a =
      "// ids reserved: 4000-4099\n// ids kept: 341, 344\n#pragma once\n"
      "#define IDC_A_ONE 341\n#define IDC_A_NEW 4000\n";
  const std::string b =
      "// ids reserved: 4100-4199\n// ids kept: 341, 1000-1009\n#pragma once\n"
      "#define IDC_B_ONE 341\n#define CMD_B 1000\n#define IDS_B 4100\n";
  // If the text to replace is not found, replace() throws std::out_of_range, so a case that no
  // longer fits the headers fails instead of testing them unchanged.
  const auto replaced = [](std::string text, const std::string& from, const std::string& to) {
    return text.replace(text.find(from), from.size(), to);
  };
  // Every case makes its change to a copy of a or b. As just the first problem is compared, the
  // change must not cause another one that is reported earlier: CMD_A with 1000 also needs 1000
  // among the kept ids of a, or it would lie outside the ranges there.
  const struct {
    const char* what;
    std::string a, b;
    const char* problem;  // nullptr: none
  } cases[] = {
      {"ids in their ranges", a, b, nullptr},
      {"an id outside its header's ranges", a, b + "#define IDC_B_STRAY 4050\n",
       "b.h: line 7: IDC_B_STRAY (4050) lies outside the ranges of its header"},
      {"reserved ranges that meet", a, replaced(b, "4100-4199", "4090-4199"),
       "a.h: the reserved range 4000-4099 meets the range 4090-4199 of b.h"},
      {"a kept number in another's reserved range", a, replaced(b, "1000-1009", "1000-1009, 4005"),
       "a.h: the reserved range 4000-4099 meets the range 4005 of b.h"},
      {"a number given twice within a prefix", replaced(a, "344", "344, 1000") + "#define CMD_A 1000\n", b,
       "b.h: line 5: CMD_B has the number 1000 of CMD_A"},
      {"a name defined in two headers", a, b + "#define IDC_A_ONE 344\n", "b.h: line 7: IDC_A_ONE is defined twice"},
      {"no reserved range", replaced(a, "// ids reserved: 4000-4099\n", ""), b, "a.h: reserves no range for its ids"},
      {"a range that cannot be read", a, replaced(b, "4100-4199", "4100-41x9"), "b.h: line 1: cannot read the ranges"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto problems = checkIdHeaders({{"a.h", c.a}, {"b.h", c.b}}, {"IDC_"});
    if (!c.problem) {
      EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
      continue;
    }
    ASSERT_FALSE(problems.empty());
    EXPECT_NE(problems.front().find(c.problem), std::string::npos) << ::testing::PrintToString(problems);
  }
  // Indented includes count too, and the order of the lines is kept.
  EXPECT_EQ(includedIdHeaders("#pragma once\n#include \"tolmeris/ids/a.h\"\n  #include \"tolmeris/ids/b.h\"\n"),
            (std::vector<std::string>{"tolmeris/ids/a.h", "tolmeris/ids/b.h"}));
}

// Three sets built like the real ones, and what the check says about each
// way in which one of them can drift from the others.
class SetCheck : public ::testing::Test {
 protected:
  // The shape goes through a real image and the readers, while the script declarations are written
  // by hand to match it: the same four resources, and strings 16 and 18 without the empty 17. A
  // change to sampleEntries needs the same change here.
  NamedSet set(const std::string& name, uint16_t language) {
    std::string error;
    NamedSet s;
    s.name = name;
    s.shape = describeSet(*readResources(test::moduleImage(sampleEntries(language)), &error));
    s.script.resources = {"#5/BOX", "#4/MAINMENU", "#9/ACCELERATORI", "#2/INFO"};
    s.script.stringIds = {16, 18};
    return s;
  }
  // Builds three equal sets and lets the change touch the third alone, so that a difference is
  // reported against morvith. The sets are new on each call, so changes do not add up from case to
  // case.
  std::vector<std::string> check(const std::function<void(NamedSet&)>& change,
                                 const std::string& manifestText = kManifest) {
    std::vector<NamedSet> sets = {set("pelith", 1040), set("sanvith", 1033), set("morvith", 1032)};
    change(sets[2]);
    return checkSets(parseManifest(manifestText), sets);
  }
  // Looks through the whole list, because one change can cause several problems and their order
  // does not matter here.
  static bool mentions(const std::vector<std::string>& problems, const std::string& what) {
    for (const std::string& p : problems) {
      if (p.find(what) != std::string::npos) return true;
    }
    return false;
  }
  // Five lines, the comment included, so lines that a test appends start at number 6. "Box" is
  // matched with the resource BOX, so case does not count.
  static inline const std::string kManifest =
      "# sets\ndialog Box\nmenu MAINMENU\naccelerators ACCELERATORI\nbitmap INFO\n";
};

// Translation may change captions, texts and the font's character set; ids, classes, styles and
// structure have to stay equal.
TEST_F(SetCheck, SetsThatDifferOnlyInTextAgree) {
  const auto problems = check([](NamedSet& s) {
    s.shape.dialogs["BOX"].caption = "Πλαίσιο";
    s.shape.dialogs["BOX"].controls[2].text = "Ετικέτα";
    s.shape.dialogs["BOX"].charset = 161;
    s.shape.menus["MAINMENU"][1].text = "Άνοιγμα";
    s.shape.strings[16] = "δεκαέξι";
  });
  EXPECT_TRUE(problems.empty()) << problems.front();
}

TEST_F(SetCheck, FindsEveryKindOfDrift) {
  // The expected text is a part of one message. Positions in messages count from 1 while the code
  // counts from 0: controls[0] is "control 1" and menu item [4] is "item 5".
  struct Case {
    const char* what;
    std::function<void(NamedSet&)> change;
    const char* expected;
  } cases[] = {
      {"control id", [](NamedSet& s) { s.shape.dialogs["BOX"].controls[0].id = 302; },
       "dialog BOX control 1 is id 302"},
      {"control class", [](NamedSet& s) { s.shape.dialogs["BOX"].controls[1].className = "LISTBOX"; }, "class LISTBOX"},
      {"control style", [](NamedSet& s) { s.shape.dialogs["BOX"].controls[1].style |= 0x800; }, "control 2"},
      {"control count", [](NamedSet& s) { s.shape.dialogs["BOX"].controls.pop_back(); }, "has 2 controls, not 3"},
      {"dialog style", [](NamedSet& s) { s.shape.dialogs["BOX"].style ^= 0x10000000; }, "another style"},
      {"menu id", [](NamedSet& s) { s.shape.menus["MAINMENU"][1].id = 275; }, "item 2 is depth 1 flags 0x0 id 275"},
      {"menu greying", [](NamedSet& s) { s.shape.menus["MAINMENU"][4].flags = 0; }, "menu MAINMENU item 5"},
      {"menu nesting", [](NamedSet& s) { s.shape.menus["MAINMENU"][4].depth = 1; }, "menu MAINMENU item 5"},
      {"menu length", [](NamedSet& s) { s.shape.menus["MAINMENU"].pop_back(); }, "has 7 items, not 8"},
      {"accelerator", [](NamedSet& s) { s.shape.accelerators["ACCELERATORI"][1].command = 220; }, "accelerators"},
      {"string missing", [](NamedSet& s) { s.shape.strings.erase(18); }, "morvith lacks the strings 18"},
      {"string extra", [](NamedSet& s) { s.shape.strings[19] = "x"; }, "morvith has the strings 19"},
      {"template missing", [](NamedSet& s) { s.shape.dialogs.erase("BOX"); }, "morvith: dialog BOX is missing"},
      {"template unlisted", [](NamedSet& s) { s.shape.dialogs["EXTRA"] = {}; }, "dialog EXTRA is not in the manifest"},
      {"bitmap unlisted", [](NamedSet& s) { s.shape.others.insert("#2/AVVIO"); },
       "bitmap AVVIO is not in the manifest"},
      {"declared twice", [](NamedSet& s) { s.script.resources.push_back("#5/BOX"); }, "dialog BOX is declared twice"},
      {"string twice", [](NamedSet& s) { s.script.stringIds.push_back(16); }, "string 16 is declared twice"},
      {"control id twice", [](NamedSet& s) { s.shape.dialogs["BOX"].controls[1].id = 301; },
       "two controls with id 301"},
      {"menu id twice", [](NamedSet& s) { s.shape.menus["MAINMENU"][7].id = 200; }, "two items with id 200"},
      {"key twice",
       [](NamedSet& s) {
         // 'F' is 70 and the flags equal those of the first row, so both rows answer to the same
         // key, although their commands, 237 and 1, differ.
         s.shape.accelerators["ACCELERATORI"][1] = {0x09, 'F', 1};
       },
       "give key 70 twice"},
      {"parse problem", [](NamedSet& s) { s.shape.problems.push_back("#4/X: menu template cut short"); },
       "morvith: #4/X: menu template cut short"},
  };
  for (const Case& c : cases) {
    const auto problems = check(c.change);
    EXPECT_TRUE(mentions(problems, c.expected)) << c.what << ": " << (problems.empty() ? "no problem" : problems[0]);
  }
}

TEST_F(SetCheck, StringsOfOneSetOnlyComeFromTheManifest) {
  // Without a manifest line, this same change is the "string extra" problem of the test above.
  auto withExtra = [](NamedSet& s) { s.shape.strings[19] = "19 extra"; };
  EXPECT_TRUE(check(withExtra, kManifest + "only morvith strings 19\n").empty());
  // The line works both ways: it permits the strings for that set and also requires them, so an
  // unchanged set now lacks 19.
  EXPECT_TRUE(mentions(check([](NamedSet&) {}, kManifest + "only morvith strings 19-20\n"),
                       "morvith: string 19 of this set only is missing"));
  const auto bad = check([](NamedSet&) {}, kManifest + "only x text\nwidget Y\ndialog Box\n");
  EXPECT_TRUE(mentions(bad, "manifest line 6: expected: only SET strings"));
  EXPECT_TRUE(mentions(bad, "manifest line 7: expected: dialog|menu"));
  EXPECT_TRUE(mentions(bad, "manifest line 8: dialog BOX is listed twice"));
}

}  // namespace
}  // namespace tolmeris::resources
