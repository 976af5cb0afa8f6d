// The display lines of a record of any database, as tethra's record text
// windows show and print it (RigaLegame): the record's stored text laid out
// by a layout, the fields the user may not see left out, each value in the
// form of its type, and every line wrapped to a width. Texts are measured
// through a callback, so that the same composer serves a window, a printer
// and the tests, and a caller without rights or links (the index examiner)
// leaves those sources out.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tolmeris/layout_file.h"

namespace tolmeris::links {

// A field of the record's database.
struct CampoLegame {
  std::string code;  // three characters
  std::string name;
  int32_t type = 0;
  int32_t number = 0;  // its key index is find<number>.ind
};

// One piece of a display line (RigaLegame). Pieces with one group number
// form one visual line, drawn side by side.
struct RigaLegame {
  std::string text;
  layout::PackedFont font;
  uint32_t colour = 0;
  std::string fieldCode;  // empty for headings, captions and closing texts
  std::string database;   // a link-to-database field's (types 25 and 31) target database
  int32_t type = 0;
  int32_t spaceBefore = 0;  // points
  uint8_t alignment = 0;    // 0 left, 1 right, 2 centred
  int32_t group = 0;        // from 0, growing along the lines
  bool operator==(const RigaLegame&) const = default;
};

struct FontiRighe {
  const std::vector<CampoLegame>* fields = nullptr;  // in the order of the record text's offset table
  // The width of a text in a font, in the units of `width`.
  std::function<int32_t(const layout::PackedFont&, std::string_view)> measure;
  int32_t width = 0;
  // The user's right to see a field; none: every field is shown.
  std::function<bool(const CampoLegame&)> mayShow;
  // Mode 1 of the link panes: structure, object and link fields left out.
  bool withoutObjects = false;
  // The database a link-to-database field (types 25, 31) points to: 1 found,
  // 0 the field is not listed, -1 failure (reported). Either of the last two
  // fails the rendering; none: such fields show as they are stored.
  std::function<int(const CampoLegame&, std::string* database)> linkedDatabase;
  // The normative-link items of other records that name act `key` in the
  // field's key index; nullopt on failure (reported). None: no inverse
  // relations are shown.
  std::function<std::optional<std::vector<std::string>>(const CampoLegame&, std::string_view key)> passiveRelations;
  // Shows a message by code ("Q091" a short item, "Q087", "E044", "E045" a
  // bad citation).
  std::function<void(const char* code)> report;
};

// The lines of a record text (offset table, values each closed by "~"), or
// nullopt when the text breaks its offset table or a value cannot be shown
// (a law reference or normative link that is short or names no act, a
// link-to-database field without its database): the reason was reported.
std::optional<std::vector<RigaLegame>> componiRigheLegame(std::string_view text, const layout::LayoutEntry& layout,
                                                          const FontiRighe& sources);

// A value as its type shows it: years with their era, dates, spans of years,
// currency, ranges and decimals; other types as they are stored (law
// references, normative links and link-to-database fields are laid out by the
// composer, which needs their sources).
std::string formattaValore(int32_t type, std::string_view value);

// Where a line that passes the width breaks: after the last break character
// at or before the first character that passes (`fit` characters fit), else
// two characters before it; never before the first character, so that every
// line keeps at least one.
size_t puntoDiRottura(std::string_view text, size_t fit);

// The word separators of the link panes' selection (separatoreParola).
bool separatoreParola(char c);

}  // namespace tolmeris::links
