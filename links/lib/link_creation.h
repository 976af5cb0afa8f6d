// What the link-setting and link-editing dialogs decide (layer 1): the
// origin span taken from the selection of the origin pane's lines, the word
// under a double click, the file browser's patterns, the target pane's copy
// of a folder's result, the records a "link to all" links, and the walk of
// the link-editing dialog over a record's links.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "line_composer.h"
#include "tolmeris/link_chain.h"

namespace tolmeris::links {

// The selection of one display line: `length` characters from `start` of
// the line's text; a length of 0 is no selection.
struct TrattoSelezionato {
  int32_t start = 0;
  int32_t length = 0;
  bool operator==(const TrattoSelezionato&) const = default;
};

// The span of the origin record a link goes out from.
struct SpanOrigine {
  std::string code;     // the field's code
  int32_t type = 0;     // the field's type
  int32_t offset = 0;   // characters of the field's displayed text before the span
  std::string text;     // the selected characters, trailing blanks dropped
  bool operator==(const SpanOrigine&) const = default;
};

enum class EsitoSelezione {
  none,           // no line carries a selection: the link goes from the whole record
  span,           // one field's span
  severalFields,  // the selected lines do not all carry one field's code ("S058")
  notSelectable,  // the field's type takes no span link ("S059")
};

// Whether a span link may start in a field of `type` (campoSelezionabile).
bool campoSelezionabile(int32_t type);

// The origin span of the pane's lines: the run of consecutive lines from the
// first one with a selection (`selections` parallel to `lines`). The offset
// counts the text of the field's lines before the first selected one plus
// the selection's start in it.
EsitoSelezione spanDaSelezione(std::span<const RigaLegame> lines, std::span<const TrattoSelezionato> selections,
                               SpanOrigine* out);

// The text of the selected parts of the run, joined, as the label dialog
// shows it (trailing blanks kept).
std::string testoSelezionato(std::span<const RigaLegame> lines, std::span<const TrattoSelezionato> selections);

// The word around character `at` of `text`, up to the nearest separators;
// nullopt when the character is a separator or past the text.
std::optional<TrattoSelezionato> parolaAttorno(std::string_view text, size_t at);

// ---- The file browser's patterns: a folder, then a name pattern such as
// "c:\docs\*.txt". No pattern or path reaches kPercorsoMassimo characters:
// one that would is refused (nullopt) and the old pattern stays.
inline constexpr size_t kPercorsoMassimo = 260;

// The pattern's folder with its closing '\' ("c:\docs\").
std::string cartellaModello(std::string_view pattern);
// Up to three characters after the last '.' of the pattern's name part.
std::string estensioneModello(std::string_view pattern);
// The pattern of a folder item: the folder entered, or its parent for "..",
// with the old pattern's extension.
std::optional<std::string> modelloCartella(std::string_view pattern, std::string_view name);
// The pattern of a drive item ("c:\*.ext").
std::optional<std::string> modelloUnita(std::string_view pattern, char letter);
// The full path of a file item of the pattern's folder.
std::optional<std::string> percorsoFile(std::string_view pattern, std::string_view name);
// Whether a file name matches the pattern's name part ('*' any run, '?' one
// character; letters compared without case).
bool corrispondeModello(std::string_view pattern, std::string_view name);
// The file list's column width for a client width (whole columns of about 100 pixels).
int32_t larghezzaColonna(int32_t clientWidth);

// ---- The target pane's copy of a folder's result.
struct RisultatoPannello {
  std::vector<uint8_t> bitmap;  // one bit per record of the folder's database
  int32_t count = 0;            // records of the result
  int32_t position = 0;         // the record shown, from 1; 0 none
};

// Copies a folder's result for a database whose record counter (one more
// than its records) is `counter`: the copy holds ceil(counter / 8) bytes,
// what the folder's bitmap lacks of them zero, whatever the origin's size.
void copiaRisultato(RisultatoPannello* pane, std::span<const uint8_t> folderBitmap, int32_t counter, int32_t count);

// "Link to all" refuses a result whose links would fill the work file:
// count x (105 + span bytes with the zero) reaching 1,000,000 bytes.
bool troppiPerCollegaTutti(int64_t count, size_t spanText);
inline constexpr int64_t kLimiteCollegaTutti = 1000000;

// The records "link to all" links to: the first `count` records of the
// bitmap up to `lastRecord`, the origin left out when the target database is
// the origin's.
std::vector<int32_t> destinazioniTutti(std::span<const uint8_t> bitmap, int32_t count, int32_t lastRecord,
                                       bool sameDatabase, int32_t origin);

// ---- The link-editing dialog's walk over a record's links.
class ScorrimentoLegami {
 public:
  explicit ScorrimentoLegami(size_t links) : deleted_(links, false) {}
  size_t current() const { return current_; }
  bool deleted(size_t i) const { return deleted_[i]; }
  bool allDeleted() const;
  // The next (previous) link not deleted becomes current: false (a beep)
  // when there is none, the current one staying.
  bool next();
  bool previous();
  // Deletes the current link; the nearest link before it not deleted becomes
  // current, else the nearest after it. False when every link is deleted.
  bool remove();

 private:
  std::vector<bool> deleted_;
  size_t current_ = 0;
};

}  // namespace tolmeris::links
