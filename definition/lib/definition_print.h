// What the printout of a definition holds and where each text goes: one
// block of labelled lines per field (per sub-field of a structure), laid
// out in printer units from the fonts' line heights. The program only
// resolves the labels to its strings and draws the items.
#pragma once

#include <string>
#include <vector>

#include "field_list.h"

namespace tolmeris::definer {

// One line of a block: its label (a string of the main set) and its value,
// which is a text, a yes/no or a type's code (named through the type table).
struct PrintLine {
  int label = 0;
  std::string text;
  int yesNo = -1;  // -1: none; 0: NO; 1: YES
  int type = 0;    // > 0: the name of this type
  bool operator==(const PrintLine&) const = default;
};

struct PrintBlock {
  int counter = 0;  // the field's position; a structure's sub-fields share it
  std::vector<PrintLine> lines;
};

// The blocks of a definition: every named field, a structure field's own
// block followed by one block for each of its named sub-fields.
std::vector<PrintBlock> printBlocks(const FieldList& list);

// The type whose name a field of `type` prints.
int printedType(int type);

enum class PrintFont { title, heading, item };

struct PrintItem {
  int page = 1;
  int x = 0;
  int y = 0;
  PrintFont font = PrintFont::item;
  std::string text;
  bool operator==(const PrintItem&) const = default;
};

// The fonts' line heights (height + external leading), the page's height
// and where the values start, in printer units.
struct PrintMetrics {
  int titleLine = 0;
  int headingLine = 0;
  int itemLine = 0;
  int pageHeight = 0;
  int valueX = 0;
};

// A block with its texts resolved: the heading and (label, value) lines.
struct PrintText {
  std::string heading;
  std::vector<std::pair<std::string, std::string>> lines;
};

// Places the title and the blocks: every page starts at 200; a page ends one
// line of the current font above the page's height.
std::vector<PrintItem> layoutPrint(const std::string& title, const std::vector<PrintText>& blocks,
                                   const PrintMetrics& m);

}  // namespace tolmeris::definer
