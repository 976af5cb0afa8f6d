// The owner-drawn picture buttons of the synonym editor: a light grey face,
// raised or pressed edges, and the library's picture of the button drawn
// through vistrel, loaded by name for each painting.
#pragma once

#include <windows.h>

namespace tolmeris::lexara {

void drawPictureButton(const DRAWITEMSTRUCT& item);

}  // namespace tolmeris::lexara
