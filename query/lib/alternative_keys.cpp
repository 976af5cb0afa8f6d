/*
 * Builds one OR term from lines that each hold a code, optional span marks and a value.
 * alternativeKeyLine checks a typed key against the field lookup, puts a date into its full form
 * and writes the line through pickedKeyLine. alternativeKeysTerm takes the lines apart again with
 * partsOf, so writer and reader must agree that the marks stand right after "=". No state is kept
 * between calls; the caller holds the lines.
 */
#include "alternative_keys.h"

namespace tolmeris::ascora {

namespace {

bool datePlace(char c) {
  return (c >= '0' && c <= '9') || c == '?';
}

// A text date counts as a date only without a span mode; with one, its value stays as typed.
bool isDateField(const FieldInfo& f, int spanMode) {
  return f.type == kTypeDate || (f.type == kTypeTextDate && spanMode == 0);
}

std::string_view trimmedRight(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// A line split at its "=" and its span markers.
struct LineParts {
  std::string_view code, span, value;
};
LineParts partsOf(std::string_view line) {
  LineParts p;
  const size_t equals = line.find('=');
  p.code = line.substr(0, equals);
  std::string_view rest = equals == std::string_view::npos ? std::string_view() : line.substr(equals + 1);
  // "!!" is tested first, since "!" would match it too and leave the second mark in the value:
  // "AB=!!x" gives span "!!" and value "x".
  const size_t marks = rest.substr(0, 2) == "!!" ? 2 : rest.substr(0, 1) == "!" ? 1 : 0;
  p.span = rest.substr(0, marks);
  p.value = rest.substr(marks);
  return p;
}

}  // namespace

DateLine normalisedDate(std::string_view typed) {
  DateLine out;
  std::vector<std::string> parts{""};
  for (char c : typed) {
    if (c == '/') {
      parts.emplace_back();
    } else if (datePlace(c)) {
      parts.back() += c;
    } else {
      out.refused = Note{"E004", std::string(typed)};
      return out;
    }
  }
  if (parts.size() != 3 || parts[0].size() > 2 || parts[1].size() > 2) {
    out.refused = Note{"E004", std::string(typed)};
    return out;
  }
  if (parts[2].size() != 4) {
    out.refused = Note{"E037", std::string(typed)};
    return out;
  }
  for (int i = 0; i < 2; ++i) {
    if (parts[i].empty()) parts[i] = "??";
    if (parts[i].size() == 1) parts[i].insert(0, "0");
  }
  out.date = parts[0] + "/" + parts[1] + "/" + parts[2];
  return out;
}

KeyLine alternativeKeyLine(std::string_view typed, int spanMode, const FieldLookup& lookup) {
  KeyLine out;
  const std::string_view text = trimmedRight(typed);
  if (text.empty()) {
    out.beep = true;
    return out;
  }
  const size_t equals = text.find('=');
  if (equals == std::string_view::npos || equals > 4) {
    out.refused = Note{"A092", std::string(text)};
    return out;
  }
  const std::string_view code = text.substr(0, equals);
  std::string value(text.substr(equals + 1));
  if (value.empty()) {
    out.beep = true;
    return out;
  }
  // The code of a field or sub-field, exactly: a part of a code would only
  // fail later, in the engine.
  const std::optional<FieldInfo> field = lookup ? lookup(code) : std::nullopt;
  if (!field) {
    out.refused = Note{"A092", std::string(text)};
    return out;
  }
  // A lone "$" would fail the date check, so it goes into the line as it is.
  if (isDateField(*field, spanMode) && value != "$") {
    DateLine d = normalisedDate(value);
    if (d.refused) {
      out.refused = d.refused;
      return out;
    }
    value = d.date;
  }
  out.line = pickedKeyLine(code, spanMode, value);
  return out;
}

std::string pickedKeyLine(std::string_view code, int spanMode, std::string_view key) {
  return std::string(code) + "=" + (spanMode == 2 ? "!!" : spanMode == 1 ? "!" : "") + std::string(key);
}

std::optional<AlternativeTerm> alternativeKeysTerm(const std::vector<std::string>& lines, const FieldLookup& lookup) {
  AlternativeTerm out;
  // No lines is a success with two empty texts; nullopt is kept for a term that is too long.
  if (lines.empty()) return out;
  out.display = out.query = "OR(";
  for (size_t i = 0; i < lines.size(); ++i) {
    const LineParts p = partsOf(lines[i]);
    const std::optional<FieldInfo> field = lookup ? lookup(p.code) : std::nullopt;
    const std::string joint = i ? "; " : "";
    std::string display = joint + std::string(p.code) + "=" + std::string(p.span) + quoted(p.value);
    std::string query = display;
    // Only a value with "/" is rewritten for the engine; a date field's "$" stays the same in both
    // texts.
    if (field && isDateField(*field, p.span.empty() ? 0 : 1) && p.value.find('/') != std::string_view::npos)
      query = joint + std::string(p.code) + "=" + std::string(p.span) + quoted(dateQueryValue(p.value));
    // The 1 is the closing ")" still to come: 31,998 characters and it make 31,999, which still
    // fits.
    if (out.display.size() + display.size() + 1 >= kQueryTextBlock ||
        out.query.size() + query.size() + 1 >= kQueryTextBlock)
      return std::nullopt;
    out.display += display;
    out.query += query;
  }
  out.display += ")";
  out.query += ")";
  return out;
}

}  // namespace tolmeris::ascora
