// The lines of a printed record of the modification window: the form's
// values as they stand (edits included), each field's heading in front of
// its first line, values wrapped to the characters asked for, and the place
// of every printed line on its page.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "form_slots.h"
#include "tolmeris/entry/print_lines.h"

namespace tolmeris::modify {

// `OpzioniStampaMod`: what the print dialog asks.
struct OpzioniStampaMod {
  bool headings = true;      // the field's name and ":" in front of its first line
  bool recordNumber = true;  // "record " and the number at the top
  int linesBetween = 1;      // the line advance after each printed line, at least 1
  int charsPerLine = 70;     // the wrapping width of values, 1 to 70
};

using entry::caratteriPerRiga;
using entry::kMaxCharsPerLine;
using entry::RigaStampa;
using entry::righeTraCampi;
using entry::spezzaRighe;

// `componiRigheStampaMod`: for each slot in order, captions excepted, its
// value as the form shows it (`currentValue`): no value gives, with
// headings, the heading alone over an empty text; list values follow each
// other, each wrapped, the first line carrying the heading; a text is
// wrapped the same way; one node without text closes each field that had
// a value.
std::vector<RigaStampa> componiRigheStampaMod(const std::vector<FieldSlot>& slots, const OpzioniStampaMod& options);

// A printed line placed on its page: page from 1, line from 1.
struct RigaPosta {
  int page = 1;
  int line = 1;
  std::string heading;
  std::string text;
  bool operator==(const RigaPosta&) const = default;
};

// `stampaPagineMod`'s placing of the nodes that have a text: from `firstLine`
// (after the record number's line), each advancing the line by the lines
// between fields; a line beyond `linesPerPage` starts a new page at line 1.
std::vector<RigaPosta> disponiRighe(const std::vector<RigaStampa>& lines, const OpzioniStampaMod& options,
                                    int firstLine, int linesPerPage);

}  // namespace tolmeris::modify
