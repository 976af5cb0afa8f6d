// Ids of the links library's dialogs (tethra.dll).
// Read by C++ and by the resource compiler: #define lines only. New ids of
// this subsystem take numbers from its reserved range (resources/README.md).
//
// ids reserved: 10500-10999
// ids kept: 203-205, 209, 211-220, 344, 424
#pragma once

// ---- The link browser "MostraLink"
#define IDC_LINK_LIST 203
#define IDC_LINK_BY_LABEL 204
#define IDC_LINK_BY_LINK 205
#define IDC_LINK_RECORD_WINDOW 209
#define IDC_LINK_POSITION 211
#define IDC_LINK_FIRST_TARGET 212
#define IDC_LINK_PREVIOUS_TARGET 213
#define IDC_LINK_NEXT_TARGET 214
#define IDC_LINK_LAST_TARGET 215
#define IDC_LINK_FIRST_STEP 216
#define IDC_LINK_CHRONOLOGY 217
#define IDC_LINK_PREVIOUS_STEP 218
#define IDC_LINK_PRINT 219
#define IDC_LINK_CAPTION 220
#define IDC_LINK_TEXT_PLACE 344

// ---- The chronology "LinkCronoProc" (its list is 203; its close box posts 424)
#define IDC_LINK_CHRONOLOGY_CLOSE 424
