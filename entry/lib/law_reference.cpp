/*
 * Turns the boxes of a law reference or a circular into a fixed-width key, joins two keys into a
 * link, and turns keys and links back into text or boxes. A composed key has 25 characters: act
 * type, place (2), year, month and day (2 each), then 16 for number and article. A link holds the
 * passive key at its start, the relation at citation::kRelationAt and the active key at
 * citation::kOwnKeyAt. The composers check box after box and stop at the first wrong one,
 * returning its code.
 */
#include "tolmeris/entry/law_reference.h"

#include <algorithm>

#include "tolmeris/citation.h"
#include "tolmeris/value_rules.h"

namespace tolmeris::entry {

namespace {

// Indexed by act type: the order must follow the numbers the names begin with. Entry 0 stands in
// for a type out of range. The number's width, 4 or 10, decides how componiRifNorm fills the rest
// of the key.
constexpr ActType kTypes[] = {
    {"", "", 0, false, PlaceList::none},
    {"01-legge statale", "num", 4, true, PlaceList::none},
    {"02-legge regionale", "num", 4, true, PlaceList::regions},
    {"03-decreto minist.", "decr min", 4, false, PlaceList::ministries},
    {"04-decreto legge", "num", 4, true, PlaceList::none},
    {"05-DPR", "num", 4, true, PlaceList::none},
    {"06-DPCM", "num", 4, true, PlaceList::none},
    {"07-circ. minist.", "circ min", 4, false, PlaceList::ministries},
    {"08-circolare", "prot", 10, false, PlaceList::none},
    {"09-regio decreto", "num", 4, true, PlaceList::none},
    {"10-regio decreto legge", "num", 4, true, PlaceList::none},
    {"11-sentenza Corte Costituzionale", "num", 10, false, PlaceList::none},
};

// True for an empty text too, so callers test for empty first where a box is required.
bool digitsOnly(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The number of a box of digits; a long one stops growing past a million.
int number(std::string_view s) {
  // The cap is applied at each digit, so the product stays far below an int's limit. The
  // characters must already have passed digitsOnly.
  int n = 0;
  for (char c : s) n = std::min(n * 10 + (c - '0'), 1000000);
  return n;
}

// Fills with zeros on the left or keeps the last `width` characters: 7 in width 3 gives 007, 1998
// in width 2 gives 98. As it drops leading characters silently, widths that matter are checked
// before the call.
std::string padded(std::string_view s, size_t width) {
  std::string out(s.size() < width ? width - s.size() : 0, '0');
  out.append(s.substr(s.size() > width ? s.size() - width : 0));
  return out;
}

// On a problem `out` is emptied and the message code returned; a citation too long is cut to
// kCitationBuffer - 1 characters, leaving room for a closing zero.
const char* citationOf(std::string_view reference, std::string* out) {
  const citation::Problem p = citation::formattaEstremi(reference, out);
  if (p != citation::Problem::none) {
    out->clear();
    return citation::messageCode(p);
  }
  if (out->size() >= kCitationBuffer) out->resize(kCitationBuffer - 1);
  return nullptr;
}

// Month and day of a date ("E031", "E040", "E030", "E011"), two digits each,
// within what indexing takes: a day from 1 to 31, a month up to 12 and from
// `firstMonth` on (0 for a law reference, 1 for a circular in a link).
const char* monthAndDay(std::string_view month, std::string_view day, int firstMonth, std::string* out) {
  // The month is judged before the day, and `out` grows only when both are good: month 3 and day 7
  // append 0307.
  if (month.empty()) return "E031";
  if (!digitsOnly(month)) return "E013";
  if (number(month) < firstMonth) return "E031";
  if (number(month) >= 13) return "E040";
  if (day.empty()) return "E030";
  if (!digitsOnly(day)) return "E013";
  if (number(day) < 1) return "E030";
  if (number(day) >= 32) return "E011";
  out->append(padded(month, 2)).append(padded(day, 2));
  return nullptr;
}

}  // namespace

const char* componiCitazione(std::string_view reference, std::string* out) {
  return citationOf(reference, out);
}

// The relation's word followed by the passive citation, without the active part. A link too short
// to reach the relation counts as having a blank one.
const char* testoLegameLista(std::string_view link, std::string* text) {
  text->clear();
  std::string cited;
  if (const char* code = citationOf(link.substr(0, std::min(link.size(), kReferenceLength)), &cited)) return code;
  const char relation = link.size() > citation::kRelationAt ? link[citation::kRelationAt] : ' ';
  *text = std::string(citation::relationWord(relation, false)) + cited;
  if (text->size() >= kCitationBuffer) text->resize(kCitationBuffer - 1);
  return nullptr;
}

const char* testoLegame(std::string_view link, std::string* text) {
  text->clear();
  const std::string_view active =
      link.size() > citation::kOwnKeyAt ? link.substr(citation::kOwnKeyAt, kReferenceLength) : std::string_view();
  // Built apart from `text`, which therefore stays empty when either citation fails.
  std::string out;
  if (const char* code = citationOf(active, &out)) return code;
  const char relation = link.size() > citation::kRelationAt ? link[citation::kRelationAt] : ' ';
  const std::string_view word = citation::relationWord(relation, false);
  if (!word.empty()) out.append(" ").append(word);
  // A blank first character means the link has no passive part yet; the text then ends after the
  // active citation and the relation.
  if (!link.empty() && link[0] != ' ') {
    std::string passive;
    if (const char* code = citationOf(link.substr(0, std::min(link.size(), kReferenceLength)), &passive)) return code;
    // The passive citation follows the relation's word directly, so a blank is added here only
    // when there is no word.
    if (word.empty()) out.append(" ");
    out.append(passive);
  }
  if (out.size() >= kCitationBuffer) out.resize(kCitationBuffer - 1);
  *text = std::move(out);
  return nullptr;
}

// Reads the type from the two digits that begin a list line: "02-legge regionale" gives 2. A line
// without them, or with a number outside 1 to kActTypes, gives 0.
int actTypeOfLine(std::string_view line) {
  if (line.size() < 2 || !digitsOnly(line.substr(0, 2))) return 0;
  const int type = number(line.substr(0, 2));
  return type >= 1 && type <= kActTypes ? type : 0;
}

const ActType& actTypeTraits(int type) {
  return kTypes[type >= 1 && type <= kActTypes ? type : 0];
}

// Composes the key in the order type, place, date, number, article. Type 1, 12/3/1985, number 45,
// article 2 gives 1 00 850312 0045 000000 002 000, written without the blanks.
Composed componiRifNorm(const ValoreRifNorm& b) {
  Composed r;
  const ActType& t = actTypeTraits(b.type);
  if (b.type == 0) {
    r.code = "Q087";
    return r;
  }
  // One character per type, so 10 and 11 become A and B; `type` must be within 0 to 11.
  std::string key(1, "0123456789AB"[b.type]);
  std::string place = "00";
  std::string date;
  if (b.year.empty()) {
    r.code = "E036";
  } else if (!digitsOnly(b.year)) {
    r.code = "E013";
  } else {
    date = padded(b.year, 2);
    // First month 0: a law reference may carry month 00, though its day must still be 1 to 31.
    r.code = monthAndDay(b.month, b.day, 0, &date);
  }
  if (r.code) return r;
  if (t.places != PlaceList::none) {
    if (b.place.size() < 2) {
      r.code = t.places == PlaceList::regions ? "E033" : "E032";
      return r;
    }
    // The place's code is the first two characters of its text; for acts without a place list it
    // stays 00.
    place = b.place.substr(0, 2);
  }
  key += place + date;
  if (b.number.empty()) {
    r.code = b.type == 8 ? "E035" : "E034";
    return r;
  }
  // An empty article or sub-article passes here and becomes 000 below.
  for (std::string_view box : {std::string_view(b.number), std::string_view(b.article), std::string_view(b.subArticle)}) {
    if (!digitsOnly(box)) {
      r.code = "E013";
      return r;
    }
  }
  // Must come before padded, which would cut the leading digits of a longer number and name
  // another act.
  if (b.number.size() > t.numberWidth) {
    r.code = "E034";
    return r;
  }
  key += padded(b.number, t.numberWidth);
  // Each branch brings number and rest to 16 characters: 10 + 6 here, 4 + 12 in the other two.
  if (t.numberWidth == 10) {
    key += "000000";
  } else if (t.article) {
    if (b.article.size() > 3 || b.subArticle.size() > 3) {
      r.code = "E013";
      return r;
    }
    key += "000000" + padded(b.article, 3) + padded(b.subArticle, 3);
  } else {
    key += "000000000000";
  }
  r.value = std::move(key);
  return r;
}

// Composes the key of a circular, type 8 with place 00. Day 5, month 3, year 1997 and protocol 123
// give 800 97 0305 0000000123 000000, written without the blanks. Unlike componiRifNorm it refuses
// a year of three digits and month 00.
Composed riferimentoCircolare(std::string_view day, std::string_view month, std::string_view year,
                              std::string_view protocol) {
  Composed r;
  std::string key = "800";
  if (year.empty()) {
    r.code = "E036";
    return r;
  }
  if (!digitsOnly(year)) {
    r.code = "E013";
    return r;
  }
  if (year.size() == 3) {
    r.code = "E037";
    return r;
  }
  key += padded(year.size() == 4 ? year.substr(2) : year, 2);
  if ((r.code = monthAndDay(month, day, 1, &key))) return r;
  if (protocol.empty()) {
    r.code = "E035";
    return r;
  }
  if (!digitsOnly(protocol) || protocol.size() > 10) {
    r.code = "E013";
    return r;
  }
  key += padded(protocol, 10) + "000000";
  r.value = std::move(key);
  return r;
}

// Starts from a link of blanks and overwrites its parts in place; each part replaces as many
// characters as it has, so the length stays kLinkLength and a short part stays padded with blanks.
std::string legame(std::string_view passive, char relation, std::string_view active) {
  std::string item(kLinkLength, ' ');
  item.replace(0, std::min(passive.size(), kReferenceLength), passive.substr(0, kReferenceLength));
  item.replace(citation::kOwnKeyAt, std::min(active.size(), kReferenceLength), active.substr(0, kReferenceLength));
  item[citation::kRelationAt] = relation;
  return item;
}

bool isLinkPlaceholder(std::string_view item) {
  return indexing::isNormativeLinkPlaceholder(item);
}

// Gives every link of the field the same active part, creating one link without a passive part
// when there is none. `active` must have at least kReferenceLength characters, as parteAttiva
// returns it: a shorter one would shorten the item and shift what follows.
void applicaParteAttiva(std::vector<std::string>* items, std::string_view active) {
  if (items->empty()) items->push_back(legame({}, ' '));
  for (std::string& item : *items) {
    item.resize(kLinkLength, ' ');
    item[kReferenceLength] = ' ';
    item.replace(citation::kOwnKeyAt, kReferenceLength, std::string(active.substr(0, kReferenceLength)));
    item[citation::kOwnKeyAt + kReferenceLength] = ' ';
  }
  // Placeholders go only when a real link remains, so the list never ends up empty and the active
  // part is kept somewhere.
  if (std::any_of(items->begin(), items->end(), [](const std::string& item) { return !isLinkPlaceholder(item); })) {
    std::erase_if(*items, [](const std::string& item) { return isLinkPlaceholder(item); });
  }
}

// Taken from the first link, since applicaParteAttiva writes the same part in all of them. The
// result has kReferenceLength characters, blank when there is no link or it is too short.
std::string parteAttiva(const std::vector<std::string>& items) {
  if (items.empty() || items.front().size() < citation::kOwnKeyAt) return std::string(kReferenceLength, ' ');
  std::string active = items.front().substr(citation::kOwnKeyAt, kReferenceLength);
  active.resize(kReferenceLength, ' ');
  return active;
}

// The reverse of riferimentoCircolare: year 97, month 03 and day 05 keep their two digits, while
// protocol 0000000123 loses its leading zeros. A short or blank reference leaves the boxes as
// constructed.
CircularBoxes caselleCircolare(std::string_view reference) {
  CircularBoxes b;
  if (reference.size() < kReferenceLength || reference.find_first_not_of(' ') == std::string_view::npos) return b;
  b.year = std::string(reference.substr(3, 2));
  b.month = std::string(reference.substr(5, 2));
  b.day = std::string(reference.substr(7, 2));
  const std::string_view protocol = reference.substr(9, 10);
  const size_t first = protocol.find_first_not_of('0');
  // A protocol of zeros alone shows one 0, as an empty box would be refused when composed again.
  b.protocol = first == std::string_view::npos ? "0" : std::string(protocol.substr(first));
  return b;
}

}  // namespace tolmeris::entry
