/*
 * Packs a grid of structure cells into one text per row and unpacks it again, with '|' between
 * columns and '#' after each item of a multi-value cell. Single cells are handled apart from the
 * grid: typed text is padded or cut to its stored form or answered with an error code, and stored
 * text is turned back into what is shown. Packing does not look for separators inside a cell's
 * text, so a '|' there would shift the columns when the row is unpacked.
 */
#include "tolmeris/entry/structure_values.h"

#include <algorithm>

#include "tolmeris/entry/value_checks.h"

namespace tolmeris::entry {

namespace {

// True for an empty text as well, so an empty number passes and is then padded to zeros.
bool digitsOnly(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A negative length counts as 0; cast directly, it would become a huge size and lift the limit.
size_t lengthOf(const SubField& s) {
  return static_cast<size_t>(std::max(s.length, 0));
}

std::string leftPadded(std::string_view s, size_t width) {
  return std::string(s.size() < width ? width - s.size() : 0, '0') + std::string(s);
}

std::string_view withoutLeadingZeros(std::string_view s) {
  const size_t first = s.find_first_not_of('0');
  return first == std::string_view::npos ? std::string_view() : s.substr(first);
}

}  // namespace

bool isMultiSubField(int type) {
  return type == 8 || type == 29;
}

// With a second column of a multi type, the cells {Rossi} and {a, b} give "Rossi|a#b#".
std::vector<std::string> componiValoriStruttura(const std::vector<SubField>& subFields, const StructureGrid& grid) {
  std::vector<std::string> values;
  const size_t columns = std::min({subFields.size(), grid.cells.size(), kStructureColumns});
  for (size_t r = 0; r < kStructureRows; ++r) {
    std::string text;
    bool filled = false;
    for (size_t s = 0; s < columns; ++s) {
      // A column may hold fewer rows than the loop visits. The conditional yields a temporary,
      // which the const reference keeps alive for this pass.
      const StructureGrid::Cell& cell = r < grid.cells[s].size() ? grid.cells[s][r] : StructureGrid::Cell{};
      if (isMultiSubField(subFields[s].type)) {
        for (const std::string& item : cell) text.append(item).append("#");
      } else if (!cell.empty()) {
        text += cell.front();
      }
      filled = filled || !cell.empty();
      text += '|';
    }
    if (!text.empty()) text.pop_back();
    // A row with nothing but bars is left out, so the rows below it move up when the texts are
    // unpacked.
    if (filled && text.find_first_not_of('|') != std::string::npos) values.push_back(std::move(text));
  }
  return values;
}

StructureGrid scomponiValoriStruttura(const std::vector<SubField>& subFields, const std::vector<std::string>& values) {
  StructureGrid grid(subFields.size());
  const size_t columns = grid.cells.size();
  for (size_t r = 0; r < std::min(values.size(), kStructureRows); ++r) {
    std::string_view rest = values[r];
    for (size_t s = 0; s < columns; ++s) {
      const size_t bar = rest.find('|');
      const std::string_view part = rest.substr(0, bar);
      rest = bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1);
      const size_t length = lengthOf(subFields[s]);
      StructureGrid::Cell& cell = grid.cells[s][r];
      if (isMultiSubField(subFields[s].type)) {
        // An item counts once its '#' is found; text after the last '#' is dropped.
        for (size_t from = 0, hash; (hash = part.find('#', from)) != std::string_view::npos; from = hash + 1) {
          cell.emplace_back(part.substr(from, std::min(hash - from, length)));
        }
      } else if (!part.empty()) {
        cell.emplace_back(part.substr(0, length));
      }
      if (bar == std::string_view::npos) break;
    }
  }
  return grid;
}

CellText normalizzaSottoCampo(std::string_view typed, const SubField& subField) {
  CellText out;
  const size_t length = lengthOf(subField);
  switch (subField.type) {
    case 15:
    case 19:
      if (!digitsOnly(typed) || typed.size() > length) {
        out.code = "E013";
        return out;
      }
      out.text = leftPadded(typed, length);
      return out;
    case 22: {
      const size_t mark = typed.find(',');
      const std::string_view whole = typed.substr(0, mark);
      const std::string_view decimals = mark == std::string_view::npos ? std::string_view() : typed.substr(mark + 1);
      if (!digitsOnly(whole) || !digitsOnly(decimals)) {
        out.code = "E003";
        return out;
      }
      // Four places go to the comma and three decimals: length 10 leaves 6, so "12,5" becomes
      // "000012,500".
      const size_t wholeWidth = length >= 4 ? length - 4 : 0;
      if (whole.size() > wholeWidth) {
        out.code = "E039";
        return out;
      }
      if (decimals.size() >= 4) {
        out.code = "E038";
        return out;
      }
      // More than three decimals were refused above, so the subtraction cannot wrap.
      out.text = leftPadded(whole, wholeWidth) + "," + std::string(decimals) + std::string(3 - decimals.size(), '0');
      return out;
    }
    default:
      out.text.assign(typed.substr(0, length));
      return out;
  }
}

std::string formattaSottoCampo(const SubField& subField, std::string_view stored, CellView view) {
  if (stored.empty()) return {};
  switch (subField.type) {
    case 15: {
      const std::string digits(withoutLeadingZeros(stored));
      if (digits.empty()) return "0";
      if (view != CellView::grid) return digits;
      std::string grouped;
      for (size_t i = 0; i < digits.size(); ++i) {
        // A dot goes in where the digits left are a multiple of three, but not in front: "1234567"
        // gives "1.234.567".
        if (i && (digits.size() - i) % 3 == 0) grouped += '.';
        grouped += digits[i];
      }
      return grouped;
    }
    case 19:
      return std::string(withoutLeadingZeros(stored));
    case 22: {
      std::string shown(withoutLeadingZeros(stored));
      // Either separator is accepted in the stored text, and a comma is shown.
      const size_t mark = shown.find_first_of("|,");
      if (mark != std::string::npos) shown[mark] = ',';
      return shown;
    }
    default:
      return std::string(stored);
  }
}

CellText cellaData(std::string_view day, std::string_view month, std::string_view year) {
  CellText out;
  if (day.empty() && month.empty() && year.empty()) return out;
  if (!digitsOnly(day) || !digitsOnly(month) || !digitsOnly(year) || day.size() > 2 || month.size() > 2) {
    out.code = "E004";
    return out;
  }
  if (year.size() < 4) {
    out.code = "E037";
    return out;
  }
  // A missing day or month becomes "00". A year of more than four digits makes the text too long,
  // and controllaData refuses it.
  const std::string date = leftPadded(day, 2) + leftPadded(month, 2) + std::string(year);
  if (!controllaData(date)) {
    out.code = "E004";
    return out;
  }
  out.text = date;
  return out;
}

}  // namespace tolmeris::entry
