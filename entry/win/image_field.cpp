#include "image_field.h"

namespace tolmeris::entry {

int mostraImmagineLasciata(HWND, const std::string&) { return 0; }

}  // namespace tolmeris::entry
