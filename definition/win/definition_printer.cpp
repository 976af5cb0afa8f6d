// Printing a definition on the default printer: the blocks and their places
// come from the definition core; here the labels are taken from the main
// set, the fonts are made for the printer and the items drawn, with the
// abort window's Cancel honoured at every page.
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "definition_print.h"
#include "plandor.h"
#include "tolmeris/resource_ids.h"
#include "tolmeris/win/message_box.h"
#include "tolmeris/win/printing.h"

namespace tolmeris::plandor {

namespace {

// The height is given in screen pixels and scaled by the ratio of the two vertical resolutions: 16
// on a 96 dpi screen becomes 100 on a 600 dpi printer. A screen resolution of 0 falls back to 96,
// since MulDiv cannot divide by zero. The caller owns the font and must delete it.
HFONT printFont(HDC printer, int height, int weight, int charset) {
  HDC screen = GetDC(nullptr);
  const int screenDpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  const int scaled = MulDiv(height, GetDeviceCaps(printer, LOGPIXELSY), screenDpi > 0 ? screenDpi : 96);
  return CreateFontA(scaled, 0, 0, 0, weight, FALSE, FALSE, FALSE, static_cast<DWORD>(charset), OUT_STRING_PRECIS,
                     CLIP_STROKE_PRECIS, DRAFT_QUALITY, 0x22, "MS Sans Serif");
}

// Text metrics describe the font selected in the device context, so the font is selected for the
// measurement and the former one put back.
int lineHeight(HDC dc, HFONT font) {
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICA tm = {};
  GetTextMetricsA(dc, &tm);
  SelectObject(dc, old);
  return tm.tmHeight + tm.tmExternalLeading;
}

// The first entry with the code wins. A code missing from the table gives an empty text, so the
// label is then printed with no value.
std::string typeName(const Plandor& app, int type) {
  for (const TypeEntry& t : app.fieldTypes) {
    if (t.code == type) return t.name;
  }
  return "";
}

// The blocks with the main set's labels and the type table's names.
std::vector<definer::PrintText> printTexts(const Plandor& app, const std::vector<definer::PrintBlock>& blocks) {
  std::vector<definer::PrintText> out;
  for (const definer::PrintBlock& b : blocks) {
    definer::PrintText t;
    t.heading = app.mainString(IDS_FIELD_HEADING) + std::to_string(b.counter);
    for (const definer::PrintLine& l : b.lines) {
      std::string value = l.text;
      // A negative yesNo leaves the line's own text; 0 becomes the No label and a positive number
      // the Yes label. A type above 0 is tested last and so replaces either of them.
      if (l.yesNo >= 0) value = app.mainString(l.yesNo ? IDS_PRINT_YES : IDS_PRINT_NO);
      if (l.type > 0) value = typeName(app, l.type);
      t.lines.emplace_back(app.mainString(l.label), value);
    }
    out.push_back(std::move(t));
  }
  return out;
}

}  // namespace

HDC GetDCStampante() {
  return win::defaultPrinterDC();
}

// True only when the spooler accepted the end of the document. A user's cancel returns false
// without a message, while a failed job shows A102.
bool printDefinition(Plandor& app, int code, const std::string& name) {
  const definer::Folders& f = app.workspace->folders;
  DialogSink sink(app);
  definer::ListReadResult read = definer::readDefinitionFile(app.workspace->fs, f.databaseFile(code, "fdef.def"),
                                                             f.databaseFile(code, "dblink.inf"), sink, false);
  if (!read.list) return false;

  const std::time_t now = std::time(nullptr);
  std::tm local = {};
  localtime_s(&local, &now);
  char date[32];
  // tm_mon counts from 0 and tm_year from 1900: 5 March 2024 is held as 5, 2, 124 and printed as "
  // (05/03/2024)".
  std::snprintf(date, sizeof date, " (%02d/%02d/%04d)", local.tm_mday, local.tm_mon + 1, local.tm_year + 1900);
  const std::string title = app.mainString(IDS_PRINT_DATABASE) + name + date;

  HCURSOR oldCursor = SetCursor(LoadCursorA(nullptr, MAKEINTRESOURCEA(32514)));
  HDC dc = GetDCStampante();
  if (!dc) {
    SetCursor(oldCursor);
    app.messages.show("A101");
    return false;
  }
  // The order title, heading, item must match the values of PrintItem::font, which index this
  // array when the items are drawn.
  HFONT fonts[3] = {printFont(dc, 18, FW_BOLD, ANSI_CHARSET),
                    printFont(dc, 16, FW_BOLD, app.language == 102 ? GREEK_CHARSET : ANSI_CHARSET),
                    printFont(dc, 12, FW_NORMAL, ANSI_CHARSET)};
  // Callers select oldFont back first: GDI does not delete a font still selected in a device
  // context.
  const auto release = [&] {
    for (HFONT font : fonts) {
      if (font) DeleteObject(font);
    }
    DeleteDC(dc);
    SetCursor(oldCursor);
  };
  HGDIOBJ oldFont = SelectObject(dc, fonts[0]);
  win::watchPrintJob(dc);
  const std::string document = app.mainString(IDS_DEFINITION_TITLE);
  DOCINFOA info = {};
  info.cbSize = sizeof info;
  info.lpszDocName = document.c_str();
  if (StartDocA(dc, &info) <= 0) {
    SelectObject(dc, oldFont);
    release();
    app.messages.show("A102");
    return false;
  }
  win::AbortDialogText abortText;
  abortText.titleControl = IDC_PRINT_DATABASE;
  abortText.title = name;
  abortText.cancelControl = IDC_PRINT_CANCEL;
  // The job is already open here, so a failure has to abort it before the device context goes.
  if (!win::showAbortDialog(app.definitionSet, "ABORTDLG", app.window, abortText)) {
    AbortDoc(dc);
    SelectObject(dc, oldFont);
    release();
    app.messages.show("A103");
    return false;
  }

  definer::PrintMetrics m;
  m.titleLine = lineHeight(dc, fonts[0]);
  m.headingLine = lineHeight(dc, fonts[1]);
  m.itemLine = lineHeight(dc, fonts[2]);
  m.pageHeight = GetDeviceCaps(dc, VERTRES);
  {
    SelectObject(dc, fonts[2]);
    const std::string widest = app.mainString(IDS_PRINT_SUBFIELD_NAME);
    SIZE size = {};
    GetTextExtentPoint32A(dc, widest.c_str(), static_cast<int>(widest.size()), &size);
    // Measured with the item font in printer units: a label 400 wide puts the values at 700.
    m.valueX = 250 + size.cx + 50;
  }
  const std::vector<definer::PrintItem> items =
      definer::layoutPrint(title, printTexts(app, definer::printBlocks(*read.list)), m);

  // A page the printer refuses ends the job; a job the user cancelled is
  // aborted. Either way it is not reported as printed.
  int page = 1;
  bool printing = StartPage(dc) > 0;
  bool pageOpen = printing;
  // Items must come in page order, as each change of page number closes one page and opens the
  // next. With pages 1, 1, 2 the change comes before the third item.
  for (const definer::PrintItem& item : items) {
    if (!printing || win::printAborted()) break;
    if (item.page != page) {
      page = item.page;
      printing = EndPage(dc) > 0 && StartPage(dc) > 0;
      pageOpen = printing;
      if (!printing) break;
    }
    SelectObject(dc, fonts[static_cast<int>(item.font)]);
    TextOutA(dc, item.x, item.y, item.text.c_str(), static_cast<int>(item.text.size()));
  }
  // After a refused page pageOpen is false, so no second EndPage is tried and printing stays
  // false.
  if (pageOpen && !win::printAborted()) printing = EndPage(dc) > 0;
  const bool cancelled = win::printAborted();
  bool ok = printing && !cancelled;
  if (ok) {
    ok = EndDoc(dc) > 0;
  } else {
    AbortDoc(dc);
  }
  win::closeAbortDialog();
  SelectObject(dc, oldFont);
  release();
  if (!ok && !cancelled) app.messages.show("A102");
  return ok;
}

bool printDatabase(Plandor& app) {
  if (app.catalogue->databases().empty()) {
    app.messages.show("A047");
    return false;
  }
  // A dialog that could not be opened returns 0 or -1, which is treated like a cancel. After 1,
  // the database printed is the one the application holds as current.
  if (DialogBoxParamA(app.definitionSet, "SELDATABASE", app.window, SelDatabaseProc, reinterpret_cast<LPARAM>(&app)) !=
      1) {
    return false;
  }
  return printDefinition(app, app.currentCode(), app.currentName());
}

}  // namespace tolmeris::plandor
