/*
 * Turns field values into print rows and assigns those rows to pages. Typed settings are read as
 * numbers and clamped to a usable range, then componiRigheStampa wraps each field's text through
 * spezzaRighe into rows of heading and text. Impaginazione keeps a running page and line, and
 * hands out one position per call. The two range functions work out which records are printed,
 * refusing or trimming numbers that do not fit the record count.
 */
#include "tolmeris/entry/print_lines.h"

#include <algorithm>
#include <cstdlib>

#include "tolmeris/entry/value_checks.h"

namespace tolmeris::entry {

namespace {

// Only the first 9 characters are read, so the result is at most 999999999 and fits a 32-bit long.
// Blank or non-numeric text gives 0, which the callers then clamp or refuse.
long typedNumber(std::string_view typed) {
  const std::string text(typed.substr(0, std::min<size_t>(typed.size(), 9)));
  return std::strtol(text.c_str(), nullptr, 10);
}

bool isLineBreak(char c) {
  return c == '\r' || c == '\n';
}

// Adds the wrapped lines of `text`, the first carrying `heading`.
void addWrapped(std::vector<RigaStampa>& out, std::string& heading, std::string_view text, int width) {
  for (std::string& line : spezzaRighe(text, width)) {
    out.push_back({heading, std::move(line)});
    // The caller's string is emptied after the first row, so later rows carry no heading and the
    // caller can tell that it was printed.
    heading.clear();
  }
}

}  // namespace

int caratteriPerRiga(std::string_view typed) {
  return static_cast<int>(std::clamp<long>(typedNumber(typed), 1, kMaxCharsPerLine));
}

int righeTraCampi(std::string_view typed) {
  return static_cast<int>(std::clamp<long>(typedNumber(typed), 1, 999));
}

int righeTraRecord(std::string_view typed) {
  return static_cast<int>(std::clamp<long>(typedNumber(typed), 0, kMaxBlankLines));
}

bool testoNonVuoto(std::string_view text) {
  return text.find_first_not_of(" \r\n") != std::string_view::npos;
}

// Runs of line breaks count as one, so blank lines in the text are dropped.
std::vector<std::string> spezzaRighe(std::string_view text, int width) {
  const size_t w = static_cast<size_t>(std::max(width, 1));
  std::vector<std::string> out;
  size_t at = 0;
  while (at < text.size() && isLineBreak(text[at])) ++at;
  while (at < text.size()) {
    size_t end = at;
    while (end < text.size() && !isLineBreak(text[end])) ++end;
    std::string_view line = text.substr(at, end - at);
    while (!line.empty()) {
      if (line.size() <= w) {
        out.emplace_back(line);
        break;
      }
      // A blank just past the width is the best place to break and is swallowed: at width 10,
      // "alpha beta gamma" gives "alpha beta" and "gamma".
      if (line[w] == ' ') {
        out.emplace_back(line.substr(0, w));
        line.remove_prefix(w + 1);
        continue;
      }
      // Otherwise the cut falls behind the last separator within the width, which stays on this
      // line. With no separator the word is split at the width. The cut is at least 1, so the loop
      // always advances.
      size_t cut = w;
      for (size_t i = w; i-- > 0;) {
        if (isSeparatoreEntry(static_cast<unsigned char>(line[i]))) {
          cut = i + 1;
          break;
        }
      }
      out.emplace_back(line.substr(0, cut));
      line.remove_prefix(cut);
    }
    at = end;
    while (at < text.size() && isLineBreak(text[at])) ++at;
  }
  return out;
}

std::vector<RigaStampa> componiRigheStampa(const std::vector<CampoStampa>& fields, bool headings, int charsPerLine) {
  std::vector<RigaStampa> out;
  const int width = std::clamp(charsPerLine, 1, kMaxCharsPerLine);
  for (const CampoStampa& field : fields) {
    std::string heading = headings ? field.name + ":" : std::string();
    const bool holds = field.list ? !field.items.empty() : field.text && !field.text->empty();
    if (!holds) {
      if (headings) out.push_back({heading, std::string()});
      continue;
    }
    if (field.list) {
      for (const std::string& item : field.items) addWrapped(out, heading, item, width);
    } else {
      addWrapped(out, heading, *field.text, width);
    }
    // A value that wrapped to no line (only line breaks) still shows its heading.
    if (!heading.empty()) out.push_back({heading, std::string()});
    out.push_back({});
  }
  return out;
}

Impaginazione::Impaginazione(int linesPerPage, int firstLine)
    : perPage_(std::max(linesPerPage, 1)), line_(std::max(firstLine, 1)) {}

PosizioneRiga Impaginazione::place(int advance) {
  if (line_ > perPage_) {
    if (pages_ >= page_) ++page_;
    line_ = 1;
  }
  pages_ = page_;
  const PosizioneRiga at{page_, line_};
  line_ += std::max(advance, 0);
  return at;
}

void Impaginazione::skip(int lines) {
  line_ += std::max(lines, 0);
}

// Only moves the line past the page's end; the next place() turns the page. A second break in a
// row therefore adds nothing.
void Impaginazione::breakPage() {
  if (pages_ >= page_) line_ = perPage_ + 1;
}

std::optional<IntervalloStampa> intervalloStampa(SceltaIntervallo choice, std::string_view from, std::string_view to,
                                                 int32_t current, int32_t count) {
  switch (choice) {
    case SceltaIntervallo::all:
      return IntervalloStampa{1, count};
    case SceltaIntervallo::current:
      return IntervalloStampa{current, current};
    case SceltaIntervallo::fromTo:
      break;
  }
  const long first = typedNumber(from), last = typedNumber(to);
  // Blank text reads as 0 and is refused here too.
  if (first <= 0 || last < 1 || last > count || first > last) return std::nullopt;
  return IntervalloStampa{static_cast<int32_t>(first), static_cast<int32_t>(last)};
}

IntervalloStampa limitaIntervallo(IntervalloStampa range, int32_t current, int32_t count) {
  // The end may reach count + 1 only while current stands there: with count 10, an end of 12
  // becomes 10 for current 3 but 11 for current 11.
  if (range.last > count && current != count + 1) range.last = count;
  if (range.last > count + 1) range.last = count + 1;
  if (range.first < 1) range.first = 1;
  return range;
}

}  // namespace tolmeris::entry
