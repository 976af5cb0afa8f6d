// "&Stampa": the whole key list of the chosen field printed on the default
// printer, in index order, with the counts the dialog shows, laid out by the
// key print plan. Every way out of a started job aborts the document, gives
// the examiner back and takes the abort dialog away.
#include <windows.h>

#include <cstdio>

#include "examiner.h"
#include "key_print_plan.h"
#include "tolmeris/index_files.h"
#include "tolmeris/notelk.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/sessione.h"
#include "tolmeris/win/global_memory.h"
#include "tolmeris/win/printing.h"

namespace tolmeris::examiner {

namespace {

// The print job's device context, document, abort dialog and fonts.
class Lavoro {
 public:
  // Takes over the device context: the destructor deletes it, so the caller must not.
  explicit Lavoro(HDC dc) : dc_(dc) {}
  Lavoro(const Lavoro&) = delete;
  Lavoro& operator=(const Lavoro&) = delete;
  ~Lavoro() {
    // started_ and ended_ must match what the printer was really told: AbortDoc is wanted only for
    // a document that StartDocA opened and EndDoc has not closed.
    if (started_ && !ended_) AbortDoc(dc_);
    if (dialogShown_) win::closeAbortDialog();
    // A font cannot be deleted properly while it is selected, so a stock font replaces it before
    // the loop.
    SelectObject(dc_, GetStockObject(SYSTEM_FONT));
    for (HFONT f : {heading_, body_})
      if (f) DeleteObject(f);
    DeleteDC(dc_);
  }
  HDC dc() const { return dc_; }
  void started() { started_ = true; }
  void dialogShown() { dialogShown_ = true; }
  // EndDoc: the job is whole.
  void end() {
    EndDoc(dc_);
    ended_ = true;
  }
  // The printer's current font at weight 700 and 400.
  void fonts() {
    LOGFONTA lf{};
    // The font is copied from the one selected now, so this must run before `use`; only the weight
    // changes between the two.
    GetObjectA(GetCurrentObject(dc_, OBJ_FONT), sizeof lf, &lf);
    lf.lfWeight = FW_BOLD;
    heading_ = CreateFontIndirectA(&lf);
    lf.lfWeight = FW_NORMAL;
    body_ = CreateFontIndirectA(&lf);
  }
  void use(PrintFont f) { SelectObject(dc_, f == PrintFont::heading ? heading_ : body_); }

  // Carries out steps; false when the printer failed.
  bool draw(const std::vector<PrintStep>& steps) {
    // A false result comes from the page steps alone; the results of the text calls are not looked
    // at.
    for (const PrintStep& s : steps) {
      switch (s.kind) {
        case PrintStep::startPage:
          if (StartPage(dc_) <= 0) return false;
          break;
        case PrintStep::endPage:
          if (EndPage(dc_) <= 0) return false;
          break;
        case PrintStep::text:
          use(s.font);
          TextOutA(dc_, s.x, s.y, s.value.c_str(), static_cast<int>(s.value.size()));
          break;
        case PrintStep::centred: {
          use(s.font);
          SIZE size{};
          GetTextExtentPoint32A(dc_, s.value.c_str(), static_cast<int>(s.value.size()), &size);
          // Centres the text between x and right: for 100 and 900 and a text 200 wide it starts at
          // 400, leaving 300 on both sides.
          TextOutA(dc_, (s.x + s.right - size.cx) / 2, s.y, s.value.c_str(), static_cast<int>(s.value.size()));
          break;
        }
        case PrintStep::wrapped: {
          use(s.font);
          RECT r{s.x, s.y, s.right, s.bottom};
          // DT_NOPREFIX prints "&" as it stands. The flags must match those of the measuring
          // function in stampaChiavi, or lines would break differently from what the planner
          // reckoned.
          DrawTextA(dc_, s.value.c_str(), static_cast<int>(s.value.size()), &r, DT_WORDBREAK | DT_NOPREFIX);
          break;
        }
      }
    }
    return true;
  }

 private:
  HDC dc_;
  HFONT heading_ = nullptr, body_ = nullptr;
  bool started_ = false, ended_ = false, dialogShown_ = false;
};

std::string stringa(HINSTANCE resources, UINT id) {
  char text[128] = "";
  if (resources) LoadStringA(resources, id, text, sizeof text);
  return text;
}

// The window text of the frame's active session window, up to 50 characters.
std::string titoloSessione(HWND frame) {
  HWND client = frame ? FindWindowExA(frame, nullptr, "MDICLIENT", nullptr) : nullptr;
  HWND active = client ? reinterpret_cast<HWND>(SendMessageA(client, WM_MDIGETACTIVE, 0, 0)) : nullptr;
  char text[51] = "";
  if (active) GetWindowTextA(active, text, sizeof text);
  return text;
}

}  // namespace

// Returns 0 when the job could not be set up, -1 when the index could not be opened or read or the
// printer failed, and 1 when the list was printed or the user stopped it.
LONG stampaChiavi(HWND dialog, const CampoEsaminato& field, bool frequencies, bool occurrences) {
  StatoEsaminatore* st = statoDi(dialog);
  if (!st) return 0;
  {
    win::Locked<SessioneDB> s(st->session);
    if (s && s->noReshow) return 0;
  }
  HCURSOR previous = SetCursor(LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_WAIT)));
  struct Restore {
    HCURSOR previous;
    ~Restore() { SetCursor(previous ? previous : LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW))); }
  } restore{previous};
  HDC dc = win::defaultPrinterDC();
  if (!dc) {
    messErrore("A101", "", st->session);
    return 0;
  }
  // From here the job owns the context, and each return below cleans up through its destructor.
  Lavoro job(dc);
  win::watchPrintJob(dc);
  const std::string document = stringa(st->resources, IDS_KEY_LIST_BUTTON);
  DOCINFOA doc{};
  doc.cbSize = sizeof doc;
  doc.lpszDocName = document.c_str();
  if (StartDocA(dc, &doc) <= 0) {
    messErrore("A102", "", st->session);
    return 0;
  }
  // Noted only after StartDocA succeeded; the abort dialog is likewise noted only once shown. The
  // destructor undoes just what was noted.
  job.started();
  if (!win::showAbortDialog(st->resources, "AbortDlg", dialog,
                            {IDC_ABORT_TITLE, titoloSessione(st->owner), IDC_ABORT_CANCEL})) {
    messErrore("A103", "", st->session);
    return 0;
  }
  job.dialogShown();
  char shortName[32];
  std::snprintf(shortName, sizeof shortName, "find%d.ind", field.number);
  auto index = apriPerLettura(dialog, st->session, fileOfDatabase(st->session, shortName), shortName);
  if (!index) return -1;

  job.fonts();
  // The heading font must be selected before the metrics are read, since headingHeight comes from
  // them.
  job.use(PrintFont::heading);
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  KeyPrintPage page;
  // The physical size covers the whole sheet, while drawing starts at the corner of the printable
  // area. The offsets tell the planner how far apart the two are.
  page.width = GetDeviceCaps(dc, PHYSICALWIDTH);
  page.height = GetDeviceCaps(dc, PHYSICALHEIGHT);
  page.offsetX = GetDeviceCaps(dc, PHYSICALOFFSETX);
  page.offsetY = GetDeviceCaps(dc, PHYSICALOFFSETY);
  page.headingHeight = tm.tmHeight;
  page.frequencies = frequencies;
  page.occurrences = occurrences;
  page.field = field.name;
  page.frequencyHeading = stringa(st->resources, IDS_EXAMINER_FREQUENCY);
  page.occurrenceHeading = stringa(st->resources, IDS_EXAMINER_OCCURRENCE);
  KeyPrintPlanner planner(page, [&](std::string_view text, int width) {
    // Drawing may have left the heading font selected, so the body font is set before each
    // measurement. DT_CALCRECT draws nothing and only extends r.bottom to the height needed at
    // this width.
    job.use(PrintFont::body);
    RECT r{0, 0, width, 0};
    DrawTextA(dc, text.data(), static_cast<int>(text.size()), &r, DT_WORDBREAK | DT_NOPREFIX | DT_CALCRECT);
    return static_cast<int>(r.bottom);
  });
  if (!job.draw(planner.begin())) return -1;
  bool failed = false;
  // Offset 0 and SIZE_MAX make one page of the whole index, whatever page the dialog is showing.
  const keylist::PageResult r = keylist::readKeyPage(
      *index, field.keyLength, 0, SIZE_MAX,
      [&](std::string_view key, const keyindex::KeyEntry& entry) {
        // The entry callback cannot return an error, so a printer failure is kept in `failed`. The
        // stop callback then ends the reading, and keys that still arrive are not drawn.
        if (!failed && !job.draw(planner.key(chiaveMostrata(*st, field, key), entry.records, entry.occurrences)))
          failed = true;
      },
      [&] { return failed || win::printAborted(); });
  if (r.end == keylist::PageEnd::readError) {
    messErrore("F003", fileOfDatabase(st->session, shortName).c_str(), st->session);
    return -1;
  }
  if (failed) return -1;
  // A job the user stopped ends after its current page, without its number.
  if (win::printAborted()) {
    // The open page is closed by hand because planner.finish() is skipped. Calling end() keeps the
    // destructor from aborting the pages already printed.
    EndPage(dc);
    job.end();
    return 1;
  }
  if (!job.draw(planner.finish())) return -1;
  job.end();
  return 1;
}

}  // namespace tolmeris::examiner
