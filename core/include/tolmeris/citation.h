// Citations of legal acts. Law-reference and normative-link fields store an
// act as a 25-character citation key; the record window, printing, data entry
// and record modification show it as the act's readable citation.
//
// Key positions: 0 act kind ("1"-"9", "A" = 10, "B" = 11); 1-2 region
// (kind 2) or ministry (kinds 3 and 7, "00" none); 3-4 year; 5-6 month; 7-8
// day; 9-12 number (9-18 for kinds 8 and 11); 19-21 article; 22-24 paragraph.
//
// A normative-link item is 54 characters: the other act's key (0-25), the
// key of the act the record itself holds (26-51), the relation digit (52)
// and a blank.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tolmeris/file_system.h"

namespace tolmeris::citation {

inline constexpr size_t kKeyLength = 25;
inline constexpr size_t kItemLength = 54;
inline constexpr size_t kOwnKeyAt = 26;
inline constexpr size_t kRelationAt = 52;
inline constexpr size_t kCitationLimit = 255;
// A normative-link key index record: the item, then postings offset, pool,
// counts and adjacency head.
inline constexpr size_t kIndexRecordLength = kItemLength + 17;

enum class Problem {
  none,
  badKind,      // "Q087"
  badRegion,    // "E045"
  badMinistry,  // "E044"
};
// The message code of a problem ("" for none).
const char* messageCode(Problem problem);

// The act kind of a key's first character (1 to 11), 0 for none.
int actType(char c);

// The names of a region (act kind 2) and of a ministry (kinds 3 and 7) by
// their two-letter code; empty for a code not in the tables.
std::string_view regionName(std::string_view code);
std::string_view ministryName(std::string_view code);
// The lines of the region and ministry tables as a list shows them, each its
// code, a separator and its name ("FV-Friuli-Venezia Giulia"), in table order.
std::vector<std::string> regionLines();
std::vector<std::string> ministryLines();

// The opening text of an act kind (1 to 11), for instance "D.P.R. "; empty
// for any other kind.
std::string_view actOpening(int kind);
// Whether an act kind's key holds a 10-digit number (8, 11) and whether it
// holds an article and a paragraph (not 3, 7, 8, 11).
bool longNumber(int kind);
bool hasArticle(int kind);
// The Italian name of a month, 1 to 12; empty for any other.
std::string_view monthName(int month);

// The act that a normative-link item's record holds: the 25 characters from
// kOwnKeyAt, or fewer when the item ends before; empty when it ends there.
// Key lists, the query engine and the query dialogs read it only here.
inline std::string_view ownActKey(std::string_view item) {
  if (item.size() <= kOwnKeyAt) return {};
  return item.substr(kOwnKeyAt, kKeyLength);
}

// The readable citation of a key (at most 255 characters), for instance
// "D.P.R. 12 marzo 1995 n. 45, art. 3 (2)". A key shorter than 25 characters
// reads as if blank-padded. The key holds two digits of the year: a royal
// decree's are of the 1900s, any other act's are of this century up to this
// year's two digits and of the 1900s above them (an act of 2005 reads 2005,
// one of 1995 reads 1995). The second form takes this year from its caller.
Problem formattaEstremi(std::string_view key, std::string* out);
Problem formattaEstremi(std::string_view key, std::string* out, int currentYear);

// The key of a readable citation as formattaEstremi writes it: numbers
// zero-padded, "00" for no region or ministry, zeros where the text gives
// no date, article or paragraph. badRegion ("E045") and badMinistry
// ("E044") for names the tables lack, badKind for any other text that is no
// citation. *given (when asked) is how many leading characters of the key the
// text gave: past them the key holds only the zeros of places left unused.
Problem testoChiaveNormativa(std::string_view text, std::string* key, size_t* given = nullptr);

// The relation words of a normative-link item's digit: active "cita ",
// "abroga ", ...; passive "citato da ", ...; "" for a digit without one.
std::string_view relationWord(char digit, bool passive);

// The items of a normative-link field's key index (find%d.ind) whose first 25
// characters equal the first 25 of `key` and whose postings offset is not -1,
// in index order. nullopt on a read error.
std::optional<std::vector<std::string>> cercaRelazioniPassive(File& index, std::string_view key);

}  // namespace tolmeris::citation
