// The form of the modification window: one caption slot and one field slot
// per field (automatic codes have none), placed as the definition's form
// layout says, and the record's stored values cut into the field slots.
//
// A slot keeps the value as loaded beside the value being edited; the loaded
// one never changes while the window lives, so that the save can tell what
// the user changed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tolmeris/definition_file.h"
#include "tolmeris/form/form_model.h"

namespace tolmeris::modify {

// A field of the open database's field table, as the form needs it.
using FormField = form::Field;

// A slot's value: nothing, one text, or a list of texts.
struct SlotValue {
  enum class Kind { none, text, list } kind = Kind::none;
  std::string text;
  std::vector<std::string> items;

  bool empty() const { return kind == Kind::none; }
  static SlotValue ofText(std::string text);
  static SlotValue ofList(std::vector<std::string> items);
  bool operator==(const SlotValue&) const = default;
};

enum AccessMode : int {
  kNoAccess = 0,  // neither painted nor reached by the navigation
  kEditable = 1,
  kViewOnly = 2,  // shown; its editor is read-only and no value dialog opens
};

struct FieldSlot {
  std::string name;
  int x = 0, y = 0, width = 0, height = 0;
  int controlId = 0;
  int type = 0;  // the field's type, kCaptionSlot for a caption
  int length = 0;
  int fieldNumber = 0;
  SlotValue edited;
  SlotValue loaded;
  bool modified = false;
  int access = kEditable;
  // The value is longer than its editor takes: the editor shows its start,
  // read-only, and taking the editor's text back stores nothing.
  bool longText = false;
  // A text file's field (2) whose value is the name of a file dropped on it:
  // the save stores and keys the text read from that file (`fileText`),
  // as indexing does with a record's text file, not the name.
  bool droppedFile = false;
  std::string fileText;
  // Automatic numbers (20): the prefix, the digit count and the counter.
  std::string prefix;
  int digits = 0;
  int32_t counter = 0;
};

// The value the form shows for a slot: the edited value; without one, the
// loaded value while the slot is not modified; else nothing (emptied).
const SlotValue& currentValue(const FieldSlot& slot);

// ---- The layout ----

struct FormLayoutRead {
  // nullptr when read; else the form layer's refusal for the modification
  // (form::readLayout): "F003" (insert: the definition file's name, given by
  // the caller) for a definition without a whole form layout; "A092" with
  // the name for a layout item that names no field of the table.
  const char* error = nullptr;
  std::string insert;
  int left = 0, top = 0, width = 0, height = 0;
  std::array<uint8_t, definition::kPackedFontSize> font{};
  uint32_t colour = 0xFFFFFF;  // 0x00BBGGRR
  std::string databaseName;
  std::vector<FieldSlot> slots;
};

// Reads the form layout of the definition file's bytes for the fields of
// `fields` (the open database's field table, automatic codes included): a
// slot for each box of the form layer's model, a field slot with its field's
// type, length and number, an automatic number with its prefix, digits and
// counter from the definition's table of automatic numbers.
FormLayoutRead caricaLayoutMod(std::span<const uint8_t> definitionFile, const std::vector<FormField>& fields);

// The lowest bottom of the slots (0 without slots).
using form::formBottom;

// ---- The record's values ----

// What a rich-edit editor of the full-text types takes.
inline constexpr size_t kFullTextEditorLimit = form::kFullTextLimit;
// The most rows and the cells of a structure field's editor.
inline constexpr size_t kStructureRows = 256;

// The characters of a value shown as its text that a slot's editor takes:
// the full-text limit for types 1, 2 and 3, the field length for the
// one-line text editors, 0 (no limit that matters) for the others, whose
// values show in another form (numbers, dates, lists).
size_t editorLimit(int type, int length);

// `dividiRighe`: the lines of a text separated by CR LF (an empty run gives
// an empty item, a separator at the very end no further item, an empty text
// no item). `dividiValori`: the same with "|".
std::vector<std::string> dividiRighe(std::string_view text);
std::vector<std::string> dividiValori(std::string_view text);

// The loaded value of one stored value of a field slot (without its "~"), by
// type; an empty stored value loads nothing. Texts load whole, whatever the
// field's length.
SlotValue loadedValue(int type, int length, std::string_view stored);

// Whether a structure value fits the structure editor: at most
// kStructureRows rows, each part (and each "#"-separated value of a
// multi-value sub-field) no longer than its sub-field, no part beyond the
// last sub-field.
bool structureFits(const std::vector<std::string>& rows, const std::vector<FormField::SubField>& subFields);

// `caricaTestoRecord` after the text is read: cuts a record text (offset
// table, values each ending "~") into the field slots by field name. False,
// with the slots untouched, when the offset table does not describe the text.
// Slots whose value their editor cannot hold whole are marked (`longText`);
// a structure that does not fit its editor opens view-only.
bool caricaValoriRecord(std::string_view recordText, const std::vector<FormField>& fields,
                        std::vector<FieldSlot>& slots);

// ---- Long texts ----

// `riprendiTestoEditorMod` for a full-text slot (types 1, 2 and 3) whose
// editor ran out of room: the editor's text replaces the slot's value and
// marks it modified; the mark of a text too long for the editor follows
// the new text. False, with the slot untouched, for other types and for a
// slot already marked (its editor shows only the text's start).
bool riprendiTestoSlot(FieldSlot& slot, std::string_view editorText);

// `aggiungiTestoMod` for a full-text slot: `text` is appended to the
// slot's value (modified), the long-text mark follows the result. False,
// with the slot untouched, for other types.
bool aggiungiTestoSlot(FieldSlot& slot, std::string_view text);

// Whether the slot's value is more than its editor holds whole.
bool tooLongForEditor(const FieldSlot& slot);

// `caricaValoriTabella`: the values of a table field's value list
// ft%d.tab as the forms show them (value_list::kShownValues): records of the
// field's length, each cut at its first NUL and its trailing blanks, those
// beginning with "*" (deleted) and those left empty out; a short last record
// ends the list.
std::vector<std::string> valoriTabella(std::string_view file, int length);

// ---- Navigation ----

// `campoAccessibileMod`: the slot to move to from `current`, forward
// (direction 0) or backward (1): the next slot, wrapping round, that is no
// caption and whose access mode is not 0 (`current` itself when no other
// qualifies). -1 with no current slot and when no slot is accessible;
// `current` for another direction.
int campoAccessibileMod(const std::vector<FieldSlot>& slots, int current, int direction);

// The first accessible slot from the top of the form, or -1.
int primoCampoAccessibile(const std::vector<FieldSlot>& slots);

// `trovaCampoPunto`: the field slot whose box holds the point (edges
// included), other than `current`, with an access mode; -1 when none.
int trovaCampoPunto(const std::vector<FieldSlot>& slots, int x, int y, int current);

// The caption slot whose box holds the point, or -1.
int trovaDidascaliaPunto(const std::vector<FieldSlot>& slots, int x, int y);

}  // namespace tolmeris::modify
