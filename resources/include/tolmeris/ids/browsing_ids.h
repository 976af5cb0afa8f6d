// Ids of the record browsing dialogs.
// Read by C++ and by the resource compiler: #define lines only. New ids of
// this subsystem take numbers from its reserved range (resources/README.md).
//
// ids reserved: 5500-5999
// ids kept: 341, 344, 432-433
#pragma once

// ---- Record browsing: "Scorri" (heading, record text, back and forward), "VaiProc"
// and "GoToRecordProc" (the typed number)
#define IDC_BROWSE_HEADING 341
#define IDC_BROWSE_TEXT 344
#define IDC_BROWSE_BACK 432
#define IDC_BROWSE_FORWARD 433
#define IDC_GOTO_NUMBER 344
