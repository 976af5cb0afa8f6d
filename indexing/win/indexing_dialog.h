// The progress dialog of an indexing run and the host that shows the run in
// it: phases, progress, counts, messages, the user's interruption and the
// question before a database is created anew.
#pragma once

#include <windows.h>

#include <map>
#include <string>

#include "tolmeris/indexing/indexing_run.h"
#include "tressin.h"

namespace tolmeris::refolio {

// The keys of dictionary values (type 14): each dictionary field's thesaurus,
// named after the field, loaded once through the core and asked with
// traduciLivelli. A thesaurus that cannot be loaded (its message shown)
// stops the run; a path it does not hold rejects the record.
class FieldDictionaries {
 public:
  explicit FieldDictionaries(HGLOBAL session) : session_(session) {}
  ~FieldDictionaries();
  FieldDictionaries(const FieldDictionaries&) = delete;
  FieldDictionaries& operator=(const FieldDictionaries&) = delete;
  indexing::DictionaryAnswer translate(const definition::FieldEntry& field, std::string_view value, std::string* key);

 private:
  HGLOBAL session_;
  std::map<int, HGLOBAL> loaded_;  // by field number
};

// What ChiamaIndicizzazione hands to the dialog, and the run's result (the
// sort library destroys the dialog when it fails, so the result is read here).
struct RunRequest {
  HGLOBAL session = nullptr;
  std::string inputPath;
  int day = 1, month = 1, year = 2000;
  LONG result = -1;
  bool firstPaint = true;
  bool started = false;  // the run began (or the dialog was cancelled before it)
  HBRUSH brush = nullptr;
};

INT_PTR CALLBACK IndicizzaDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

class DialogHost : public indexing::RunHost {
 public:
  DialogHost(HWND dialog, HGLOBAL session, bool lookForInterruption = true);

  void message(std::string_view code, std::string_view insert, std::string_view insert2) override;
  void beep() override;
  std::string resourceString(int id) override;
  bool interrupted() override;
  void progressRange(uint32_t maximum) override;
  void progressPosition(uint32_t position) override;
  void recordsStored(int64_t count) override;
  void readingEnded(int64_t stored) override;
  void keysWritten(std::string_view name, int64_t count) override;
  void keysMerged(int64_t count) override;
  void phaseRunning(indexing::Phase phase) override;
  void phaseDone(indexing::Phase phase) override;
  bool confirmCreate() override;
  int sortKeyFile(const std::string& path) override;
  bool convertDocument(const std::string& path, std::string* text) override {
    return tressin::documentText(path, text);
  }
  indexing::DictionaryAnswer translateDictionary(const definition::FieldEntry& field, std::string_view value,
                                                 std::string* key) override {
    return dictionaries_.translate(field, value, key);
  }

 private:
  // The text of a message, with its inserts, for a control of the dialog.
  std::string text(const char* code, const std::string& first, const std::string* second = nullptr);
  void setText(int control, const std::string& text);
  // Whether a running count may be shown again (a few times a second).
  bool due();
  // Paints what changed in the dialog.
  void repaint();

  HWND dialog_;
  HGLOBAL session_;
  bool lookForInterruption_;
  DWORD lastShown_ = 0;
  DWORD lastLook_ = 0;
  DWORD lastMove_ = 0;
  uint32_t range_ = 0, position_ = 0;
  int64_t keysShown_ = 0;  // keys written by a full build
  FieldDictionaries dictionaries_{session_};
};

}  // namespace tolmeris::refolio
