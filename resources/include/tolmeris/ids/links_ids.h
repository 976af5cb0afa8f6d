// Ids of the links library's dialogs (tethra.dll).
// Read by C++ and by the resource compiler: #define lines only. New ids of
// this subsystem take numbers from its reserved range (resources/README.md).
//
// ids reserved: 10500-10999
// ids kept: 200-201, 203-205, 208-209, 211-220, 344, 347-348, 400-416, 420-424, 430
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

// ---- The link editor "ModLinkProc"
#define IDC_LINK_EDIT_SPAN 200
#define IDC_LINK_EDIT_LABEL 204
#define IDC_LINK_EDIT_DATABASE 400
#define IDC_LINK_EDIT_TARGET 401
#define IDC_LINK_EDIT_RECORD 412
#define IDC_LINK_EDIT_PREVIOUS 422
#define IDC_LINK_EDIT_NEXT 423
#define IDC_LINK_EDIT_DELETE 430


// ---- The choice among the links of one text "ScegliLinkProc"
#define IDC_LINK_CHOICE_LIST 204

// ---- The link viewer "ViewLinkProc" (its record window takes the place of
// IDC_LINK_TEXT_PLACE, its print button is IDC_LINK_PRINT)
#define IDC_LINK_VIEW_CAPTION 201
#define IDC_LINK_VIEW_CHRONOLOGY 420
#define IDC_LINK_VIEW_FIRST 421
#define IDC_LINK_VIEW_PREVIOUS 422

// ---- The link-setting dialog "SetLinkProc": the panes and the file list
// take the places of IDC_SET_LINK_*_PLACE
#define IDC_SET_LINK_ORIGIN 400
#define IDC_SET_LINK_TARGET 401
#define IDC_SET_LINK_ORIGIN_PLACE 344
#define IDC_SET_LINK_TARGET_PLACE 347
#define IDC_SET_LINK_FILES_PLACE 348
#define IDC_SET_LINK_ORIGIN_PANE 402
#define IDC_SET_LINK_TARGET_PANE 403
#define IDC_SET_LINK_FOLDERS 404
#define IDC_SET_LINK_PATTERN 405
#define IDC_SET_LINK_FILES 406
#define IDC_SET_LINK_ONE 409
#define IDC_SET_LINK_ALL 410
#define IDC_SET_LINK_SORTED 411
#define IDC_SET_LINK_TARGET_NOTE 412
#define IDC_SET_LINK_FIRST 413
#define IDC_SET_LINK_PREVIOUS 414
#define IDC_SET_LINK_NEXT 415
#define IDC_SET_LINK_LAST 416

// ---- The label dialogs "CollegaRecordProc" and "CollegaStringaProc"
#define IDC_LABEL_OBJECT 200
#define IDC_LABEL_SPAN 201
#define IDC_LABEL_TEXT 204
#define IDC_LABEL_TARGET_DATABASE 205
#define IDC_LABEL_ORIGIN_DATABASE 208
#define IDC_LABEL_TARGET_RECORD 209
#define IDC_LABEL_ORIGIN_RECORD 211
