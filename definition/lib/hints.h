// The one-line help of the definition program: the message code that a
// button with hints shows when the mouse is over it, and the code of each
// area of the composition page.
#pragma once

#include <string>

namespace tolmeris::definer {

// The code of a "ButtonWnd" by its control id ("A018" for any other id).
std::string buttonHint(int controlId);

// The code of an area of the composition page (1-15); "" for any other.
std::string areaHint(int area);

// The area of the composition page under the mouse: the control's id (0 for
// the page itself), the type selected in the type list (the type list of a
// type with an option dialog names that dialog), and whether the point lies
// in the field's group. 0: no area.
int compositionArea(int controlId, int selectedType, bool inFieldGroup);

}  // namespace tolmeris::definer
