// Generated legislative records for the display benchmarks: a field table of
// every kind they format, a layout showing each field under its name, and
// record bodies of chosen size made of legal words.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "record_composition.h"

namespace tolmeris::bench {

inline std::vector<display::Campo> legislativeFields() {
  return {{"TIP", "Tipo", 6, 30, 1},    {"NUM", "Numero", 19, 6, 2}, {"DAT", "Data", 10, 8, 3},
          {"TIT", "Titolo", 4, 200, 4}, {"TXT", "Testo", 1, 0, 5},   {"RIF", "Riferimenti", 13, 300, 6},
          {"IMP", "Spesa", 15, 12, 7}};
}

// Each field on a paragraph of its own, its name before its value.
inline layout::LayoutEntry everyFieldLayout(const std::vector<display::Campo>& fields) {
  layout::LayoutEntry l;
  for (const display::Campo& f : fields) {
    layout::Item item;
    item.text = f.name;
    layout::SubItem s;
    s.code = f.code;
    s.firstText = f.name + ": ";
    item.subItems.push_back(s);
    l.items.push_back(item);
  }
  return l;
}

// About `size` bytes of words, a line ending now and then.
inline std::string legislativeBody(size_t size, uint32_t seed) {
  static const char* words[] = {"legge",   "decreto",   "articolo",   "comma",    "disposizioni",
                                "regione", "ministero", "attuazione", "modifica", "abrogazione",
                                "entro",   "termini",   "della",      "per"};
  std::string text;
  while (text.size() < size) {
    seed = seed * 1103515245u + 12345u;
    text += words[(seed >> 16) % 14];
    text += (seed >> 8) % 11 == 0 ? ".\r\n" : " ";
  }
  return text;
}

}  // namespace tolmeris::bench
