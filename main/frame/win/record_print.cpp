// Printing from the frame: command 208 prints the records of the active
// session's result (all, the current one, the current one as its window
// shows it, or a typed list) in a chosen layout and on a chosen printer, or
// the lines of the session's text window; command 209 prints the result's
// records as labels in a grid. The page loops are layer 1's
// (record_printing.h); here they draw on the printer's context.
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "frame.h"
#include "pictures.h"
#include "record_display.h"
#include "record_printing.h"
#include "tolmeris/bastrel.h"
#include "tolmeris/notelk.h"
#include "tolmeris/record_store.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/message_box.h"

namespace tolmeris::frame {

using win::Locked;

namespace {

// The abort dialog's messages handled (the driver may never call the abort
// procedure itself): true once the user stopped the job.
bool stopped(HDC dc) {
  return !display::AbortProc(dc, 0) || display::stampaAnnullata();
}

constexpr char kRecordDocument[] = "Documento Tolmeris";
constexpr char kLabelDocument[] = "Etichette Tolmeris";
constexpr UINT kRecordWord = 13;  // "record " in the language library
constexpr int kSessionTitleLimit = 100;
constexpr int kCopiesLimit = 9;
constexpr int32_t kLabelMarginXMax = 210, kLabelMarginYMax = 297;
// The box of a record's pictures at the top right of the text, and the gap
// between it and the narrowed text.
constexpr int32_t kImageBoxWidthMm = 60, kImageBoxHeightMm = 65, kImageGapMm = 5;

// What the print dialogs hand the job.
struct SceltaStampa {
  HWND resultWindow = nullptr;
  std::vector<int32_t> positions;  // in the window's result, from 1
  bool windowMode = false;
  bool pageBreak = false;
  bool identifier = false;
  bool images = false;
  bool pageNumbers = false;
  int32_t copies = 1;
  std::string layout;
  std::string printer;
  // Labels
  int32_t rows = 0, columns = 0;
  int32_t marginX = 0, marginY = 0;  // millimetres
};

std::string dialogText(HWND dialog, int id, int limit) {
  std::string text(static_cast<size_t>(limit) + 1, '\0');
  const int got = GetDlgItemTextA(dialog, id, text.data(), limit + 1);
  text.resize(static_cast<size_t>(std::max(got, 0)));
  return text;
}

std::string comboSelection(HWND dialog, int id) {
  HWND combo = GetDlgItem(dialog, id);
  const LRESULT at = SendMessageA(combo, CB_GETCURSEL, 0, 0);
  if (at < 0) return dialogText(dialog, id, 255);
  const LRESULT length = SendMessageA(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(at), 0);
  if (length < 0) return {};
  std::string text(static_cast<size_t>(length) + 1, '\0');
  SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(length));
  return text;
}

// The window's record count and current position.
bool resultOf(HWND window, int32_t* count, int32_t* position) {
  Locked<DatiFinestraRecord> d(recordWindowData(window));
  if (!d) return false;
  *count = d->count;
  *position = d->position;
  return true;
}

// The record positions chosen by the radio buttons: true, or false after
// "Q044" (the dialog stays open).
bool listaRecordStampa(HWND dialog, SceltaStampa* c) {
  int32_t count = 0, position = 0;
  if (!resultOf(c->resultWindow, &count, &position)) return false;
  c->positions.clear();
  c->windowMode = false;
  if (IsDlgButtonChecked(dialog, IDC_PRINT_BY_LIST) == BST_CHECKED) {
    const auto typed = display::posizioniStampa(dialogText(dialog, IDC_PRINT_LIST, display::kListaRecordMax), count);
    if (!typed) {
      messErrore("Q044", "", program.session);
      return false;
    }
    c->positions = *typed;
  } else if (IsDlgButtonChecked(dialog, IDC_PRINT_ALL) == BST_CHECKED) {
    for (int32_t i = 1; i <= count; ++i) c->positions.push_back(i);
  } else {
    c->windowMode = IsDlgButtonChecked(dialog, IDC_PRINT_WINDOW) == BST_CHECKED;
    c->positions.push_back(position);
  }
  return true;
}

bool checked(HWND dialog, int id) {
  return IsDlgButtonChecked(dialog, id) == BST_CHECKED;
}

// A whole number typed into a control: its leading digits, 0 without any.
int32_t typedNumber(HWND dialog, int id, int limit) {
  return static_cast<int32_t>(std::strtol(dialogText(dialog, id, limit).c_str(), nullptr, 10));
}

// Millimetres typed as a decimal number, truncated and kept within 0..most.
int32_t typedMillimetres(HWND dialog, int id, int32_t most) {
  const double value = std::strtod(dialogText(dialog, id, 14).c_str(), nullptr);
  if (!(value > 0)) return 0;
  return value >= most ? most : static_cast<int32_t>(value);
}

// The common body of the two print dialogs.
INT_PTR printDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, bool labels) {
  SceltaStampa* c = win::dialogParam<SceltaStampa>(dialog, message, lParam);
  return win::guardDialog(dialog, program.session, [&]() -> INT_PTR {
    switch (message) {
      case WM_INITDIALOG: {
        if (!c || !c->resultWindow || !IsWindow(c->resultWindow)) {
          EndDialog(dialog, 0);
          return TRUE;
        }
        SendDlgItemMessageA(dialog, IDC_PRINT_LIST, EM_LIMITTEXT, display::kListaRecordMax, 0);
        char title[kSessionTitleLimit + 1] = {};
        GetWindowTextA(GetParent(c->resultWindow), title, sizeof title);
        SetDlgItemTextA(dialog, IDC_PRINT_SESSION, title);
        CheckRadioButton(dialog, IDC_PRINT_ALL, IDC_PRINT_BY_LIST, IDC_PRINT_CURRENT);
        if (labels) {
          SendDlgItemMessageA(dialog, IDC_LABEL_COLUMNS, EM_LIMITTEXT, 1, 0);
          SendDlgItemMessageA(dialog, IDC_LABEL_ROWS, EM_LIMITTEXT, 2, 0);
          SetDlgItemTextA(dialog, IDC_LABEL_COLUMNS, "2");
          SetDlgItemTextA(dialog, IDC_LABEL_ROWS, "6");
          SetDlgItemTextA(dialog, IDC_LABEL_MARGIN_X, "6.0");
          SetDlgItemTextA(dialog, IDC_LABEL_MARGIN_Y, "0.0");
        } else {
          for (int id : {IDC_PRINT_PAGE_BREAK, IDC_PRINT_IDENTIFIER, IDC_PRINT_PAGE_NUMBERS}) {
            CheckDlgButton(dialog, id, BST_CHECKED);
          }
          SendDlgItemMessageA(dialog, IDC_PRINT_COPIES, EM_LIMITTEXT, kCopiesLimit, 0);
          SetDlgItemTextA(dialog, IDC_PRINT_COPIES, "1");
        }
        // Printers without a default one are listed with none chosen: the
        // dialog stays for the user to choose ("Q058" ends it when there
        // are none).
        if (display::riempiListaLayout(program.session, dialog, IDC_PRINT_LAYOUT, 0) < 1 ||
            (display::elencoStampanti(program.session, dialog, IDC_PRINT_PRINTER) < 1 &&
             SendDlgItemMessageA(dialog, IDC_PRINT_PRINTER, CB_GETCOUNT, 0, 0) < 1)) {
          EndDialog(dialog, -1);
        }
        return TRUE;
      }
      case WM_COMMAND:
        switch (LOWORD(wParam)) {
          case IDC_PRINT_LIST:
            if (HIWORD(wParam) == EN_SETFOCUS) {
              CheckRadioButton(dialog, IDC_PRINT_ALL, IDC_PRINT_BY_LIST, IDC_PRINT_BY_LIST);
            }
            return TRUE;
          case IDC_PRINT_BY_LIST:
            CheckRadioButton(dialog, IDC_PRINT_ALL, IDC_PRINT_BY_LIST, IDC_PRINT_BY_LIST);
            SetFocus(GetDlgItem(dialog, IDC_PRINT_LIST));
            return TRUE;
          case IDOK: {
            if (!listaRecordStampa(dialog, c)) return TRUE;
            if (labels) {
              c->rows = typedNumber(dialog, IDC_LABEL_ROWS, 2);
              if (c->rows < 1) {
                messErrore("Q067", "", program.session);
                return TRUE;
              }
              c->columns = typedNumber(dialog, IDC_LABEL_COLUMNS, 1);
              if (c->columns < 1) {
                messErrore("Q066", "", program.session);
                return TRUE;
              }
              c->marginX = typedMillimetres(dialog, IDC_LABEL_MARGIN_X, kLabelMarginXMax);
              c->marginY = typedMillimetres(dialog, IDC_LABEL_MARGIN_Y, kLabelMarginYMax);
            } else {
              c->pageBreak = checked(dialog, IDC_PRINT_PAGE_BREAK);
              c->identifier = checked(dialog, IDC_PRINT_IDENTIFIER);
              c->images = checked(dialog, IDC_PRINT_IMAGES);
              c->pageBreak = c->pageBreak || c->images;
              c->pageNumbers = checked(dialog, IDC_PRINT_PAGE_NUMBERS);
              // The spin field may show "2.0": its whole part counts.
              c->copies = std::max<int32_t>(typedNumber(dialog, IDC_PRINT_COPIES, kCopiesLimit), 1);
            }
            c->layout = comboSelection(dialog, IDC_PRINT_LAYOUT);
            c->printer = comboSelection(dialog, IDC_PRINT_PRINTER);
            // No printer chosen and no default one to print on: "A101", and
            // the dialog stays.
            if (c->printer.empty()) {
              HDC standard = display::creaDCStampante("");
              if (!standard) {
                messErrore("A101", "", program.session);
                return TRUE;
              }
              DeleteDC(standard);
            }
            EndDialog(dialog, 1);
            return TRUE;
          }
          case IDCANCEL:
            EndDialog(dialog, 0);
            return TRUE;
          default:
            return FALSE;
        }
      default:
        return FALSE;
    }
  });
}

// The layout chosen by name, read for this job only: from the database's
// layout file, else from the user's. The user's file is not told about it,
// so the layout the database opens with stays the user's own choice.
HGLOBAL printLayout(HWND frame, const std::string& name) {
  layout::LayoutEntry named;
  named.name = name;
  HGLOBAL block = display::bloccoDaLayout(named);
  if (!block) {
    messErrore("G001", "", program.session);
    return nullptr;
  }
  if (display::leggiLayout(program.session, frame, block, display::kSourceDatabaseFile, false) < 1 &&
      display::leggiLayout(program.session, frame, block, display::kSourceUserFile, false) < 1) {
    GlobalFree(block);
    return nullptr;
  }
  return block;
}

// The session's layout replaced for the length of a job and put back after
// it; the job's layout is freed then.
class JobLayout {
 public:
  JobLayout(HGLOBAL block, bool install) : block_(block), installed_(install) {
    if (!installed_) return;
    Locked<SessioneDB> s(program.session);
    if (!s) {
      installed_ = false;
      return;
    }
    previous_ = s->layout;
    s->layout = block_;
  }
  ~JobLayout() {
    if (installed_) {
      Locked<SessioneDB> s(program.session);
      if (s) s->layout = previous_;
    }
    GlobalFree(block_);
  }
  JobLayout(const JobLayout&) = delete;
  JobLayout& operator=(const JobLayout&) = delete;

 private:
  HGLOBAL block_;
  HGLOBAL previous_ = nullptr;
  bool installed_;
};

// The session's query terms ask for the query's fields.
bool sessionHasQuery(HWND resultWindow) {
  Locked<DatiSessione> d(datiFinestra(GetParent(resultWindow)));
  return d && d->queryTerms;
}

// A row of a composed record as the printer draws it.
struct RigaPronta {
  size_t first = 0, end = 0;  // nodes
  int32_t width = 0, ascent = 0;
  int32_t room = 0;  // the width it was broken to, beside a picture; 0: the full width
};

// A record printed with pictures: its text beside a box at the top right.
struct Accanto {
  int32_t narrowWidth = 0;
  int32_t boxHeight = 0;
};

// A record's text measured for the printer: its rows broken to `width`.
struct TestoStampa {
  display::ListaRighe list;
  std::vector<RigaPronta> rows;
  display::RecordStampa measures;
};

TestoStampa measureForPrinter(display::ListaRighe list, HDC dc, display::GdiMeasurer& m, int32_t width,
                              bool printForm, const Accanto* beside = nullptr) {
  TestoStampa out;
  size_t narrowRows = 0;
  if (!list.empty()) {
    if (beside) {
      narrowRows = display::spezzaRigheAccanto(list, m, width, beside->narrowWidth, beside->boxHeight);
    } else if (printForm) {
      display::spezzaRigheStampa(list, 0, m, width);
    } else {
      display::spezzaRigheLista(list, 0, m, width);
    }
  }
  out.list = std::move(list);
  for (size_t i = 0; i < out.list.size();) {
    const size_t end = std::max(display::rowEnd(out.list, i), i + 1);
    RigaPronta row{i, end, 0, 0, out.rows.size() < narrowRows ? beside->narrowWidth : 0};
    int32_t height = 0;
    for (size_t k = i; k < end; ++k) {
      const display::RigaVisualizzazione& n = out.list[k];
      const display::FontMeasures f = m.measures(n.font);
      row.width += m.width(n.font, n.text);
      row.ascent = std::max(row.ascent, f.ascent);
      height = std::max(height, f.height);
    }
    out.rows.push_back(row);
    out.measures.righe.push_back({display::puntiInPixel(dc, out.list[i].spaceBefore), height});
    i = end;
  }
  return out;
}

// Draws one prepared row with its left edge at `left` within `width`, all
// baselines on one line below `y`.
void drawRow(HDC dc, display::GdiMeasurer& m, const TestoStampa& text, size_t row, int32_t left, int32_t width,
             int32_t y) {
  const RigaPronta& r = text.rows[row];
  if (r.room > 0) width = r.room;  // beside a picture: aligned within the narrower width
  const uint8_t align = text.list[r.first].alignment;
  int32_t x = align == display::kAlignRight    ? left + width - r.width
              : align == display::kAlignCentre ? left + (width - r.width) / 2
                                               : left;
  for (size_t k = r.first; k < r.end; ++k) {
    const display::RigaVisualizzazione& n = text.list[k];
    m.select(n.font);
    SetTextColor(dc, n.colour);
    TextOutA(dc, x, y + r.ascent - m.measures(n.font).ascent, n.text.data(), static_cast<int>(n.text.size()));
    x += m.width(n.font, n.text);
  }
}

// A composed record's text, or nullopt after its message: the record deleted
// meanwhile ("Q074") or not readable.
std::optional<display::ListaRighe> composedRecord(HWND frame, HWND resultWindow, LONG record, bool query,
                                                  bool links = true) {
  records::RecordPnt entry;
  if (!leggiPuntatoreRecord(frame, record, &entry)) return std::nullopt;
  if (entry.textOffset == records::kNone) {
    messErrore("Q074", "", program.session);
    return std::nullopt;
  }
  display::OpzioniComposizione options;
  options.conQuery = query;
  options.senzaLegami = !links;
  (void)resultWindow;
  auto shown =
      display::leggiTestoRecord(program.session, frame, nullptr, entry.textOffset, entry.textLength, record, options);
  if (!shown) return std::nullopt;
  return std::move(shown->righe);
}

// The record numbers of the chosen positions; none after "Q074" for a
// record of the list that has been deleted (nothing is started then).
std::optional<std::vector<int32_t>> recordsOf(HWND frame, HWND resultWindow, const std::vector<int32_t>& positions) {
  std::vector<int32_t> numbers;
  numbers.reserve(positions.size());
  for (int32_t position : positions) {
    LONG record = 0;
    {
      Locked<DatiFinestraRecord> d(recordWindowData(resultWindow));
      if (!d) return std::nullopt;
      record = takeDocMem(nullptr, position, d->result, d->order, program.session);
    }
    records::RecordPnt entry;
    if (record < 1 || !leggiPuntatoreRecord(frame, record, &entry)) return std::nullopt;
    if (entry.textOffset == records::kNone) {
      messErrore("Q074", "", program.session);
      return std::nullopt;
    }
    numbers.push_back(record);
  }
  return numbers;
}

// The record job's page on the printer.
class PaginaStampante : public display::DestinazioneStampa {
 public:
  PaginaStampante(display::LavoroStampa& job, const layout::LayoutEntry& layout, int32_t left, int32_t width)
      : job_(job), dc_(job.dc()), measurer_(job.dc()), layout_(layout), left_(left), width_(width) {
    const LOGFONTA f = job.fontNumeri();
    numberFont_ = CreateFontIndirectA(&f);
    HGDIOBJ old = SelectObject(dc_, numberFont_);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc_, &tm);
    SelectObject(dc_, old);
    identifierHeight_ = tm.tmHeight + tm.tmAscent;
    char word[64] = {};
    if (LoadStringA(program.resources, kRecordWord, word, sizeof word) < 1) lstrcpyA(word, "record ");
    recordWord_ = word;
    header_ = layout::pageHeaderText(layout);
  }
  ~PaginaStampante() override { DeleteObject(numberFont_); }
  PaginaStampante(const PaginaStampante&) = delete;
  PaginaStampante& operator=(const PaginaStampante&) = delete;

  int32_t altezzaIdentificativo() const { return identifierHeight_; }
  bool conIntestazione() const { return !header_.empty(); }
  display::GdiMeasurer& measurer() { return measurer_; }
  // The record whose rows riga() draws.
  void testo(TestoStampa text) { text_ = std::move(text); }

  bool iniziaPagina() override {
    if (!job_.iniziaPagina()) return false;
    SetBkMode(dc_, TRANSPARENT);
    return true;
  }
  bool finisciPagina() override { return job_.finePagina(); }
  void intestazione() override {
    const LOGFONTA f = display::fontDelNodo(layout_.font, display::screenDpi(), GetDeviceCaps(dc_, LOGPIXELSY));
    HFONT font = CreateFontIndirectA(&f);
    HGDIOBJ old = SelectObject(dc_, font);
    SetTextColor(dc_, static_cast<COLORREF>(layout_.colour));
    TextOutA(dc_, left_, GetDeviceCaps(dc_, PHYSICALOFFSETY), header_.data(), static_cast<int>(header_.size()));
    SelectObject(dc_, old);
    DeleteObject(font);
  }
  void numeroPagina(int32_t page) override { job_.numeroPagina(page, left_, width_); }
  void identificativo(int32_t record, int32_t y) override {
    HGDIOBJ old = SelectObject(dc_, numberFont_);
    SetTextColor(dc_, RGB(0, 0, 0));
    const std::string text = recordWord_ + std::to_string(record);
    TextOutA(dc_, left_, y, text.data(), static_cast<int>(text.size()));
    SelectObject(dc_, old);
  }
  // The pictures of the record whose rows riga() draws, and their box.
  void immagini(std::vector<std::string> names, pictures::Size box) {
    images_ = std::move(names);
    box_ = box;
  }
  void immagine(int32_t, int32_t image, int32_t y) override {
    if (image < 0 || static_cast<size_t>(image) >= images_.size()) return;
    // A picture passed over leaves the text to be printed all the same.
    pictures::stampaImmagine(program.frame, dc_, images_[static_cast<size_t>(image)],
                             {left_ + width_ - box_.width, y}, box_);
  }
  void riga(int32_t, size_t row, int32_t y) override {
    if (row < text_.rows.size()) drawRow(dc_, measurer_, text_, row, left_, width_, y);
  }
  bool interrotto() override { return stopped(dc_); }

 private:
  display::LavoroStampa& job_;
  HDC dc_;
  display::GdiMeasurer measurer_;
  const layout::LayoutEntry& layout_;
  int32_t left_, width_;
  HFONT numberFont_ = nullptr;
  int32_t identifierHeight_ = 0;
  std::string recordWord_;
  std::string header_;
  TestoStampa text_;
  std::vector<std::string> images_;
  pictures::Size box_;
};

int orientationOf(const layout::LayoutEntry& entry) {
  return layout::orientation(entry) == 1 ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
}

// The dialog and the job of command 208 on a record window.
LONG stampaRecordSessione(HWND frame, HWND resultWindow) {
  SceltaStampa c;
  c.resultWindow = resultWindow;
  if (DialogBoxParamA(program.resources, "StampaSessioneProc", frame, StampaSessioneProc,
                      reinterpret_cast<LPARAM>(&c)) != 1) {
    return 0;
  }
  const auto numbers = recordsOf(frame, resultWindow, c.positions);
  if (!numbers) return 0;
  HGLOBAL block = printLayout(frame, c.layout);
  if (!block) return 0;
  const auto entry = display::layoutDaBlocco(block);
  JobLayout installed(block, !c.windowMode);
  if (!entry) return 0;
  const bool query = sessionHasQuery(resultWindow);

  display::LavoroStampa job(program.session, frame, c.printer.c_str(), kRecordDocument, orientationOf(*entry));
  if (!job.ok()) return 0;
  const display::LavoroStampa::Pagina page = job.pagina();
  const int32_t top = job.mmY(entry->topMargin), bottom = job.mmY(entry->bottomMargin);
  const int32_t left = job.mmX(entry->leftMargin), right = job.mmX(entry->rightMargin);
  const int32_t textWidth = page.width - left - right;
  PaginaStampante target(job, *entry, left - page.offsetX, textWidth);

  display::PaginaRecord geometry;
  geometry.bordoAlto = top - page.offsetY;
  geometry.altezzaTesto = page.height - top - bottom;
  geometry.altezzaIdentificativo = target.altezzaIdentificativo();
  geometry.copie = c.copies;
  geometry.saltoPagina = c.pageBreak;
  geometry.identificativo = c.identifier;
  geometry.numeroPagina = c.pageNumbers;
  geometry.intestazione = target.conIntestazione();

  const auto compose = [&](int32_t record) -> std::optional<display::RecordStampa> {
    std::optional<display::ListaRighe> list;
    if (c.windowMode) {
      list = righeVisibiliFinestra(resultWindow);
    } else {
      list = composedRecord(frame, resultWindow, record, query);
    }
    if (!list) return std::nullopt;
    std::vector<std::string> images;
    if (c.images) {
      auto names = pictures::immaginiRecord(frame, record);
      if (!names) return std::nullopt;
      images = std::move(*names);
    }
    // With pictures the text runs beside their box until past its height.
    const Accanto beside{textWidth - job.mmX(kImageBoxWidthMm + kImageGapMm), job.mmY(kImageBoxHeightMm)};
    TestoStampa text = measureForPrinter(std::move(*list), job.dc(), target.measurer(), textWidth, true,
                                         images.empty() ? nullptr : &beside);
    display::RecordStampa measures = text.measures;
    measures.immagini = static_cast<int32_t>(images.size());
    target.testo(std::move(text));
    target.immagini(std::move(images), {job.mmX(kImageBoxWidthMm), job.mmY(kImageBoxHeightMm)});
    return measures;
  };
  const display::EsitoStampa done = display::stampaRecords(geometry, *numbers, compose, target);
  if (done == display::EsitoStampa::fallito) job.annulla();
  return done == display::EsitoStampa::stampato ? 1 : 0;
}

// The label job: the grid on the chosen printer's page, a record a cell.
LONG stampaEtichette(HWND frame, HWND resultWindow, const SceltaStampa& c, const std::vector<int32_t>& numbers) {
  const bool query = sessionHasQuery(resultWindow);
  display::LavoroStampa job(program.session, frame, c.printer.c_str(), kLabelDocument);
  if (!job.ok()) return 0;
  const display::LavoroStampa::Pagina page = job.pagina();
  const int32_t marginX = job.mmX(c.marginX), marginY = job.mmY(c.marginY);
  const auto grid = display::grigliaEtichette(page.width, page.height, marginX, marginY, c.rows, c.columns);
  if (!grid) {
    // The columns leave no room across the page, or the rows none down it.
    const bool across = (page.width - 2 * marginX) / c.columns - 20 < 1;
    messErrore(across ? "Q066" : "Q067", "", program.session);
    job.annulla();
    return 0;
  }
  const std::vector<display::PostoEtichetta> places = display::postiEtichette(*grid, numbers.size());
  display::GdiMeasurer m(job.dc());
  int32_t pageShown = -1;
  for (size_t i = 0; i < numbers.size(); ++i) {
    if (stopped(job.dc())) return 0;
    const display::PostoEtichetta& place = places[i];
    if (place.pagina != pageShown) {
      if (pageShown >= 0 && !job.finePagina()) return 0;
      if (!job.iniziaPagina()) return 0;
      SetBkMode(job.dc(), TRANSPARENT);
      pageShown = place.pagina;
    }
    // A label's text is composed without the record's links.
    auto list = composedRecord(frame, resultWindow, numbers[i], query, false);
    if (!list) {
      job.annulla();
      return 0;
    }
    const TestoStampa text = measureForPrinter(std::move(*list), job.dc(), m, grid->larghezzaTesto, false);
    // Rows from the label's top; the row that reaches its bottom is the last.
    int32_t y = place.y;
    for (size_t row = 0; row < text.rows.size() && !stopped(job.dc()); ++row) {
      y += text.measures.righe[row].spazioPrima;
      drawRow(job.dc(), m, text, row, place.x, grid->larghezzaTesto, y);
      y += text.measures.righe[row].altezza;
      if (y >= place.y + grid->altezzaTesto) break;
    }
  }
  return display::stampaAnnullata() ? 0 : 1;
}

// The definition checked and the session brought in line, as every command
// on a result does: false ends the command.
bool inLineWith(HWND frame, HWND resultWindow) {
  LONG count = 0;
  const LONG changed = testVariazioni(frame, program.session, &count);
  if (changed < 0 || !databaseRefreshed(frame, changed, count)) return false;
  return verificaFinestraRisultato(frame, resultWindow, program.session, changed, nextRecordNumber()) >= 1;
}

}  // namespace

INT_PTR CALLBACK StampaSessioneProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return printDialog(dialog, message, wParam, lParam, false);
}

INT_PTR CALLBACK StampaEticBox(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return printDialog(dialog, message, wParam, lParam, true);
}

LONG stampaTestoFinestra(HWND window) {
  LOGFONTA model{};
  {
    Locked<DatiTesto> d(datiFinestra(window));
    if (!d) return 0;
    model = d->font;
  }
  const std::string text = testoFinestraTesto(window);
  char title[101] = {};
  GetWindowTextA(window, title, sizeof title);
  display::LavoroStampa job(program.session, program.frame, "", title);
  if (!job.ok()) return 0;
  HDC dc = job.dc();
  if (model.lfHeight == 0) {
    model.lfHeight = -13;
    lstrcpynA(model.lfFaceName, "Arial", LF_FACESIZE);
  }
  model.lfHeight = MulDiv(model.lfHeight, GetDeviceCaps(dc, LOGPIXELSY), display::screenDpi());
  HFONT font = CreateFontIndirectA(&model);
  struct FontGone {
    HFONT f;
    ~FontGone() { DeleteObject(f); }
  } gone{font};
  auto begin = [&] {
    if (!job.iniziaPagina()) return false;
    SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    return true;
  };
  if (!begin()) return 0;
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  const int32_t lineHeight = std::max<int32_t>(tm.tmHeight + tm.tmExternalLeading, 1);
  const int32_t perPage = std::max<int32_t>(GetDeviceCaps(dc, VERTRES) / lineHeight - 1, 2);
  const std::string heading = std::string(24, ' ') + title;
  TextOutA(dc, 80, lineHeight + 30, heading.data(), static_cast<int>(heading.size()));
  int32_t counter = 3;
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
    at = end + 1;
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    if (stopped(dc)) return 0;
    TextOutA(dc, 80, counter * lineHeight + 30, lines[i].data(), static_cast<int>(lines[i].size()));
    // A full page is ended only when another line follows.
    if (++counter > perPage && i + 1 < lines.size()) {
      counter = 1;
      if (!job.finePagina() || !begin()) return 0;
    }
  }
  return job.finePagina() ? 1 : 0;
}

LONG stampaRecordComando(HWND frame) {
  const HWND session = reinterpret_cast<HWND>(GetWindowLongPtrA(frame, kFrameActiveSession));
  const HWND child = session ? reinterpret_cast<HWND>(GetWindowLongPtrA(session, kChildKindSlot)) : nullptr;
  if (!child || !IsWindow(child)) {
    win::messageBeep();
    return 0;
  }
  if (!recordWindowData(child)) return stampaTestoFinestra(child);
  bool other = false;
  const HWND result = finestraRisultatoCorrente(frame, &other);
  if (other) {
    messErrore("Q082", "", program.session);
    return 0;
  }
  if (result != child || !inLineWith(frame, child) || !IsWindow(child)) return 0;
  stampaRecordSessione(frame, child);
  return 1;
}

LONG stampaEtichetteComando(HWND frame) {
  {
    Locked<SessioneDB> s(program.session);
    if (!s || s->databaseCode == 0) {
      messErrore("A047", "", program.session);
      return 0;
    }
  }
  bool other = false;
  const HWND result = finestraRisultatoCorrente(frame, &other);
  if (other) {
    messErrore("Q082", "", program.session);
    return 0;
  }
  if (!result) {
    win::messageBeep();
    return 0;
  }
  if (!inLineWith(frame, result) || !IsWindow(result)) return 0;
  SceltaStampa c;
  c.resultWindow = result;
  if (DialogBoxParamA(program.resources, "StampaEticBox", frame, StampaEticBox, reinterpret_cast<LPARAM>(&c)) != 1) {
    return 0;
  }
  const auto numbers = recordsOf(frame, result, c.positions);
  if (!numbers) return 0;
  HGLOBAL block = printLayout(frame, c.layout);
  if (!block) return 0;
  JobLayout installed(block, true);
  return stampaEtichette(frame, result, c, *numbers);
}

}  // namespace tolmeris::frame
