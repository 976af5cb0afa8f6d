// The view of the picture tools that the record pictures of the main program
// and the image field of data entry open over an image record: the picture
// zoomed, flipped and scrolled in a window with both scroll bars. Nothing is
// written back to the record. One tools view is open at a time (the tools
// are modal), so its state is one per process.
#pragma once

#include <windows.h>

#include "tolmeris/pictures/picture_geometry.h"

namespace tolmeris::win {

// The commands of the tools' toolbar that the view carries out.
struct PictureToolCommands {
  int zoomIn, zoomOut, flipX, flipY;
};

// The view's window procedure's work, for a window whose extra long 0 holds
// the image record (made with the address of the record's handle as its
// creation parameter): creation, size, painting, scrolling, the commands,
// close. `pageMargin` is taken off a vertical page beside the horizontal bar,
// `acrossPageMargin` off a horizontal page beside the vertical one.
LRESULT pictureToolsView(HWND window, UINT message, WPARAM wParam, LPARAM lParam, const PictureToolCommands& commands,
                         int pageMargin, int acrossPageMargin = 0);
// A command of the tools dialog: the view's own sent on to the view (child
// `viewId`), `closeId` and Esc ending the dialog with 1. False for others.
bool pictureToolsDialogCommand(HWND dialog, int id, const PictureToolCommands& commands, int closeId, int viewId);
// The tools dialog's toolbar (`toolbarId`, sized to the dialog) and its view
// (`viewId`) under it over the rest of the client area; the view starts below
// the toolbar's own height, and at least `leastToolbarHeight` down.
void placePictureTools(HWND dialog, int toolbarId, int viewId, int leastToolbarHeight);
// The view's state while it is open.
const pictures::ToolView& pictureToolsState();

// The natural size of an image record's picture (GEAR32SD's for kind 21, the
// bitmap header's otherwise); 0 x 0 when it has none.
pictures::Size pictureRecordSize(HGLOBAL record);
// Draws an image record of kind 21 at (x, y) scaled to width x height (a
// negative side mirrors it); false when it could not be drawn.
bool drawGearRecord(HDC dc, HGLOBAL record, int x, int y, int width, int height);

}  // namespace tolmeris::win
