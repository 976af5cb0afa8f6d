// gen-archive: writes a legislative archive in Italian as a DBASE.DAT for the
// demo database "Archivio legislativo" (tools/demo/archivio_legislativo.txt):
// the rebuild-dump form, a 512-byte header "Tolmeris DBASE" and then the
// records back to back, each value followed by "~" and the record by byte 2.
//
// Fields, in the definition's order:
//   TAT act kind (table), NUM number, DAT date DDMMYYYY, TIT title,
//   TXT body (articles separated by CR LF), CIT citations of earlier acts as
//   25-character law references joined by "|", REL the relation of each
//   citation ("cita", "abroga", "modifica", "sostituisce") joined by "|",
//   ENT issuing body.
//
// Every record is made from its own random stream (the seed and its ordinal),
// so that a record can cite an earlier act by recomputing that act's kind,
// number and date, and a batch that starts at --first N holds exactly the
// records N, N+1, ... of the same archive. Body words follow a Zipf law
// over a vocabulary ranked from the function words of legal Italian down to
// a long tail of rare terms. Texts are in code page 1252.
//
//   gen-archive [--records N] [--first N] [--seed S] [--words MEAN] [--plain] OUTPUT
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// splitmix64: small, fast and good enough for text.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  // The state moves by a fixed odd step and the output is a scrambled copy of it. A stream is
  // therefore fixed by its seed and the number of draws made, and adding or removing a draw
  // anywhere changes what follows in that record.
  uint64_t next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // 0 .. n-1
  size_t below(size_t n) { return static_cast<size_t>((next() >> 11) % n); }
  // The top 53 bits times 2^-53: from 0 up to but not including 1, each value exact in a double.
  double unit() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
  // Takes one draw whatever the answer. As unit() stays below 1, a chance of 1 comes true at each
  // call and a chance of 0 at none.
  bool chance(double p) { return unit() < p; }

 private:
  uint64_t state_;
};

// Function words first (they fill a text as in real acts and the stop-word
// list drops them), then the legal vocabulary, then derived forms, then a
// long tail.
const char* const kFunctionWords[] = {
    "di",    "e",     "il",    "la",   "che",   "in",    "a",     "per",    "del",   "della", "dei",  "delle",
    "le",    "i",     "gli",   "al",   "alla",  "ai",    "alle",  "da",     "dal",   "dalla", "con",  "su",
    "sul",   "sulla", "non",   "si",   "\xE8",  "o",     "un",    "una",    "nel",   "nella", "nei",  "nelle",
    "ed",    "ove",   "anche", "sono", "come",  "tra",   "dello", "degli",  "quale", "quali", "cui",  "lo",
    "dall",  "dell",  "all",   "nell", "sull",  "ovvero", "nonch\xE9", "presso", "entro", "fino", "oltre", "senza"};

// The position in the list sets how often a word is drawn. "articolo" follows 60 function words,
// so it has rank 61 and comes up about 1/92 as often as "di". A word listed twice, such as
// "procedura" or "civile", holds two ranks and its chances add up.
const char* const kLegalWords[] = {
    "articolo",     "comma",        "legge",       "decreto",      "disposizioni", "norme",        "materia",
    "presente",     "ministro",     "ministero",   "regione",      "regioni",      "provincia",    "province",
    "comune",       "comuni",       "presidente",  "consiglio",    "repubblica",   "giunta",       "servizio",
    "servizi",      "pubblico",     "pubblica",    "pubblici",     "attivit\xE0",  "procedimento", "termine",
    "termini",      "giorni",       "modifiche",   "modificazioni", "abrogato",    "abrogata",     "sostituito",
    "sostituita",   "contributo",   "contributi",  "bilancio",     "tributi",      "imposta",      "imposte",
    "lavoro",       "sanit\xE0",    "ambiente",    "territorio",   "urbanistica",  "edilizia",     "trasporti",
    "istruzione",   "ricerca",      "personale",   "concorso",     "nomina",       "commissione",  "controllo",
    "vigilanza",    "sanzioni",     "sanzione",    "pagamento",    "euro",         "vigore",       "gazzetta",
    "ufficiale",    "regolamento",  "direttiva",   "europea",      "enti",         "locali",       "imprese",
    "agricoltura",  "pesca",        "commercio",   "turismo",      "cultura",      "tutela",       "sicurezza",
    "stato",        "statale",      "nazionale",   "funzioni",     "compiti",      "competenza",   "competenze",
    "amministrazione", "amministrazioni", "autorit\xE0", "organo", "organi",       "ufficio",      "uffici",
    "domanda",      "richiesta",    "autorizzazione", "rilascio",  "parere",       "pareri",       "entrata",
    "data",         "anno",         "anni",        "mese",         "mesi",         "periodo",      "misura",
    "misure",       "spesa",        "spese",       "oneri",        "onere",        "fondo",        "fondi",
    "risorse",      "finanziarie",  "copertura",   "capitolo",     "esercizio",    "finanziario",  "decorrere",
    "sensi",        "conformit\xE0", "previsto",   "prevista",     "previsti",     "previste",     "stabilito",
    "stabilita",    "determinato",  "determinati", "relativi",     "relative",     "relativo",     "relativa",
    "seguenti",     "seguente",     "successive",  "successivo",   "precedente",   "citato",       "citata",
    "medesimo",     "medesima",     "predetto",    "predetta",     "soggetti",     "soggetto",     "cittadini",
    "lavoratori",   "dipendenti",   "dirigenti",   "dirigente",    "responsabile", "responsabili", "obblighi",
    "obbligo",      "diritto",      "diritti",     "interesse",    "interessi",    "beni",         "bene",
    "opere",        "opera",        "lavori",      "appalto",      "appalti",      "contratto",    "contratti",
    "gara",         "offerta",      "prezzo",      "importo",      "importi",      "somma",        "somme",
    "trasferimento", "trasferimenti", "assegnazione", "erogazione", "ripartizione", "criteri",     "modalit\xE0",
    "procedure",    "procedura",    "istanza",     "istanze",      "ricorso",      "ricorsi",      "tribunale",
    "giudice",      "corte",        "sentenza",    "pena",         "reclusione",   "multa",        "ammenda",
    "violazione",   "violazioni",   "accertamento", "riscossione", "versamento",   "dichiarazione", "redditi",
    "reddito",      "patrimonio",   "valore",      "aliquota",     "esenzione",    "agevolazioni", "credito",
    "debito",       "mutuo",        "interessi",   "banca",        "cassa",        "tesoreria",    "conto",
    "rendiconto",   "relazione",    "programma",   "programmi",    "piano",        "piani",        "progetto",
    "progetti",     "intervento",   "interventi",  "sviluppo",     "promozione",   "sostegno",     "incentivi",
    "formazione",   "scuola",       "scuole",      "universit\xE0", "studenti",    "docenti",      "ospedale",
    "aziende",      "azienda",      "sanitaria",   "sanitarie",    "assistenza",   "sociale",      "sociali",
    "famiglie",     "minori",       "anziani",     "disabili",     "salute",       "prevenzione",  "rifiuti",
    "acque",        "acqua",        "aria",        "suolo",        "paesaggio",    "parchi",       "foreste",
    "energia",      "impianti",     "impianto",    "strade",       "strada",       "porti",        "ferrovie",
    "veicoli",      "circolazione", "edifici",     "edificio",     "abitazioni",   "alloggi",      "immobili",
    "catasto",      "registro",     "registri",    "albo",         "elenco",       "elenchi",      "archivio",
    "documenti",    "documento",    "atti",        "atto",         "provvedimento", "provvedimenti", "delibera",
    "deliberazione", "ordinanza",   "circolare",   "nota",         "allegato",     "allegati",     "tabella",
    "lettera",      "numero",       "punto",       "capo",         "titolo",       "sezione",      "parte",
    "testo",        "unico",        "codice",      "civile",       "penale",       "procedura",    "costituzione",
    "parlamento",   "camera",       "senato",      "deputati",     "governo",      "prefetto",     "sindaco",
    "questore",     "polizia",      "carabinieri", "difesa",       "forze",        "armate",       "militare",
    "militari",     "protezione",   "civile",      "emergenza",    "calamit\xE0",  "ricostruzione", "danni",
    "indennizzo",   "risarcimento", "espropriazione", "utilit\xE0", "demanio",     "concessione",  "concessioni",
    "licenza",      "licenze",      "permesso",    "certificato",  "certificazione", "verifica",    "verifiche",
    "ispezione",    "ispezioni",    "esame",       "prova",        "prove",        "qualifica",    "titoli",
    "requisiti",    "requisito",    "idoneit\xE0", "graduatoria",  "assunzione",   "assunzioni",   "ruolo",
    "ruoli",        "carriera",     "retribuzione", "stipendio",   "trattamento",  "economico",    "pensione",
    "pensioni",     "previdenza",   "contributiva", "assicurazione", "infortuni",  "malattia",     "maternit\xE0",
    "ferie",        "orario",       "sciopero",    "sindacati",    "contrattazione", "collettiva", "accordo",
    "accordi",      "intesa",       "conferenza",  "unificata",    "permanente",   "rapporti",     "coordinamento"};

// Joined with the 18 endings of kEndings, the 56 stems give 1008 forms. Some are real words
// ("amministr" + "azione"), others merely look Italian; a form that is also in kLegalWords holds
// both ranks.
const char* const kStems[] = {"amministr", "autorizz", "organizz", "regol",    "finanzi",  "programm", "coordin",
                              "valut",     "certific", "semplific", "razionaliz", "riorganizz", "liquid",  "accert",
                              "notific",   "comunic",  "pubblic",  "registr",  "verific",  "approv",   "deleg",
                              "attribu",   "destin",   "assegn",   "erog",    "concess",  "esercit",  "disciplin",
                              "istitu",    "costitu",  "modific",  "integr",   "abrog",    "sostitu",  "prorog",
                              "sospend",   "revoc",    "annull",   "conferm",  "rinnov",   "aggiorn",  "trasfer",
                              "incentiv",  "promuov",  "sostene",  "tutel",    "salvaguard", "vigil",  "controll",
                              "sanzion",   "ripart",   "quantific", "rimbors", "incass",   "riscuot",  "dichiar"};
const char* const kEndings[] = {"azione", "azioni", "ativo", "ativa", "ativi", "ative", "are", "ato", "ata",
                                "ati",    "ate",    "amento", "amenti", "atore", "atori", "abile", "ando", "ante"};

// Ranked after the derived forms, so place names are rare in the texts.
const char* const kPlaces[] = {
    "roma",     "milano",   "napoli",  "torino",   "palermo", "genova",  "bologna",  "firenze",  "bari",
    "catania",  "venezia",  "verona",  "messina",  "padova",  "trieste", "brescia",  "parma",    "taranto",
    "prato",    "modena",   "reggio",  "perugia",  "livorno", "ravenna", "cagliari", "foggia",   "rimini",
    "salerno",  "ferrara",  "sassari", "latina",   "monza",   "pescara", "bergamo",  "vicenza",  "trento",
    "bolzano",  "novara",   "piacenza", "ancona",  "udine",   "arezzo",  "cesena",   "lecce",    "pesaro",
    "lombardia", "piemonte", "veneto", "toscana",  "lazio",   "campania", "sicilia", "sardegna", "puglia",
    "calabria", "liguria",  "marche",  "abruzzo",  "molise",  "umbria",  "basilicata", "friuli", "valle"};

const char* const kSyllables[] = {"ca", "ce", "ci", "co", "da", "de", "di", "fa", "fe", "fi", "ga", "ge", "gi",
                                  "la", "le", "li", "lo", "ma", "me", "mi", "mo", "na", "ne", "ni", "no", "pa",
                                  "pe", "pi", "po", "ra", "re", "ri", "ro", "sa", "se", "si", "so", "ta", "te",
                                  "ti", "to", "va", "ve", "vi", "za", "zi", "stra", "tro", "gra", "pre"};
const char* const kWordEnds[] = {"to", "ta", "ti", "te", "re", "ne", "ni", "no", "na", "le", "li", "za", "zione"};

// Part of the archive's identity: another size changes the sum of the weights and with it the word
// that a given draw picks, so the same seed would give other texts.
constexpr size_t kTailWords = 240000;

// Holds the words in order of rank and draws them by a Zipf law. It is built without a seed, so
// archives of different seeds share one vocabulary.
class Vocabulary {
 public:
  // The order of these loops is the ranking. The function words must stay first, because content()
  // recognises them by their position.
  Vocabulary() {
    for (const char* w : kFunctionWords) words_.push_back(w);
    for (const char* w : kLegalWords) words_.push_back(w);
    for (const char* s : kStems)
      for (const char* e : kEndings) words_.push_back(std::string(s) + e);
    for (const char* w : kPlaces) words_.push_back(w);
    // The long tail: words made of syllables by their rank, so every rank
    // gives one fixed word.
    for (size_t r = 0; r < kTailWords; ++r) {
      std::string w;
      // Spreads neighbouring ranks over distant values, whose digits in base 50 then choose the
      // syllables. Rank 1 gives 654435747 and three syllables: remainders 47, 14 and 24 are "tro",
      // "le" and "no", and the rest, 5235, picks the ending "le", hence "trolenole". The product
      // needs a 64-bit size_t; with 32 bits it would wrap at larger ranks and give other words.
      size_t v = r * 2654435761u % 1000000007u;
      // Two, three or four syllables in turn.
      const size_t n = 2 + r % 3;
      for (size_t k = 0; k < n; ++k) {
        w += kSyllables[v % std::size(kSyllables)];
        v /= std::size(kSyllables);
      }
      w += kWordEnds[v % std::size(kWordEnds)];
      // From rank 2500 on, one more syllable lengthens the word and makes it less likely to repeat
      // an earlier one. At 2500 it is number 357 % 50 = 7, "fa".
      if (r >= std::size(kSyllables) * std::size(kSyllables)) w += kSyllables[(r / 7) % std::size(kSyllables)];
      words_.push_back(w);
    }
    double sum = 0;
    cumulative_.reserve(words_.size());
    // Running sums of 1 / rank^1.1, starting 1, 1.467, 1.765. They increase throughout, which the
    // binary search in draw() needs.
    for (size_t r = 0; r < words_.size(); ++r) cumulative_.push_back(sum += 1.0 / std::pow(double(r + 1), 1.1));
  }
  // Picks a point below the total and takes the first word whose running sum lies above it. A
  // point of 1.2 falls between 1 and 1.467 and gives the second word, "e". The returned reference
  // points into the vocabulary, which content() relies on.
  const std::string& draw(Random& rng) const {
    const double x = rng.unit() * cumulative_.back();
    const size_t r = static_cast<size_t>(std::upper_bound(cumulative_.begin(), cumulative_.end(), x) - cumulative_.begin());
    // Rounding could bring the point up to the total itself, where the search ends past the last
    // word; the minimum keeps the index in range.
    return words_[std::min(r, words_.size() - 1)];
  }
  // A content word (no function word), for titles.
  const std::string& content(Random& rng) const {
    // Draws again until the word lies beyond the function words, comparing addresses since draw()
    // returns an element of words_. The number of draws varies with the words that come up, but is
    // the same for the same stream.
    for (;;) {
      const std::string& w = draw(rng);
      if (&w >= &words_[std::size(kFunctionWords)]) return w;
    }
  }

 private:
  // Index r holds the word of rank r + 1; cumulative_ runs parallel to it.
  std::vector<std::string> words_;
  std::vector<double> cumulative_;
};

// Act kinds: the name in the archive, its law-reference type and its weight.
struct ActKind {
  const char* name;
  const char* of;  // "of the" before the name: "della legge", "del decreto"
  // Decides more than the first character of a reference: also whether an office is a region or a
  // ministry, the range of the number and the layout of the reference.
  char type;
  // Relative to the sum of the weights, which actHead works out. They now add up to 100 and so
  // read as percentages.
  int weight;
  const char* body;  // issuing body; nullptr: a region's or a ministry's
};
// A kind with no fixed body must have type '2', '3' or '7', the types for which a region or
// ministry is written into the reference.
const ActKind kKinds[] = {
    {"legge", "della", '1', 20, "Parlamento"},
    {"legge regionale", "della", '2', 22, nullptr},
    {"decreto ministeriale", "del", '3', 16, nullptr},
    {"decreto-legge", "del", '4', 6, "Governo"},
    {"decreto Presidente della Repubblica", "del", '5', 10, "Presidente della Repubblica"},
    {"decreto Pres. Consiglio dei ministri", "del", '6', 6, "Presidenza del Consiglio dei ministri"},
    {"circolare ministeriale", "della", '7', 10, nullptr},
    {"circolare", "della", '8', 6, "Agenzia delle entrate"},
    {"regio decreto", "del", '9', 2, "Re d'Italia"},
    {"regio decreto-legge", "del", 'A', 1, "Re d'Italia"},
    {"sentenza Corte costituzionale", "della", 'B', 1, "Corte costituzionale"},
};
// A code and its name, used for the regions and for the ministries alike.
struct Region {
  // Has to be two characters long, as the reference has room for exactly that.
  const char* code;
  const char* name;
};
const Region kRegions[] = {{"FV", "Friuli-Venezia Giulia"}, {"LA", "Lazio"},      {"TO", "Toscana"},
                           {"MA", "Marche"},                {"CA", "Calabria"},   {"AB", "Abruzzo-Molise"},
                           {"PI", "Piemonte"},              {"LO", "Lombardia"},  {"ER", "Emilia-Romagna"},
                           {"BA", "Basilicata"},            {"PU", "Puglia"},     {"LI", "Liguria"},
                           {"CM", "Campania"},              {"SI", "Sicilia"},    {"SA", "Sardegna"},
                           {"TR", "Trentino-Alto Adige"},   {"VA", "Valle d'Aosta"}, {"VE", "Veneto"},
                           {"UM", "Umbria"}};
// Some codes are also in kRegions, such as "LA" for Lazio and for the Ministero del lavoro; the
// act's type tells which table is meant.
const Region kMinistries[] = {{"BC", "Ministero per i beni culturali e ambientali"},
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
const char* const kMonths[] = {"gennaio", "febbraio", "marzo",     "aprile",  "maggio",   "giugno",
                               "luglio",  "agosto",   "settembre", "ottobre", "novembre", "dicembre"};
// Indexed by the same number as kRelationPhrases: one gives the word stored in REL, the other the
// wording in the body. Keep the two in step.
const char* const kRelations[] = {"cita", "abroga", "modifica", "sostituisce"};
// Phrase 0 leads straight to the act, while the others end in "articolo" and need an article
// number after them.
const char* const kRelationPhrases[] = {"ai sensi", "\xE8 abrogato l'articolo", "sono apportate modifiche all'articolo",
                                        "\xE8 sostituito l'articolo"};

// What identifies an act: enough to cite it.
struct ActHead {
  size_t kind = 0;
  // An index into kRegions for type '2' and into kMinistries otherwise; the two tables differ in
  // length, so it is valid only together with `kind`.
  size_t office = 0;  // region or ministry
  int day = 1, month = 1, year = 2000;
  long number = 1;
};

// Depends on nothing but the archive's seed and the ordinal, which lets a record be made without
// those before it. The extra next() scrambles the mix, so that neighbouring ordinals do not start
// related streams.
uint64_t recordSeed(uint64_t seed, uint64_t ordinal) {
  Random r(seed * 0x100000001B3ull ^ (ordinal + 1) * 0x9E3779B97F4A7C15ull);
  return r.next();
}

// Must be the first thing drawn from a record's stream. Citations rebuild an act by calling this
// on a new stream of the same seed, so a draw made earlier in record() would give the act itself
// another head than its citations. In the year, the square root favours recent ones: a draw of
// 0.25 gives 1930 + 47 = 1977, so about a quarter of the acts are older than that.
ActHead actHead(Random& rng) {
  ActHead h;
  int sum = 0;
  for (const ActKind& k : kKinds) sum += k.weight;
  // The loop walks the weights. A pick of 45 loses 20 and then 22, and the remaining 3 is below
  // 16, so the kind is "decreto ministeriale". As the pick is smaller than the sum, the walk stops
  // inside the table.
  int pick = static_cast<int>(rng.below(static_cast<size_t>(sum)));
  while (pick >= kKinds[h.kind].weight) pick -= kKinds[h.kind++].weight;
  // Drawn for each kind, also where it goes unused, and from the table that belongs to the type.
  h.office = rng.below(kKinds[h.kind].type == '2' ? std::size(kRegions) : std::size(kMinistries));
  // 1930 to 2025, recent years more often, as archives grow.
  h.year = 1930 + static_cast<int>(95.0 * std::sqrt(rng.unit()));
  h.month = 1 + static_cast<int>(rng.below(12));
  // Up to 28, so that the day exists in whichever month was drawn.
  h.day = 1 + static_cast<int>(rng.below(28));
  const char t = kKinds[h.kind].type;
  // Types '8' and 'B' get numbers from 1000 to 900999, which is why their reference has a
  // ten-digit field; the others stay within 1 to 999.
  h.number = (t == '8' || t == 'B') ? 1000 + static_cast<long>(rng.below(900000)) : 1 + static_cast<long>(rng.below(999));
  return h;
}

// The stored law reference of an act (25 characters).
std::string lawReference(const ActHead& h, int article) {
  const char t = kKinds[h.kind].type;
  char out[32];
  // "00" fills the place of the code for kinds that belong to no region or ministry.
  const char* code = t == '2' ? kRegions[h.office].code : (t == '3' || t == '7') ? kMinistries[h.office].code : "00";
  if (t == '8' || t == 'B') {
    std::snprintf(out, sizeof out, "%c%s%02d%02d%02d%010ld000000", t, code, h.year % 100, h.month, h.day, h.number);
  } else if (t == '3' || t == '7') {
    std::snprintf(out, sizeof out, "%c%s%02d%02d%02d%04ld000000000000", t, code, h.year % 100, h.month, h.day,
                  h.number);
  } else {
    std::snprintf(out, sizeof out, "%c%s%02d%02d%02d%04ld000000%03d000", t, code, h.year % 100, h.month, h.day,
                  h.number, article);
  }
  // The widths in the formats are minimums. The length is exact because the numbers stay within
  // three or six digits and the article below 40; larger values would lengthen the text and be cut
  // off here.
  return std::string(out, 25);
}

// The act as a text cites it: "legge 7 agosto 1990, n. 241".
std::string citation(const ActHead& h) {
  std::string s = kKinds[h.kind].name;
  const char t = kKinds[h.kind].type;
  // A regional law is numbered within its region, so the region's name has to be part of the
  // citation.
  if (t == '2') s += std::string(" ") + kRegions[h.office].name;
  s += " " + std::to_string(h.day) + " " + kMonths[h.month - 1] + " " + std::to_string(h.year) + ", n. " +
       std::to_string(h.number);
  return s;
}

std::string issuingBody(const ActHead& h) {
  const ActKind& k = kKinds[h.kind];
  // The kind's own body comes first; what remains is a region for type '2' and a ministry for '3'
  // and '7'.
  if (k.body) return k.body;
  if (k.type == '2') return std::string("Regione ") + kRegions[h.office].name;
  return kMinistries[h.office].name;
}

struct Options {
  uint64_t records = 5000;
  uint64_t first = 1;
  uint64_t seed = 1;
  // The mean of the body's vocabulary words; "Art." headings, citations and deadlines come on top.
  double words = 120;
  bool plain = false;
  // Points into argv, which lasts as long as the program.
  const char* output = nullptr;
};

// Turns an ordinal into one complete record. It keeps a reference to the options, which must
// outlive it.
class Writer {
 public:
  Writer(const Options& o) : o_(o) {}

  // Replaces the contents of `out` and writes the eight fields in the definition's order. The
  // result depends on the seed, the ordinal and the mean length alone, not on records written
  // before. The order of the draws below is part of that result.
  void record(uint64_t ordinal, std::string* out) {
    Random rng(recordSeed(o_.seed, ordinal));
    const ActHead head = actHead(rng);
    const ActKind& kind = kKinds[head.kind];
    out->clear();
    value(out, kind.name);
    // At most six digits. The largest number drawn is 900999, so the value passes unchanged and
    // agrees with the title.
    value(out, std::to_string(head.number % 1000000));
    char date[16];
    std::snprintf(date, sizeof date, "%02d%02d%04d", head.day, head.month, head.year);
    value(out, date);

    // Citations: earlier acts of the archive, with their relation.
    std::vector<std::pair<ActHead, size_t>> cited;
    // From 0 to 4, but no more than there are earlier acts. Record 1 has none and skips the draw,
    // as the target below would otherwise be chosen from an empty range.
    const size_t citations = ordinal > 1 ? std::min<size_t>(rng.below(5), static_cast<size_t>(ordinal - 1)) : 0;
    for (size_t k = 0; k < citations; ++k) {
      // An act cites acts of its own year or before.
      const uint64_t target = 1 + rng.below(static_cast<size_t>(ordinal - 1));
      // Rebuilds the cited act's head from its own stream, without having its record at hand; it
      // may lie in an earlier batch.
      Random other(recordSeed(o_.seed, target));
      const ActHead act = actHead(other);
      // 55 times in 100 a plain "cita", otherwise one of the other three, about 15 each.
      const size_t relation = rng.chance(0.55) ? 0 : 1 + rng.below(3);
      // Years do not follow the ordinals, so an earlier record can carry a later year. Such a
      // target is dropped without replacement, which leaves some records with fewer citations than
      // were drawn.
      if (act.year <= head.year) cited.emplace_back(act, relation);
    }

    // Title.
    std::string title = kind.name;
    title += " " + std::to_string(head.day) + " " + kMonths[head.month - 1] + " " + std::to_string(head.year) +
             ", n. " + std::to_string(head.number) + " - ";
    const char* openings[] = {"Disposizioni in materia di", "Norme per la", "Modifiche alla disciplina di",
                              "Interventi urgenti per", "Misure di", "Regolamento recante norme sulla"};
    title += openings[rng.below(std::size(openings))];
    // Two to six words. The count is drawn once, in the loop's first clause, not again at each
    // turn.
    for (size_t i = 0, n = 2 + rng.below(5); i < n; ++i) {
      const std::string& w = vocabulary().content(rng);
      // The 3 is the longest joint, " e ", so adding a word does not take the title past 200
      // characters.
      if (title.size() + w.size() + 3 > 200) break;
      // The first word follows the opening directly; "e" can join the later ones.
      title += (i && rng.chance(0.3)) ? " e " : " ";
      title += w;
    }
    value(out, title);

    // Body: articles of sentences, with the citations in them.
    const double mean = o_.words;
    // Lengths vary around the mean by a log-normal factor. 0.10125 is half of 0.45 squared and
    // keeps the factor's own mean at 1. For a mean of 120, a middling draw of 0 gives 120 * 0.904
    // = 108 words; 12 is the floor.
    const size_t bodyWords =
        std::max<size_t>(12, static_cast<size_t>(mean * std::exp(0.45 * normal(rng) - 0.10125)));
    std::string body;
    size_t written = 0, article = 1, nextCitation = 0;
    while (written < bodyWords) {
      if (!body.empty()) body += "\r\n";
      body += "Art. " + std::to_string(article++) + ". ";
      // 25 to 84 words, or what is left of the body, so the total comes out at exactly bodyWords.
      const size_t articleWords = std::min(bodyWords - written, 25 + rng.below(60));
      size_t inArticle = 0;
      while (inArticle < articleWords) {
        // 8 to 25 words, or the rest of the article; the last sentence can thus be as short as one
        // word.
        const size_t sentence = std::min(articleWords - inArticle, 8 + rng.below(18));
        bool capital = true;
        for (size_t i = 0; i < sentence; ++i) {
          std::string w = vocabulary().draw(rng);
          // Raises plain a to z alone. An accented first letter, as in the word "\xE8", is outside
          // that range and stays small.
          if (capital && !w.empty() && w[0] >= 'a' && w[0] <= 'z') w[0] = static_cast<char>(w[0] - 32);
          capital = false;
          body += w;
          body += (i + 1 < sentence && rng.chance(0.07)) ? ", " : " ";
        }
        // Citations enter the body in their order, at most one to a sentence. A short body can end
        // before its turn comes for some of them; these still appear in CIT and REL.
        if (nextCitation < cited.size() && rng.chance(0.5)) {
          const auto& [act, relation] = cited[nextCitation++];
          body += kRelationPhrases[relation];
          if (relation) body += " " + std::to_string(1 + rng.below(30));
          body += std::string(" ") + kKinds[act.kind].of + " " + citation(act);
        } else if (rng.chance(0.1)) {
          // Deadlines of 10 to 120 days, in tens.
          body += "entro " + std::to_string(10 + 10 * rng.below(12)) + " giorni";
        }
        // The last word leaves a blank behind it, a citation or a deadline does not; removing it
        // here puts the full stop right after the text in either case.
        if (!body.empty() && body.back() == ' ') body.pop_back();
        body += ". ";
        inArticle += sentence;
      }
      // The blank after the last full stop would otherwise stand before the CR LF or at the end of
      // the field.
      if (!body.empty() && body.back() == ' ') body.pop_back();
      written += articleWords;
    }
    value(out, body);

    std::string refs, relations;
    // Both lists grow in the same turn, so the n-th relation belongs to the n-th reference.
    // Without citations both fields are written empty, each still with its "~".
    for (size_t k = 0; k < cited.size(); ++k) {
      // Drawn even for acts whose reference leaves the article out, so the draws do not depend on
      // the kind cited.
      const int article = static_cast<int>(rng.below(40));
      refs += (k ? "|" : "") + lawReference(cited[k].first, article);
      relations += (k ? "|" : "") + std::string(kRelations[cited[k].second]);
    }
    value(out, refs);
    value(out, relations);
    value(out, issuingBody(head));
    // Ends the record. Neither this byte nor "~" occurs in the word tables or in the text built
    // around them, so values need no escaping.
    out->push_back('\x02');
  }

 private:
  static const Vocabulary& vocabulary() {
    // Built at the first use and then shared by the records that follow; building it for each one
    // would cost far more than the record itself.
    static const Vocabulary v;
    return v;
  }
  static double normal(Random& rng) {
    // The Box-Muller method turns two uniform draws into one normal one. The lower bound keeps the
    // logarithm away from 0, which unit() can return.
    const double u = std::max(rng.unit(), 1e-12), v = rng.unit();
    return std::sqrt(-2.0 * std::log(u)) * std::cos(6.283185307179586 * v);
  }
  static void value(std::string* out, const std::string& v) {
    out->append(v);
    out->push_back('~');
  }
  const Options& o_;
};

// True when strtoull reads a text that is not empty through to its end: "12x" and "" are refused,
// and `out` is then left untouched.
bool number(const char* text, uint64_t* out) {
  char* end = nullptr;
  const unsigned long long v = std::strtoull(text, &end, 10);
  if (!*text || *end) return false;
  *out = v;
  return true;
}

// Returns 2, which main passes on as the exit status for a wrong command line.
int usage() {
  std::fprintf(stderr,
               "usage: gen-archive [--records N] [--first N] [--seed S] [--words MEAN] [--plain] OUTPUT\n"
               "  --records  records to write (5000)\n"
               "  --first    ordinal of the first record, for a later batch of the same archive (1)\n"
               "  --seed     the archive's seed (1)\n"
               "  --words    mean body words per record (120)\n"
               "  --plain    no 512-byte header (plain input)\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    uint64_t v = 0;
    // An option that needs a value but stands last fails this test, and because of its leading "-"
    // it ends in the usage text instead of being taken for the output's name.
    if ((a == "--records" || a == "--first" || a == "--seed" || a == "--words") && i + 1 < argc) {
      if (!number(argv[++i], &v)) return usage();
      if (a == "--records") o.records = v;
      // Ordinals start at 1, so 0 is raised to it.
      if (a == "--first") o.first = std::max<uint64_t>(1, v);
      if (a == "--seed") o.seed = v;
      // The same floor of 12 that record() sets for a single body.
      if (a == "--words") o.words = static_cast<double>(std::max<uint64_t>(12, v));
    } else if (a == "--plain") {
      o.plain = true;
    } else if (!o.output && a[0] != '-') {
      o.output = argv[i];
    } else {
      return usage();
    }
  }
  if (!o.output) return usage();
  // Binary mode, so that the CR LF between articles and the byte 2 reach the file unchanged.
  FILE* f = std::fopen(o.output, "wb");
  if (!f) {
    std::fprintf(stderr, "gen-archive: cannot write %s\n", o.output);
    return 1;
  }
  // The stream uses this memory until it is closed, so the buffer has to outlive fclose below.
  // setvbuf must come before the first write.
  std::vector<char> buffer(size_t{1} << 20);
  std::setvbuf(f, buffer.data(), _IOFBF, buffer.size());
  bool ok = true;
  if (!o.plain) {
    // Starts as zeros, so what follows the 14 characters of the name is zero up to byte 512.
    char header[512] = {};
    std::memcpy(header, "Tolmeris DBASE", 14);
    ok = std::fwrite(header, 1, sizeof header, f) == sizeof header;
  }
  Writer writer(o);
  // One string serves all the records and keeps its capacity, which saves an allocation for each.
  std::string record;
  for (uint64_t n = 0; ok && n < o.records; ++n) {
    // With --first 5001 and --records 5000 this writes ordinals 5001 to 10000, which continue an
    // archive of the first 5000 made with the same seed and mean length.
    writer.record(o.first + n, &record);
    ok = std::fwrite(record.data(), 1, record.size(), f) == record.size();
  }
  // fclose stands first so that the file is closed even after a failed write. Its result counts
  // too, because the last buffered bytes are written there and a full disk may show up no earlier.
  ok = std::fclose(f) == 0 && ok;
  if (!ok) {
    std::fprintf(stderr, "gen-archive: writing %s failed\n", o.output);
    return 1;
  }
  return 0;
}
