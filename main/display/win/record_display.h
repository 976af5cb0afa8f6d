// The record display of the main program, Win32 side: the measures of a
// device, reading and composing a record into its display list, painting a
// list into a record window, the layout files' commands, and the printer
// contexts with the print abort. Built as a static library that tolmeris.exe
// and the tests link.
//
// Lists themselves (RigaVisualizzazione, ListaRighe, row breaking, rowX) are
// declared in display_list.h; the composition engine in record_composition.h.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "display_list.h"
#include "record_composition.h"
#include "structure_table.h"
#include "tolmeris/file_system.h"
#include "tolmeris/layout_file.h"
#include "tolmeris/win/printing.h"

namespace tolmeris::display {

// ---- Measures on a device (gdi_measurer.cpp)

// The logical font of a node on a device. Layout heights are points (a
// positive height h becomes -(h x screen pixels per inch / 72)); on a printer
// every height is then scaled by printer / screen pixels per inch.
LOGFONTA fontDelNodo(const layout::PackedFont& font, int screenDpi, int deviceDpi);
int screenDpi();

// Measures texts with GDI on `dc`: the window's own context for the screen,
// or a printer context (fonts at printer size).
class GdiMeasurer : public Measurer {
 public:
  explicit GdiMeasurer(HDC dc);
  ~GdiMeasurer() override;
  GdiMeasurer(const GdiMeasurer&) = delete;
  GdiMeasurer& operator=(const GdiMeasurer&) = delete;
  int32_t width(const layout::PackedFont& font, std::string_view text) override;
  FontMeasures measures(const layout::PackedFont& font) override;
  size_t fit(const layout::PackedFont& font, std::string_view text, int32_t room) override;
  // Selects the node's font into the context (kept until the next select or
  // the measurer's end); gives the font.
  HFONT select(const layout::PackedFont& font);
  // puntiInPixel on the measurer's context, remembered by value: each change
  // of map mode makes Wine realise the selected font again.
  int32_t pointsInPixels(LONG points);

 private:
  HDC dc_;
  HGDIOBJ original_ = nullptr;
  int screen_ = 96, device_ = 96;
  struct Cached;
  std::unique_ptr<Cached> cache_;
};

// Width in `dc`'s units of the layout's text area (page width less the left
// and right margins, mm): measured through the default printer and brought
// to `dc`'s resolution, or on `dc` itself when there is no printer.
LONG larghezzaTestoPixel(HDC dc, const layout::LayoutEntry& layout);
// The default printer's measures that larghezzaTestoPixel keeps (while the
// profile names the same default printer) taken afresh at the next call: the
// frame calls it when the system says that printer settings changed.
void forgetDefaultPrinter();
// Device units along x for that many points.
LONG puntiInPixel(HDC dc, LONG points);

// ---- A record read and composed (record_text.cpp)

// Runs on each shown field once its value nodes [first, last] are laid out
// (query-term hits, linked stretches); false ends the composition.
using MarcaCampo = std::function<bool(ListaRighe&, size_t first, size_t last, const Campo&)>;

struct OpzioniComposizione {
  // The showing session has a query text: cordin names the fields to show.
  bool conQuery = false;
  MarcaCampo marca;
  // The record's links are not asked for (labels mark none).
  bool senzaLegami = false;
};

struct TestoRecord {
  ListaRighe righe;
  std::string titolo;  // the title-bar field's value, or "record " and the number
};

// Reads record `record`'s text (offset and length in ftext.ind, decoded when
// the database codes its texts), titles `window` (when given) and composes the
// text through the session's current layout, measured on `window`'s context.
// nullopt when nothing can be shown: the reason has been reported, or the
// user gave up waiting for a busy file.
std::optional<TestoRecord> leggiTestoRecord(HGLOBAL session, HWND frame, HWND window, LONG textOffset, LONG textLength,
                                            LONG record, const OpzioniComposizione& opzioni = {});

// Composes a record text (offset table and values, last byte "~") through the
// session's current layout on `dc`: the query's fields from cordin when the
// session has a query, the record's links from tethra, the field rights from
// gardel, dblink names from dblink.inf and passive relations from the
// normative-link key indexes.
std::optional<ListaRighe> componiTestoRecord(HGLOBAL session, HWND frame, HDC dc, std::string_view text, LONG record,
                                             const OpzioniComposizione& opzioni = {});

// The full name of a file of the open database; empty after "G001".
std::string databaseFile(HGLOBAL session, const char* file);
// Opens a file of the database for reading (others may read): the file, or
// none after "F002" (failed) or silently (the user gave up waiting).
std::unique_ptr<File> openShared(HWND owner, HGLOBAL session, const std::string& name, bool* cancelled = nullptr);

// String `id` of the session's language resources ("" without them).
std::string resourceString(HGLOBAL session, UINT id);

// The field table of the session's open database, for the composition.
std::vector<Campo> campiSessione(HGLOBAL session);
// The session's current layout decoded, or nullopt when it has none.
std::optional<layout::LayoutEntry> layoutSessione(HGLOBAL session);

// ---- Painting (record_painting.cpp)

struct AreaTesto {
  int32_t top = 0;           // below the window's toolbar: painting starts 20 units lower
  int32_t originX = 10;      // the text origin (moves left as the window scrolls right)
  int32_t displayWidth = 0;  // larghezzaTestoPixel of the layout on the window
  RECT client{};             // the window's client area
};

// Paints the list from node `top` down while the rows fit the area: each row
// placed by its alignment (rowX), its nodes baseline-aligned in their fonts
// and colours (dblink lines blue, structure names green), hit spans white on
// the active-caption colour, linked stretches underlined green on white,
// document nodes after their program's icon. Gives the index past the last
// node painted.
size_t disegnaTestoRecord(HDC dc, const ListaRighe& list, size_t top, const AreaTesto& area);

// The node under the point (x, y), painted from node `top` as
// disegnaTestoRecord places rows and nodes, or nullopt.
std::optional<size_t> nodoInPunto(HDC dc, const ListaRighe& list, size_t top, const AreaTesto& area, int32_t x,
                                  int32_t y);

// The node of one of `kinds` under the point (x, y), placed as
// disegnaTestoRecord paints it, its text counting kClickMargin units wider
// to the right (the lines of a link to another database, the name of a
// structure field), or nullopt.
inline constexpr int32_t kClickMargin = 5;
std::optional<size_t> nodoCliccabileInPunto(HDC dc, const ListaRighe& list, size_t top, const AreaTesto& area,
                                            int32_t x, int32_t y, std::span<const int32_t> kinds);

// The linked stretch under the point (x, y), placed as disegnaTestoRecord
// paints it: its node and its index among the node's links.
struct TrattoInPunto {
  size_t node = 0;
  size_t span = 0;
};
std::optional<TrattoInPunto> trattoInPunto(HDC dc, const ListaRighe& list, size_t top, const AreaTesto& area,
                                           int32_t x, int32_t y);

// Follows the links of the clicked stretch of record `record` (shown in
// `list`): the record's links again from tethra, those over that stretch
// handed to tethra's ViewLink ("G007" while the library lacks it). The
// session is put back on its own database afterwards. 1 when nothing is to
// follow; 0 when tethra could not be called; else ViewLink's result.
LONG seguiLinkCliccato(HGLOBAL session, HWND frame, LONG record, const ListaRighe& list, const TrattoInPunto& clicked);

// ---- The record list (record_list_dialogs.cpp)

// A column of the record list, one entry per chosen field in one movable
// block made by "SelCampo"; the first entry also keeps the count.
struct ColonnaLista {
  char name[32];
  int32_t limit;         // the most characters of the value taken (limiteValoreColonna)
  int32_t count;         // the number of entries (first entry only)
  int32_t printedWidth;  // printer units, filled by the report
};

// "SelCampo", started with the session block: the block of the chosen
// columns; -1 when no field can be listed; 0 cancelled.
INT_PTR CALLBACK SelCampoProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

struct ParametriListaDoc {
  HGLOBAL session;
  HGLOBAL columns;    // ColonnaLista entries
  int32_t mode;       // 1: the session's current result; else the record window's
  HWND recordWindow;  // mode 0
};
// "ListaDoc": 1 when OK made the selected rows the session's current
// result; 0 cancelled or stopped (after its message).
INT_PTR CALLBACK ListaDocProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The rows of the record list in its order, for the report.
struct RigheReport {
  std::vector<std::string> headers;  // the record column's title, then each field's name
  size_t count = 0;
  std::function<std::string(size_t row, size_t column)> text;
};
// "StampaReportProc", started with the session block: the block of the
// chosen printer and options; 0 cancelled; -1 no printer.
INT_PTR CALLBACK StampaReportProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// The list printed as a report in `font` (the list's): 1 printed, 0 stopped.
// The printed widths go into the column block `columns` (ColonnaLista), one
// list column a descriptor: the record column's into the first.
LONG stampaReportLista(HWND dialog, HWND list, HGLOBAL session, const LOGFONTA& font, const RigheReport& rows,
                       HGLOBAL columns);

// ---- The structure field window (structure_window.cpp, structure_print.cpp)

struct ParametriStruttura {
  HGLOBAL session;
  int32_t fieldIndex;  // in the session's field table
  int32_t record;      // the record shown
};
// "StrutturaProc": the table of the record's structure field, read only; 1
// when closed, 0 when the record could not be read (after its message).
INT_PTR CALLBACK StrutturaProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Window class "DataClass": a date cell of "StrutturaProc" in its read-only
// day, month and year parts ("EditStructClass" edits); "Q088" and the
// window cancelled when the parts cannot be made.
LRESULT CALLBACK DataWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The current cell of an open "StrutturaProc" (0 to 27), -1 without one.
int cellaStrutturaCorrente(HWND dialog);
// Command 186 of the window: the table printed on the default printer, the
// field's name naming the job. 1 printed, 0 otherwise.
LONG stampaStruttura(HWND window, HGLOBAL session, const std::string& fieldName, const TabellaStruttura& table);

// ---- Layout files (layout_commands.cpp). The layout in memory is a movable
// block holding its entry as the layout files store it (the session's layout
// slot holds one); layoutDaBlocco and bloccoDaLayout convert.
std::optional<layout::LayoutEntry> layoutDaBlocco(HGLOBAL block);
HGLOBAL bloccoDaLayout(const layout::LayoutEntry& entry);  // 0 when out of memory

inline constexpr LONG kSourceDatabaseFile = 1;  // flayout.def
inline constexpr LONG kSourceUserFile = 2;      // llayout.def in the local folder
// Reads the layout whose name the block holds from the chosen file into the
// block; with a user file, makes it that file's current layout unless
// `remember` is false (a layout read for one print job). 1 / 0.
LONG leggiLayout(HGLOBAL session, HWND owner, HGLOBAL layoutBlock, LONG source, bool remember = true);
// Appends the layout to the user file (made when missing) as its current layout. 1 / 0.
LONG scriviLayout(HGLOBAL session, HWND owner, HGLOBAL layoutBlock);
// 1 a live entry of that name is in the user file; 0 not, or no file; -1 failure or wait given up.
LONG esisteLayoutUtente(HGLOBAL session, HWND owner, const char* name);
// Marks the entry of that name deleted in flayout.def (1), the user file (2)
// or the file whose full name the handle holds. 1 done (also when no entry has
// that name), 0 no file, -1 failure.
LONG eliminaLayoutFile(HGLOBAL session, HWND owner, const char* name, LONG_PTR source);
// Lists the layouts of flayout.def (item data 1) and of the user file (2) in
// list box 419 (mode 1) or in combo box `control`, the current one selected.
LONG riempiListaLayout(HGLOBAL session, HWND dialog, int control, LONG mode);

// The session's layout slot made to hold `entry` (false: out of memory).
bool impostaLayoutSessione(HGLOBAL session, const layout::LayoutEntry& entry);

// ---- The layout commands' dialogs and writes (layout_dialogs.cpp). Each
// dialog is started with the session block as its parameter.
// "PaginaProc": the page in centimetres, stored in millimetres; 1 stored, 0 cancelled.
INT_PTR CALLBACK PaginaProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// "SelLayout": the chosen name put into the session's layout; its source (1
// the database's file, 2 the user's), 0 cancelled, -1 no list.
INT_PTR CALLBACK SelLayoutProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// "StoreLayout": the name to save under ("Q062", "Q003", "S080"); 1 named, 0 not.
INT_PTR CALLBACK StoreLayoutProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// "DelLayoutProc": the user's layouts taken off the list are deleted on OK
// (1); 0 cancelled; -1 the user has no layout file.
INT_PTR CALLBACK DelLayoutProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// "Caption": the title-bar field of the session's layout ("0" the record number); 1 chosen.
INT_PTR CALLBACK CaptionProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// "IntestazioneProc": the print page header, written into the current
// layout's entry or every entry of both files ("Q078"); the write's result.
INT_PTR CALLBACK IntestazioneProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// "Layout": the session's layout edited paragraph by paragraph and entry by
// entry; 1 stored into the session's layout slot ("Q092" keeps a layout
// without paragraphs open), 0 cancelled or a field of the layout missing.
INT_PTR CALLBACK LayoutProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// "StileProc", started with an alignment (0 left, 1 right, 2 centred): the
// one checked on OK, -1 on Cancel.
INT_PTR CALLBACK StileProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// "BozzaWndProc", started with a ParametriBozza: the layout on a sample
// record; beeps and ends with 0 for a layout without paragraphs, 1 when closed.
struct ParametriBozza {
  HGLOBAL session;
  const layout::LayoutEntry* layout;
};
INT_PTR CALLBACK BozzaWndProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// The sample record printed through the layout on the default printer, as
// the document "Bozza layout": 1 printed, 0 not (after its message), -1 the
// sample could not be composed ("Q059").
LONG stampaBozza(HWND owner, HGLOBAL session, const layout::LayoutEntry& layout);
// The session layout's title-bar code at 306 of every live entry of both
// files; 1 (also when the database's file cannot be had), -1 out of memory.
LONG scriviBarraTitolo(HGLOBAL session, HWND owner);
// The session layout's page header into the entry of its name in the file
// the user's current record designates (the database's file when the user
// has none): 1, or 0 after its message (none when the wait was given up).
LONG scriviIntestazioneCorrente(HGLOBAL session, HWND owner);
// ... into every entry of the database's file, then of the user's file.
LONG scriviIntestazioneTutti(HGLOBAL session, HWND owner);
LONG scriviIntestazioneFile(HGLOBAL session, HWND owner, const std::string& path);
// The common font dialog for screen fonts with effects on a layout font and its colour; true on OK.
bool scegliFont(HWND owner, layout::PackedFont* font, int32_t* colour);
void liberaFormato(HGLOBAL layoutBlock);
std::string nomeFileLayoutUtente(HGLOBAL session);
std::string nomeFileLayoutDatabase(HGLOBAL session);

// ---- Printers (printer.cpp)

// Fills the combo box with the installed printers, the default one selected.
// 1, or 0 ("Q058" when none is installed).
LONG elencoStampanti(HGLOBAL session, HWND dialog, int comboId);
// A context for the named printer, or the default printer for an empty name;
// nullptr when the profile does not name it. `mode` may set the orientation.
HDC creaDCStampante(const char* name, const DEVMODEA* mode = nullptr);
// The abort procedure of every print job (the kit's).
using win::AbortProc;
// True once the user pressed the abort dialog's button in the running job.
bool stampaAnnullata();

// The common frame of a print job: the context, the abort procedure, the
// document, the modeless abort dialog and the frame disabled while it runs.
class LavoroStampa {
 public:
  // Reports "A101", "A102" or "A103" itself; ok() tells whether the job runs.
  // The abort dialog shows `title`, or the active session window's title.
  LavoroStampa(HGLOBAL session, HWND frame, const char* printer, const char* documentName, int orientation = 0,
               const char* title = nullptr);
  ~LavoroStampa();
  LavoroStampa(const LavoroStampa&) = delete;
  LavoroStampa& operator=(const LavoroStampa&) = delete;
  bool ok() const { return dc_ != nullptr && started_; }
  HDC dc() const { return dc_; }
  // StartPage / EndPage; false when the page cannot start or end ("A102",
  // and the job is then taken back rather than ended) or the user aborted.
  bool iniziaPagina();
  bool finePagina();
  // The open page could not be drawn: "A102", and the job is taken back
  // (nothing printed) in place of being ended.
  void paginaFallita();
  // The job is taken back, nothing printed, without a message (the caller
  // has given its own).
  void annulla();
  // The font of the page numbers and the record identifier on this printer.
  LOGFONTA fontNumeri() const;
  // Millimetres to device units along x and y (from the page's top left).
  int32_t mmX(int32_t mm) const;
  int32_t mmY(int32_t mm) const;
  // The physical page and its unprintable margin, device units.
  struct Pagina {
    int32_t width, height, offsetX, offsetY;
  };
  Pagina pagina() const;
  // The running page number, centred over the text width from the left text
  // edge, 15 mm above the bottom of the physical page.
  void numeroPagina(int32_t number, int32_t textLeft, int32_t textWidth);

 private:
  HGLOBAL session_;
  HWND frame_;
  HDC dc_ = nullptr;
  bool started_ = false;
  bool pageOpen_ = false;
  bool failed_ = false;  // a page could not start, end or be drawn: the job is taken back
};

}  // namespace tolmeris::display
