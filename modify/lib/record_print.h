// The lines of a printed record of the modification window: the form's
// values as they stand (edits included), each field's heading in front of
// its first line, values wrapped to the characters asked for, and the place
// of every printed line on its page.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "form_slots.h"

namespace tolmeris::modify {

// `OpzioniStampaMod`: what the print dialog asks.
struct OpzioniStampaMod {
  bool headings = true;      // the field's name and ":" in front of its first line
  bool recordNumber = true;  // "record " and the number at the top
  int linesBetween = 1;      // the line advance after each printed line, at least 1
  int charsPerLine = 70;     // the wrapping width of values, 1 to 70
};

inline constexpr int kMaxCharsPerLine = 70;

// The print dialog's two numbers as typed (the first nine characters read as
// a number; no number is 0): characters per line held to 1-70, lines between
// fields to at least 1, so that a line never overprints the last or climbs
// the page.
int caratteriPerRiga(std::string_view typed);
int righeTraCampi(std::string_view typed);

// A node of the print line list: a heading (the field's name and ":", or
// empty) and a text; a node without text prints nothing and advances nothing.
struct RigaStampa {
  std::string heading;
  std::optional<std::string> text;
  bool operator==(const RigaStampa&) const = default;
};

// `spezzaRighe`: a text cut into lines of at most `width` characters, at
// its line breaks (CR LF, CR or LF) and at the last blank that fits, else
// within a word; an empty text gives no line.
std::vector<std::string> spezzaRighe(std::string_view text, int width);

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
