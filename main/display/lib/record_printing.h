// Printing records and labels, free of the platform: the record list typed
// in the print dialogs, the page loop of a record print job and the label
// grid. The job's device context stands behind `DestinazioneStampa`, so the
// loops run the same on a printer and on a recording target.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace tolmeris::display {

// The longest record list the print dialogs take.
inline constexpr size_t kListaRecordMax = 100;

// The record positions of a typed list such as "1,3,5-12": digits, blanks,
// "," and "-" only; a blank may stand beside a separator but not between two
// digits of one number; "," and "-" follow a number; each number lies in 1
// to `count` and is greater than the one before (ranges rise, the list
// ascends). nullopt for any fault (the dialogs show "Q044").
std::optional<std::vector<int32_t>> posizioniStampa(std::string_view text, int32_t count);

// Where a print job draws, in device units. The job calls these in order;
// false from iniziaPagina or finisciPagina ends the job.
class DestinazioneStampa {
 public:
  virtual ~DestinazioneStampa() = default;
  virtual bool iniziaPagina() = 0;
  virtual bool finisciPagina() = 0;
  // The layout's page header at the top of a page.
  virtual void intestazione() = 0;
  // The page number line of the page being ended.
  virtual void numeroPagina(int32_t page) = 0;
  // The line "record N" at y.
  virtual void identificativo(int32_t record, int32_t y) = 0;
  // Image `image` of the record, its box's top at y.
  virtual void immagine(int32_t record, int32_t image, int32_t y) = 0;
  // Row `row` of the record's composed text at y (its space before taken).
  virtual void riga(int32_t record, size_t row, int32_t y) = 0;
  // The user stopped the job.
  virtual bool interrotto() = 0;
};

// One printed row of a composed record: the space above it and its height.
struct RigaStampa {
  int32_t spazioPrima = 0;
  int32_t altezza = 0;
};

// A record composed for printing: its rows and how many images it has
// (the text is printed once after each image, or once without images).
struct RecordStampa {
  std::vector<RigaStampa> righe;
  int32_t immagini = 0;
};

struct PaginaRecord {
  int32_t bordoAlto = 0;      // the first row's y
  int32_t altezzaTesto = 0;   // the text area's height below bordoAlto
  int32_t altezzaIdentificativo = 0;  // the identifier line's height plus its ascent
  int32_t copie = 1;
  bool saltoPagina = false;     // a page a record (and an image)
  bool identificativo = false;  // "record N" above each record
  bool numeroPagina = false;
  bool intestazione = false;    // the layout has a page header
};

enum class EsitoStampa {
  stampato,
  interrotto,  // stopped by the user
  fallito,     // a page could not be started or ended, or a record not composed
};

// The page loop of a record print job over `records` (record numbers):
// `compose` gives each record's printed rows (nullopt stops the job as
// failed, after the caller's message). Pages break when a row reaches the
// bottom, between records with saltoPagina, and between copies; each copy
// numbers its pages from 1; no page is started that nothing is printed on.
EsitoStampa stampaRecords(const PaginaRecord& page, const std::vector<int32_t>& records,
                          const std::function<std::optional<RecordStampa>(int32_t record)>& compose,
                          DestinazioneStampa& target);

// The label grid on a page, in device units.
struct GrigliaEtichette {
  int32_t larghezzaCella = 0;
  int32_t altezzaCella = 0;
  int32_t primaX = 0;  // the first label's text corner
  int32_t primaY = 0;
  int32_t larghezzaTesto = 0;  // the text area of a label
  int32_t altezzaTesto = 0;
  int32_t colonne = 0;
  // Rows a page holds: rows - 1 with no vertical margin, rows - 2 with one;
  // 0 or less starts every label on a page of its own.
  int32_t righePerPagina = 0;
};

// The grid of `rows` x `columns` labels on a page of `pageWidth` x
// `pageHeight` with margins `marginX` and `marginY` (device units);
// nullopt when no label's text area would be left on the page.
std::optional<GrigliaEtichette> grigliaEtichette(int32_t pageWidth, int32_t pageHeight, int32_t marginX,
                                                 int32_t marginY, int32_t rows, int32_t columns);

// Where each of `count` labels goes: its page (from 0) and text corner.
struct PostoEtichetta {
  int32_t pagina = 0;
  int32_t x = 0;
  int32_t y = 0;
};
std::vector<PostoEtichetta> postiEtichette(const GrigliaEtichette& grid, size_t count);

}  // namespace tolmeris::display
