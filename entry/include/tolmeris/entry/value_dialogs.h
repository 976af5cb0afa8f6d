// The value dialogs that data entry and the modification of a record share:
// law references, normative links with their list, the list of a field's
// values, the thesaurus of a dictionary field, the grid of a structure field.
// Each program keeps its fields in its own form; a dialog
// reaches the field through the program's ValueDialogHost and leaves its
// result there.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tolmeris::entry {

// A field as a value dialog sees it.
struct ValueDialogField {
  std::string name;
  int type = 0;
  int length = 0;
  bool viewOnly = false;
  std::vector<std::string> values;  // the values the form shows now, in order
};

// The document list that a structure grid makes in place of its template's
// frame (data entry's grid; the record window's template has its own
// lists): the list's window class, which reports a dragged file's release,
// the library whose bitmaps "file", "dir" and "drive" mark its items, and
// its font.
struct DocumentList {
  const char* listClass = nullptr;
  HINSTANCE instance = nullptr;
  HFONT font = nullptr;
};

class ValueDialogHost {
 public:
  virtual ~ValueDialogHost() = default;
  virtual HGLOBAL session() const = 0;
  // The field of slot `index`; false when there is none.
  virtual bool field(int32_t index, ValueDialogField* out) const = 0;
  // Slot `index` holds `values` from now on (`modified`: it is marked
  // changed). False after the program's message (the slot unchanged).
  virtual bool replaceValues(int32_t index, const std::vector<std::string>& values, bool modified) = 0;
  // Where the links list of "&Lista" comes from: the resource library, its
  // template and procedure.
  virtual HINSTANCE resources() const = 0;
  virtual const char* linkListTemplate() const = 0;
  virtual DLGPROC linkListProcedure() const = 0;
  // The window classes of a date cell in the structure grid: its frame and,
  // unless the frame makes them itself, its day, month and year boxes.
  virtual const char* dateCellClass() const = 0;
  virtual const char* datePartClass() const = 0;
  // Whether the structure grid opens with its first cell's editor.
  virtual bool gridOpensFirstCell() const { return false; }
  // The structure grid's document list, when the grid makes one (only
  // documents, type 24 cells, take a dropped file then); false when the
  // template carries its own lists.
  virtual bool documentList(DocumentList* out) const {
    (void)out;
    return false;
  }
};

// The procedures' bodies, each with the host of its program. The parameter
// of every dialog is the slot index, but the links list's, which is the
// head of a value list (ValueNode) that its OK leaves as kept.
INT_PTR rifNormDialog(ValueDialogHost& host, HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR linkNormDialog(ValueDialogHost& host, HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR linkListDialog(ValueDialogHost& host, HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// `asCitations`: law references and links are listed as their citations.
INT_PTR valueListDialog(ValueDialogHost& host, HWND dialog, UINT message, WPARAM wParam, LPARAM lParam,
                        bool asCitations);
// A dictionary field's paths through its thesaurus (the tree in the place
// of the frame control): OK stores the listed paths, 1; Cancel 0; 0 as well
// when the field's thesaurus cannot be loaded (after the core's message).
INT_PTR thesaurusDialog(ValueDialogHost& host, HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// A structure field's grid: OK stores the rows that are not empty as the
// field's values and closes with 1 (a refused cell keeps the grid open);
// Cancel 0, the field untouched. `viewOnly`: the grid is shown, no cell
// opens and OK closes with 0.
INT_PTR structureDialog(ValueDialogHost& host, HWND dialog, UINT message, WPARAM wParam, LPARAM lParam,
                        bool viewOnly);

}  // namespace tolmeris::entry
