// The image field of the modification window: the window of an image-type
// field, its picture view and name box.
#pragma once

#include <windows.h>

#include <string>

namespace tolmeris::carvix {

// A picture file dropped on the image field `campo` (the field's own window):
// shown in the field's picture window, its full name put into the name box
// and stored into the current image (command 1504 to the field). The result
// is the load's: greater than 0 when the picture is shown, 0 when nothing was
// done, -1 on a failure already told to the user. The slot's modified flag
// is the caller's.
int lasciaImmagineSuCampo(HWND campo, const std::string& path);

}  // namespace tolmeris::carvix
