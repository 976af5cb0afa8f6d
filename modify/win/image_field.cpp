#include "image_field.h"

namespace tolmeris::carvix {

int lasciaImmagineSuCampo(HWND, const std::string&) { return 0; }

}  // namespace tolmeris::carvix
