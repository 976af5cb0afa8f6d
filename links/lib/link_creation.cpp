/*
 * Works out where a link starts, which files or records it may point to, and how an editor steps
 * through existing links. The selection functions share selectedRun, so the span and its text come
 * from the same lines. The pattern functions build on cartellaModello, whose result is the exact
 * prefix before the name part, and pass each new path through bounded. Only ScorrimentoLegami
 * keeps state between calls: a deletion flag per link and the current index.
 */
#include "link_creation.h"

#include <algorithm>
#include <cctype>

#include "tolmeris/result_bitmap.h"

namespace tolmeris::links {

namespace {

// The first line with a selection and the end of the run of selected lines.
std::pair<size_t, size_t> selectedRun(std::span<const TrattoSelezionato> selections, size_t lines) {
  // Lines without a matching selection entry count as unselected. Lengths 0, 3, 5, 0, 2 give the
  // run {1, 3}: the first gap ends it and the later selection is ignored. Equal bounds mean no
  // selection.
  const size_t n = std::min(lines, selections.size());
  size_t first = 0;
  while (first < n && selections[first].length <= 0) ++first;
  size_t end = first;
  while (end < n && selections[end].length > 0) ++end;
  return {first, end};
}

std::string_view selectedPart(const RigaLegame& line, const TrattoSelezionato& s) {
  // The start is clamped because substr throws when it lies past the end; a length that is too
  // long is simply cut by substr.
  const size_t start = std::min(line.text.size(), static_cast<size_t>(std::max(0, s.start)));
  return std::string_view(line.text).substr(start, static_cast<size_t>(std::max(0, s.length)));
}

char lower(char c) {
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// On a mismatch the last '*' takes one more character and matching resumes after it. For "a*c" and
// "abcc", the star first takes "b", then "bc", so that the final 'c' ends both strings. Earlier
// stars need no retry.
bool matches(std::string_view pattern, std::string_view name) {
  // Iterative wildcard match with one back-track point.
  size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || lower(pattern[p]) == lower(name[n]))) {
      ++p, ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// The limit itself is refused: 259 characters pass, 260 do not.
std::optional<std::string> bounded(std::string s) {
  if (s.size() >= kPercorsoMassimo) return std::nullopt;
  return s;
}

}  // namespace

bool campoSelezionabile(int32_t type) {
  switch (type) {
    case 9: case 10: case 11: case 13: case 15: case 16: case 18:
    case 21: case 22: case 23: case 24: case 25: case 30: case 31:
      return false;
    default:
      return true;
  }
}

EsitoSelezione spanDaSelezione(std::span<const RigaLegame> lines, std::span<const TrattoSelezionato> selections,
                               SpanOrigine* out) {
  const auto [first, end] = selectedRun(selections, lines.size());
  if (first == end) return EsitoSelezione::none;
  const std::string& code = lines[first].fieldCode;
  for (size_t i = first; i < end; ++i) {
    // An empty code is refused even when a single line is selected, since the span could not name
    // its field.
    if (lines[i].fieldCode.empty() || lines[i].fieldCode != code) return EsitoSelezione::severalFields;
  }
  if (!campoSelezionabile(lines[first].type)) return EsitoSelezione::notSelectable;
  int64_t offset = 0;
  // Walks back over the adjacent lines of the same field. With two earlier lines of 40 and 38
  // characters and a selection starting at 5, the offset is 83.
  for (size_t i = first; i > 0 && lines[i - 1].fieldCode == code; --i) offset += lines[i - 1].text.size();
  offset += std::min<int64_t>(std::max(0, selections[first].start), lines[first].text.size());
  SpanOrigine span;
  span.code = code;
  span.type = lines[first].type;
  span.offset = static_cast<int32_t>(std::min<int64_t>(offset, INT32_MAX));
  // testoSelezionato keeps trailing blanks, so they are dropped here; a selection of blanks alone
  // still yields a span, with empty text.
  span.text = testoSelezionato(lines, selections);
  while (!span.text.empty() && span.text.back() == ' ') span.text.pop_back();
  if (out) *out = std::move(span);
  return EsitoSelezione::span;
}

std::string testoSelezionato(std::span<const RigaLegame> lines, std::span<const TrattoSelezionato> selections) {
  const auto [first, end] = selectedRun(selections, lines.size());
  std::string text;
  for (size_t i = first; i < end; ++i) text += selectedPart(lines[i], selections[i]);
  return text;
}

std::optional<TrattoSelezionato> parolaAttorno(std::string_view text, size_t at) {
  if (at >= text.size() || separatoreParola(text[at])) return std::nullopt;
  // The range is half open, so the length is end - start; the character at `at` is known to belong
  // to the word.
  size_t start = at, end = at + 1;
  while (start > 0 && !separatoreParola(text[start - 1])) --start;
  while (end < text.size() && !separatoreParola(text[end])) ++end;
  return TrattoSelezionato{static_cast<int32_t>(start), static_cast<int32_t>(end - start)};
}

std::string cartellaModello(std::string_view pattern) {
  const size_t slash = pattern.find_last_of('\\');
  return slash == std::string_view::npos ? std::string() : std::string(pattern.substr(0, slash + 1));
}

std::string estensioneModello(std::string_view pattern) {
  // Only the name part is searched, so a dot in a folder name is not taken for an extension.
  const std::string_view name = pattern.substr(cartellaModello(pattern).size());
  const size_t dot = name.find_last_of('.');
  if (dot == std::string_view::npos) return std::string();
  return std::string(name.substr(dot + 1, 3));
}

std::optional<std::string> modelloCartella(std::string_view pattern, std::string_view name) {
  const std::string folder = cartellaModello(pattern);
  const std::string tail = "*." + estensioneModello(pattern);
  if (name == "..") {
    // The parent: the folder without its last component.
    if (folder.size() < 2) return bounded(folder + tail);
    // The search starts before the closing backslash: "c:\docs\sub\" becomes "c:\docs\". For "c:\"
    // it finds none and the root stays; the size check above keeps the subtraction from wrapping.
    const size_t slash = folder.find_last_of('\\', folder.size() - 2);
    if (slash == std::string::npos) return bounded(folder + tail);
    return bounded(folder.substr(0, slash + 1) + tail);
  }
  return bounded(folder + std::string(name) + "\\" + tail);
}

std::optional<std::string> modelloUnita(std::string_view pattern, char letter) {
  return bounded(std::string(1, letter) + ":\\*." + estensioneModello(pattern));
}

std::optional<std::string> percorsoFile(std::string_view pattern, std::string_view name) {
  return bounded(cartellaModello(pattern) + std::string(name));
}

bool corrispondeModello(std::string_view pattern, std::string_view name) {
  std::string_view filePart = pattern.substr(cartellaModello(pattern).size());
  // "*.*" takes names without an extension too.
  if (filePart == "*.*") return true;
  return matches(filePart, name);
}

int32_t larghezzaColonna(int32_t clientWidth) {
  // A width of 640 gives 6 columns of 106 pixels; below 100 the divisor is held at 1, giving one
  // column of the full width.
  return clientWidth / std::max<int32_t>(1, clientWidth / 100);
}

void copiaRisultato(RisultatoPannello* pane, std::span<const uint8_t> folderBitmap, int32_t counter, int32_t count) {
  pane->bitmap.assign(results::bitmapSize(counter), 0);
  const size_t n = std::min(pane->bitmap.size(), folderBitmap.size());
  std::copy_n(folderBitmap.begin(), n, pane->bitmap.begin());
  // Bits past the database's last record name no record.
  const int32_t last = std::max(0, counter - 1);
  // With a counter of 11 the last record is 10 and the copy has 2 bytes, so bits 11 to 16 are
  // cleared. The 64-bit index keeps the bound from overflowing.
  for (int64_t r = last + 1; r <= static_cast<int64_t>(pane->bitmap.size()) * 8; ++r)
    results::include(pane->bitmap, r, false);
  pane->count = std::max(0, count);
  pane->position = pane->count > 0 ? 1 : 0;
}

bool troppiPerCollegaTutti(int64_t count, size_t spanText) {
  // With a spanText of 1 each link counts 106 bytes: 9433 links pass and 9434 are refused.
  return count * static_cast<int64_t>(105 + spanText) >= kLimiteCollegaTutti;
}

std::vector<int32_t> destinazioniTutti(std::span<const uint8_t> bitmap, int32_t count, int32_t lastRecord,
                                       bool sameDatabase, int32_t origin) {
  std::vector<int32_t> all = results::records(bitmap, lastRecord);
  // The cut comes before the origin is removed, so the result can be shorter than count: records
  // 2, 5, 9 with count 2 and origin 5 leave only 2. A negative count cuts nothing.
  if (count >= 0 && all.size() > static_cast<size_t>(count)) all.resize(static_cast<size_t>(count));
  if (sameDatabase) all.erase(std::remove(all.begin(), all.end(), origin), all.end());
  return all;
}

bool ScorrimentoLegami::allDeleted() const {
  return std::all_of(deleted_.begin(), deleted_.end(), [](bool d) { return d; });
}

bool ScorrimentoLegami::next() {
  for (size_t i = current_ + 1; i < deleted_.size(); ++i) {
    if (!deleted_[i]) {
      current_ = i;
      return true;
    }
  }
  return false;
}

bool ScorrimentoLegami::previous() {
  // The decrement inside the test visits current_ - 1 down to 0 and ends without using a wrapped
  // unsigned index.
  for (size_t i = current_; i-- > 0;) {
    if (!deleted_[i]) {
      current_ = i;
      return true;
    }
  }
  return false;
}

bool ScorrimentoLegami::remove() {
  if (deleted_.empty()) return false;
  deleted_[current_] = true;
  // next() runs only if nothing remains before the current link. When both fail, current_ stays on
  // the link just deleted.
  return previous() || next();
}

}  // namespace tolmeris::links
