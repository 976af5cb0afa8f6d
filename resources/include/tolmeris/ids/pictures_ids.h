// Ids of the record pictures of the main program: the picture tools
// "EditImgProc" with its toolbar and view, and the picture's print settings
// "SizePageProc".
// Read by C++ and by the resource compiler: #define lines only. New ids of
// this subsystem take numbers from its reserved range (resources/README.md).
//
// ids reserved: 12000-12499
// ids kept: 321-322, 360-366, 525, 702
#pragma once

// ---- The picture tools "EditImgProc": the view, the toolbar and its commands
#define IDC_TOOLS_VIEW 360
#define IDC_TOOLS_ZOOM_IN 361
#define IDC_TOOLS_ZOOM_OUT 362
#define IDC_TOOLS_FLIP_HORIZONTAL 363
#define IDC_TOOLS_FLIP_VERTICAL 364
#define IDC_TOOLS_CLOSE 365
#define IDC_TOOLS_TOOLBAR 366
// The toolbar's strip of five 16 x 16 pictures, in the program's own resources.
#define IDB_TOOLS_STRIP 702

// ---- The print settings of a picture "SizePageProc"
#define IDC_PICTURE_PRINTER 525
#define IDC_PICTURE_REAL_SIZE 321
#define IDC_PICTURE_FIT_PAGE 322
#define IDC_PICTURE_PRINTER_LABEL 12000
#define IDC_PICTURE_SIZE_GROUP 12001
