// The image field of the entry form: the window of an image-type field, its
// picture view and name box.
#pragma once

#include <windows.h>

#include <string>

namespace tolmeris::entry {

// A picture file dropped on the image field `campo` (the field's own window):
// the picture is loaded into the field's view and its full name shown in the
// name box. The result is the load's: greater than 0 when the picture is
// shown, 0 when nothing was done, -1 on a failure already told to the user.
int mostraImmagineLasciata(HWND campo, const std::string& path);

}  // namespace tolmeris::entry
