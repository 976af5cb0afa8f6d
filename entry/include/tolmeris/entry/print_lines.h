// The plain-text printing of records that data entry and the modification
// window share: the options as typed, the wrapping of values into lines, the
// lines of one record (field names in a left column, values in a right one)
// and the place of every printed line on its page.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolmeris::entry {

inline constexpr int kMaxCharsPerLine = 70;
inline constexpr int kMaxBlankLines = 55;

// The options dialogs' numbers as typed (the first nine characters read as a
// number; no number is 0): characters per line held to 1-70, lines between
// fields to 1-999 (a line never overprints the last nor climbs the page),
// blank lines between records to 0-55.
int caratteriPerRiga(std::string_view typed);
int righeTraCampi(std::string_view typed);
int righeTraRecord(std::string_view typed);

// `testoNonVuoto`: whether the text holds a character other than blank, CR
// and LF.
bool testoNonVuoto(std::string_view text);

// `spezzaRighe`: a text cut into lines of at most `width` characters (1 when
// below). A CR or LF ends a line, and the run of CR and LF after it is
// skipped. A longer line is cut after its last separator, which stays at the
// end of the line; a line whose next character is a blank is whole, that
// blank being the cut; a line without a separator is cut at `width`. An
// empty text, or one of line breaks only, gives no line.
std::vector<std::string> spezzaRighe(std::string_view text, int width);

// A node of a record's print line list: the field's name and ":" on its
// first line (else empty) and a text; a node without text prints nothing and
// advances nothing.
struct RigaStampa {
  std::string heading;
  std::optional<std::string> text;
  bool operator==(const RigaStampa&) const = default;
};

// One field of a printed record: its name and its value, a list of values
// (`list`) or one text (none when the field has no value).
struct CampoStampa {
  std::string name;
  bool list = false;
  std::vector<std::string> items;
  std::optional<std::string> text;
};

// The lines of a record: a field without value gives, with `headings`, its
// heading over an empty text (nothing without); the values of a list follow
// each other, each wrapped, the first line carrying the heading; a text is
// wrapped the same way; one node without text closes each field that had a
// value.
std::vector<RigaStampa> componiRigheStampa(const std::vector<CampoStampa>& fields, bool headings, int charsPerLine);

// The place of a printed line: page from 1, line from 1.
struct PosizioneRiga {
  int page = 1;
  int line = 1;
  bool operator==(const PosizioneRiga&) const = default;
};

// The placing of printed lines on pages of `linesPerPage` lines. A page is
// begun only for a line placed on it, so that a job never ends on an empty
// page.
class Impaginazione {
 public:
  explicit Impaginazione(int linesPerPage, int firstLine = 1);
  // The place of the next line, after which the line advances by `advance`;
  // a line beyond the page goes to line 1 of the next one.
  PosizioneRiga place(int advance);
  // Blank lines (between records).
  void skip(int lines);
  // The next line goes to a new page, when this one holds a line.
  void breakPage();
  // Pages holding a line.
  int pages() const { return pages_; }

 private:
  int perPage_;
  int page_ = 1;
  int line_;
  int pages_ = 0;
};

// The records a print run covers, from its options dialog's choice.
enum class SceltaIntervallo { all, current, fromTo };
struct IntervalloStampa {
  int32_t first = 0;
  int32_t last = 0;
  bool operator==(const IntervalloStampa&) const = default;
};
// All: 1 to `count`; the current record twice; from-to as typed, which must
// satisfy 0 < from <= to <= count, else none ("Q044").
std::optional<IntervalloStampa> intervalloStampa(SceltaIntervallo choice, std::string_view from, std::string_view to,
                                                 int32_t current, int32_t count);
// The range held to the records there are: the last at most `count` unless
// the form is on a new record (`current` is count + 1, which prints the typed
// record), the first at least 1. Empty when first > last.
IntervalloStampa limitaIntervallo(IntervalloStampa range, int32_t current, int32_t count);

}  // namespace tolmeris::entry
