/*
 * Checks the form designer's whole round trip: a definition file is loaded into slots, the slots
 * are sorted, aligned, dragged, resized and hit-tested, and the result is written back as layout
 * bytes put in place of the old layout. Tests that need a file build one with designFile or
 * writeDefinition and go through caricaCaselle, ordinaCaselle, layoutBytes and replaceLayout in
 * that order; the others make slots directly with slotAt. Most are tables of cases placed on both
 * sides of a limit, so a limit that moves by one pixel or one box shows up. Where a call refuses
 * its input, several tests also compare the data with a copy taken before.
 */
#include "form_designer.h"

#include <gtest/gtest.h>

#include "designer_fixture.h"
#include "tolmeris/recovery_replay.h"

namespace tolmeris::test {
namespace {

using namespace entry::designer;

// Builds a slot as a loaded one would look, with its box already worked out. The default 50 by 20
// size is what the edge arithmetic of the save and drag tests rests on.
DesignSlot slotAt(const std::string& name, int x, int y, int width = 50, int height = 20, int type = 4) {
  DesignSlot s;
  s.name = name;
  // The type must be set before placeAt, because the box depends on it: a link's box also covers
  // the list button to the right of the stored width.
  s.type = type;
  placeAt(s, x, y, width, height);
  return s;
}

std::vector<std::string> namesOf(const std::vector<DesignSlot>& slots) {
  std::vector<std::string> out;
  for (const auto& s : slots) out.push_back(s.name);
  return out;
}

TEST(FormDesigner, LoadsEveryBoxOfTheLayoutWithItsField) {
  const std::string file = designFile();
  const Design design = caricaCaselle(bytesOf(file));
  ASSERT_EQ(design.error, nullptr);
  EXPECT_EQ(design.databaseName, "Prova");
  EXPECT_EQ(design.colour, 0x00C0C0C0u);
  ASSERT_EQ(design.slots.size(), 6u);  // the automatic code has no boxes
  const DesignSlot& link = design.slots[3];
  // This link is stored 200 wide at 110, 50, so without the button its box would end at 310.
  EXPECT_EQ(link.name, "Legge");
  EXPECT_EQ(link.type, kNormativeLink);
  EXPECT_EQ(link.length, 40);
  EXPECT_EQ(link.fieldNumber, 3);
  // The list button lies right of the stored width.
  EXPECT_EQ(link.box, (Rect{110, 50, 110 + 200 + kListButton, 70}));
  // A caption is loaded as a slot of its own next to the field boxes, and has no field length.
  EXPECT_EQ(design.slots[2].type, kCaptionSlot);
  EXPECT_EQ(design.slots[2].length, 0);
}

TEST(FormDesigner, RefusesADamagedLayoutWithoutReadingPastTheFile) {
  const std::string whole = designFile();
  // The header holds the layout's place in the file as a packed long. The cases below either cut
  // the file relative to that place or overwrite the number itself.
  const size_t layoutAt = static_cast<size_t>(unpackLong(whole.data() + definition::kLayoutOffset));
  std::string pointsPast = whole;
  packLong(static_cast<int32_t>(whole.size() + 10), pointsPast.data() + definition::kLayoutOffset);
  std::string negative = whole;
  packLong(-5, negative.data() + definition::kLayoutOffset);
  std::string intoTheHeader = whole;
  packLong(600, intoTheHeader.data() + definition::kLayoutOffset);
  const struct {
    const char* what;
    std::string file;
    bool replaceable;  // the layout can still be replaced
  } cases[] = {
      {"layout cut short", whole.substr(0, layoutAt + definition::kLayoutHeadSize + 3 * definition::kLayoutItemSize),
       false},
      {"offset past the end", pointsPast, false},
      {"negative offset", negative, false},
      {"no layout", whole.substr(0, 1024), false},
      {"more boxes than the selection holds (514)", designFile(254), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_STREQ(caricaCaselle(bytesOf(c.file)).error, "F003");
    // Loading and replacing have different limits. An old layout with too many boxes can't be
    // shown, but its extent is still known, so it can be swapped out. The single byte "x" is
    // enough as the new layout, since replaceLayout takes those bytes without parsing them.
    EXPECT_EQ(replaceLayout(bytesOf(c.file), "x").error == nullptr, c.replaceable);
  }
  // A layout that says it starts inside block 1 is no layout to replace.
  EXPECT_STREQ(replaceLayout(bytesOf(intoTheHeader), "x").error, "F003");
  // 253 more fields make 512 boxes: the most the designer takes.
  const Design most = caricaCaselle(bytesOf(designFile(253)));
  EXPECT_EQ(most.error, nullptr);
  EXPECT_EQ(most.slots.size(), kMaxSlots);
}

TEST(FormDesigner, KeepsABoxThatNamesNoFieldAndSavesItAsRead) {
  definition::Definition d = designDefinition();
  // Renaming the box breaks its link to a field. Such a box must survive loading, with length and
  // field number 0, or saving the form would drop it.
  d.layout->items[1].name = "Sparito";
  std::string file = definition::writeDefinition(d);
  const Design design = caricaCaselle(bytesOf(file));
  ASSERT_EQ(design.error, nullptr);
  ASSERT_EQ(design.slots.size(), 6u);
  EXPECT_EQ(design.slots[1].name, "Sparito");
  EXPECT_EQ(design.slots[1].length, 0);
  EXPECT_EQ(design.slots[1].fieldNumber, 0);
  const auto changed = replaceLayout(bytesOf(file), layoutBytes(design.place, design.font, design.colour, design.slots));
  ASSERT_EQ(changed.error, nullptr);
  const auto read = definition::readDefinition(bytesOf(changed.bytes));
  ASSERT_TRUE(read.definition);
  // Comparing complete items shows that the unmatched name and the other boxes come back exactly
  // as they were written.
  EXPECT_EQ(read.definition->layout->items, d.layout->items);
}

TEST(FormDesigner, SortsBoxesInRowsAndNumbersThem) {
  // Boxes whose tops differ by up to 4 count as one row and are ordered by x. Tops 14 and 10 give
  // "a" at x = 10 before "b" at x = 200; with tops 15 and 10 the higher box wins although it lies
  // further right.
  const struct {
    const char* what;
    std::vector<DesignSlot> slots;
    std::vector<std::string> order;
  } cases[] = {
      {"tops 4 apart are one row, left to right", {slotAt("b", 200, 14), slotAt("a", 10, 10)}, {"a", "b"}},
      {"tops 5 apart are two rows", {slotAt("b", 10, 15), slotAt("a", 200, 10)}, {"a", "b"}},
      {"a higher box comes first wherever it is", {slotAt("c", 5, 90), slotAt("b", 300, 40), slotAt("a", 400, 8)},
       {"a", "b", "c"}},
      {"equal tops left to right", {slotAt("c", 30, 50), slotAt("a", 10, 50), slotAt("b", 20, 50)}, {"a", "b", "c"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto sorted = ordinaCaselle(c.slots);
    EXPECT_EQ(namesOf(sorted), c.order);
    // Control ids follow the sorted order and start at 101, so sorting again after a move
    // renumbers the boxes.
    for (size_t i = 0; i < sorted.size(); ++i) EXPECT_EQ(sorted[i].controlId, 101 + static_cast<int>(i));
  }
}

TEST(FormDesigner, ShiftsAViewScrolledPastTheTopmostBoxAndRefusesBoxesOutside) {
  // Scrolled: the topmost box lies above the surface.
  std::vector<DesignSlot> scrolled = {slotAt("a", 10, -35), slotAt("b", 10, 5),
                                      slotAt("l", 100, -20, 60, 20, kNormativeLink)};
  // One shift is applied to all boxes: the topmost goes from -35 to 10, which is 45 down, so 5
  // becomes 50 and -20 becomes 25.
  ASSERT_EQ(posizioniDaSalvare(scrolled, 400), nullptr);
  EXPECT_EQ(scrolled[0].y, kTopMargin);
  EXPECT_EQ(scrolled[1].y, 50);
  EXPECT_EQ(scrolled[2].y, 25);
  EXPECT_EQ(scrolled[2].width, 60);  // the list button stays outside the width

  // A topmost box at 0 is still on the surface, so nothing shifts, not even up to the top margin.
  std::vector<DesignSlot> unscrolled = {slotAt("a", 10, 0), slotAt("b", 10, 40)};
  ASSERT_EQ(posizioniDaSalvare(unscrolled, 400), nullptr);
  EXPECT_EQ(unscrolled[0].y, 0);
  EXPECT_EQ(unscrolled[1].y, 40);

  const struct {
    const char* what;
    DesignSlot slot;
    const char* result;
  } edges[] = {
      {"left of the surface", slotAt("x", -1, 10), "E051"},
      {"at the right edge", slotAt("x", 350, 10), nullptr},
      {"past the right edge", slotAt("x", 351, 10), "E051"},
      {"a link whose button passes the edge", slotAt("x", 340, 10, 50, 20, kNormativeLink), "E051"},
  };
  for (const auto& e : edges) {
    SCOPED_TRACE(e.what);
    // The box at -30 makes a shift necessary in every case, so the comparison with the copy proves
    // that a refusal comes before any box has been moved.
    std::vector<DesignSlot> slots = {slotAt("top", 10, -30), e.slot};
    const auto before = slots;
    EXPECT_EQ(posizioniDaSalvare(slots, 400) == nullptr, e.result == nullptr);
    if (e.result) {
      EXPECT_EQ(slots, before);  // a refused save changes no box
    }
  }
}

TEST(FormDesigner, NewLayoutReplacesTheOldAndWhatFollowedFollowsIt) {
  const std::string file = designFile();
  const size_t layoutAt = static_cast<size_t>(unpackLong(file.data() + definition::kLayoutOffset));
  Design design = caricaCaselle(bytesOf(file));
  ASSERT_EQ(design.error, nullptr);
  placeAt(design.slots[1], 150, 60, 180, 24);
  placeAt(design.slots[3], 20, 200, 120, 22);
  auto slots = ordinaCaselle(design.slots);
  // The same number of boxes, two fewer and one more, so that the new layout is as long as the
  // old, shorter and longer. What follows it has to move back or forward accordingly.
  for (const size_t boxes : {slots.size(), slots.size() - 2, slots.size() + 1}) {
    SCOPED_TRACE(boxes);
    std::vector<DesignSlot> some(slots.begin(), slots.begin() + static_cast<std::ptrdiff_t>(std::min(boxes, slots.size())));
    if (boxes > slots.size()) some.push_back(slotAt("Extra", 5, 300));
    const std::string layout = layoutBytes({-4, 7, 640, 480}, design.font, 0x123456, some);
    // The length is a fixed 62 bytes plus 42 for each box: 314 bytes for 6 boxes, 230 for 4 and
    // 356 for 7.
    ASSERT_EQ(layout.size(), 62 + 42 * boxes);
    const auto changed = replaceLayout(bytesOf(file), layout);
    ASSERT_EQ(changed.error, nullptr);
    const std::string& out = changed.bytes;
    // Ahead of the layout only the four bytes at kAfterLayout may change. They hold the place of
    // what follows the layout, so they are checked on their own below.
    EXPECT_EQ(out.substr(0, kAfterLayout), file.substr(0, kAfterLayout));
    EXPECT_EQ(out.substr(kAfterLayout + 4, layoutAt - kAfterLayout - 4),
              file.substr(kAfterLayout + 4, layoutAt - kAfterLayout - 4));
    EXPECT_EQ(out.substr(layoutAt, layout.size()), layout);
    EXPECT_EQ(unpackLong(out.data() + kAfterLayout), static_cast<int32_t>(layoutAt + layout.size()));
    EXPECT_EQ(out.substr(layoutAt + layout.size()), kAfterTheLayout);
    EXPECT_EQ(unpackWord(out.data() + layoutAt), 0);  // a negative left is written as 0
  }
  // With every box the definition reads back with the new positions and all else unchanged.
  const auto changed = replaceLayout(bytesOf(file), layoutBytes(design.place, design.font, design.colour, slots));
  const auto before = definition::readDefinition(bytesOf(file));
  const auto after = definition::readDefinition(bytesOf(changed.bytes));
  ASSERT_TRUE(after.definition);
  EXPECT_EQ(after.definition->fields, before.definition->fields);
  EXPECT_EQ(after.definition->header, before.definition->header);
  const auto& items = after.definition->layout->items;
  ASSERT_EQ(items.size(), 6u);
  for (size_t i = 0; i < items.size(); ++i) {
    // The ids come from the sort done before saving, so item i must carry 101 + i and match slot
    // i.
    EXPECT_EQ(items[i].id, 101 + i);
    EXPECT_EQ(items[i].name, slots[i].name);
    EXPECT_EQ(items[i].left, slots[i].x);
    EXPECT_EQ(items[i].top, slots[i].y);
  }
}

TEST(FormDesigner, HandleAndBoxHitTests) {
  const std::vector<DesignSlot> slots = {slotAt("a", 100, 100, 40, 20), slotAt("b", 200, 100, 40, 20)};
  const std::vector<bool> firstSelected = {true, false};
  const struct {
    int x, y, code;
  } cases[] = {
      {94, 94, 307},  {100, 100, 307}, {140, 94, 308},  {146, 100, 308}, {140, 120, 309}, {146, 126, 309},
      {94, 126, 310}, {100, 120, 310}, {117, 94, 311},  {123, 100, 311}, {146, 107, 312}, {140, 113, 312},
      {120, 126, 313}, {94, 110, 314}, {93, 94, 0},     {147, 126, 0},   {124, 94, 0},    {120, 110, 0},
      {200, 100, 0},  // a box that is not selected has no handles
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
    EXPECT_EQ(trovaManiglia(slots, firstSelected, c.x, c.y), c.code);
  }
  // The corner pixel 100, 100 belongs to the box as well as to its top left handle, so the two hit
  // tests overlap there.
  EXPECT_EQ(trovaCasella(slots, 100, 100), 0);
  EXPECT_EQ(trovaCasella(slots, 139, 119), 0);
  EXPECT_EQ(trovaCasella(slots, 140, 110), -1);  // right edge excluded
  EXPECT_EQ(trovaCasella(slots, 210, 120), -1);  // bottom edge excluded
  EXPECT_EQ(trovaCasella(slots, 210, 119), 1);
}

TEST(FormDesigner, AlignsTheSelectionOnTheBoxThatReachesFurthest) {
  // "n" is further left and higher than the selected boxes but isn't selected, so it must neither
  // move nor serve as the reference.
  const std::vector<DesignSlot> start = {slotAt("a", 50, 40, 100, 20), slotAt("b", 30, 80, 60, 30),
                                         slotAt("l", 70, 10, 80, 25, kNormativeLink), slotAt("n", 5, 5, 10, 10)};
  const std::vector<bool> selected = {true, true, true, false};
  const struct {
    int command;
    std::vector<int> xs, ys;
  } cases[] = {
      {239, {30, 30, 30, 5}, {40, 80, 10, 5}},
      {240, {50, 90, 70, 5}, {40, 80, 10, 5}},  // right edge 150 of "a", the first on the tie
      {241, {50, 30, 70, 5}, {10, 10, 10, 5}},
      {242, {50, 30, 70, 5}, {90, 80, 85, 5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    std::vector<DesignSlot> slots = start;
    allineaCaselle(slots, selected, c.command);
    for (size_t i = 0; i < slots.size(); ++i) {
      EXPECT_EQ(slots[i].x, c.xs[i]) << i;
      EXPECT_EQ(slots[i].y, c.ys[i]) << i;
      EXPECT_EQ(slots[i].width, start[i].width);
      // The box has to be worked out again after each move, otherwise drawing and hit tests would
      // use the old place.
      EXPECT_EQ(slots[i].box, boxOf(slots[i].x, slots[i].y, slots[i].width, slots[i].height, slots[i].type));
    }
  }
  // One box selected: nothing moves.
  std::vector<DesignSlot> one = start;
  allineaCaselle(one, std::vector<bool>{false, true, false, false}, 239);
  EXPECT_EQ(one, start);
}

// A size change: the range follows the lowest box (and a highest box above
// y = 10); a scrolled view whose boxes now fit brings them down so that the
// highest sits at y = 10.
TEST(FormDesigner, ASizeChangeSetsTheRangeAndBringsAScrolledFormBack) {
  const struct {
    const char* what;
    int top, client, scroll;
    int range;
    int topAfter;
  } cases[] = {
      {"boxes pass the client", 10, 100, 0, 10 + 300 + 20 - 100, 10},
      {"a box above the top adds to the extent", -50, 100, 60, -50 + 300 + 20 + 60 - 100, -50},
      {"everything fits, not scrolled", 10, 1000, 0, 0, 10},
      {"everything fits once the client grows: brought back", -50, 1000, 60, 0, 10},
      {"fits, scrolled, highest already at 10", 10, 1000, 30, 0, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Two boxes, the lower one's bottom 300 below the highest top.
    std::vector<DesignSlot> slots = {slotAt("a", 10, c.top), slotAt("b", 10, c.top + 280)};
    bool shifted = false;
    EXPECT_EQ(rangeAfterResize(slots, c.client, c.scroll, &shifted), c.range);
    EXPECT_EQ(slots[0].y, c.topAfter);
    EXPECT_EQ(slots[1].y, c.topAfter + 280);
    EXPECT_EQ(slots[1].box.top, c.topAfter + 280);
    // The flag reports a real move. Being scrolled isn't enough: in the last case the highest box
    // is already at 10.
    EXPECT_EQ(shifted, c.topAfter != c.top);
  }
  std::vector<DesignSlot> none;
  // Starts as true so that the check below shows the call clears it even when there are no boxes.
  bool shifted = true;
  EXPECT_EQ(rangeAfterResize(none, 100, 10, &shifted), 0);
  EXPECT_FALSE(shifted);
}

TEST(FormDesigner, ResizeBandsAndGroupDragsStopAtTheLimits) {
  Rect box{1, 1, 2, 2};
  // The band was dragged from bottom right to top left, and its corners are put in order before
  // the box is stored.
  EXPECT_TRUE(applicaDimensioni({80, 60, 20, 10}, &box));
  EXPECT_EQ(box, (Rect{20, 10, 80, 60}));
  EXPECT_FALSE(applicaDimensioni({20, 10, 29, 60}, &box));  // 9 wide
  EXPECT_TRUE(applicaDimensioni({20, 10, 30, 60}, &box));
  // Large enough, but refused because its left edge is at 0.
  EXPECT_FALSE(applicaDimensioni({0, 10, 30, 60}, &box));

  std::vector<DesignSlot> slots = {slotAt("a", 10, 10), slotAt("b", 100, 50), slotAt("c", 300, 300)};
  // A drag works on the moving rectangle, which has to start out equal to the box.
  for (auto& s : slots) s.moving = s.box;
  const std::vector<bool> selected = {true, true, false};
  const struct {
    int dx, dy;
    bool moves;
  } steps[] = {{-8, 0, true}, {-1, 0, false}, {0, -10, true}, {0, -1, false}, {1000, 0, false},
               {0, 1000, false}, {256, 0, true}, {1, 0, false}, {0, 338, true}, {0, 1, false}};
  for (const auto& s : steps) {
    SCOPED_TRACE(::testing::Message() << s.dx << "," << s.dy);
    const auto before = slots;
    EXPECT_EQ(spostaGruppo(slots, selected, s.dx, s.dy, 400, 400), s.moves);
    if (!s.moves) {
      EXPECT_EQ(slots, before);
    }
    EXPECT_EQ(slots[2].moving, slots[2].box);  // not selected: never moves
  }
  EXPECT_EQ(slots[1].moving, (Rect{348, 378, 398, 398}));  // 2 pixels from the right and bottom edges
}

TEST(FormDesigner, PropertiesTakeLeadingDigitsAndStayInsideTheSurface) {
  const struct {
    std::array<std::string, 4> typed;
    const char* result;
    std::array<int, 4> values;
  } cases[] = {
      {{"10", "20", "30", "40"}, nullptr, {10, 20, 30, 40}},
      {{"12ab", "20", "30", "40"}, nullptr, {12, 20, 30, 40}},
      {{"ab", "20", "30", "40"}, "E006", {}},
      {{"0", "20", "30", "40"}, "E006", {}},
      {{"10", "0", "30", "40"}, "E006", {}},
      {{"10", "20", "0", "40"}, "E006", {}},
      {{"10", "20", "30", "0"}, "E006", {}},
      {{"12345", "20", "30", "40"}, "E006", {}},  // 4 characters: 1234, past the surface
      {{"100", "20", "300", "40"}, nullptr, {100, 20, 300, 40}},  // exactly the surface's width
      {{"101", "20", "300", "40"}, "E006", {}},
      {{"10", "160", "30", "40"}, nullptr, {10, 160, 30, 40}},
      {{"10", "161", "30", "40"}, "E006", {}},
      {{"-5", "20", "30", "40"}, "E006", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed[0] + " " + c.typed[1] + " " + c.typed[2] + " " + c.typed[3]);
    // No accepted input gives -1, so these values show whether the call wrote anything.
    std::array<int, 4> values{-1, -1, -1, -1};
    const char* result = leggiProprieta(c.typed, 400, 200, &values);
    EXPECT_EQ(result == nullptr, c.result == nullptr);
    // A refusal leaves the values untouched.
    const std::array<int, 4> untouched{-1, -1, -1, -1};
    EXPECT_EQ(values, c.result ? untouched : c.values);
  }
}

TEST(FormDesigner, TypeNamesAndTheTypesWhoseNameIsShown) {
  // "x9 rotto" doesn't begin with a number and "13" has no name after it; four names are expected
  // from the six strings.
  const std::vector<std::string> strings = {"01 testo", "04 alfanumerico", "08 data", "x9 rotto", "13", "25 link"};
  const auto names = nomiTipi(strings);
  ASSERT_EQ(names.size(), 4u);
  EXPECT_EQ(names[1].code, 4);
  EXPECT_EQ(names[1].name, "alfanumerico");
  // Several types share the name of a base type, such as 5 and 26 with 4, while 13 and 23 stand
  // for themselves.
  const std::pair<int, int> shown[] = {{3, 1}, {5, 4}, {26, 4}, {17, 8}, {29, 8}, {27, 6},
                                       {28, 7}, {30, 10}, {31, 25}, {13, 13}, {23, 23}};
  for (const auto& [type, base] : shown) EXPECT_EQ(tipoMostrato(type), base) << type;
}

}  // namespace
}  // namespace tolmeris::test
