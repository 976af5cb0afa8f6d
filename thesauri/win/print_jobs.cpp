/*
 * Prints a list of values or a tree of terms as one document. Both prints take the same path: a
 * printer device context goes into a Job, fonts scaled for it are handed over, the document and
 * its abort dialog are started, and the text is measured. A plan of the pages is then made whole
 * before Job::draw carries it out step by step. Fonts must exist before measuring, and the
 * document must be started before drawing. The tree print first runs the printer dialog, which
 * fills a PrintSettings on the caller's stack.
 */
#include "print_jobs.h"

#include <string>
#include <vector>

#include "lexara.h"
#include "library_state.h"
#include "print_plan.h"
#include "tolmeris/notelk.h"
#include "tolmeris/printer_profile.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/sessione.h"
#include "tolmeris/win/dialog.h"
#include "tolmeris/win/printing.h"
#include "tolmeris/win/session_snapshot.h"

using namespace tolmeris;
using namespace tolmeris::lexara;
using thesauri::PrintFont;
using thesauri::PrintPlan;
using thesauri::PrintStep;

namespace {

// What "StampaDizioProc" hands back.
struct PrintSettings {
  bool numbering = false;
  std::string printer;
};

// The texts are drawn through the ANSI functions, so the font's character set decides which
// letters the upper byte values show.
BYTE charSet() {
  return win::readSession(state().session).language == kLanguageGreek ? GREEK_CHARSET : ANSI_CHARSET;
}

int screenPixelsY() {
  HDC screen = GetDC(nullptr);
  const int pixels = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  // The result is a divisor in printerFont, so it must not be zero.
  return pixels > 0 ? pixels : 96;
}

// A font of `height` screen units, scaled to the printer's resolution.
HFONT printerFont(HDC dc, int height, int weight, BYTE precision, BYTE pitchAndFamily, const char* face) {
  // A negative height asks for a character height rather than a cell height, and the scaling keeps
  // the sign. For example, -17 on a 96 dpi screen and a 600 dpi printer gives -17 * 600 / 96,
  // rounded to -106.
  const int scaled = MulDiv(height, GetDeviceCaps(dc, LOGPIXELSY), screenPixelsY());
  return CreateFontA(scaled, 0, 0, 0, weight, FALSE, FALSE, FALSE, charSet(), precision, CLIP_STROKE_PRECIS,
                     DRAFT_QUALITY, pitchAndFamily, face);
}

// One print job: its device context, document, abort dialog and fonts,
// given back on every way out (a job that does not reach its end is
// aborted, its owner enabled again).
class Job {
 public:
  // Takes ownership of dc, which may be null: the destructor allows for it, and callers test dc()
  // before going on. Copying is ruled out because two owners would delete the same context and
  // fonts.
  explicit Job(HDC dc) : dc_(dc) {}
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;
  ~Job() {
    if (started_ && !ended_) AbortDoc(dc_);
    win::closeAbortDialog();
    if (dc_) {
      // GDI does not delete a font that is still selected in a device context, so a stock font
      // takes its place and the context goes before the fonts.
      SelectObject(dc_, GetStockObject(SYSTEM_FONT));
      DeleteDC(dc_);
    }
    for (HFONT f : fonts_) DeleteObject(f);
  }
  HDC dc() const { return dc_; }
  // The Job deletes the font, so callers must not. A null font is returned as it came and not
  // recorded.
  HFONT keep(HFONT font) {
    if (font) fonts_.push_back(font);
    return font;
  }
  // StartDoc with its abort procedure, then the abort dialog over `owner`;
  // false after "A102" or "A103".
  bool start(const char* documentName, HWND owner, const std::string& title) {
    // The abort procedure has to be in place before StartDoc, so this call comes first.
    win::watchPrintJob(dc_);
    DOCINFOA doc{};
    doc.cbSize = sizeof doc;
    doc.lpszDocName = documentName;
    if (StartDocA(dc_, &doc) <= 0) {
      messErrore("A102", "", state().session);
      return false;
    }
    // Set before the abort dialog is tried: if that fails, the destructor sees a started,
    // unfinished document and aborts it.
    started_ = true;
    text_ = {IDC_ABORT_TITLE, title, IDC_ABORT_CANCEL};
    if (!win::showAbortDialog(resources(), "AbortDlg", owner, text_)) {
      messErrore("A103", "", state().session);
      return false;
    }
    return true;
  }
  // Draws the plan; false when the user stopped it or the printer failed.
  bool draw(const PrintPlan& plan, HFONT heading, HFONT body) {
    // A false return leaves ended_ unset, and the destructor then aborts the document. That is why
    // the early returns need no clean-up of their own.
    for (const PrintStep& s : plan) {
      switch (s.kind) {
        case PrintStep::startPage:
          if (StartPage(dc_) <= 0) return false;
          break;
        case PrintStep::endPage:
          if (EndPage(dc_) <= 0) return false;
          break;
        // Draws nothing. It is the point in the plan where the user's wish to stop is looked at.
        case PrintStep::term:
          if (win::printAborted()) return false;
          break;
        case PrintStep::line:
          SelectObject(dc_, s.font == PrintFont::heading ? heading : body);
          TextOutA(dc_, s.x, s.y, s.text.c_str(), static_cast<int>(s.text.size()));
          break;
        case PrintStep::box: {
          SelectObject(dc_, s.font == PrintFont::heading ? heading : body);
          RECT r{s.x, s.y, s.right, s.bottom};
          // DT_NOPREFIX prints an ampersand as it is. The word break and prefix flags match those
          // of the measuring function in stampaThesaurus, so a box needs the height that was
          // planned for it.
          DrawTextA(dc_, s.text.c_str(), static_cast<int>(s.text.size()), &r,
                    DT_WORDBREAK | DT_NOPREFIX | (s.centred ? DT_CENTER : DT_LEFT));
          break;
        }
        case PrintStep::circle: {
          HGDIOBJ brush = SelectObject(dc_, GetStockObject(BLACK_BRUSH));
          Ellipse(dc_, s.x, s.y, s.right, s.bottom);
          SelectObject(dc_, brush);
          break;
        }
      }
    }
    if (EndDoc(dc_) <= 0) return false;
    ended_ = true;
    return true;
  }

 private:
  HDC dc_;
  bool started_ = false, ended_ = false;
  std::vector<HFONT> fonts_;
  win::AbortDialogText text_;
};

// Shows the hourglass for the length of a scope and puts the earlier cursor back on every return.
// Both prints declare it before the Job, so the Job is cleaned up first.
class WaitCursor {
 public:
  WaitCursor() : old_(SetCursor(LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_WAIT)))) {}
  ~WaitCursor() { SetCursor(old_); }

 private:
  HCURSOR old_;
};

// Height of a line with its external leading: a tmHeight of 100 and a leading of 4 give 104. The
// font stays selected in dc afterwards, so later text steps select their own.
int lineHeight(HDC dc, HFONT font, int* leading = nullptr) {
  SelectObject(dc, font);
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  if (leading) *leading = tm.tmExternalLeading;
  return tm.tmHeight + tm.tmExternalLeading;
}

}  // namespace

// Ends with 1 after OK and with 0 after Cancel or when no printers are listed. OK copies the
// choices into the caller's PrintSettings, whose address came in at WM_INITDIALOG.
INT_PTR CALLBACK StampaDizioProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return win::guardDialog(dialog, state().session, [&]() -> INT_PTR {
    switch (message) {
      case WM_INITDIALOG: {
        win::dialogParam<PrintSettings>(dialog, message, lParam);
        const std::vector<std::string> printers = win::profileKeys("PrinterPorts");
        if (printers.empty()) {
          messErrore("Q058", "", state().session);
          EndDialog(dialog, 0);
          return TRUE;
        }
        HWND combo = GetDlgItem(dialog, IDC_PRN_PRINTERS);
        for (const std::string& p : printers) win::addComboItem(combo, p);
        const auto standard = stampantePredefinita(win::profileValue("windows", "Device"));
        LRESULT chosen = standard ? SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                                 reinterpret_cast<LPARAM>(standard->device.c_str()))
                                  : CB_ERR;
        // Without a default printer, or with one that is not in the list, the first entry is
        // chosen.
        SendMessageA(combo, CB_SETCURSEL, chosen == CB_ERR ? 0 : chosen, 0);
        return TRUE;
      }
      case WM_COMMAND:
        switch (LOWORD(wParam)) {
          case IDC_PRN_NUMBERS:
            // The check mark is switched by hand, so the control must not be an automatic check
            // box, which would be switched twice.
            win::setChecked(dialog, IDC_PRN_NUMBERS, !win::isChecked(dialog, IDC_PRN_NUMBERS));
            return TRUE;
          case IDOK: {
            auto* settings = win::dialogParam<PrintSettings>(dialog);
            HWND combo = GetDlgItem(dialog, IDC_PRN_PRINTERS);
            const LRESULT item = SendMessageA(combo, CB_GETCURSEL, 0, 0);
            if (settings) {
              settings->numbering = win::isChecked(dialog, IDC_PRN_NUMBERS);
              char name[256] = {};
              // The buffer must also hold the terminating null, so a name of 255 characters fits
              // and one of 256 is not fetched. A name not fetched, or no selection, leaves the
              // printer name empty.
              if (item != CB_ERR && SendMessageA(combo, CB_GETLBTEXTLEN, item, 0) < LRESULT{sizeof name})
                SendMessageA(combo, CB_GETLBTEXT, item, reinterpret_cast<LPARAM>(name));
              settings->printer = name;
            }
            EndDialog(dialog, 1);
            return TRUE;
          }
          case IDCANCEL:
            EndDialog(dialog, 0);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
  });
}

// The library's abort dialog and procedure, those of the kit's print job.
INT_PTR CALLBACK AbortDlg(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return win::AbortDlg(dialog, message, wParam, lParam);
}

BOOL CALLBACK AbortProc(HDC dc, int code) {
  return win::AbortProc(dc, code);
}

namespace tolmeris::lexara {

int stampaTabella(HWND dialog) {
  WaitCursor wait;
  Job job(win::defaultPrinterDC());
  if (!job.dc()) {
    messErrore("A101", "", state().session);
    return 0;
  }
  HDC dc = job.dc();
  HFONT heading =
      job.keep(printerFont(dc, -17, FW_BOLD, OUT_STRING_PRECIS, VARIABLE_PITCH | FF_SWISS, "MS Sans Serif"));
  HFONT body = job.keep(printerFont(dc, -17, FW_NORMAL, OUT_STRING_PRECIS, VARIABLE_PITCH | FF_SWISS, "MS Sans Serif"));
  const std::string database = win::controlText(dialog, IDC_DIZ_DATABASE);
  const std::string field = win::controlText(dialog, IDC_DIZ_FIELD);
  const size_t colon = field.find(':');
  // The abort dialog's title is the part of the field after its first colon: "12:Autore" shows
  // "Autore", and a field without a colon is shown whole.
  if (!job.start("PrntFile txt", dialog, colon == std::string::npos ? field : field.substr(colon + 1))) return 0;
  SetCursor(LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW)));
  std::vector<std::string> values;
  HWND list = GetDlgItem(dialog, IDC_DIZ_VALUES);
  const LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) values.push_back(win::listItemText(list, i));
  const PrintPlan plan =
      thesauri::planTablePrint(database, field, values, lineHeight(dc, heading), GetDeviceCaps(dc, VERTRES));
  return job.draw(plan, heading, body) ? 1 : 0;
}

int stampaThesaurus(HWND owner, std::span<const thesaurus::Term> terms, const std::string& name) {
  // Nothing to print ends here, without a message and before the printer dialog opens.
  if (terms.empty() || terms.front().text.empty()) return 0;
  PrintSettings settings;
  // Any result but 1 stops the print, including the -1 of a dialog that could not be created. The
  // dialog is modal, so the address of the local settings stays valid while it runs.
  if (DialogBoxParamA(resources(), "StampaDizioProc", owner, StampaDizioProc, reinterpret_cast<LPARAM>(&settings)) != 1)
    return 0;
  WaitCursor wait;
  Job job(win::namedPrinterDC(settings.printer.c_str()));
  if (!job.dc()) {
    messErrore("A101", "", state().session);
    return 0;
  }
  HDC dc = job.dc();
  // Ten points in screen pixels, which printerFont then scales: at 96 dpi this is -13, and a 600
  // dpi printer gets -81.
  const int points = -MulDiv(10, screenPixelsY(), 72);
  HFONT title =
      job.keep(printerFont(dc, points, FW_BOLD, OUT_STROKE_PRECIS, VARIABLE_PITCH | FF_ROMAN, "Times New Roman"));
  HFONT body =
      job.keep(printerFont(dc, points, FW_NORMAL, OUT_STROKE_PRECIS, VARIABLE_PITCH | FF_ROMAN, "Times New Roman"));
  if (!job.start("Report Tolmeris", owner, name)) return 0;
  thesauri::TreePage page;
  page.left = GetDeviceCaps(dc, PHYSICALOFFSETX);
  page.top = GetDeviceCaps(dc, PHYSICALOFFSETY);
  page.right = GetDeviceCaps(dc, PHYSICALWIDTH) - page.left;
  page.bottom = GetDeviceCaps(dc, PHYSICALHEIGHT) - page.top;
  page.lineHeight = lineHeight(dc, body, &page.leading);
  page.numbering = settings.numbering;
  // Height of the text when wrapped at the given width. DT_CALCRECT measures without drawing, and
  // the length is passed because a string_view need not end in a null.
  auto measure = [&](std::string_view text, int width, PrintFont font) {
    SelectObject(dc, font == PrintFont::heading ? title : body);
    RECT r{0, 0, width, 0};
    DrawTextA(dc, text.data(), static_cast<int>(text.size()), &r, DT_WORDBREAK | DT_NOPREFIX | DT_CALCRECT);
    return static_cast<int>(r.bottom - r.top);
  };
  const PrintPlan plan = thesauri::planTreePrint(name, terms, page, measure);
  return job.draw(plan, title, body) ? 1 : 0;
}

}  // namespace tolmeris::lexara
