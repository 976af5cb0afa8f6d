// What the dialogs of every set share besides their layout: the dialog font.
// Greek dialogs ask for the Greek character set, so that the face chosen has
// Greek letters and the texts convert through code page 1253.
#pragma once

#if TOLMERIS_SET_LANGUAGE == 102
#define SET_DIALOG_FONT FONT 8, "MS Shell Dlg", 400, 0, 161
#else
#define SET_DIALOG_FONT FONT 8, "MS Shell Dlg", 400, 0, 0
#endif
