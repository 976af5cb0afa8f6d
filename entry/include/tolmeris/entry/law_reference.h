// Law references (type 13) and normative links (type 23) as the entry form
// composes and shows them. The readable citation is the core's one
// formatter; this holds what the entry dialogs add to it: the act types'
// list lines and labels, the reference composed from the dialog's boxes, and
// the link items with their active part.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tolmeris::entry {

// The block a citation is written into (the text and its NUL).
inline constexpr size_t kCitationBuffer = 257;
inline constexpr size_t kReferenceLength = 25;
inline constexpr size_t kLinkLength = 54;
inline constexpr int kActTypes = 11;

// The readable citation of a stored reference, at most kCitationBuffer - 1
// characters; the message code that refuses the reference ("Q087" an
// unknown act type, "E045" region, "E044" ministry), nullptr when shown.
const char* componiCitazione(std::string_view reference, std::string* citation);

// The line of a links list: the relation word ("cita ", "abroga ",
// "modifica ", "sostituisce ", nothing for another byte) and the citation of
// the passive part.
const char* testoLegameLista(std::string_view link, std::string* text);
// The whole link: the active part's citation, the relation word between
// blanks, and the passive part's citation when that part is not blank.
const char* testoLegame(std::string_view link, std::string* text);

// The act types of the law-reference dialog, 1 to 11.
enum class PlaceList { none, regions, ministries };
struct ActType {
  const char* line;         // the type list's line, "01-legge statale"
  const char* numberLabel;  // "num", "decr min", "circ min", "prot"
  size_t numberWidth;       // 4 or 10
  bool article;             // article and sub-article apply
  PlaceList places;
};
// The type of a list line (its first two characters), 0 for none.
int actTypeOfLine(std::string_view line);
// The type's traits; type 0 or out of range gives a type without anything.
const ActType& actTypeTraits(int type);

// What the law-reference dialog's boxes hold when "Registra" is pressed.
struct ValoreRifNorm {
  int type = 0;
  std::string place;  // the chosen line of the region or ministry list, "" none
  std::string day, month, year, number, article, subArticle;
};

// A composed value, or the message code that refuses what was typed.
struct Composed {
  const char* code = nullptr;
  std::string value;
  bool accepted() const { return code == nullptr; }
};

// The stored reference: year ("E036"), month ("E031", above 12 "E040"), day
// ("E030" also for 0, above 31 "E011"), the region ("E033") or ministry ("E032"), the
// number ("E034"; "E035" for a circular's protocol), article and sub-article
// ("000" when empty); a box holding anything but digits "E013".
Composed componiRifNorm(const ValoreRifNorm& boxes);

// A circular's reference in a link (type 8): year ("E036"; four digits keep
// their last two, three "E037"), month and day ("E031", "E030" also for 0,
// out of range "E040", "E011": the stored links hold real dates), the protocol ("E035"),
// "E013" for anything but digits.
Composed riferimentoCircolare(std::string_view day, std::string_view month, std::string_view year,
                              std::string_view protocol);

// Relation bytes of a link: "0" cites, "1" repeals, "2" modifies, "3" replaces.
// A link item of `passive`, the relation and `active` (blank in a new item).
std::string legame(std::string_view passive, char relation, std::string_view active = {});
// The item of a field without links: blank passive part and relation.
bool isLinkPlaceholder(std::string_view item);
// The OK of the link dialog: a list without items gets the placeholder, then
// every item carries `active` (its blanks at 25 and 51 set), and the
// placeholder leaves a list that holds other items.
void applicaParteAttiva(std::vector<std::string>* items, std::string_view active);
// The active part of a field's first item (blank when none).
std::string parteAttiva(const std::vector<std::string>& items);

// The boxes of a stored circular reference: day, month, year (two digits),
// the protocol without its leading zeros.
struct CircularBoxes {
  std::string day, month, year, protocol;
};
CircularBoxes caselleCircolare(std::string_view reference);

}  // namespace tolmeris::entry
