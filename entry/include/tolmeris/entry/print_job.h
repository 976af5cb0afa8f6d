// A plain-text print job on the default printer, as data entry and the
// modification window run one: the document "PrntFile text", the modeless
// abort dialog over the owner (disabled meanwhile), a font scaled from the
// screen to the printer, and lines drawn at their places, a page begun only
// for a line placed on it.
#pragma once

#include <windows.h>

#include <string>

#include "tolmeris/entry/print_lines.h"

namespace tolmeris::entry {

// `GetDCStampante`: a device context of the default printer, or nullptr.
HDC GetDCStampante();

class PrintJob {
 public:
  inline static constexpr int kMargin = 80;  // device units left of and above the text

  // Takes the default printer ("A101" without one), starts the document
  // ("A102"), shows the abort dialog "AbortDlg" of `resources` with `title`
  // ("A103"); messages through `session`. `font` is the screen's, scaled to
  // the printer. False (`ok()`) when any step failed: nothing was printed.
  PrintJob(HWND owner, HINSTANCE resources, HGLOBAL session, const std::string& title, LOGFONTA font);
  ~PrintJob();
  PrintJob(const PrintJob&) = delete;
  PrintJob& operator=(const PrintJob&) = delete;

  bool ok() const { return started_; }
  int lineHeight() const { return lineHeight_; }
  int linesPerPage() const { return linesPerPage_; }
  // The width of `text` in the job's font.
  int textWidth(const std::string& text) const;
  // What the abort dialog says is being printed.
  void status(const std::string& text);
  // Draws `text` at x = kMargin + `x`, on the line `at`: false when the
  // printer refused a page or the user asked to stop.
  bool draw(const PosizioneRiga& at, int x, const std::string& text);
  bool aborted() const;
  // Lets the abort dialog take the messages waiting for it (between
  // records): false once the user asked to stop.
  bool keepGoing();
  // Ends the job: the document when `complete` and a page was printed,
  // else it is cancelled; "A102" when the printer refused a page (the
  // user's stop says nothing). True when the document was printed whole.
  bool finish(bool complete);

 private:
  HWND owner_ = nullptr;
  HGLOBAL session_ = nullptr;
  HDC dc_ = nullptr;
  HFONT font_ = nullptr;
  HGDIOBJ previousFont_ = nullptr;
  bool started_ = false, ended_ = false, refused_ = false;
  int lineHeight_ = 1, linesPerPage_ = 1;
  int page_ = 0;  // the page begun, 0 before the first
};

}  // namespace tolmeris::entry
