/*
 * Checks and expands a typed list of positions, runs the page loop of a print job, and places
 * labels on a grid. The three parts share no state. In the page loop, stampaRecords opens pages
 * lazily and every break goes through one helper, so the height, the page number and the open flag
 * change together. For labels, grigliaEtichette computes the measures that postiEtichette then
 * steps through.
 */
#include "record_printing.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace tolmeris::display {

namespace {

// Numbers past nine digits are refused before they could overflow.
constexpr size_t kMaxDigits = 9;

// isdigit is undefined for negative values, which a signed char can hold.
bool isDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

}  // namespace

std::optional<std::vector<int32_t>> posizioniStampa(std::string_view text, int32_t count) {
  if (text.size() > kListaRecordMax) return std::nullopt;
  // The characters, and no blank between two digits of one number.
  std::string packed;
  // Starting from 0, which is no digit, lets leading blanks pass.
  char lastSeen = 0;  // the last character that is not a blank
  bool blankSince = false;
  for (char c : text) {
    if (c == ' ') {
      blankSince = true;
      continue;
    }
    if (!isDigit(c) && c != ',' && c != '-') return std::nullopt;
    // "1 2" is refused instead of becoming 12, while "1 , 2" is packed as "1,2".
    if (isDigit(c) && isDigit(lastSeen) && blankSince) return std::nullopt;
    packed += c;
    lastSeen = c;
    blankSince = false;
  }
  std::vector<int32_t> positions;
  int32_t previous = 0;
  size_t at = 0;
  // A number at `at`: nullopt when none is there or it is too long.
  auto number = [&]() -> std::optional<int32_t> {
    const size_t start = at;
    while (at < packed.size() && isDigit(packed[at])) ++at;
    // Nine digits fit an int32_t, so the conversion below cannot overflow or throw.
    if (at == start || at - start > kMaxDigits) return std::nullopt;
    return static_cast<int32_t>(std::stol(packed.substr(start, at - start)));
  };
  auto next = [&](int32_t n) {
    // `previous` carries over from one number to the next, range ends included, so "3,3", "5-5"
    // and "5-8,7" are all refused.
    if (n < 1 || n > count || n <= previous) return false;
    previous = n;
    return true;
  };
  if (packed.empty()) return std::nullopt;
  while (at < packed.size()) {
    const auto first = number();
    if (!first || !next(*first)) return std::nullopt;
    int32_t last = *first;
    if (at < packed.size() && packed[at] == '-') {
      ++at;
      const auto end = number();
      if (!end || !next(*end)) return std::nullopt;
      last = *end;
    }
    // "1,3,5-7" with a count of 10 gives 1, 3, 5, 6, 7.
    for (int32_t n = *first; n <= last; ++n) positions.push_back(n);
    if (at == packed.size()) break;
    // Refuses a trailing comma, and a second dash as in "1-3-5".
    if (packed[at] != ',' || at + 1 == packed.size()) return std::nullopt;
    ++at;
  }
  return positions;
}

EsitoStampa stampaRecords(const PaginaRecord& page, const std::vector<int32_t>& records,
                          const std::function<std::optional<RecordStampa>(int32_t record)>& compose,
                          DestinazioneStampa& target) {
  const int32_t bottom = page.bordoAlto + page.altezzaTesto;
  int32_t y = page.bordoAlto;
  int32_t number = 1;
  bool open = false;
  // A page is started only when something is printed on it.
  auto ensurePage = [&] {
    if (open) return true;
    if (!target.iniziaPagina()) return false;
    open = true;
    // y is reset only here, so callers must run ensurePage before they use y; after a page has
    // ended it still holds the old height.
    y = page.bordoAlto;
    if (page.intestazione) target.intestazione();
    return true;
  };
  auto endPage = [&] {
    // With no page open this does nothing, so breaks that follow each other produce no blank page.
    if (!open) return true;
    if (page.numeroPagina) target.numeroPagina(number);
    ++number;
    open = false;
    return target.finisciPagina();
  };
  // After a line: a full page is ended, the next output starts another.
  auto moved = [&] { return y < bottom || endPage(); };

  for (int32_t copy = 0; copy < std::max(page.copie, 1); ++copy) {
    // Ends the last page of the previous copy. This must come before the reset of `number`, which
    // that page still prints.
    if (!endPage()) return EsitoStampa::fallito;
    number = 1;
    for (size_t i = 0; i < records.size(); ++i) {
      const int32_t record = records[i];
      // A stopped job returns at once, without ending a page that is open.
      if (target.interrotto()) return EsitoStampa::interrotto;
      const auto composed = compose(record);
      if (!composed) return EsitoStampa::fallito;
      // A record without images still gets one pass for its text; with 3 images the text is
      // printed 3 times.
      const int32_t passes = std::max(composed->immagini, 1);
      for (int32_t image = 0; image < passes; ++image) {
        if (image > 0 && page.saltoPagina && !endPage()) return EsitoStampa::fallito;
        if (page.identificativo) {
          if (!ensurePage()) return EsitoStampa::fallito;
          target.identificativo(record, y);
          y += page.altezzaIdentificativo;
          if (!moved()) return EsitoStampa::fallito;
        }
        if (composed->immagini > 0) {
          if (!ensurePage()) return EsitoStampa::fallito;
          // y does not move here, so the rows that follow start from the same height as the image.
          target.immagine(record, image, y);
        }
        for (size_t row = 0; row < composed->righe.size(); ++row) {
          if (target.interrotto()) return EsitoStampa::interrotto;
          if (!ensurePage()) return EsitoStampa::fallito;
          y += composed->righe[row].spazioPrima;
          target.riga(record, row, y);
          y += composed->righe[row].altezza;
          // The height is tested after the row is drawn: with the bottom at 1100, a row of height
          // 40 at 1090 is printed there, y becomes 1130 and the page ends.
          if (!moved()) return EsitoStampa::fallito;
        }
      }
      // No break after the last record; its page is ended by the next copy or by the final
      // endPage.
      if (page.saltoPagina && i + 1 < records.size() && !endPage()) return EsitoStampa::fallito;
    }
  }
  return endPage() ? EsitoStampa::stampato : EsitoStampa::fallito;
}

std::optional<GrigliaEtichette> grigliaEtichette(int32_t pageWidth, int32_t pageHeight, int32_t marginX,
                                                 int32_t marginY, int32_t rows, int32_t columns) {
  if (rows < 1 || columns < 1 || marginX < 0 || marginY < 0) return std::nullopt;
  GrigliaEtichette g;
  g.colonne = columns;
  // A width of 2400 with margin 100 and 3 columns gives cells of 2200 / 3 = 733, a text width of
  // 713 and a first x of 120.
  g.larghezzaCella = (pageWidth - 2 * marginX) / columns;
  g.altezzaCella = pageHeight / rows;
  g.primaX = marginX + 20;
  g.primaY = marginY + 20;
  g.larghezzaTesto = g.larghezzaCella - 20;
  g.altezzaTesto = g.altezzaCella - 20;
  g.righePerPagina = marginY == 0 ? rows - 1 : rows - 2;
  if (g.larghezzaTesto < 1 || g.altezzaTesto < 1 || g.primaY >= pageHeight) return std::nullopt;
  return g;
}

std::vector<PostoEtichetta> postiEtichette(const GrigliaEtichette& grid, size_t count) {
  std::vector<PostoEtichetta> out;
  int32_t page = 0, row = 0, column = 0, x = grid.primaX, y = grid.primaY;
  for (size_t i = 0; i < count; ++i) {
    out.push_back({page, x, y});
    x += grid.larghezzaCella;
    if (++column >= grid.colonne) {
      x = grid.primaX;
      y += grid.altezzaCella;
      ++row;
      column = 0;
    }
    // A full page is ended only when another label follows; the column
    // stays where it is.
    if (row >= grid.righePerPagina && i + 1 < count) {
      // With righePerPagina above 0 this is reached only after a finished row, so the column is 0.
      // With 0 or less it is reached after each label but the last, and the column carries on:
      // label 1 goes to page 1 in the second column.
      ++page;
      row = 0;
      y = grid.primaY;
    }
  }
  return out;
}

}  // namespace tolmeris::display
