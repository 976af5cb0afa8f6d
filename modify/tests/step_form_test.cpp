// A workflow step on the modification form: access from the step's lists,
// boxes from its layout, the order of the slots.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "step_form.h"
#include "tolmeris/field_types.h"

using namespace tolmeris;
using namespace tolmeris::modify;

namespace {

FieldSlot slot(const std::string& name, int type, int x = 0, int y = 0) {
  FieldSlot s;
  s.name = name;
  s.type = type;
  s.x = x;
  s.y = y;
  s.width = 100;
  s.height = 20;
  return s;
}

std::vector<std::string> namesOf(const std::vector<FieldSlot>& slots) {
  std::vector<std::string> out;
  for (const FieldSlot& s : slots) out.push_back(s.name);
  return out;
}

TEST(StepAccess, TheListsGiveEachSlotItsModeAndTheRestNone) {
  std::vector<FieldSlot> slots = {slot("Titolo", kCaptionSlot), slot("Titolo", kAlphanumeric),
                                  slot("Data", kCaptionSlot),   slot("Data", kDate),
                                  slot("Note", kMulti)};
  workflow::StepAccess access;
  access.found = workflow::Found::found;
  access.editable = {"Titolo", "Assente"};  // a name the form lacks is ignored
  access.readOnly = {"Data"};
  applicaAccessoIter(slots, access);
  const int expected[] = {kEditable, kEditable, kViewOnly, kViewOnly, kNoAccess};
  for (size_t i = 0; i < slots.size(); ++i) EXPECT_EQ(slots[i].access, expected[i]) << i;
}

TEST(StepLayout, BoxesPlaceTheirFieldsWithTheirCaptionsAndButtonsStandForTheWindows) {
  std::vector<FieldSlot> slots = {slot("Titolo", kCaptionSlot, 10, 10), slot("Titolo", kAlphanumeric, 80, 10),
                                  slot("Data", kDate, 80, 40)};
  const std::vector<workflow::LayoutBox> boxes = {
      {"<<", 1, 1, 1, 1}, {"Registra", 2, 2, 2, 2}, {"Chiudi", 3, 3, 3, 3},
      {"Indicizza", 4, 4, 4, 4}, {"Titolo", 180, 110, 150, 24}};
  std::string unknown;
  ASSERT_TRUE(collocaSlotIter(slots, boxes, &unknown));
  EXPECT_EQ(slots[1].x, 180);
  EXPECT_EQ(slots[1].y, 110);
  EXPECT_EQ(slots[1].width, 150);
  EXPECT_EQ(slots[1].height, 24);
  EXPECT_EQ(slots[0].x, 110);  // the caption keeps its place beside its field
  EXPECT_EQ(slots[0].y, 110);
  EXPECT_EQ(slots[2].x, 80);  // a field the layout does not name stays
  EXPECT_EQ(slots[2].y, 40);

  // A box naming no slot stops the placing; the boxes before it stay.
  const std::vector<workflow::LayoutBox> wrong = {{"Data", 5, 300, 60, 20}, {"Sconosciuto", 0, 0, 1, 1},
                                                  {"Titolo", 0, 0, 1, 1}};
  EXPECT_FALSE(collocaSlotIter(slots, wrong, &unknown));
  EXPECT_EQ(unknown, "Sconosciuto");
  EXPECT_EQ(slots[2].y, 300);
  EXPECT_EQ(slots[1].x, 180);
}

TEST(StepOrder, RowsWithinFiveUnitsGoByXAndClosedSlotsLast) {
  const struct {
    int yA, yB, xA, xB;
    bool bOpen;
    std::vector<std::string> order;
  } cases[] = {
      {100, 103, 200, 50, true, {"B", "A"}},  // one row: by x
      {100, 105, 200, 50, true, {"A", "B"}},  // two rows: the upper first
      {100, 103, 50, 200, true, {"A", "B"}},
      {200, 100, 10, 10, true, {"B", "A"}},
      {200, 100, 10, 10, false, {"A", "B"}},  // a closed slot goes last
  };
  for (const auto& c : cases) {
    std::vector<FieldSlot> slots = {slot("A", kAlphanumeric, c.xA, c.yA), slot("B", kAlphanumeric, c.xB, c.yB)};
    if (!c.bOpen) slots[1].access = kNoAccess;
    ordinaSlotIter(slots);
    EXPECT_EQ(namesOf(slots), c.order) << c.yA << "/" << c.yB;
  }
}

}  // namespace
