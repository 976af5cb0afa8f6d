// The printed record of the modification window: the line list from the
// form's values, its wrapping, the options as typed and the place of each
// printed line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "record_print.h"
#include "tolmeris/field_types.h"

using namespace tolmeris;
using namespace tolmeris::modify;

namespace {

// Fills only the loaded value; the edited value and the modified flag keep their defaults, so a
// slot counts as changed only if the caller sets both.
FieldSlot slotOf(const std::string& name, int type, SlotValue value) {
  FieldSlot s;
  s.name = name;
  s.type = type;
  s.loaded = std::move(value);
  return s;
}

// The caption shares its name with the first field, yet the expected lists show "Titolo:" once, so
// a caption slot must add no line of its own.
std::vector<FieldSlot> sampleForm() {
  FieldSlot caption;
  caption.name = "Titolo";
  caption.type = kCaptionSlot;
  FieldSlot edited = slotOf("Numero", kInteger, SlotValue::ofText("361"));
  // The loaded 361 stays beside the edit, so finding 362 in the lines proves that the edited value
  // is the one printed.
  edited.edited = SlotValue::ofText("362");
  edited.modified = true;
  return {caption,
          slotOf("Titolo", kAlphanumeric, SlotValue::ofText("Legge quadro sulle aree protette")),
          edited,
          slotOf("Vuoto", kAlphanumeric, SlotValue{}),
          slotOf("Citazioni", kLawReference, SlotValue::ofList({"L0000000361199106", "D0000000022199801"}))};
}

using Lines = std::vector<RigaStampa>;

// Lines break after a space where they can: at width 20, "Legge quadro sulle " takes 19 characters
// and "aree" would pass the limit. At width 10, "sulle aree" fits exactly, and a 17-character code
// without spaces is cut into 10 and 7. An empty node closes each field that has a value; the empty
// "Vuoto" gets none.
TEST(RecordPrintLines, HeadingsValuesAndEmptyFields) {
  const std::string none;
  struct Row {
    const char* what;
    OpzioniStampaMod options;
    Lines lines;
  } rows[] = {
      {"headings, 20 characters",
       {true, true, 1, 20},
       {{"Titolo:", "Legge quadro sulle "},
        {"", "aree protette"},
        {},
        {"Numero:", "362"},
        {},
        {"Vuoto:", none},
        {"Citazioni:", "L0000000361199106"},
        {"", "D0000000022199801"},
        {}}},
      {"without headings an empty field prints nothing",
       {false, true, 1, 70},
       {{"", "Legge quadro sulle aree protette"},
        {},
        {"", "362"},
        {},
        {"", "L0000000361199106"},
        {"", "D0000000022199801"},
        {}}},
      {"law references wrapped as stored codes",
       {false, false, 1, 10},
       {{"", "Legge "},
        {"", "quadro "},
        {"", "sulle aree"},
        {"", "protette"},
        {},
        {"", "362"},
        {},
        {"", "L000000036"},
        {"", "1199106"},
        {"", "D000000002"},
        {"", "2199801"},
        {}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(componiRigheStampaMod(sampleForm(), r.options), r.lines);
  }
}

// Expected entries hold page, row, heading and value.
TEST(RecordPrintPages, LinesBetweenFieldsAndPageBreaks) {
  const Lines lines = {{"A:", "uno"}, {"", "due"}, {}, {"B:", std::string()}, {}, {"C:", "tre"}};
  // Spacing 2 from row 3 gives rows 3, 5, 7 and 9.
  const OpzioniStampaMod two{true, true, 2, 70};
  // Each printed line is followed by one blank line; closing nodes print nothing.
  EXPECT_EQ(disponiRighe(lines, two, 3, 100),
            (std::vector<RigaPosta>{{1, 3, "A:", "uno"}, {1, 5, "", "due"}, {1, 7, "B:", ""}, {1, 9, "C:", "tre"}}));
  // With headings off, the line of "B:" still takes a row, because empty fields are dropped when
  // lines are composed, not when they are placed.
  const OpzioniStampaMod one{false, false, 1, 70};
  EXPECT_EQ(disponiRighe(lines, one, 1, 2),
            (std::vector<RigaPosta>{{1, 1, "", "uno"}, {1, 2, "", "due"}, {2, 1, "", ""}, {2, 2, "", "tre"}}));
}

}  // namespace
