/*
 * Turns a field list into printable text in two steps. printBlocks walks the counted fields and
 * makes labelled lines that hold label numbers, yes/no flags and type codes instead of final
 * strings. Once the caller has resolved those into PrintText, layoutPrint assigns each text a page
 * and position. The two steps share no state, so either can change without the other as long as
 * the block structures stay the same.
 */
#include "definition_print.h"

#include "tolmeris/field_types.h"

namespace tolmeris::definer {

namespace {

// Label strings of the main set.
constexpr int kCode = 33, kFieldName = 34, kSubFieldName = 35, kType = 36, kLength = 37, kIndexed = 38, kSpanText = 39,
              kRequired = 40, kNoDuplicates = 41;
constexpr int kTop = 200;

bool notIndexed(int type) {
  return type == kFullTextNotIndexed || type == kAlphanumericNotIndexed || type == kMultiNotIndexed || type == kImage ||
         type == kOleObject;
}

// Relies on the numeric order of the type constants: every number from kAlphanumericSpan to
// kDbLinkSpan counts as a span type, so a new type placed in between would print YES.
bool spanType(int type) {
  return type >= kAlphanumericSpan && type <= kDbLinkSpan;
}

// A decimal field's node holds the edited length plus one, so a stored 9 prints as 8. The two
// full-text types print no length.
std::string lengthText(int type, int length) {
  if (type == kFullText || type == kFullTextNotIndexed) return "";
  return std::to_string(type == kDecimal ? length - 1 : length);
}

PrintBlock block(int counter, const std::string& code, const std::string& name, const std::string& subName, int type,
                 int length, bool required, bool noDuplicates) {
  PrintBlock b;
  b.counter = counter;
  b.lines = {{kCode, code},
             {kFieldName, name},
             {kSubFieldName, subName},
             {kType, "", -1, printedType(type)},
             {kLength, lengthText(type, length)},
             {kIndexed, "", notIndexed(type) ? 0 : 1},
             {kSpanText, "", spanType(type) ? 1 : 0},
             {kRequired, "", required ? 1 : 0},
             {kNoDuplicates, "", noDuplicates ? 1 : 0}};
  return b;
}

}  // namespace

// Folds a variant into the type whose name it shares. The block still tests the unfolded type for
// its indexed and span lines, so kMultiSpan prints the name of kMulti with span YES.
int printedType(int type) {
  switch (type) {
    case kFullTextNotIndexed:
      return kFullText;
    case kAlphanumericNotIndexed:
      return kAlphanumeric;
    case kMultiNotIndexed:
      return kMulti;
    case kAlphanumericSpan:
      return kAlphanumeric;
    case kTableSpan:
      return kTable;
    case kTableMultiSpan:
      return kTableMulti;
    case kMultiSpan:
      return kMulti;
    case kDateSecondForm:
      return kDate;
    case kDbLinkSpan:
      return kDbLink;
    default:
      return type;
  }
}

std::vector<PrintBlock> printBlocks(const FieldList& list) {
  std::vector<PrintBlock> out;
  const size_t count = list.fieldCount();
  for (size_t i = 0; i < count; ++i) {
    const FieldDef& f = list.nodes[i];
    const int counter = static_cast<int>(i + 1);
    const bool bare = f.checks.empty();
    if (f.type == kStructure && f.structure) {
      // The structure field's own code, type and length, then its sub-fields.
      out.push_back(block(counter, f.code, f.name, "", f.type, f.length, !bare && f.checks.required,
                          !bare && f.checks.noDuplicates));
      for (const SubFieldSlot& s : *f.structure) {
        // The first slot without a name ends the structure's sub-fields.
        if (s.name.empty()) break;
        out.push_back(block(counter, s.code, f.name, s.name, s.type, s.length, false, s.noDuplicates));
      }
      continue;
    }
    // A field without checks: only an autonumber counts as required and unique.
    out.push_back(block(counter, f.code, f.name, "", f.type, f.length, bare ? f.type == kAutonumber : f.checks.required,
                        bare ? f.type == kAutonumber : f.checks.noDuplicates));
  }
  return out;
}

std::vector<PrintItem> layoutPrint(const std::string& title, const std::vector<PrintText>& blocks,
                                   const PrintMetrics& m) {
  std::vector<PrintItem> items;
  int page = 1, y = kTop;
  // Moves down `lines` lines of a font; past the page's end a new page starts.
  const auto advance = [&](int lines, int line) {
    // With a page height of 3000 and a line of 50, y = 2950 still fits; the next step gives 3000,
    // which exceeds 2950, so y returns to 200 on a new page.
    y += lines * line;
    if (y > m.pageHeight - line) {
      ++page;
      y = kTop;
    }
  };
  items.push_back({page, kTop, y, PrintFont::title, title});
  y += 3 * m.titleLine;
  for (const PrintText& b : blocks) {
    // The gap after a block is added without a page check, so the check is made here, before the
    // next heading is placed.
    if (y > m.pageHeight - m.headingLine) {
      ++page;
      y = kTop;
    }
    items.push_back({page, kTop, y, PrintFont::heading, b.heading});
    advance(2, m.headingLine);
    for (const auto& [label, value] : b.lines) {
      items.push_back({page, 250, y, PrintFont::item, label});
      // An empty value adds no item, but its label still takes up a line.
      if (!value.empty()) items.push_back({page, m.valueX, y, PrintFont::item, value});
      advance(1, m.itemLine);
    }
    y += 3 * m.headingLine;
  }
  return items;
}

}  // namespace tolmeris::definer
