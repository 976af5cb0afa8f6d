// Taking a field editor's text back into its slot (the commit made when the
// user leaves a field or saves), and the two numbers of a numeric range.
// How each type's text is taken back is the form layer's (its traits); the
// checks of single values are data entry's own (value_checks.h,
// value_collection.h); what differs here is the stored form of the record
// text the form edits (integers padded with "0" to the field length) and the
// lists the slots keep.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "form_slots.h"
#include "tolmeris/entry/range_value.h"
#include "tolmeris/form/shown_value.h"

namespace tolmeris::modify {

// What the editor of a slot holds.
struct EditorTexts {
  std::string text;                // the edit box (one-line, multi-line)
  std::vector<std::string> lines;  // the list of a free multi-value field (8, 17, 24, 25, 29, 31)
  std::string day, month, year;    // the parts of a date editor
};

struct CommitOutcome {
  // nullptr: accepted. Else the message and its inserts; `newLine` asks for
  // the resource library's "new line" word (string 159) as the insert.
  const char* code = nullptr;
  std::string insert, insert2;
  bool newLine = false;
  enum class Focus { none, day, year } focus = Focus::none;
  // Accepted and the slot takes `value` (none: the field is emptied).
  bool stores = false;
  SlotValue value;
  bool accepted() const { return code == nullptr; }
};

// `registraEditorCampo` without the window: the outcome of taking `in` into
// `slot`. Types whose value comes from a dialog (2, 13, 14, 16, 18, 21, 23)
// and the image field store nothing here, nor does a slot marked too long
// for its editor.
CommitOutcome registraValoreCampo(const FieldSlot& slot, const EditorTexts& in);

// Applies an accepted outcome to its slot: the edited value and the
// modified flag.
void applyCommit(FieldSlot& slot, const CommitOutcome& outcome);

// `aggiungiValoreMulti` (Enter in a multi-value editor): the typed text
// added to the list (once) when it passes the type's check and is not
// blank; "E046" or "S013" otherwise. The list is the free list's lines
// (8, 17, 24, 25, 29, 31) or the slot's chosen values (7, 28).
CommitOutcome aggiungiValoreMulti(const FieldSlot& slot, std::string_view typed, const std::vector<std::string>& list);

// `togliValoreTabella` (Delete in the value list of a table list, 7 and
// 28): the first of the slot's values equal to `item` taken out (an empty
// list leaves the field without a value). Nothing stored when the slot is
// view-only or holds no such value.
CommitOutcome togliValoreTabella(const FieldSlot& slot, std::string_view item);

// `recordModificato`: whether any slot's current value differs from the
// value loaded.
bool recordModificato(const std::vector<FieldSlot>& slots);

// ---- Numeric ranges: data entry's rules, one copy for both forms ----

using entry::controllaIntervallo;
using entry::intervalloMostrato;
using entry::intervalloNelleCaselle;
using entry::kOpenUpperBound;
using entry::RangeOutcome;

}  // namespace tolmeris::modify
