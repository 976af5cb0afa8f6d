// The page of a layout as the page setup shows it: millimetres in the layout,
// centimetres in the dialog; and the measures typed into spin fields.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tolmeris::display {

// A page dimension (width, height) shown in centimetres: 210 -> "21 cm",
// 297 -> "29.7 cm".
std::string centimetriPagina(int32_t millimetres);
// A margin shown in centimetres: 25 -> "2.5 cm", 30 -> "3 cm".
std::string centimetriMargine(int32_t millimetres);

// The tenths of a typed measure ("2.55 cm" -> 25, "21" -> 210): the whole
// part and the first decimal digit, later digits dropped. Reading the digits
// keeps 4.1 at 41, where a binary fraction times ten would give 40.
int32_t decimiDi(std::string_view text);
// The whole part of a typed measure ("2.7 pt" -> 2).
int32_t interoDi(std::string_view text);

struct Pagina {
  int32_t width = 0, height = 0, top = 0, bottom = 0, left = 0, right = 0;  // millimetres
};
// The text area the page leaves: width - right - left + 10 and
// height - top - bottom + 10; both must be above 10.
struct AreaTestoPagina {
  int32_t width = 0, height = 0;
  bool fits() const { return width > 10 && height > 10; }
};
AreaTestoPagina areaTesto(const Pagina& page);

// "&Default": A4 upright, margins 2.5 cm above and below, 3 cm at the sides.
inline constexpr Pagina kPaginaPredefinita{210, 297, 25, 25, 30, 30};

}  // namespace tolmeris::display
