#include "tolmeris/citation.h"

#include <array>
#include <cstdint>

namespace tolmeris::citation {
namespace {

struct Named {
  const char* code;
  const char* name;
};

constexpr Named kRegions[] = {
    {"FV", "Friuli-Venezia Giulia"}, {"LA", "Lazio"},       {"TO", "Toscana"},         {"MA", "Marche"},
    {"CA", "Calabria"},              {"AB", "Abruzzo-Molise"}, {"PI", "Piemonte"},     {"LO", "Lombardia"},
    {"ER", "Emilia-Romagna"},        {"BA", "Basilicata"},  {"PU", "Puglia"},          {"LI", "Liguria"},
    {"CM", "Campania"},              {"SI", "Sicilia"},     {"SA", "Sardegna"},        {"TR", "Trentino-Alto Adige"},
    {"VA", "Valle d'Aosta"},         {"VE", "Veneto"},      {"UM", "Umbria"}};

constexpr Named kMinistries[] = {
    {"BC", "Ministero per i beni culturali e ambientali"},
    {"LP", "Ministero lavori pubblici"},
    {"PI", "Ministero pubblica istruzione"},
    {"AM", "Ministero per l'ambiente"},
    {"TE", "Ministero del tesoro"},
    {"BI", "Ministero del bilancio"},
    {"UN", "Ministero dell'universit\xE0"},
    {"GG", "Ministero di grazia e giustizia"},
    {"PT", "Ministero delle poste"},
    {"FI", "Ministero delle finanze"},
    {"PS", "Ministero delle partecipazioni statali"},
    {"LA", "Ministero del lavoro"},
    {"IN", "Ministero degli interni"},
    {"ID", "Ministero dell'industria"},
    {"SA", "Ministero della sanit\xE0"},
    {"TU", "Ministero del turismo e spettacolo"}};

constexpr const char* kPrefixes[] = {"l. ",          "l. reg. ",        "D.M. ",
                                     "D.L. ",        "D.P.R. ",         "D.P.C.M. ",
                                     "Circ. min. ",  "Circ. ",          "regio decreto ",
                                     "regio decreto legge ", "sent. Corte Cost. "};

constexpr const char* kMonths[] = {"gennaio", "febbraio", "marzo",     "aprile",  "maggio",   "giugno",
                                   "luglio",  "agosto",   "settembre", "ottobre", "novembre", "dicembre"};

std::string_view lookUp(std::string_view code, const Named* table, size_t count) {
  for (size_t i = 0; i < count; ++i)
    if (code == table[i].code) return table[i].name;
  return {};
}

// The decimal value of the digits at [at, at + width); other characters count as 0.
int64_t number(std::string_view s, size_t at, size_t width) {
  int64_t v = 0;
  for (size_t i = at; i < at + width && i < s.size(); ++i) v = v * 10 + (s[i] >= '0' && s[i] <= '9' ? s[i] - '0' : 0);
  return v;
}

}  // namespace

int actType(char c) {
  if (c >= '1' && c <= '9') return c - '0';
  if (c == 'A') return 10;
  if (c == 'B') return 11;
  return 0;
}

std::string_view regionName(std::string_view code) {
  return lookUp(code, kRegions, std::size(kRegions));
}

std::string_view ministryName(std::string_view code) {
  return lookUp(code, kMinistries, std::size(kMinistries));
}

bool componiCitazione(std::string_view r, std::string* text, std::string* error) {
  text->clear();
  const int type = r.empty() ? 0 : actType(r[0]);
  const bool longNumber = type == 8 || type == 11;
  if (type == 0 || r.size() < (longNumber ? 19 : 13)) {
    *error = "Q087";
    return false;
  }
  *text = kPrefixes[type - 1];
  const std::string_view code = r.substr(1, 2);
  if (type == 2) {
    const std::string_view name = regionName(code);
    if (name.empty()) {
      *error = "E045";
      return false;
    }
    text->append(name).append(" ");
  } else if ((type == 3 || type == 7) && code != "00") {
    const std::string_view name = ministryName(code);
    if (name.empty()) {
      *error = "E044";
      return false;
    }
    text->append(name).append(" ");
  }
  const int64_t day = number(r, 7, 2);
  const int64_t month = number(r, 5, 2);
  const std::string year(r.substr(3, 2));
  const std::string num = std::to_string(number(r, 9, longNumber ? 10 : 4));
  if (day >= 1 && month >= 1) {
    // A month above 12 has no name; its number stands in its place.
    text->append(std::to_string(day)).append(" ");
    text->append(month <= 12 ? kMonths[month - 1] : std::to_string(month));
    text->append(" 19").append(year).append(" n. ").append(num);
  } else {
    text->append(num).append("/").append(year);
  }
  const bool withArticle = type != 3 && type != 7 && !longNumber;
  if (withArticle) {
    const int64_t article = number(r, 19, 3);
    if (article > 0) {
      text->append(", art. ").append(std::to_string(article));
      const int64_t sub = number(r, 22, 3);
      if (sub > 0) text->append(" (").append(std::to_string(sub)).append(")");
    }
  }
  return true;
}

}  // namespace tolmeris::citation
