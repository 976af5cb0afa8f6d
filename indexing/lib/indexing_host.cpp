/*
 * Maps numeric ids to the fixed English texts of the indexing messages; the host's resourceString
 * hands its id straight to this table, so both give the same answer for the same id.
 */
#include "tolmeris/indexing/indexing_host.h"

namespace tolmeris::indexing {

// The ids in use are 1 to 3 and 49 to 72. Leading and trailing blanks and the line break ending
// text 1 belong to the strings and reach the caller unchanged.
std::string englishResourceString(int id) {
  switch (id) {
    case 1:
      return "The value is longer than its field allows:\r\n";
    case 2:
      return "in progress";
    case 3:
      return "Updated texts";
    case 49:
      return " * error record ";
    case 50:
      return " data-entry * ";
    case 51:
      return "* database * ";
    case 52:
      return " database * ";
    case 53:
      return "     The key contains a reserved character ('|', '#', new line).";
    case 54:
      return "     The key exceeds the maximum length attributed in database definition.";
    case 55:
      return "     Required field is empty.";
    case 56:
      return "     The key is duplicated.";
    case 57:
      return "     The key contains alphabetical characters.";
    case 58:
      return "     The record does not contain valid data.";
    case 59:
      return "     The format of the decimal field is invalid.";
    case 60:
      return "     The format of the numerical range filed is invalid.";
    case 61:
      return "     The key's length is invalid.";
    case 62:
      return "     The format of the autonumber field is invalid.";
    case 63:
      return "     Error in file conversion.";
    case 64:
      return "     Unable to open file.";
    case 65:
      return "     Thesaurus item not found.";
    case 66:
      return "     The format of the riferimento normativo field is invalid.";
    case 67:
      return "     The format of the legame normativo field is invalid.";
    case 68:
      return "     Invalid key in required field.";
    case 69:
      return "     The format of the date field is invalid.";
    // From here to 72 the texts are labels, not sentences: each ends in a colon and a blank, so a
    // value can follow directly.
    case 70:
      return "     field: ";
    case 71:
      return "     record: ";
    case 72:
      return "     key: ";
    // An id without a text, such as 4 or 48, yields an empty string and no error.
    default:
      return {};
  }
}

std::string IndexingHost::resourceString(int id) {
  return englishResourceString(id);
}

}  // namespace tolmeris::indexing
