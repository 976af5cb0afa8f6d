// Composition of one stored record into its display list through a layout:
// paragraphs with their header lines, field entries with label, value and
// separator, fonts, colours, alignment and spacing, each value in the display
// form of its field type, rows broken to the display width.
//
// The composition reads nothing itself: the field table, the rights, the
// query's field list, the linked databases and the passive relations come in
// through `Sources`, so the same engine serves the record window, printing
// and the tests.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "display_list.h"
#include "tolmeris/layout_file.h"
#include "value_formatters.h"

namespace tolmeris::display {

// A field of the open database as the composition needs it.
struct Campo {
  std::string code;  // three characters
  std::string name;
  int32_t type = 0;
  int32_t length = 0;
  int32_t number = 0;  // the field's number (its key index is find<number>.ind)
};

struct Sources {
  const std::vector<Campo>* fields = nullptr;  // in field-table order, as the offset table of a record text
  Measurer* measurer = nullptr;
  int32_t width = 0;  // the display width in the measurer's units
  // The current query's field list; none: every field is shown.
  const ListaCampiQuery* queryFields = nullptr;
  // The user's right to see a field; none: every field may be seen.
  std::function<bool(const Campo&)> mayShow;
  // The database that a dblink field (types 25, 31) points to: 1 found, 0 the
  // field has no entry (its value shows as plain text), -1 failure (reported;
  // the composition ends).
  std::function<int(const Campo&, std::string* database)> linkedDatabase;
  // The normative-link items of other records that name act `key` in the
  // field's key index; nullopt on failure (reported; the composition ends).
  std::function<std::optional<std::vector<std::string>>(const Campo&, std::string_view key)> passiveRelations;
  // Runs on each shown field once its value nodes [first, last] are laid
  // out: marks query-term hits and linked stretches. False ends the
  // composition (the failure reported).
  std::function<bool(ListaRighe&, size_t first, size_t last, const Campo&)> markField;
  // Shows a message by code with its insert.
  std::function<void(const char* code, const std::string& insert)> report;
};

// The display list of a record text (the offset table and the values, the
// last byte "~"). nullopt when the composition failed; the reason has been
// reported ("Q059" a layout field that the database lacks, "Q091", "Q087",
// "E044", "E045" a bad citation, or a source's own message).
std::optional<ListaRighe> componiTestoRecord(std::string_view text, const layout::LayoutEntry& layout,
                                             const Sources& sources);

// The value of the title-bar field of a record (up to 100 characters, up to
// its "~"), or nullopt when the layout's title-bar code is "0", empty or not a
// field of the table: the record number titles the window then.
std::optional<std::string> titoloRecord(std::string_view text, const layout::LayoutEntry& layout,
                                        const std::vector<Campo>& fields);

// The layout with every font that draws in the Western, the Greek or the
// default character set given the character set `charSet` of the texts it
// shows (the database's code page), so that the record's bytes are drawn as
// the letters they were written as. Fonts of other sets (symbols) keep theirs.
layout::LayoutEntry layoutInCharSet(layout::LayoutEntry layout, uint8_t charSet);

}  // namespace tolmeris::display
